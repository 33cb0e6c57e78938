# cmake -DSOURCE_DIR=<source> -DWORK_DIR=<folder> -P cmake/package_files_test.cmake
#
# The makers of cmake/package_files.cmake on small fixtures: the day of the
# week of a date, the README without the chapters it leaves out, the
# copyright file and the Debian change log, with texts that hold ";" and
# "[...]" and a backslash in front of a line end (which CMake lists would
# split or join). Every failure is named;
# the script ends with an error after the first one.
cmake_policy(VERSION 3.25)
set(PROJECT_NAME listsync)
set(PROJECT_VERSION 2.1.0)
include(${SOURCE_DIR}/cmake/package_files.cmake)

if(REFUSAL STREQUAL "version")
  set(PROJECT_VERSION 3.0.0)
  listsync_debian_changelog(${WORK_DIR}/CHANGELOG.md ${WORK_DIR}/refused "A B <a@example.org>")
elseif(REFUSAL STREQUAL "heading")
  file(READ ${WORK_DIR}/CHANGELOG.md text)
  string(REPLACE "## 2.1.0 - 2027-01-03" "## 2.1.0 (2027-01-03)" text "${text}")
  file(WRITE ${WORK_DIR}/refused.md "${text}")
  listsync_debian_changelog(${WORK_DIR}/refused.md ${WORK_DIR}/refused "A B <a@example.org>")
elseif(REFUSAL STREQUAL "chapter")
  listsync_user_readme(${WORK_DIR}/README.md ${WORK_DIR}/refused "Build" "Tests")
endif()
if(DEFINED REFUSAL)
  return()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\n--- got\n${actual}\n--- expected\n${expected}")
  endif()
endfunction()

# Dates on both sides of a leap day, of a century and of the new year.
foreach(case "1970-01-01=Thu, 01 Jan 1970" "2000-02-28=Mon, 28 Feb 2000"
             "2000-02-29=Tue, 29 Feb 2000" "2000-03-01=Wed, 01 Mar 2000"
             "1900-03-01=Thu, 01 Mar 1900" "1999-12-31=Fri, 31 Dec 1999"
             "2026-12-22=Tue, 22 Dec 2026" "2027-01-03=Sun, 03 Jan 2027")
  string(REPLACE "=" ";" case "${case}")
  list(GET case 0 iso)
  list(GET case 1 expected)
  _listsync_rfc_date(${iso} day)
  expect_equal("the day of ${iso}" "${day}" "${expected}")
endforeach()

# The README: a chapter left out with its sections, up to the next chapter.
file(WRITE ${WORK_DIR}/README.md [=[
# tool

Intro; with [a link](x.md).

## Use

- a; b [c] \
  C:\path\;x

## Build

### Deep

text

## Limits

- `; (N)` stays
]=])
listsync_user_readme(${WORK_DIR}/README.md ${WORK_DIR}/user.md "Build")
file(READ ${WORK_DIR}/user.md text)
expect_equal("the user README" "${text}" [=[
# tool

Intro; with [a link](x.md).

## Use

- a; b [c] \
  C:\path\;x

## Limits

- `; (N)` stays
]=])

# The copyright file: the holder lines, then the license with " ." for
# its blank lines.
file(WRITE ${WORK_DIR}/LICENSE [=[
MIT License

Copyright (c) 2026 Someone

Permission; granted [here].

THE SOFTWARE IS PROVIDED "AS IS".
]=])
listsync_debian_copyright(${WORK_DIR}/LICENSE ${WORK_DIR}/copyright "A B <a@example.org>")
file(READ ${WORK_DIR}/copyright text)
expect_equal("the copyright file" "${text}" [=[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: listsync
Upstream-Contact: A B <a@example.org>

Files: *
Copyright: 2026 Someone
License: Expat
 Permission; granted [here].
 .
 THE SOFTWARE IS PROVIDED "AS IS".
]=])

# The change log: the unreleased changes left out, one entry per version,
# each bullet one change, wrapped to lines of at most 80 characters, a
# paragraph one change too.
file(WRITE ${WORK_DIR}/CHANGELOG.md [=[
# Changes

Some words.

## Unreleased

- Not in any package yet.

## 2.1.0 - 2027-01-03

- A change with `; (N)` and [brackets] whose text is long enough to be wrapped
  onto a second line of the entry, and then a third one, since it goes on and
  on.
- Short.

## 2.0.0 - 2026-12-22

The first version.

- One.
]=])
listsync_debian_changelog(${WORK_DIR}/CHANGELOG.md ${WORK_DIR}/changelog "A B <a@example.org>")
file(READ ${WORK_DIR}/changelog text)
expect_equal("the Debian change log" "${text}" [=[
listsync (2.1.0) unstable; urgency=medium

  * A change with `; (N)` and [brackets] whose text is long enough to be wrapped
    onto a second line of the entry, and then a third one, since it goes on and
    on.
  * Short.

 -- A B <a@example.org>  Sun, 03 Jan 2027 12:00:00 +0000

listsync (2.0.0) unstable; urgency=medium

  * The first version.
  * One.

 -- A B <a@example.org>  Tue, 22 Dec 2026 12:00:00 +0000
]=])

# What the makers refuse, each in a cmake of its own (the refusal ends it):
# a change log without a dated heading for the project's version, a heading
# of another form, and a chapter to leave out that the README lacks.
foreach(case "version=has no heading \"## 3.0.0 - YYYY-MM-DD\""
             "heading=\"## 2.1.0 (2027-01-03)\" is no heading"
             "chapter=has no chapter Tests")
  string(REPLACE "=" ";" case "${case}")
  list(GET case 0 refusal)
  list(GET case 1 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DWORK_DIR=${WORK_DIR}
                          -DREFUSAL=${refusal} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE failed ERROR_VARIABLE said)
  string(REGEX REPLACE "[ \n]+" " " said "${said}")
  string(FIND "${said}" "${expected}" at)
  if(NOT failed OR at EQUAL -1)
    message(FATAL_ERROR "the ${refusal} case was not refused with '${expected}': ${said}")
  endif()
endforeach()

message(STATUS "package files: every case holds")
