# Fills in the manual page's template (doc/listsync.1.in): @PROJECT_VERSION@
# and @LISTSYNC_DOCDIR@, and nothing else, since the page's own text holds
# "@" signs ("@@last@@") that configure_file would take for variables. Used
# at configure time and by the install (cmake/install_manual.cmake.in).
include(${CMAKE_CURRENT_LIST_DIR}/write_if_changed.cmake)

function(listsync_manual_page template out version docdir)
  file(READ "${template}" text)
  string(REPLACE "@PROJECT_VERSION@" "${version}" text "${text}")
  string(REPLACE "@LISTSYNC_DOCDIR@" "${docdir}" text "${text}")
  listsync_write_if_changed("${out}" "${text}")
endfunction()
