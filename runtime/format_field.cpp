// The general way of a step: the bounded output, the number fields with
// their flags, precision, grouping and fill, texts, plural endings and the
// unknown letters.
//
// The output is bounded: nothing is written at or beyond dst + cap - 1, the
// NUL always fits. A field is never built in a buffer of its own; its parts
// (fill, lead character, digits, separators) go straight to the output, so
// neither a large width nor a large precision can overrun anything.
#include "runtime/format_field.h"

#include <cstring>

#include "platform/utf8.h"
#include "runtime/format_digits.h"
#include "runtime/text.h"

namespace fmt_engine {

namespace {

// The bounded output of the general way: dst holds cap bytes, pos is where
// the next one goes.
struct Out {
  char* dst;
  size_t cap;  // at least 1
  size_t pos;
  bool cut = false;  // something did not fit

  bool full() const { return pos + 1 >= cap; }
  void put(char c) {
    if (pos + 1 < cap) {
      dst[pos++] = c;
    } else {
      cut = true;
    }
  }
  void repeat(char c, int64_t n) {
    if (n <= 0) return;
    const size_t room = cap - 1 - pos;
    const size_t k = static_cast<uint64_t>(n) < room ? static_cast<size_t>(n) : room;
    if (static_cast<uint64_t>(n) > k) cut = true;
    memset(dst + pos, c, k);
    pos += k;
  }
  void text(const char* s) { bytes(s, strlen(s)); }
  // n bytes of s, cut at the bound.
  void bytes(const char* s, size_t n) {
    const size_t room = cap - 1 - pos;
    if (n > room) {
      n = room;
      cut = true;
    }
    memcpy(dst + pos, s, n);
    pos += n;
  }
};

// The arguments of the general way, from the step's next one on.
struct ArgReader {
  FmtArgs args;
  int next_index;
  // A directive beyond the supplied arguments reads 0.
  uint64_t next() {
    if (next_index >= args.count) return 0;
    return args.items[next_index++].value;
  }
};

// The bad-width message at the output: its text around the value, written
// here rather than through a call of the formatter from inside itself.
void bad_width(Out& o, int32_t w) {
  char value[kDigitBuf];
  decimal_put(w, value);
  o.text(text_unmask(TXT("<bad width ")));
  o.text(value);
  o.put('>');
}

// Fill of a field of len characters, on the side that the letter's case
// chooses: front for lower case, behind for upper case.
void fill(Out& o, const Directive& d, int64_t len) {
  if (d.width > len) o.repeat(d.zero ? '0' : ' ', d.width - len);
}

// Lays out a number field from the digits that the conversions produced
// (digits_end: their NUL).
void number_field(Out& o, const Directive& d, bool lower, const char* digits, const char* digits_end,
                  CallState& st) {
  bool is_zero = digits[0] == '0' && digits[1] == 0;
  if ((d.minus || d.space) && is_zero) {
    Directive blank = d;
    blank.zero = false;
    st.blank_zero = true;
    if (lower) fill(o, blank, 1);
    o.put(d.minus ? '-' : ' ');
    if (!lower) fill(o, blank, 1);
    return;
  }
  st.plural = !(digits[0] == '1' && digits[1] == 0);

  // The lead character: an inserted '+', or the field's first character
  // when it is not a decimal digit (normally the sign).
  char lead = 0;
  const char* body = digits;
  if (d.plus && digits[0] != '-' && digits[0] != '0') {
    lead = '+';
  } else if (!decimal_digit(digits[0])) {
    lead = digits[0];
    body = digits + 1;
  }
  const int64_t nd = digits_end - body;
  const int64_t p = d.precision;
  const int64_t total = (p > 0 && nd < p + 1) ? p + 1 : nd;  // digits with leading zeros
  const int64_t zeros = total - nd;
  const int64_t int_digits = total - p;
  const int64_t lead_len = lead ? 1 : 0;
  const int64_t plain_len = lead_len + total + (p > 0 ? 1 : 0);
  const int64_t int_len = lead_len + int_digits;
  const bool group =
      d.semicolon || (d.comma && int_len > 4 && !(plain_len == 5 && lead != 0));
  const int64_t commas = (group && int_digits > 0) ? (int_digits - 1) / 3 : 0;
  const int64_t len = plain_len + commas;

  if (lower) fill(o, d, len);
  if (lead) o.put(lead);
  if (p == 0 && !group) {
    // Plain digits, the common case: in one piece.
    o.bytes(body, static_cast<size_t>(nd));
    if (!lower) fill(o, d, len);
    return;
  }
  for (int64_t j = 0; j < total && !o.full(); ++j) {
    if (j < int_digits && group && j > 0 && (int_digits - j) % 3 == 0) o.put(',');
    if (p > 0 && j == int_digits) o.put('.');
    o.put(j < zeros ? '0' : body[j - zeros]);
  }
  if (!lower) fill(o, d, len);
}

// A number directive's field: the magnitude's digits in the base, a '-' in
// front when negative. A plain directive (no flag or precision) is laid out
// straight into the output when it has room; anything else goes through
// number_field.
template <unsigned Base>
void number(Out& o, const Directive& d, bool lower, uint64_t magnitude, bool negative,
            CallState& st) {
  const DigitPairs<Base>& pairs = pairs_of<Base>(digit_tables());
  const bool plain = !d.decorated && d.precision == 0;
  if (plain) {
    const int nd = digit_count<Base>(magnitude);
    const int64_t len = nd + (negative ? 1 : 0);
    const int64_t fill_len = d.width > len ? d.width - len : 0;
    if (static_cast<uint64_t>(len + fill_len) < o.cap - o.pos) {
      st.plural = negative || magnitude != 1;
      char* p = o.dst + o.pos;
      const char fill_char = d.zero ? '0' : ' ';
      if (lower && fill_len > 0) {
        memset(p, fill_char, static_cast<size_t>(fill_len));
        p += fill_len;
      }
      if (negative) *p++ = '-';
      p += nd;
      digits_before<Base>(magnitude, p, pairs);
      if (!lower && fill_len > 0) {
        memset(p, fill_char, static_cast<size_t>(fill_len));
        p += fill_len;
      }
      o.pos = static_cast<size_t>(p - o.dst);
      return;
    }
  }
  char digits[kDigitBuf];
  char* end = digits + kDigitBuf - 1;
  *end = 0;
  char* first = digits_before<Base>(magnitude, end, pairs);
  if (negative) *--first = '-';
  number_field(o, d, lower, first, end, st);
}

void plural_ending(Out& o, int64_t width, bool plural) {
  const char* ies = text_unmask(TXT("ies"));
  int n = 0;
  while (ies[n]) ++n;
  switch (width) {
    case 1:
      if (plural && n >= 1) o.text(ies + n - 1);
      break;
    case 2:
      if (plural && n >= 2) o.text(ies + n - 2);
      break;
    case 3: o.text(plural ? ies : text_unmask(TXT("y"))); break;
    case 4:
      if (!plural) o.text(text_unmask(TXT("es")));
      break;
    case 5:
      if (!plural) o.text(text_unmask(TXT("s")));
      break;
    default: break;
  }
}

// One directive's field.
__attribute__((noinline)) void field(Out& o, const Directive& d, char letter, bool lower,
                                     ArgReader& a, CallState& st) {
  const char c = lower ? letter : static_cast<char>(letter - 'A' + 'a');
  switch (c) {
    case 'i':
    case 'l': {
      uint64_t raw = a.next();
      int64_t v = d.wide ? static_cast<int64_t>(raw)
                         : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(raw)));
      // The magnitude in unsigned arithmetic: the most negative value has
      // no positive counterpart.
      const bool negative = v < 0;
      const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      number<10>(o, d, lower, magnitude, negative, st);
      break;
    }
    case 'u':
    case 'x':
    case 'y':
    case 'b': {
      uint64_t raw = a.next();
      uint64_t v = d.wide ? raw : static_cast<uint32_t>(raw);
      if (c == 'u') {
        number<10>(o, d, lower, v, false, st);
      } else if (c == 'b') {
        number<2>(o, d, lower, v, false, st);
      } else {
        number<16>(o, d, lower, v, false, st);
      }
      break;
    }
    case 's': {
      // A text takes the whole slot: a pointer is as wide as the slot.
      TextArg arg(reinterpret_cast<const char*>(static_cast<uintptr_t>(a.next())));
      TextArgBuf buf;
      const char* t = text_arg(arg, buf);
      const size_t n = strlen(t);
      // The width counts the cells the text takes on the screen.
      const int64_t shown = d.width > 0 ? utf8_text_cells(t, static_cast<int>(n)) : 0;
      if (lower) fill(o, d, shown);
      o.bytes(t, n);
      if (!lower) fill(o, d, shown);
      break;
    }
    case 'p': plural_ending(o, d.width, st.plural); break;
    default:
      if (lower) fill(o, d, 1);
      o.put('?');
      if (!lower) fill(o, d, 1);
      o.put(letter);
      break;
  }
}

}  // namespace

