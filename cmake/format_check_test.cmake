# A case of test/format_check_cases.cpp: compiles the file with -DCASE=N
# (syntax only) and expects case 0 to compile, every other case to fail
# with the message EXPECT, told at the line of the case in that file.
#   cmake -DCOMPILER=c++ -DSOURCE_DIR=dir -DCASE=N [-DEXPECT=text] -P format_check_test.cmake
set(file ${SOURCE_DIR}/test/format_check_cases.cpp)
execute_process(
  COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${SOURCE_DIR}
          "-DLISTSYNC_TEXT_SECTION=\"lstext\"" "-DLISTSYNC_VERSION=\"0\"" -DCASE=${CASE} ${file}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(CASE EQUAL 0)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the calls that fit their formats do not compile:\n${output}")
  endif()
  return()
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "case ${CASE} compiles, but its arguments do not fit its format")
endif()
string(FIND "${output}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "case ${CASE} fails, but not with \"${EXPECT}\":\n${output}")
endif()
# The compiler names the line of the call.
file(STRINGS ${file} lines)
set(number 0)
set(case_line "")
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(case_line STREQUAL "" AND line MATCHES "^#elif CASE == ${CASE} ")
    math(EXPR case_line "${number} + 1")
  endif()
endforeach()
string(FIND "${output}" "format_check_cases.cpp:${case_line}:" at)
if(at EQUAL -1)
  message(FATAL_ERROR "case ${CASE} fails, but the message does not name line ${case_line}:\n${output}")
endif()
message(STATUS "case ${CASE} does not compile, as it must:\n${output}")
