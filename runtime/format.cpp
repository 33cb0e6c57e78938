// The formatter and the number-to-digits conversions.
//
// The formatter writes through a bounded output: nothing is written at or
// beyond dst + cap - 1, the NUL always fits, and the length returned is the
// length of what was written. A field is never built in a buffer of its own;
// its parts (fill, lead character, digits, separators) go straight to the
// output, so neither a large width nor a large precision can overrun
// anything.
#include "runtime/format.h"

#include <atomic>
#include <cstring>

#include "platform/utf8.h"

namespace {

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

struct ArgReader {
  FmtArgs args;
  int next_index;
  // A directive beyond the supplied arguments reads 0.
  uint64_t next() {
    if (next_index >= args.count) return 0;
    return args.items[next_index++].value;
  }
};

// What one directive asked for.
struct Directive {
  int64_t width = 0;
  int64_t precision = 0;  // 0: none
  bool zero = false;
  bool wide = false;
  bool plus = false;
  bool minus = false;
  bool space = false;
  bool comma = false;
  bool semicolon = false;
  bool decorated = false;  // one of '+', '-', ' ', ',' or ';' is set
};

// State that lasts across the directives of one call.
struct CallState {
  bool plural = true;      // the plural mark
  bool blank_zero = false;  // the blank-zero mark
};

bool decimal_digit(char c) { return c >= '0' && c <= '9'; }

void bad_width(Out& o, int32_t w) {
  char msg[48];
  fmt_text(msg, TXT("<bad width %i>"), w);
  o.text(msg);
}

// Reads the items of a directive up to its conversion letter, which *f then
// points at (NUL when the format ends inside the directive).
// Without args and o (a format being compiled), a '*' is only noted in
// *star: its width comes from the arguments, so the directive is parsed
// again when the format runs.
void parse_directive(const char*& f, Directive& sp, ArgReader* args, Out* o, bool* star) {
  for (;;) {
    bool any = false;
    if (decimal_digit(*f)) {
      sp.zero = *f == '0';
      int64_t v = 0;
      bool too_large = false;
      while (decimal_digit(*f)) {
        v = v * 10 + (*f++ - '0');
        if (v > INT32_MAX) {
          too_large = true;
          v = INT32_MAX;
        }
      }
      // A width that does not fit 32 bits has no meaning: no fill.
      sp.width = too_large ? 0 : v;
      any = true;
    }
    if (*f == '*') {
      ++f;
      int32_t w = 0;
      if (args == nullptr) {
        *star = true;
      } else {
        w = static_cast<int32_t>(static_cast<uint32_t>(args->next()));
        if (w < 0 || w > 1024) {
          bad_width(*o, w);
          w = 0;
        }
      }
      sp.width = w;
      any = true;
    }
    bool flag = true;
    switch (*f) {
      case '.': sp.precision = sp.width < 1 ? 1 : sp.width; break;
      case '~': sp.wide = true; break;
      case '+': sp.plus = true; break;
      case '-': sp.minus = true; break;
      case ' ': sp.space = true; break;
      case ',': sp.comma = true; break;
      case ';': sp.semicolon = true; break;
      default: flag = false; break;
    }
    if (flag) {
      sp.decorated = sp.decorated || (*f != '.' && *f != '~');
      ++f;
      any = true;
    }
    if (!any) return;
  }
}

// Fill of a field of len characters, on the side that the letter's case
// chooses: front for lower case, behind for upper case.
void fill(Out& o, const Directive& sp, int64_t len) {
  if (sp.width > len) o.repeat(sp.zero ? '0' : ' ', sp.width - len);
}

// Lays out a number field from the digits that the conversions produced
// (digits_end: their NUL).
void number_field(Out& o, const Directive& sp, bool lower, const char* digits, const char* digits_end,
                  CallState& st) {
  bool is_zero = digits[0] == '0' && digits[1] == 0;
  if ((sp.minus || sp.space) && is_zero) {
    Directive blank = sp;
    blank.zero = false;
    st.blank_zero = true;
    if (lower) fill(o, blank, 1);
    o.put(sp.minus ? '-' : ' ');
    if (!lower) fill(o, blank, 1);
    return;
  }
  st.plural = !(digits[0] == '1' && digits[1] == 0);

  // The lead character: an inserted '+', or the field's first character
  // when it is not a decimal digit (normally the sign).
  char lead = 0;
  const char* d = digits;
  if (sp.plus && digits[0] != '-' && digits[0] != '0') {
    lead = '+';
  } else if (!decimal_digit(digits[0])) {
    lead = digits[0];
    d = digits + 1;
  }
  const int64_t nd = digits_end - d;
  const int64_t p = sp.precision;
  const int64_t total = (p > 0 && nd < p + 1) ? p + 1 : nd;  // digits with leading zeros
  const int64_t zeros = total - nd;
  const int64_t int_digits = total - p;
  const int64_t lead_len = lead ? 1 : 0;
  const int64_t plain_len = lead_len + total + (p > 0 ? 1 : 0);
  const int64_t int_len = lead_len + int_digits;
  const bool group =
      sp.semicolon || (sp.comma && int_len > 4 && !(plain_len == 5 && lead != 0));
  const int64_t commas = (group && int_digits > 0) ? (int_digits - 1) / 3 : 0;
  const int64_t len = plain_len + commas;

  if (lower) fill(o, sp, len);
  if (lead) o.put(lead);
  if (p == 0 && !group) {
    // Plain digits, the common case: in one piece.
    o.bytes(d, static_cast<size_t>(nd));
    if (!lower) fill(o, sp, len);
    return;
  }
  for (int64_t j = 0; j < total && !o.full(); ++j) {
    if (j < int_digits && group && j > 0 && (int_digits - j) % 3 == 0) o.put(',');
    if (p > 0 && j == int_digits) o.put('.');
    o.put(j < zeros ? '0' : d[j - zeros]);
  }
  if (!lower) fill(o, sp, len);
}

// ---- digits ----------------------------------------------------------------------
//
// One scheme for every base: the digit count first, then the digits written
// into their place from the last one backwards, two per step from the
// table of the base's digit pairs (one division per two digits). The
// conversions write straight into the caller's text, the formatter straight
// into its output; only a field with more to lay out (grouping, a point, a
// blank zero) is built in a buffer first.

constexpr int kDigitBuf = 67;  // 64 binary digits, a sign, the NUL and a spare

template <unsigned Base>
struct DigitPairs {
  char of[2 * Base * Base];  // the two digits of each value below Base * Base
};

struct DigitTables {
  DigitPairs<2> bin;
  DigitPairs<10> dec;
  DigitPairs<16> hex;
};

template <unsigned Base>
void pairs_fill(DigitPairs<Base>& t, const char* alphabet) {
  for (unsigned i = 0; i < Base * Base; ++i) {
    t.of[2 * i] = alphabet[i / Base];
    t.of[2 * i + 1] = alphabet[i % Base];
  }
}

// Made once, on first use, from the stored digit alphabet.
const DigitTables& digit_tables() {
  static const DigitTables tables = [] {
    const char* alphabet = text_unmask(TXT("0123456789ABCDEF"));
    DigitTables t;
    pairs_fill(t.bin, alphabet);
    pairs_fill(t.dec, alphabet);
    pairs_fill(t.hex, alphabet);
    return t;
  }();
  return tables;
}

template <unsigned Base>
const DigitPairs<Base>& pairs_of(const DigitTables& t) {
  if constexpr (Base == 2) return t.bin;
  if constexpr (Base == 10) return t.dec;
  if constexpr (Base == 16) return t.hex;
}

constexpr uint64_t kPowersOfTen[20] = {1ull,
                                       10ull,
                                       100ull,
                                       1000ull,
                                       10000ull,
                                       100000ull,
                                       1000000ull,
                                       10000000ull,
                                       100000000ull,
                                       1000000000ull,
                                       10000000000ull,
                                       100000000000ull,
                                       1000000000000ull,
                                       10000000000000ull,
                                       100000000000000ull,
                                       1000000000000000ull,
                                       10000000000000000ull,
                                       100000000000000000ull,
                                       1000000000000000000ull,
                                       10000000000000000000ull};

// The number of digits of v in the base ("0" has one).
template <unsigned Base>
int digit_count(uint64_t v) {
  const int bits = 64 - __builtin_clzll(v | 1);
  if constexpr (Base == 2) return bits;
  if constexpr (Base == 16) return (bits + 3) / 4;
  if constexpr (Base == 10) {
    // bits * 1233 / 4096 is the count of the smallest number of that many
    // bits, less one; one more when v reaches the next power of ten. (v | 1
    // crosses no power of ten: they are even.)
    const int below = (bits * 1233) >> 12;
    return below + ((v | 1) >= kPowersOfTen[below] ? 1 : 0);
  }
}

// Writes the digits of v so that the last one stands just before end; gives
// the first.
template <unsigned Base>
char* digits_before(uint64_t v, char* end, const DigitPairs<Base>& pairs) {
  constexpr unsigned kSquare = Base * Base;
  char* p = end;
  while (v >= kSquare) {
    const unsigned pair = static_cast<unsigned>(v % kSquare);
    v /= kSquare;
    p -= 2;
    memcpy(p, pairs.of + 2 * pair, 2);
  }
  const unsigned last = static_cast<unsigned>(v);
  if (last >= Base) {
    p -= 2;
    memcpy(p, pairs.of + 2 * last, 2);
  } else {
    *--p = pairs.of[2 * last + 1];
  }
  return p;
}

// The digits of v and their NUL at dst; gives their count.
template <unsigned Base>
int digits_put(uint64_t v, char* dst) {
  const int n = digit_count<Base>(v);
  dst[n] = 0;
  digits_before<Base>(v, dst + n, pairs_of<Base>(digit_tables()));
  return n;
}

// A plain number directive with no fill to lay out (the common case),
// straight into the output; anything else through number.
template <unsigned Base>
inline void plain_number(Out& o, const Directive& sp, bool lower, uint64_t magnitude,
                         bool negative, CallState& st);

// A number directive's field: the magnitude's digits in the base, a '-' in
// front when negative. A plain directive (no flag or precision) is laid out
// straight into the output when it has room; anything else goes through
// number_field.
template <unsigned Base>
void number(Out& o, const Directive& sp, bool lower, uint64_t magnitude, bool negative,
            CallState& st) {
  const DigitPairs<Base>& pairs = pairs_of<Base>(digit_tables());
  const bool plain = !sp.decorated && sp.precision == 0;
  if (plain) {
    const int nd = digit_count<Base>(magnitude);
    const int64_t len = nd + (negative ? 1 : 0);
    const int64_t fill_len = sp.width > len ? sp.width - len : 0;
    if (static_cast<uint64_t>(len + fill_len) < o.cap - o.pos) {
      st.plural = negative || magnitude != 1;
      char* p = o.dst + o.pos;
      const char fill_char = sp.zero ? '0' : ' ';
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
  number_field(o, sp, lower, first, end, st);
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

template <unsigned Base>
inline void plain_number(Out& o, const Directive& sp, bool lower, uint64_t magnitude,
                         bool negative, CallState& st) {
  const int nd = digit_count<Base>(magnitude);
  const int len = nd + (negative ? 1 : 0);
  if (sp.width <= len && static_cast<size_t>(len) < o.cap - o.pos) {
    st.plural = negative || magnitude != 1;
    char* p = o.dst + o.pos;
    if (negative) *p++ = '-';
    digits_before<Base>(magnitude, p + nd, pairs_of<Base>(digit_tables()));
    o.pos += static_cast<size_t>(len);
    return;
  }
  number<Base>(o, sp, lower, magnitude, negative, st);
}

// ---- formats as programs ------------------------------------------------------------
//
// A format is read once into steps (each the run of plain characters in
// front of a directive, and the directive with its items already parsed)
// and the steps then run over the arguments. A stored format keeps
// its steps in a small cache, so that the formats of the line writers, used
// for every line, are parsed only the first time; any other format is read
// into steps at each call, some at a time.

enum class Step : uint8_t {
  text,             // only the run of plain characters (at the format's end)
  percent,          // "%%"
  continue_behind,  // "%>"
  trim,             // "%W", "%w"
  field,            // a directive: items parsed, width and precision in place
  plain_text,       // "%s" with no items
  plain_signed,     // "%i" with at most a width (and its zero fill)
  plain_unsigned,   // "%u" likewise
  plain_hex,        // "%x" likewise
  parsed_field,     // a directive with '*': its items are parsed when it runs
  end,              // the format ends inside a directive: the output ends here
};

// A step: the run of plain characters in front of it (often empty), then
// its own work.
struct FormatStep {
  Step kind;
  bool lower;           // field: the letter is lower case (fill in front)
  char letter;          // field: the letter as written
  uint32_t run_at;      // offset of the run of plain characters
  uint32_t run_length;  // its length
  uint32_t at;          // parsed_field: offset of the first item
  Directive sp;         // field
};

constexpr int kProgramSteps = 24;

struct FormatProgram {
  int count;
  bool complete;    // the steps reach the format's end
  uint32_t resume;  // otherwise: where reading goes on
  FormatStep steps[kProgramSteps];
};

// Width and precision exchanged when a precision is set: "%8.2i" is width 8,
// precision 2.
void directive_settle(Directive& sp) {
  if (sp.precision != 0) {
    const int64_t w = sp.width;
    sp.width = sp.precision;
    sp.precision = w;
  }
}

// The step of a directive with its items parsed: the common plain ones run
// without the general field's dispatch.
Step plain_kind(const Directive& sp, char letter) {
  if (sp.decorated || sp.precision != 0 || sp.wide) return Step::field;
  const char c = letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
  if (c == 's' && sp.width == 0) return Step::plain_text;
  if (c == 'i' || c == 'l') return Step::plain_signed;
  if (c == 'u') return Step::plain_unsigned;
  if (c == 'x' || c == 'y') return Step::plain_hex;
  return Step::field;
}

// Reads steps of format f from offset from into p, as many as fit.
void program_read(const char* f, uint32_t from, FormatProgram* p) {
  p->count = 0;
  p->complete = false;
  const char* c = f + from;
  while (p->count < kProgramSteps) {
    FormatStep& step = p->steps[p->count];
    if (*c == 0) {
      p->complete = true;
      return;
    }
    ++p->count;
    const char* run = c;
    while (*c != 0 && *c != '%') ++c;
    step.run_at = static_cast<uint32_t>(run - f);
    step.run_length = static_cast<uint32_t>(c - run);
    if (*c == 0) {
      step.kind = Step::text;
      p->complete = true;
      return;
    }
    ++c;
    if (*c == '%' || *c == '>' || *c == 'W' || *c == 'w') {
      step.kind = *c == '%' ? Step::percent : *c == '>' ? Step::continue_behind : Step::trim;
      ++c;
      continue;
    }
    const char* items = c;
    step.sp = Directive{};
    bool star = false;
    if (!is_letter(static_cast<unsigned char>(*c))) {
      parse_directive(c, step.sp, nullptr, nullptr, &star);
    }
    step.at = static_cast<uint32_t>(items - f);
    step.letter = *c;
    if (star) {
      step.kind = Step::parsed_field;
    } else if (*c == 0) {
      step.kind = Step::end;
    } else {
      directive_settle(step.sp);
      step.kind = plain_kind(step.sp, *c);
    }
    if (*c == 0) {
      p->complete = true;
      return;
    }
    step.lower = !(*c >= 'A' && *c <= 'Z');
    ++c;
  }
  p->resume = static_cast<uint32_t>(c - f);
  p->complete = *c == 0;
}

// The cache of stored formats' programs. A slot is claimed by the first
// call that meets the format and published when its steps are read; until
// then (and for a format whose steps do not fit) calls read the steps
// themselves. Lock-free: the crash filter may format on another thread.
constexpr int kProgramSlots = 64;
constexpr int kProgramProbes = 4;
enum : int { slot_free = 0, slot_reading = 1, slot_ready = 2 };
struct ProgramSlot {
  std::atomic<const char*> format;
  std::atomic<int> state;
  FormatProgram program;
};
ProgramSlot program_slots[kProgramSlots];

const FormatProgram* program_cached(const char* f) {
  if (!stored::in_section(f)) return nullptr;  // a format that may change
  const uintptr_t h = (reinterpret_cast<uintptr_t>(f) * 0x9E3779B97F4A7C15ull) >> 58;
  for (int probe = 0; probe < kProgramProbes; ++probe) {
    ProgramSlot& slot = program_slots[(h + static_cast<uintptr_t>(probe)) % kProgramSlots];
    int state = slot.state.load(std::memory_order_acquire);
    if (state == slot_ready) {
      if (slot.format.load(std::memory_order_relaxed) == f) {
        return slot.program.complete ? &slot.program : nullptr;
      }
      continue;
    }
    if (state == slot_reading) {
      if (slot.format.load(std::memory_order_relaxed) == f) return nullptr;
      continue;
    }
    if (!slot.state.compare_exchange_strong(state, slot_reading, std::memory_order_acquire)) {
      continue;
    }
    slot.format.store(f, std::memory_order_relaxed);
    program_read(f, 0, &slot.program);
    slot.state.store(slot_ready, std::memory_order_release);
    return slot.program.complete ? &slot.program : nullptr;
  }
  return nullptr;
}

// Bytes of a run of plain characters (short: copied in fixed pieces when
// the output has room for them).
void text_run(Out& o, const char* s, size_t n) {
  if (n <= 16 && n < o.cap - o.pos) {
    char* d = o.dst + o.pos;
    if (n >= 8) {
      memcpy(d, s, 8);
      memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
      memcpy(d, s, 4);
      memcpy(d + n - 4, s + n - 4, 4);
    } else if (n > 0) {
      d[0] = s[0];
      d[n / 2] = s[n / 2];
      d[n - 1] = s[n - 1];
    }
    o.pos += n;
    return;
  }
  o.bytes(s, n);
}

// One directive's field.
__attribute__((noinline)) void field(Out& o, const Directive& sp, char letter, bool lower,
                                     ArgReader& a, CallState& st) {
  const char c = lower ? letter : static_cast<char>(letter - 'A' + 'a');
  switch (c) {
    case 'i':
    case 'l': {
      uint64_t raw = a.next();
      int64_t v = sp.wide ? static_cast<int64_t>(raw)
                          : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(raw)));
      // The magnitude in unsigned arithmetic: the most negative value has
      // no positive counterpart.
      const bool negative = v < 0;
      const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      number<10>(o, sp, lower, magnitude, negative, st);
      break;
    }
    case 'u':
    case 'x':
    case 'y':
    case 'b': {
      uint64_t raw = a.next();
      uint64_t v = sp.wide ? raw : static_cast<uint32_t>(raw);
      if (c == 'u') {
        number<10>(o, sp, lower, v, false, st);
      } else if (c == 'b') {
        number<2>(o, sp, lower, v, false, st);
      } else {
        number<16>(o, sp, lower, v, false, st);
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
      const int64_t shown = sp.width > 0 ? utf8_text_cells(t, static_cast<int>(n)) : 0;
      if (lower) fill(o, sp, shown);
      o.bytes(t, n);
      if (!lower) fill(o, sp, shown);
      break;
    }
    case 'p': plural_ending(o, sp.width, st.plural); break;
    default:
      if (lower) fill(o, sp, 1);
      o.put('?');
      if (!lower) fill(o, sp, 1);
      o.put(letter);
      break;
  }
}

// Runs the steps; false when the output ended inside a directive.
bool program_run(const FormatProgram& p, const char* f, Out& o, ArgReader& a, CallState& st) {
  for (int i = 0; i < p.count; ++i) {
    const FormatStep& step = p.steps[i];
    if (step.run_length != 0) text_run(o, f + step.run_at, step.run_length);
    switch (step.kind) {
      case Step::text: break;
      case Step::percent: o.put(st.blank_zero ? ' ' : '%'); break;
      case Step::continue_behind:
        while (o.pos + 1 < o.cap && o.dst[o.pos] != 0) ++o.pos;
        break;
      case Step::trim:
        while (o.pos > 0 && (o.dst[o.pos - 1] == ' ' || o.dst[o.pos - 1] == '\t')) --o.pos;
        break;
      case Step::field:
        st.blank_zero = false;
        field(o, step.sp, step.letter, step.lower, a, st);
        break;
      case Step::plain_text: {
        st.blank_zero = false;
        TextArg arg(reinterpret_cast<const char*>(static_cast<uintptr_t>(a.next())));
        TextArgBuf buf;
        const char* t = text_arg(arg, buf);
        o.bytes(t, strlen(t));
        break;
      }
      case Step::plain_signed: {
        st.blank_zero = false;
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(a.next()));
        const bool negative = v < 0;
        const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(static_cast<int64_t>(v))
                                            : static_cast<uint64_t>(v);
        plain_number<10>(o, step.sp, step.lower, magnitude, negative, st);
        break;
      }
      case Step::plain_unsigned:
        st.blank_zero = false;
        plain_number<10>(o, step.sp, step.lower, static_cast<uint32_t>(a.next()), false, st);
        break;
      case Step::plain_hex:
        st.blank_zero = false;
        plain_number<16>(o, step.sp, step.lower, static_cast<uint32_t>(a.next()), false, st);
        break;
      case Step::parsed_field: {
        st.blank_zero = false;
        Directive sp;
        const char* items = f + step.at;
        parse_directive(items, sp, &a, &o, nullptr);
        if (step.letter == 0) return false;
        directive_settle(sp);
        field(o, sp, step.letter, step.lower, a, st);
        break;
      }
      case Step::end: return false;
    }
  }
  return true;
}

}  // namespace

int fmt_text_v(char* dst, size_t cap, const char* format, FmtArgs args) {
  if (dst == nullptr || cap == 0) return 0;
  Out o{dst, cap, 0};
  if (args.items == nullptr) args.count = 0;
  ArgReader a{args, 0};
  CallState st;
  const char* f = text_unmask(format);
  if (const FormatProgram* cached = program_cached(f)) {
    program_run(*cached, f, o, a, st);
  } else {
    FormatProgram p;
    uint32_t from = 0;
    for (;;) {
      program_read(f, from, &p);
      if (!program_run(p, f, o, a, st) || p.complete) break;
      from = p.resume;
    }
  }
  // An output cut at the bound splits no UTF-8 character.
  if (o.cut) o.pos = static_cast<size_t>(utf8_trim_partial(dst, static_cast<int>(o.pos)));
  dst[o.pos] = 0;
  return static_cast<int>(o.pos);
}

// ---- number texts ------------------------------------------------------------

int num_to_bin(uint64_t v, char* dst) { return digits_put<2>(v, dst); }

int num_to_hex(uint64_t v, char* dst) { return digits_put<16>(v, dst); }

int num_to_udec(uint64_t v, char* dst) { return digits_put<10>(v, dst); }

int num_to_dec(int64_t v, char* dst) {
  if (v >= 0) return digits_put<10>(static_cast<uint64_t>(v), dst);
  dst[0] = '-';
  return 1 + digits_put<10>(0 - static_cast<uint64_t>(v), dst + 1);
}
