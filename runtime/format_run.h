// Running a format's program: the steps with their runs of plain
// characters, the plain directives laid out with the output position and
// the next argument in registers, and the general way (format_field.h) for
// the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/format_digits.h"
#include "runtime/format_field.h"
#include "runtime/format_program.h"
#include "runtime/text.h"

namespace fmt_engine {

// The first bytes of a plain "%s" text, copied as they are read; only the
// rest of a longer text is measured and copied by the library.
inline constexpr size_t kShortText = 8;

// A plain number step's field (fill of at most kPlainWidthMax characters,
// sign, digits of a 32-bit magnitude) at q, which has room for it: nd is the
// count of the digits, total the field's length (at least the width). Gives
// the position behind it.
template <unsigned Base>
inline char* plain_number_put(char* q, const FormatStep& s, uint32_t magnitude, bool negative,
                              int nd, int total) {
  int fill_len = total - nd - (negative ? 1 : 0);
  if (fill_len > 0 && s.lower) {
    for (; fill_len > 0; --fill_len) *q++ = s.fill;
  }
  if (negative) *q++ = '-';
  q += nd;
  digits_before<Base>(magnitude, q, pairs_of<Base>(program_tables()));
  for (; fill_len > 0; --fill_len) *q++ = s.fill;
  return q;
}

// A plain number step's field for the argument raw (its low 32 bits): the
// magnitude and its sign, the count of its digits and the field's length.
struct PlainNumber {
  uint32_t magnitude;
  bool negative;
  bool hex;
  int digits;
  int total;  // at least the step's width
};

[[gnu::always_inline]] inline PlainNumber plain_number_of(Step kind, const FormatStep& s,
                                                          uint32_t raw) {
  PlainNumber n;
  n.negative = kind == Step::plain_signed && static_cast<int32_t>(raw) < 0;
  n.magnitude = n.negative ? 0u - raw : raw;
  n.hex = kind == Step::plain_hex;
  n.digits = n.hex ? digit_count<16>(n.magnitude) : digit_count<10>(n.magnitude);
  const int len = n.digits + (n.negative ? 1 : 0);
  n.total = s.width > len ? s.width : len;
  return n;
}

// The field at q, which has room for it; the position behind it.
[[gnu::always_inline]] inline char* plain_number_write(char* q, const FormatStep& s,
                                                       const PlainNumber& n) {
  return n.hex ? plain_number_put<16>(q, s, n.magnitude, false, n.digits, n.total)
               : plain_number_put<10>(q, s, n.magnitude, n.negative, n.digits, n.total);
}

// ---- the steps --------------------------------------------------------------------
//
// One function a step kind, each on the cursor of the running program:
// always inlined, so that a run of steps keeps the cursor in registers, and
// a step whose kind is known where it is called (a program fixed before the
// call) needs no dispatch at all.

// Where a running program stands, and its bounds: the output position, the
// next argument, and the ends of the output and of the arguments.
struct Cursor {
  char* q;
  const FmtArg* arg;
  const char* limit;       // nothing is written here or beyond
  const FmtArg* args_end;  // past the last argument
};

// The step's work on the general way (format_field.h), which takes the
// cursor over and gives it back.
[[gnu::always_inline]] inline void step_general_at(const FormatStep& s, CallBounds& b, Cursor& c,
                                                   bool run) {
  const Spot next = step_general(s, b, Spot{c.q, c.arg}, run);
  c.q = next.q;
  c.arg = next.arg;
}

// Every step: the run of plain characters in front of its own work, in
// fixed pieces when the step keeps it and it fits.
[[gnu::always_inline]] inline void step_run(const FormatStep& s, CallBounds& b, Cursor& c) {
  if (const size_t n = s.run_length; n != 0) {
    if (n <= kRunInStep && n <= static_cast<size_t>(c.limit - c.q)) {
      short_copy(c.q, s.run, n);
      c.q += n;
    } else {
      step_general_at(s, b, c, true);
    }
  }
}

// plain_signed, plain_unsigned and plain_hex: a 32-bit number with at most
// a width, laid out here when it fits.
[[gnu::always_inline]] inline void step_plain_number(const FormatStep& s, CallBounds& b,
                                                     Cursor& c) {
  b.st.blank_zero = false;
  const uint32_t raw = c.arg < c.args_end ? static_cast<uint32_t>(c.arg->value) : 0;
  const PlainNumber n = plain_number_of(s.kind, s, raw);
  if (n.total > c.limit - c.q) {
    step_general_at(s, b, c, false);
    return;
  }
  b.st.plural = n.negative || n.magnitude != 1;
  c.q = plain_number_write(c.q, s, n);
  if (c.arg < c.args_end) ++c.arg;
}

// plain_text: "%s", a one-character text or a text copied here when it
// fits; a text that does not fit is cut on the general way.
[[gnu::always_inline]] inline void step_plain_text(const FormatStep& s, CallBounds& b,
                                                   Cursor& c) {
  b.st.blank_zero = false;
  if (c.arg == c.args_end) return;  // a missing argument: the empty text
  const uint64_t v = c.arg->value;
  if (v < 256) {
    if (v == 0) {
      ++c.arg;
      return;
    }
    if (c.q < c.limit) {
      *c.q++ = static_cast<char>(v);
      ++c.arg;
      return;
    }
  } else {
    const char* t = text_unmask(reinterpret_cast<const char*>(v));
    // Short texts (numbers, a month) are copied as they are read; the rest
    // of a longer one is measured and copied by the library.
    const size_t room = static_cast<size_t>(c.limit - c.q);
    if (room >= kShortText) {
      size_t k = 0;
      while (k < kShortText && t[k] != 0) {
        c.q[k] = t[k];
        ++k;
      }
      if (k < kShortText) {
        c.q += k;
        ++c.arg;
        return;
      }
      const size_t n = kShortText + strlen(t + kShortText);
      if (n <= room) {
        memcpy(c.q + kShortText, t + kShortText, n - kShortText);
        c.q += n;
        ++c.arg;
        return;
      }
    }
  }
  step_general_at(s, b, c, false);
}

// percent: "%%", a space instead while the blank-zero mark is set.
[[gnu::always_inline]] inline void step_percent(CallBounds& b, Cursor& c) {
  if (c.q < c.limit) {
    *c.q++ = b.st.blank_zero ? ' ' : '%';
  } else {
    b.cut = true;
  }
}

// continue_behind: "%>", behind the text that stands at the output already.
[[gnu::always_inline]] inline void step_continue_behind(Cursor& c) {
  while (c.q < c.limit && *c.q != 0) ++c.q;
}

// trim: "%W" and "%w", the blanks and tabs at the output's end taken back.
[[gnu::always_inline]] inline void step_trim(const CallBounds& b, Cursor& c) {
  while (c.q > b.dst && (c.q[-1] == ' ' || c.q[-1] == '\t')) --c.q;
}

// field and parsed_field: every other directive, on the general way.
[[gnu::always_inline]] inline void step_field(const FormatStep& s, CallBounds& b, Cursor& c) {
  step_general_at(s, b, c, false);
}

// ---- the runner -------------------------------------------------------------------

// Runs the steps from at on; gives the step that ended the run (stop, more
// or end_inside, or the directive inside which the format ended) and, in
// at, where the output and the arguments stand. Nothing is written at or
// beyond b.limit.
inline __attribute__((always_inline)) const FormatStep* program_run(const FormatProgram& p,
                                                                    CallBounds& b, Spot& at) {
  Cursor c{at.q, at.arg, b.limit, b.args_end};
  const FormatStep* s = p.steps;
  for (;; ++s) {
    step_run(*s, b, c);
    // The plain steps first, in conditional branches rather than one jump
    // through a table: each has a branch of its own for the predictor.
    const Step kind = s->kind;
    if (kind >= Step::plain_signed) {
      step_plain_number(*s, b, c);
      continue;
    }
    if (kind == Step::plain_text) {
      step_plain_text(*s, b, c);
      continue;
    }
    if (kind <= Step::end_inside) break;  // stop, more or end_inside
    switch (kind) {
      case Step::percent: step_percent(b, c); break;
      case Step::continue_behind: step_continue_behind(c); break;
      case Step::trim: step_trim(b, c); break;
      case Step::field: step_field(*s, b, c); break;
      case Step::parsed_field:
        step_field(*s, b, c);
        if (s->letter == 0) goto done;  // the format ends inside the directive
        break;
      default: break;
    }
  }
done:
  at = Spot{c.q, c.arg};
  return s;
}

}  // namespace fmt_engine