__attribute__((noinline)) Spot step_general(const FormatStep& s, CallBounds& b, Spot at,
                                           bool run) {
  Out o{b.dst, static_cast<size_t>(b.limit - b.dst) + 1, static_cast<size_t>(at.q - b.dst)};
  ArgReader a{FmtArgs{at.arg, static_cast<int>(b.args_end - at.arg)}, 0};
  if (run) {
    o.bytes(b.f + s.run_at, s.run_length);
  } else {
    b.st.blank_zero = false;
    switch (s.kind) {
      case Step::field: field(o, s.d, s.letter, s.lower, a, b.st); break;
      case Step::parsed_field: {
        Directive d;
        const char* items = b.f + s.at;
        directive_items_read(items, d, [&a, &o] {
          int32_t w = static_cast<int32_t>(static_cast<uint32_t>(a.next()));
          if (w < 0 || w > 1024) {
            bad_width(o, w);
            w = 0;
          }
          return w;
        });
        if (s.letter == 0) break;  // the format ends inside the directive
        directive_settle(d);
        field(o, d, s.letter, s.lower, a, b.st);
        break;
      }
      case Step::plain_text: {
        // A text that does not fit: cut at the bound.
        TextArg arg(reinterpret_cast<const char*>(static_cast<uintptr_t>(a.next())));
        TextArgBuf buf;
        o.text(text_arg(arg, buf));
        break;
      }
      case Step::plain_signed: {
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(a.next()));
        const bool negative = v < 0;
        const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(static_cast<int64_t>(v))
                                            : static_cast<uint64_t>(v);
        number<10>(o, s.d, s.lower, magnitude, negative, b.st);
        break;
      }
      case Step::plain_unsigned:
        number<10>(o, s.d, s.lower, static_cast<uint32_t>(a.next()), false, b.st);
        break;
      case Step::plain_hex:
        number<16>(o, s.d, s.lower, static_cast<uint32_t>(a.next()), false, b.st);
        break;
      default: break;
    }
  }
  b.cut = b.cut || o.cut;
  return Spot{b.dst + o.pos, at.arg + a.next_index};
}

}  // namespace fmt_engine
