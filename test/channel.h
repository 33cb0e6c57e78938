// What the program prints on a standard channel: its lines end with the
// system's line end (LF on POSIX, CR LF on Windows: os_channel_line_end),
// while the files that the run writes end theirs with CR LF.
#pragma once

#include <string>

#include "platform/os.h"

namespace test_channel {

// The text with every line feed made the standard channels' line end.
inline std::string lines(const std::string& text) {
  const std::string end = os_channel_line_end();
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += end;
    } else {
      out += c;
    }
  }
  return out;
}

// The number of lines of a standard channel's text: of its line ends.
inline int line_count(const std::string& text) {
  const std::string end = os_channel_line_end();
  int n = 0;
  for (size_t p = text.find(end); p != std::string::npos; p = text.find(end, p + end.size())) ++n;
  return n;
}

}  // namespace test_channel
