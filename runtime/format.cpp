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

// The bad-width message at the output: its text around the value, written
// here rather than through a call of the formatter from inside itself.
void bad_width(Out& o, int32_t w) {
  char value[16];  // the digits of a 32-bit value, a sign and the NUL
  num_to_dec(w, value);
  o.text(text_unmask(TXT("<bad width ")));
  o.text(value);
  o.put('>');
}

// Reads the items of a directive up to its conversion letter, which f then
// points at (NUL when the format ends inside the directive). A '*' takes its
// width from star(): the next argument as the format runs; while a format
// is read into steps, nothing yet (the directive is then read again as it
// runs).
template <class Star>
void directive_items_read(const char*& f, Directive& d, Star star) {
  for (;;) {
    bool any = false;
    if (decimal_digit(*f)) {
      d.zero = *f == '0';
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
      d.width = too_large ? 0 : v;
      any = true;
    }
    if (*f == '*') {
      ++f;
      d.width = star();
      any = true;
    }
    bool flag = true;
    switch (*f) {
      case '.': d.precision = d.width < 1 ? 1 : d.width; break;
      case '~': d.wide = true; break;
      case '+': d.plus = true; break;
      case '-': d.minus = true; break;
      case ' ': d.space = true; break;
      case ',': d.comma = true; break;
      case ';': d.semicolon = true; break;
      default: flag = false; break;
    }
    if (flag) {
      d.decorated = d.decorated || (*f != '.' && *f != '~');
      ++f;
      any = true;
    }
    if (!any) return;
  }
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

// Made from the stored digit alphabet.
DigitTables digit_tables_make() {
  const char* alphabet = text_unmask(TXT("0123456789ABCDEF"));
  DigitTables t;
  pairs_fill(t.bin, alphabet);
  pairs_fill(t.dec, alphabet);
  pairs_fill(t.hex, alphabet);
  return t;
}

// Made once, on first use.
const DigitTables& digit_tables() {
  static const DigitTables tables = digit_tables_make();
  return tables;
}

// The tables once a format has been read into steps (program_read makes
// them first): the steps that a program runs take them from here, without
// the test of digit_tables.
std::atomic<const DigitTables*> tables_made{nullptr};
inline const DigitTables& program_tables() { return *tables_made.load(std::memory_order_relaxed); }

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

// The number of digits of v in the base ("0" has one); for 32-bit values in
// 32-bit arithmetic.
//
// For a 32-bit decimal value the count is one addition away from the value:
// all values of one bit length lie below the same power of ten or straddle
// one, so a table entry per bit length, added to the value, carries into
// bit 32 and above exactly when the value has one digit more. (No compare
// and no table of powers on the way to the count.)
struct DecimalCountSteps {
  uint64_t of[32];
};
constexpr DecimalCountSteps make_decimal_count_steps() {
  DecimalCountSteps t{};
  for (int bit = 0; bit < 32; ++bit) {
    const uint64_t smallest = uint64_t{1} << bit;
    const uint64_t largest = (smallest << 1) - 1;
    uint64_t digits = 1;
    uint64_t power = 10;  // the smallest value of digits + 1 digits
    while (power <= smallest) {
      ++digits;
      power *= 10;
    }
    t.of[bit] = power <= largest ? ((digits + 1) << 32) - power : digits << 32;
  }
  return t;
}
constexpr DecimalCountSteps kDecimalCountSteps = make_decimal_count_steps();

template <unsigned Base, class U>
int digit_count(U v) {
  const int bits = sizeof(U) == 8 ? 64 - __builtin_clzll(static_cast<uint64_t>(v) | 1)
                                  : 32 - __builtin_clz(static_cast<uint32_t>(v) | 1);
  if constexpr (Base == 2) return bits;
  if constexpr (Base == 16) return (bits + 3) / 4;
  if constexpr (Base == 10 && sizeof(U) == 4) {
    return static_cast<int>((v + kDecimalCountSteps.of[bits - 1]) >> 32);
  }
  if constexpr (Base == 10 && sizeof(U) == 8) {
    // bits * 1233 / 4096 is the count of the smallest number of that many
    // bits, less one; one more when v reaches the next power of ten. (v | 1
    // crosses no power of ten: they are even.)
    const int below = (bits * 1233) >> 12;
    return below + ((static_cast<uint64_t>(v) | 1) >= kPowersOfTen[below] ? 1 : 0);
  }
}

// Writes the digits of v so that the last one stands just before end; gives
// the first.
template <unsigned Base, class U>
char* digits_before(U v, char* end, const DigitPairs<Base>& pairs) {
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

// ---- formats as programs ------------------------------------------------------------
//
// A format is read once into steps (each the run of plain characters in
// front of a directive, and the directive with its items already parsed)
// and the steps then run over the arguments. A stored format keeps
// its steps in a small cache, so that the formats of the line writers, used
// for every line, are parsed only the first time; any other format is read
// into steps at each call, some at a time.

enum class Step : uint8_t {
  stop,             // the format ends here (behind the step's run)
  more,             // the steps read so far end here; the format goes on
  end_inside,       // the format ends inside a directive: the output ends here
  percent,          // "%%"
  continue_behind,  // "%>"
  trim,             // "%W", "%w"
  field,            // a directive: items parsed, width and precision in place
  parsed_field,     // a directive with '*': its items are parsed when it runs
  plain_text,       // "%s" with no items
  plain_signed,     // "%i" with at most a width of up to kPlainWidthMax (and its zero fill)
  plain_unsigned,   // "%u" likewise
  plain_hex,        // "%x" likewise
};

// The widest fill that a plain number step lays out itself.
constexpr int kPlainWidthMax = 64;
// Runs of plain characters up to this length are kept in their step.
constexpr int kRunInStep = 16;
// The first bytes of a plain "%s" text, copied as they are read; only the
// rest of a longer text is measured and copied by the library.
constexpr size_t kShortText = 8;

// A step: the run of plain characters in front of it (often empty), then
// its own work.
struct FormatStep {
  Step kind;
  bool lower;           // directives: the letter is lower case (fill in front)
  char letter;          // field, parsed_field: the letter as written
  char fill;            // plain numbers: the fill character
  int32_t width;        // plain numbers: the width, 0 to kPlainWidthMax
  uint32_t run_length;  // the run of plain characters in front
  uint32_t run_at;      // its offset in the format
  uint32_t at;          // parsed_field: offset of the first item
  char run[kRunInStep];  // the run itself when it is at most kRunInStep long
  Directive d;          // field
};

constexpr int kProgramSteps = 24;

// Steps of a format. The last of the count is stop, more or end_inside, or
// a parsed_field whose letter is NUL (the format ends inside it).
struct FormatProgram {
  int count;
  uint32_t resume;  // more: where reading goes on
  // A format that is one plain number directive and nothing else ("%x",
  // "%5u"): the kind of that directive (steps[0]); stop for any other.
  Step single;
  FormatStep steps[kProgramSteps];
};

// Width and precision exchanged when a precision is set: "%8.2i" is width 8,
// precision 2.
void directive_settle(Directive& d) {
  if (d.precision != 0) {
    const int64_t w = d.width;
    d.width = d.precision;
    d.precision = w;
  }
}

// The step of a directive with its items parsed: the common plain ones run
// without the general field's dispatch.
Step plain_kind(const Directive& d, char letter) {
  if (d.decorated || d.precision != 0 || d.wide) return Step::field;
  const char c = letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
  if (c == 's') return d.width == 0 ? Step::plain_text : Step::field;
  if (d.width > kPlainWidthMax) return Step::field;
  if (c == 'i' || c == 'l') return Step::plain_signed;
  if (c == 'u') return Step::plain_unsigned;
  if (c == 'x' || c == 'y') return Step::plain_hex;
  return Step::field;
}

// n bytes (at most 16) from s to d, in fixed pieces.
inline void short_copy(char* d, const char* s, size_t n) {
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
}

// The steps of format f from offset from, as many as fit.
void program_read_steps(const char* f, uint32_t from, FormatProgram* p) {
  p->count = 0;
  const char* c = f + from;
  for (;;) {
    FormatStep& step = p->steps[p->count++];
    // Every member that the step's kind uses is set below (the run's bytes
    // as far as its length).
    step.lower = false;
    step.letter = 0;
    step.fill = ' ';
    step.width = 0;
    step.at = 0;
    step.d = Directive{};
    const char* run = c;
    while (*c != 0 && *c != '%') ++c;
    step.run_at = static_cast<uint32_t>(run - f);
    step.run_length = static_cast<uint32_t>(c - run);
    if (step.run_length <= kRunInStep) short_copy(step.run, run, step.run_length);
    if (*c == 0) {
      step.kind = Step::stop;
      return;
    }
    if (p->count == kProgramSteps) {
      // No room for this directive: the next reading starts at its '%'.
      step.kind = Step::more;
      p->resume = static_cast<uint32_t>(c - f);
      return;
    }
    ++c;
    if (*c == '%' || *c == '>' || *c == 'W' || *c == 'w') {
      step.kind = *c == '%' ? Step::percent : *c == '>' ? Step::continue_behind : Step::trim;
      ++c;
      continue;
    }
    const char* items = c;
    bool star = false;
    if (!is_letter(static_cast<unsigned char>(*c))) {
      directive_items_read(c, step.d, [&star] {
        star = true;
        return int32_t{0};
      });
    }
    step.at = static_cast<uint32_t>(items - f);
    step.letter = *c;
    if (*c == 0) {
      // With a '*', the directive still reads its width (a bad one is still
      // shown) before the output ends.
      step.kind = star ? Step::parsed_field : Step::end_inside;
      return;
    }
    step.lower = !(*c >= 'A' && *c <= 'Z');
    ++c;
    if (star) {
      step.kind = Step::parsed_field;
      continue;
    }
    directive_settle(step.d);
    step.kind = plain_kind(step.d, step.letter);
    step.fill = step.d.zero ? '0' : ' ';
    step.width = step.d.width <= kPlainWidthMax ? static_cast<int32_t>(step.d.width) : 0;
  }
}

// Reads steps of format f from offset from into p, as many as fit, and
// makes the digit tables that the steps use.
void program_read(const char* f, uint32_t from, FormatProgram* p) {
  tables_made.store(&digit_tables(), std::memory_order_relaxed);
  program_read_steps(f, from, p);
  p->single = Step::stop;
  const FormatStep& first = p->steps[0];
  if (p->count == 2 && first.run_length == 0 && p->steps[1].run_length == 0 &&
      p->steps[1].kind == Step::stop &&
      (first.kind == Step::plain_signed || first.kind == Step::plain_unsigned ||
       first.kind == Step::plain_hex)) {
    p->single = first.kind;
  }
}

// The cache of stored formats' programs: a pool of programs, and an index
// from a format's offset in the stored-text section to its program. The
// index has a place for every offset of a section of up to kIndexPlaces
// bytes, so formats meet no collision there (beyond that, a format probes
// the next places). A program is claimed from the pool by the first call
// that meets its format and published in the index when its steps are read;
// until then (and for a format whose steps do not fit, and once the pool is
// used up) calls read the steps themselves. Lock-free: the crash filter may
// format on another thread.
constexpr int kPoolPrograms = 192;
constexpr int kIndexPlaces = 16384;
constexpr int kIndexProbes = 8;
struct CachedProgram {
  const char* format;
  bool whole;  // the program holds every step of the format
  FormatProgram program;
};
constinit CachedProgram program_pool[kPoolPrograms] = {};
std::atomic<int> pool_used{0};
// 0: free; k: program_pool[k - 1].
constinit std::atomic<uint16_t> program_index[kIndexPlaces];

size_t index_place_of(const char* f) {
  return static_cast<size_t>(f - __start_lstext) % kIndexPlaces;
}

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
const FormatProgram* program_cached(const char* f) {
  if (!stored::in_section(f)) return nullptr;  // a format that may change
  if (const FormatProgram* p = program_found(f)) return p;
  return program_claim(f);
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

// Where a running program stands: the output position and the next
// argument. The plain steps keep it in registers; the general path takes it
// over and gives it back.
struct Spot {
  char* q;
  const FmtArg* arg;
};

// The output and arguments of one call, for the general path.
struct CallBounds {
  char* dst;
  const char* limit;  // dst + cap - 1: the NUL's place when the output is full
  const FmtArg* args_end;
  const char* f;      // the format (long runs and '*' items are read from it)
  CallState st;
  bool cut = false;   // something did not fit
};

// A step's work on the general path, through Out and its bound: a run of
// plain characters that is long or does not fit (run), or a directive other
// than the plain ones, or a plain one that does not fit. Gives where the
// output and the arguments then stand.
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
  const FormatStep& s = p.steps[0];
  const uint32_t raw = items != items_end ? static_cast<uint32_t>(items[0].value) : 0;
  const bool negative = p.single == Step::plain_signed && static_cast<int32_t>(raw) < 0;
  const uint32_t magnitude = negative ? 0u - raw : raw;
  const bool hex = p.single == Step::plain_hex;
  const int nd = hex ? digit_count<16>(magnitude) : digit_count<10>(magnitude);
  const int len = nd + (negative ? 1 : 0);
  const int total = s.width > len ? s.width : len;
  if (static_cast<size_t>(total) >= cap) return fmt_program(dst, cap, &p, f, items, items_end);
  char* e = hex ? plain_number_put<16>(dst, s, magnitude, false, nd, total)
                : plain_number_put<10>(dst, s, magnitude, negative, nd, total);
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

int num_to_dec(int64_t v, char* dst) {
  if (v >= 0) return digits_put<10>(static_cast<uint64_t>(v), dst);
  dst[0] = '-';
  return 1 + digits_put<10>(0 - static_cast<uint64_t>(v), dst + 1);
}
