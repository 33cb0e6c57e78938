// The formatter and the number-to-digits conversions: the ways into the
// formatter's program runner.
//
// A format is read once into a program of steps (runtime/format_program.h)
// and the steps then run over the arguments (runtime/format_run.h); a TXT
// format given to fmt_text or fmt_text_n is read as the code is compiled
// (runtime/format_compiled.h) and never comes here; any other stored format
// (a stored text passed on as a char*) keeps its program in a cache
// (runtime/format_cache.h), and any other format is read into steps at each
// call, some at a time. The plain directives run with
// the output position and the next argument in registers; every other
// directive, and a plain one that does not fit, takes the general way
// through a bounded output (runtime/format_field.h). The digits of every
// base come from one scheme (runtime/format_digits.h).
//
// The formatter writes through a bounded output: nothing is written at or
// beyond dst + cap - 1, the NUL always fits, and the length returned is the
// length of what was written.
#include "runtime/format.h"

#include "platform/utf8.h"
#include "runtime/format_cache.h"
#include "runtime/format_digits.h"
#include "runtime/format_field.h"
#include "runtime/format_program.h"
#include "runtime/format_run.h"
#include "runtime/text.h"

using namespace fmt_engine;

namespace {

// A format that has no cached steps: read and run some steps at a time.
__attribute__((noinline)) Spot program_run_uncached(CallBounds& b, Spot at) {
  FormatProgram p;
  uint32_t from = 0;
  for (;;) {
    program_read(b.f, from, &p);
    const FormatStep* last = program_run(p, b, at);
    if (last->kind != Step::more) break;
    from = p.resume;
  }
  return at;
}

// Runs the program of format f (null: a format without cached steps) and
// ends the output.
__attribute__((noinline)) int fmt_program(char* dst, size_t cap, const FormatProgram* p,
                                          const char* f, const FmtArg* items,
                                          const FmtArg* items_end) {
  CallBounds b{dst, dst + cap - 1, items_end, f, CallState{}};
  Spot at{dst, items};
  if (p != nullptr) {
    program_run(*p, b, at);
  } else {
    at = program_run_uncached(b, at);
  }
  int len = static_cast<int>(at.q - dst);
  // An output cut at the bound splits no UTF-8 character.
  if (b.cut) len = utf8_trim_partial(dst, len);
  dst[len] = 0;
  return len;
}

// A format that is one plain number directive: its field and the NUL when
// they fit, else the general run.
__attribute__((noinline)) int fmt_single(char* dst, size_t cap, const FormatProgram& p,
                                         const char* f, const FmtArg* items,
                                         const FmtArg* items_end) {
  const uint32_t raw = items != items_end ? static_cast<uint32_t>(items[0].value) : 0;
  const PlainNumber n = plain_number_of(p.single, p.steps[0], raw);
  if (static_cast<size_t>(n.total) >= cap) return fmt_program(dst, cap, &p, f, items, items_end);
  char* e = plain_number_write(dst, p.steps[0], n);
  *e = 0;
  return static_cast<int>(e - dst);
}

// Every call that the fast way of fmt_text_v does not take: a format that
// is masked still, not stored, not yet read into steps or too long for a
// program, or a destination without room.
__attribute__((noinline)) int fmt_text_other(char* dst, size_t cap, const char* format,
                                             FmtArgs args) {
  if (dst == nullptr || cap == 0) return 0;
  const FmtArg* items = args.items;
  const FmtArg* items_end = items == nullptr || args.count < 0 ? items : items + args.count;
  const char* f = text_unmask(format);
  const FormatProgram* p = program_cached(f);
  if (p != nullptr && p->single != Step::stop) return fmt_single(dst, cap, *p, f, items, items_end);
  return fmt_program(dst, cap, p, f, items, items_end);
}

}  // namespace

// The fast way: a plain stored format whose program is cached, into a
// destination with room. It calls nothing but the two runners, as its last
// step, so that it keeps no registers of its own.
int fmt_text_v(char* dst, size_t cap, const char* format, FmtArgs args) {
  const FormatProgram* p = program_found(format);
  if (p == nullptr || dst == nullptr || cap == 0 || args.items == nullptr || args.count < 0) {
    return fmt_text_other(dst, cap, format, args);
  }
  const FmtArg* items_end = args.items + args.count;
  if (p->single != Step::stop) return fmt_single(dst, cap, *p, format, args.items, items_end);
  return fmt_program(dst, cap, p, format, args.items, items_end);
}

// ---- number texts ------------------------------------------------------------

int num_to_bin(uint64_t v, char* dst) { return digits_put<2>(v, dst); }

int num_to_hex(uint64_t v, char* dst) { return digits_put<16>(v, dst); }

int num_to_udec(uint64_t v, char* dst) { return digits_put<10>(v, dst); }

int num_to_dec(int64_t v, char* dst) { return decimal_put(v, dst); }
