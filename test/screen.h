// Rows of the in-memory console as texts, for tests that compare screens.
#pragma once

#include <string>

#include "platform/console.h"

namespace test_screen {

// Row `row` (1-based) as the console holds it, all its columns.
inline std::string row(int row) {
  char buf[4 * 1024 + 1];  // up to 4 bytes a cell
  con_virtual_row(row - 1, buf, sizeof buf);
  return buf;
}

// The same row with its trailing blanks dropped.
inline std::string row_trimmed(int number) {
  std::string s = row(number);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace test_screen
