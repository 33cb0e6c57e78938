// Reading a format into its program of steps, at run time.
#include "runtime/format_program.h"

#include "runtime/format_digits.h"

namespace fmt_engine {

void program_read(const char* f, uint32_t from, FormatProgram* p) {
  tables_made.store(&digit_tables(), std::memory_order_relaxed);
  program_read_steps(f, from, p);
  p->single = program_single(*p);
}

}  // namespace fmt_engine
