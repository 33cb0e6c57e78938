// Shared by the fuzz targets: the fatal seam that ends one input instead of
// the process, and a check that stops the fuzzer on a broken property.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/run_state.h"

namespace fuzz {

inline std::jmp_buf fatal_jump;
inline int fatal_count = 0;

// Formats the report's message as the run would (cut to 255 characters), so
// that every fatal format is formatted with the values it really gets, then
// ends the input.
[[noreturn]] inline void fatal_hook(const char* format, FmtArgs args) {
  char message[256];
  if (format != nullptr) fmt_text_v(message, sizeof message, format, args);
  ++fatal_count;
  std::longjmp(fatal_jump, 1);
}

// Runs body; a fatal report of the run inside it comes back here. True when
// body ran to its end, false when a fatal report ended it. Nothing that
// body's frames own needs destroying: the code under test holds plain
// records only.
template <class Body>
bool guarded(Body body) {
  run_set_fatal_hook(fatal_hook);
  if (setjmp(fatal_jump) != 0) return false;
  body();
  return true;
}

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

}  // namespace fuzz
