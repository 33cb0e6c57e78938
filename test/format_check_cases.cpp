// Calls of the formatter and its outlets whose arguments do not fit their
// TXT format: compiled with -DCASE=N, each case N above 0 must fail to
// compile with the message that cmake/format_check_test.cmake expects, and
// case 0, the same calls with fitting arguments, must compile. Never part of
// the program.
#include <cstdint>

#include "app/run_state.h"
#include "console/message.h"
#include "runtime/format.h"
#include "runtime/print.h"
#include "system/write_stream.h"

void format_check_cases(char* line, const char* name, WriteStream* s) {
  char buf[64];
  const uint64_t bytes = 7;
#if CASE == 0
  fmt_text_n(line, 64, TXT("%i of %i"), 1, 2);
  print_fmt(std_err, TXT("%i\n"), 1);
  scr_print_at(1, 1, 7, TXT("%5u entries of %s"), 3u, name);
  fmt_text(buf, TXT("%~u bytes, %s"), bytes, 'x');
  write_stream_fmt(s, TXT("100%% of %*i"), 5, 3);
  if (name == nullptr) fatal_list(TXT("line %u: %s"), 3, TXT("stored"));
#elif CASE == 1  // a directive too many
  fmt_text_n(line, 64, TXT("%i of %i"), 1);
#elif CASE == 2  // a directive too few
  print_fmt(std_err, TXT("%i\n"), 1, 2);
#elif CASE == 3  // a text where a number belongs
  scr_print_at(1, 1, 7, TXT("%5u entries of %s"), name, name);
#elif CASE == 4  // a number where a text belongs
  fatal_report(TXT("cannot read %s"), 5);
#elif CASE == 5  // a 64-bit value for a directive without '~'
  fmt_text(buf, TXT("%u bytes"), bytes);
#elif CASE == 6  // an address for a number directive without '~'
  debug_print(TXT("buffer at %x\n"), static_cast<const void*>(buf));
#elif CASE == 7  // an unknown conversion letter
  fatal_list(TXT("line %d"), 3);
#elif CASE == 8  // a format that ends inside a directive
  write_stream_fmt(s, TXT("100%"));
#endif
  (void)line;
  (void)name;
  (void)s;
  (void)buf;
  (void)bytes;
}
