# The documents that the install and the packages carry beside the program,
# made at configure time from the project's own files: the README without
# the chapters for developers, the license as a Debian copyright file, and
# the change log in the form of a Debian change log.
#
# CMake lists split at ";", keep "[...]" together and take "\;" for a
# plain ";", and the texts hold all three, so each line is masked before it
# goes into a list and unmasked when it is written.

include(${CMAKE_CURRENT_LIST_DIR}/write_if_changed.cmake)

string(ASCII 1 _listsync_semicolon)
string(ASCII 2 _listsync_open)
string(ASCII 3 _listsync_close)
string(ASCII 4 _listsync_backslash)

# The lines of a text file (without their line ends), masked, into out_var.
function(_listsync_read_lines file out_var)
  file(READ "${file}" text)
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\\" "${_listsync_backslash}" text "${text}")
  string(REPLACE ";" "${_listsync_semicolon}" text "${text}")
  string(REPLACE "[" "${_listsync_open}" text "${text}")
  string(REPLACE "]" "${_listsync_close}" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

# Writes the masked lines as a text file with LF line ends.
function(_listsync_write_lines file lines)
  string(REPLACE ";" "\n" text "${lines}")
  string(REPLACE "${_listsync_semicolon}" ";" text "${text}")
  string(REPLACE "${_listsync_open}" "[" text "${text}")
  string(REPLACE "${_listsync_close}" "]" text "${text}")
  string(REPLACE "${_listsync_backslash}" "\\" text "${text}")
  listsync_write_if_changed("${file}" "${text}\n")
endfunction()

# The README for the installed documents: every "## " chapter whose title
# is in the list that follows is left out, with its sections.
function(listsync_user_readme in out)
  set(drop ${ARGN})
  _listsync_read_lines("${in}" lines)
  set(kept)
  set(dropping FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^## (.*)$")
      list(FIND drop "${CMAKE_MATCH_1}" at)
      if(at EQUAL -1)
        set(dropping FALSE)
      else()
        set(dropping TRUE)
        list(REMOVE_ITEM drop "${CMAKE_MATCH_1}")
      endif()
    endif()
    if(NOT dropping)
      list(APPEND kept "${line}")
    endif()
  endforeach()
  if(drop)
    message(FATAL_ERROR "${in} has no chapter ${drop}: the list of chapters that the "
                        "installed README leaves out is out of date")
  endif()
  _listsync_write_lines("${out}" "${kept}")
endfunction()

# The copyright file in the machine-readable form of Debian: the copyright
# lines of the MIT license file, then its text as the license of every file.
function(listsync_debian_copyright license out contact)
  _listsync_read_lines("${license}" lines)
  set(holders)
  set(body)
  set(in_body FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Copyright \\(c\\) (.*)$")
      list(APPEND holders "${CMAKE_MATCH_1}")
      set(in_body TRUE)
    elseif(in_body)
      if(line STREQUAL "")
        list(APPEND body " .")
      else()
        list(APPEND body " ${line}")
      endif()
    endif()
  endforeach()
  # The blank line behind the copyright lines opens no paragraph.
  list(POP_FRONT body)
  if(NOT holders OR NOT body)
    message(FATAL_ERROR "${license}: no \"Copyright (c)\" line followed by the license text")
  endif()
  list(JOIN holders "\n           " holders)
  set(lines
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
      "Upstream-Name: ${PROJECT_NAME}"
      "Upstream-Contact: ${contact}"
      ""
      "Files: *"
      "Copyright: ${holders}"
      "License: Expat"
      ${body})
  _listsync_write_lines("${out}" "${lines}")
endfunction()

# "Tue, 22 Dec 2026" for 2026-12-22 (the day of the week by Sakamoto's rule).
function(_listsync_rfc_date iso out_var)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "not a date of the form YYYY-MM-DD: ${iso}")
  endif()
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "${CMAKE_MATCH_2}")
  math(EXPR d "${CMAKE_MATCH_3}")
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(days Sun Mon Tue Wed Thu Fri Sat)
  math(EXPR i "${m} - 1")
  list(GET offsets ${i} offset)
  list(GET months ${i} month)
  set(yy ${y})
  if(m LESS 3)
    math(EXPR yy "${y} - 1")
  endif()
  math(EXPR dow "(${yy} + ${yy} / 4 - ${yy} / 100 + ${yy} / 400 + ${offset} + ${d}) % 7")
  list(GET days ${dow} day)
  set(${out_var} "${day}, ${CMAKE_MATCH_3} ${month} ${y}" PARENT_SCOPE)
endfunction()

# Appends the text of one change (the words of a bullet of the change log)
# to the entry in out_var, wrapped at 80 columns behind "  * ".
function(_listsync_wrap_change text out_var)
  set(entry "${${out_var}}")
  string(REGEX REPLACE "[ ]+" ";" words "${text}")
  set(line "  *")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(length GREATER 80 AND NOT line MATCHES "^ *\\*?$")
      list(APPEND entry "${line}")
      set(line "   ")
    endif()
    string(APPEND line " ${word}")
  endforeach()
  list(APPEND entry "${line}")
  set(${out_var} "${entry}" PARENT_SCOPE)
endfunction()

# The Debian change log of the package, from CHANGELOG.md: each version
# heading "## X.Y.Z - YYYY-MM-DD" is one entry, each bullet below it (and
# each paragraph) one change; "## Unreleased" is left out, as no package
# has its version. The project's version must have an entry.
function(listsync_debian_changelog changelog out maintainer)
  _listsync_read_lines("${changelog}" lines)
  list(APPEND lines "## end")
  set(entries)
  set(version "")
  set(change "")
  set(seen_version FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^## " OR line STREQUAL "" OR line MATCHES "^- ")
      if(version AND NOT change STREQUAL "")
        _listsync_wrap_change("${change}" entries)
      endif()
      set(change "")
    endif()
    if(line MATCHES "^## ")
      if(version)
        list(APPEND entries "" " -- ${maintainer}  ${date} 12:00:00 +0000")
        set(version "")
      endif()
      if(line MATCHES "^## ([0-9][0-9.]*) - ([0-9-]+)$")
        set(version "${CMAKE_MATCH_1}")
        _listsync_rfc_date("${CMAKE_MATCH_2}" date)
        if(version STREQUAL PROJECT_VERSION)
          set(seen_version TRUE)
        endif()
        if(entries)
          list(APPEND entries "")
        endif()
        list(APPEND entries "${PROJECT_NAME} (${version}) unstable${_listsync_semicolon} urgency=medium" "")
      elseif(NOT line MATCHES "^## (Unreleased|end)$")
        message(FATAL_ERROR "${changelog}: \"${line}\" is no heading of the form "
                            "\"## X.Y.Z - YYYY-MM-DD\" or \"## Unreleased\"")
      endif()
    elseif(version AND NOT line STREQUAL "")
      string(REGEX REPLACE "^(- |  )" "" words "${line}")
      string(STRIP "${change} ${words}" change)
    endif()
  endforeach()
  if(NOT seen_version)
    message(FATAL_ERROR "${changelog} has no heading \"## ${PROJECT_VERSION} - YYYY-MM-DD\" "
                        "for the project's version")
  endif()
  _listsync_write_lines("${out}" "${entries}")
endfunction()
