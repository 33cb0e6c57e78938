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

// Runs the steps from at on; gives the step that ended the run (stop, more
// or end_inside, or the directive inside which the format ended) and, in
// at, where the output and the arguments stand. Nothing is written at or
// beyond b.limit.
inline __attribute__((always_inline)) const FormatStep* program_run(const FormatProgram& p,
                                                                    CallBounds& b, Spot& at) {
  char* q = at.q;
  const FmtArg* arg = at.arg;
  const char* const limit = b.limit;
  const FmtArg* const args_end = b.args_end;
  auto general = [&](const FormatStep& s, bool run) {
    const Spot next = step_general(s, b, Spot{q, arg}, run);
    q = next.q;
    arg = next.arg;
  };
  const FormatStep* s = p.steps;
  for (;; ++s) {
    if (const size_t n = s->run_length; n != 0) {
      if (n <= kRunInStep && n <= static_cast<size_t>(limit - q)) {
        short_copy(q, s->run, n);
        q += n;
      } else {
        general(*s, true);
      }
    }
    // The plain steps first, in conditional branches rather than one jump
    // through a table: each has a branch of its own for the predictor.
    const Step kind = s->kind;
    if (kind >= Step::plain_signed) {
      b.st.blank_zero = false;
      const uint32_t raw = arg < args_end ? static_cast<uint32_t>(arg->value) : 0;
      const bool negative = kind == Step::plain_signed && static_cast<int32_t>(raw) < 0;
      const uint32_t magnitude = negative ? 0u - raw : raw;
      const bool hex = kind == Step::plain_hex;
      const int nd = hex ? digit_count<16>(magnitude) : digit_count<10>(magnitude);
      const int len = nd + (negative ? 1 : 0);
      const int total = s->width > len ? s->width : len;
      if (total > limit - q) {
        general(*s, false);
        continue;
      }
      b.st.plural = negative || magnitude != 1;
      q = hex ? plain_number_put<16>(q, *s, magnitude, false, nd, total)
              : plain_number_put<10>(q, *s, magnitude, negative, nd, total);
      if (arg < args_end) ++arg;
      continue;
    }
    if (kind == Step::plain_text) {
      b.st.blank_zero = false;
      if (arg == args_end) continue;  // a missing argument: the empty text
      const uint64_t v = arg->value;
      if (v < 256) {
        if (v == 0) {
          ++arg;
          continue;
        }
        if (q < limit) {
          *q++ = static_cast<char>(v);
          ++arg;
          continue;
        }
      } else {
        const char* t = text_unmask(reinterpret_cast<const char*>(v));
        // Short texts (numbers, a month) are copied as they are read; the
        // rest of a longer one is measured and copied by the library.
        const size_t room = static_cast<size_t>(limit - q);
        if (room >= kShortText) {
          size_t k = 0;
          while (k < kShortText && t[k] != 0) {
            q[k] = t[k];
            ++k;
          }
          if (k < kShortText) {
            q += k;
            ++arg;
            continue;
          }
          const size_t n = kShortText + strlen(t + kShortText);
          if (n <= room) {
            memcpy(q + kShortText, t + kShortText, n - kShortText);
            q += n;
            ++arg;
            continue;
          }
        }
      }
      general(*s, false);
      continue;
    }
    if (kind <= Step::end_inside) break;  // stop, more or end_inside
    switch (kind) {
      case Step::percent:
        if (q < limit) {
          *q++ = b.st.blank_zero ? ' ' : '%';
        } else {
          b.cut = true;
        }
        break;
      case Step::continue_behind:
        while (q < limit && *q != 0) ++q;
        break;
      case Step::trim:
        while (q > b.dst && (q[-1] == ' ' || q[-1] == '\t')) --q;
        break;
      case Step::field: general(*s, false); break;
      case Step::parsed_field:
        general(*s, false);
        if (s->letter == 0) goto done;  // the format ends inside the directive
        break;
      default: break;
    }
  }
done:
  at = Spot{q, arg};
  return s;
}

}  // namespace fmt_engine
