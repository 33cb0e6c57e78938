// Formats as programs: a format read once into steps, each the run of plain
// characters in front of a directive and the directive with its items
// already read, so that running it over the arguments (runtime/format_run.h)
// reads the format no more. Stored formats keep their programs in a cache
// (runtime/format_cache.h); any other format is read into steps at each
// call, some at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace fmt_engine {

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

constexpr bool decimal_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Reads the items of a directive up to its conversion letter, which f then
// points at (NUL when the format ends inside the directive). A '*' takes its
// width from star(): the next argument as the format runs; while a format
// is read into steps, nothing yet (the directive is then read again as it
// runs).
template <class Star>
constexpr void directive_items_read(const char*& f, Directive& d, Star star) {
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

// What a step does behind its run of plain characters.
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
constexpr void directive_settle(Directive& d) {
  if (d.precision != 0) {
    const int64_t w = d.width;
    d.width = d.precision;
    d.precision = w;
  }
}

// The step of a directive with its items parsed: the common plain ones run
// without the general field's dispatch.
constexpr Step plain_kind(const Directive& d, char letter) {
  if (d.decorated || d.precision != 0 || d.wide) return Step::field;
  const char c = letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
  if (c == 's') return d.width == 0 ? Step::plain_text : Step::field;
  if (d.width > kPlainWidthMax) return Step::field;
  if (c == 'i' || c == 'l') return Step::plain_signed;
  if (c == 'u') return Step::plain_unsigned;
  if (c == 'x' || c == 'y') return Step::plain_hex;
  return Step::field;
}

// n bytes (at most 16) from s to d, in fixed pieces (byte by byte where
// the program is read as the code is compiled).
constexpr void short_copy(char* d, const char* s, size_t n) {
  if (std::is_constant_evaluated()) {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
    return;
  }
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

// The directive of a step of format f, from its first item (c, behind the
// '%') to behind its letter: its items, letter, side of the fill and kind.
// False when the format ends inside it. Inlined into the reader's loop (a
// call for each directive cost some 1.5% of a format read at each call).
[[gnu::always_inline]] constexpr bool directive_step_read(const char* f, const char*& c, FormatStep& step) {
  const char* items = c;
  bool star = false;
  if (!ascii_letter(*c)) {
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
    return false;
  }
  step.lower = !(*c >= 'A' && *c <= 'Z');
  ++c;
  if (star) {
    step.kind = Step::parsed_field;
    return true;
  }
  directive_settle(step.d);
  step.kind = plain_kind(step.d, step.letter);
  step.fill = step.d.zero ? '0' : ' ';
  step.width = step.d.width <= kPlainWidthMax ? static_cast<int32_t>(step.d.width) : 0;
  return true;
}

// The steps of format f from offset from, as many as fit; the count and,
// for a format that goes on (more), where the next reading starts. A
// function of the format's text alone, so that a format known where it is
// compiled can be read there too: every member of a step that its kind uses
// is set, a program read into a value-initialized one is fully defined.
constexpr void program_read_steps(const char* f, uint32_t from, FormatProgram* p) {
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
    if (!directive_step_read(f, c, step)) return;
  }
}

// The kind of the one plain number directive that makes up the whole of
// the program's format ("%x", "%5u"), stop for any other (FormatProgram's
// single).
constexpr Step program_single(const FormatProgram& p) {
  const FormatStep& first = p.steps[0];
  if (p.count == 2 && first.run_length == 0 && p.steps[1].run_length == 0 &&
      p.steps[1].kind == Step::stop &&
      (first.kind == Step::plain_signed || first.kind == Step::plain_unsigned ||
       first.kind == Step::plain_hex)) {
    return first.kind;
  }
  return Step::stop;
}

// Reads steps of format f from offset from into p, as many as fit, and
// makes the digit tables that the steps use.
void program_read(const char* f, uint32_t from, FormatProgram* p);

}  // namespace fmt_engine
