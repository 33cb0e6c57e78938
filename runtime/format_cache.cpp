// The cache of stored formats' programs: the pool, the index and the
// claiming of a program.
#include "runtime/format_cache.h"

namespace fmt_engine {

constinit CachedProgram program_pool[kPoolPrograms] = {};
constinit std::atomic<uint16_t> program_index[kIndexPlaces];

namespace {
std::atomic<int> pool_used{0};
}  // namespace

__attribute__((noinline)) const FormatProgram* program_claim(const char* f) {
  const size_t first = index_place_of(f);
  for (int probe = 0; probe < kIndexProbes; ++probe) {
    std::atomic<uint16_t>& place = program_index[(first + static_cast<size_t>(probe)) % kIndexPlaces];
    uint16_t k = place.load(std::memory_order_acquire);
    if (k == 0) {
      const int n = pool_used.fetch_add(1, std::memory_order_relaxed);
      if (n >= kPoolPrograms) return nullptr;
      CachedProgram& c = program_pool[n];
      c.format = f;
      program_read(f, 0, &c.program);
      c.whole = c.program.steps[c.program.count - 1].kind != Step::more;
      // Another call may have published a program here meanwhile: this one
      // is then used only for this call.
      if (!place.compare_exchange_strong(k, static_cast<uint16_t>(n + 1),
                                         std::memory_order_release, std::memory_order_acquire)) {
        if (program_pool[k - 1].format != f) continue;
      }
      return c.whole ? &c.program : nullptr;
    }
    const CachedProgram& c = program_pool[k - 1];
    if (c.format == f) return c.whole ? &c.program : nullptr;
  }
  return nullptr;
}

const FormatProgram* program_cached(const char* f) {
  if (!stored::in_section(f)) return nullptr;  // a format that may change
  if (const FormatProgram* p = program_found(f)) return p;
  return program_claim(f);
}

}  // namespace fmt_engine
