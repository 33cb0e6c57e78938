// The POSIX regular-expression calls that googletest uses, over std::regex
// with the extended grammar, for the MinGW build: the system has no
// <regex.h>, and without it googletest falls back to a "simple" syntax
// without brackets or counts, which the tests' patterns need. Only the
// test binary's googletest is built with this header.
#pragma once

#include <cstddef>
#include <regex>

struct regex_t {
  std::regex* re;
};
struct regmatch_t {
  long rm_so;
  long rm_eo;
};

inline constexpr int REG_EXTENDED = 1;
inline constexpr int REG_NOSUB = 2;

// 0 when the pattern is valid.
inline int regcomp(regex_t* r, const char* pattern, int) {
  r->re = nullptr;
  try {
    r->re = new std::regex(pattern, std::regex::extended);
  } catch (const std::regex_error&) {
    return 1;
  }
  return 0;
}

// 0 when the text holds a match.
inline int regexec(const regex_t* r, const char* text, size_t, regmatch_t*, int) {
  if (r->re == nullptr) return 1;
  return std::regex_search(text, *r->re) ? 0 : 1;
}

inline void regfree(regex_t* r) {
  delete r->re;
  r->re = nullptr;
}
