# Run by cpack on the files of each package before it packs them
# (CPACK_PRE_BUILD_SCRIPTS). Debian's zsh reads the completions of packages
# from /usr/share/zsh/vendor-completions (its site-functions folder is the
# one under /usr/local), so the .deb carries the zsh completion there.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(share "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/zsh")
  if(EXISTS "${share}/site-functions")
    file(RENAME "${share}/site-functions" "${share}/vendor-completions")
  endif()
endif()
