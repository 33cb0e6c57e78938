// The cache of stored formats' programs, so that the formats of the line
// writers, used for every line, are read into steps only the first time.
//
// A pool of programs, and an index from a format's offset in the
// stored-text section to its program. The index has a place for every
// offset of a section of up to kIndexPlaces bytes, so formats meet no
// collision there (beyond that, a format probes the next places). A program
// is claimed from the pool by the first call that meets its format and
// published in the index when its steps are read; until then (and for a
// format whose steps do not fit, and once the pool is used up) calls read
// the steps themselves. Lock-free: the crash filter may format on another
// thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/stored_text.h"
#include "runtime/format_program.h"

namespace fmt_engine {

inline constexpr int kPoolPrograms = 192;
inline constexpr int kIndexPlaces = 16384;
inline constexpr int kIndexProbes = 8;

struct CachedProgram {
  const char* format;
  bool whole;  // the program holds every step of the format
  FormatProgram program;
};
extern CachedProgram program_pool[kPoolPrograms];
// 0: free; k: program_pool[k - 1].
extern std::atomic<uint16_t> program_index[kIndexPlaces];

// The format's first place in the index.
inline size_t index_place_of(const char* f) {
  return static_cast<size_t>(f - __start_lstext) % kIndexPlaces;
}

// A stored format's program, claimed from the pool and read the first time
// its format is met; null for a format whose steps do not fit and once the
// pool is used up.
const FormatProgram* program_claim(const char* f);

// The cached program of a stored format whose steps are all read, found at
// the format's first place in the index; null otherwise.
inline const FormatProgram* program_found(const char* f) {
  if (!stored::in_section(f)) return nullptr;
  // A stored format that is still masked begins with its marker.
  const unsigned char first = static_cast<unsigned char>(*f);
  if (first >= 0x80 && first <= 0x9F) return nullptr;
  const uint16_t k = program_index[index_place_of(f)].load(std::memory_order_acquire);
  if (k == 0) return nullptr;
  const CachedProgram& c = program_pool[k - 1];
  return c.format == f && c.whole ? &c.program : nullptr;
}

// As program_found, but a stored format met for the first time is read
// into a program, and formats at other places are found; null for any
// other format and for one whose steps do not fit.
const FormatProgram* program_cached(const char* f);

}  // namespace fmt_engine
