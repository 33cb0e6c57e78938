// Shared by the fuzz targets: a check that stops the fuzzer on a broken
// property, the input as a text or as one line, and the check of what a
// reader gives back when it refuses its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/run_state.h"

namespace fuzz {

// A broken property: abort, so that libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                           \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      std::fprintf(stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

// The input as a NUL-terminated text in a heap block of exactly its size, so
// that a read past the NUL is caught. Bytes 0 inside the input end the text.
struct Text {
  char* p;
  size_t len;
  Text(const uint8_t* data, size_t n) {
    size_t k = 0;
    while (k < n && data[k] != 0) ++k;
    p = static_cast<char*>(std::malloc(k + 1));
    std::memcpy(p, data, k);
    p[k] = 0;
    len = k;
  }
  ~Text() { std::free(p); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
};

// One line as the line readers deliver it: up to the first LF, CR dropped,
// at most max characters, NUL-ended in a heap block of exactly its size. A
// byte 0 ends the text there, as it ends it for the readers.
struct Line {
  char* p;
  size_t len;
  Line(const uint8_t* data, size_t n, size_t max) {
    p = static_cast<char*>(std::malloc((n < max ? n : max) + 1));
    len = 0;
    for (size_t i = 0; i < n && data[i] != '\n' && data[i] != 0 && len < max; ++i) {
      if (data[i] == '\r') continue;
      p[len++] = static_cast<char>(data[i]);
    }
    p[len] = 0;
  }
  ~Line() { std::free(p); }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
};

// A refusal as the readers give it: a fault, the list line of the input,
// and a message that formats with its values within the 255 characters of
// the report (formatting it also runs every message's format on the values
// it really gets).
inline void check_refusal(const ReadError& error, uint32_t line) {
  FUZZ_CHECK(error.fault != read_fault_none && error.fault <= index_mismatch);
  FUZZ_CHECK(error.line == line);
  char message[256];
  const int n = read_error_text(error, message, sizeof message);
  FUZZ_CHECK(n > 0 && n < static_cast<int>(sizeof message) && message[n] == 0);
}

}  // namespace fuzz
