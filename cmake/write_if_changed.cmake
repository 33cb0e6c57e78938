# Writes the text to the file only when the file does not hold it already,
# so that what depends on the file is not made again for nothing.
function(listsync_write_if_changed file text)
  set(old "")
  if(EXISTS "${file}")
    file(READ "${file}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${file}" "${text}")
  endif()
endfunction()
