// Compiled formats: a TXT format's program read as the code is compiled,
// and the call's arguments checked against its directives.
//
// A TXT text carries in its type the source of its literal
// (platform/stored_text.h). From it the format's program (its steps, widths,
// flags, the place and length of each run of plain characters) is read in a
// constant evaluation by the same reader that reads a format as the program
// runs (runtime/format_program.h), so that the compiler lays the call out
// as straight-line code: every step's kind, width and fill and every run's
// length are constants, and nothing is dispatched. The characters still come
// from the stored text, unmasked at the call as for every other format: the
// program kept here holds the structure only, and the stored text stays the
// one source of the format and stays masked in the program.
//
// The same reading gives what the directives take: the check makes a call
// whose arguments are more or fewer than the directives take, or of the
// wrong kind (a text where a number belongs, a number where a text belongs,
// a 64-bit value or an address for a directive without '~'), an error of
// the build, and likewise a format with an unknown conversion letter or one
// that ends inside a directive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/utf8.h"
#include "runtime/format_args.h"
#include "runtime/format_digits.h"
#include "runtime/format_field.h"
#include "runtime/format_program.h"
#include "runtime/format_run.h"

namespace fmt_engine {

// ---- the program, read as the code is compiled -------------------------------------

// The steps of a compiled format, all of them (a program that the runner
// reads in parts ends a part with a step of kind more: here that step only
// copies its run, and the next one follows). The steps' own copies of their
// runs are left empty: the characters are the stored text's.
template <int N>
struct CompiledProgram {
  FormatStep steps[N];
};

// Reads every step of the literal's format; a function of the literal alone.
template <class Source, class Visit>
consteval void compiled_steps_visit(Visit visit) {
  const auto literal = Source::text();
  FormatProgram p{};
  uint32_t from = 0;
  for (;;) {
    program_read_steps(literal.chars, from, &p);
    for (int k = 0; k < p.count; ++k) visit(p.steps[k], literal.chars);
    if (p.steps[p.count - 1].kind != Step::more) return;
    from = p.resume;
  }
}

template <class Source>
consteval int compiled_step_count() {
  int n = 0;
  compiled_steps_visit<Source>([&n](const FormatStep&, const char*) { ++n; });
  return n;
}

template <class Source>
consteval auto compiled_program_read() {
  CompiledProgram<compiled_step_count<Source>()> c{};
  int n = 0;
  compiled_steps_visit<Source>([&c, &n](const FormatStep& s, const char*) {
    FormatStep& t = c.steps[n++];
    t = s;
    for (char& ch : t.run) ch = 0;  // the characters stay in the stored text
  });
  return c;
}

// The program of a TXT format.
template <class Source>
inline constexpr auto compiled_program = compiled_program_read<Source>();

// ---- what the directives take --------------------------------------------------------

// What a directive takes from the arguments.
enum class ArgKind : uint8_t {
  number,       // a number directive without '~': an integer of up to 32 bits
  wide_number,  // with '~': any integer, or an address
  text,         // "%s": a text, or a character standing for its one-character text
  width,        // a '*' item: the width, an integer of up to 32 bits
};

inline constexpr int kCheckedArgsMax = 64;

// The arguments that a format's directives take, in order, and whether the
// format is sound: every conversion letter known, no directive cut by the
// format's end.
struct Signature {
  int count = 0;
  ArgKind kinds[kCheckedArgsMax] = {};
  bool letters_known = true;
  bool ends_outside = true;
};

constexpr char letter_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

template <class Source>
consteval Signature compiled_signature() {
  Signature sig;
  auto take = [&sig](ArgKind k) {
    if (sig.count < kCheckedArgsMax) sig.kinds[sig.count] = k;
    ++sig.count;
  };
  compiled_steps_visit<Source>([&](const FormatStep& s, const char* f) {
    Directive d = s.d;
    switch (s.kind) {
      case Step::end_inside: sig.ends_outside = false; return;
      case Step::plain_signed:
      case Step::plain_unsigned:
      case Step::plain_hex: take(ArgKind::number); return;
      case Step::plain_text: take(ArgKind::text); return;
      case Step::parsed_field: {
        // The '*' items take their widths first, in the order they stand.
        d = Directive{};
        const char* items = f + s.at;
        directive_items_read(items, d, [&take] {
          take(ArgKind::width);
          return int32_t{0};
        });
        if (s.letter == 0) {
          sig.ends_outside = false;
          return;
        }
        break;
      }
      case Step::field: break;
      default: return;  // stop, more, "%%", "%>", "%W": no argument
    }
    switch (letter_lower(s.letter)) {
      case 'i':
      case 'l':
      case 'u':
      case 'x':
      case 'y':
      case 'b': take(d.wide ? ArgKind::wide_number : ArgKind::number); break;
      case 's': take(ArgKind::text); break;
      case 'p': break;
      default: sig.letters_known = false; break;
    }
  });
  return sig;
}

// What an argument's type is to the check.
enum class ArgType : uint8_t { integer32, integer64, code, text, address, other };

template <class T>
struct is_stored_text : std::false_type {};
template <class Source>
struct is_stored_text<stored::Text<Source>> : std::true_type {};

template <class A>
consteval ArgType arg_type_of() {
  using T = std::remove_cv_t<std::remove_reference_t<A>>;
  using D = std::decay_t<T>;
  if constexpr (is_stored_text<T>::value || std::is_same_v<T, TextArg>) {
    return ArgType::text;
  } else if constexpr (std::is_same_v<D, char*> || std::is_same_v<D, const char*>) {
    return ArgType::text;
  } else if constexpr (std::is_same_v<T, char>) {
    return ArgType::code;
  } else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>) {
    return ArgType::address;
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return sizeof(T) <= 4 ? ArgType::integer32 : ArgType::integer64;
  } else {
    return ArgType::other;
  }
}

// One argument against its directive; Position counts the arguments from 1
// and names the one in the compiler's message (Wanted is what the directive
// takes, A the argument's type). Each mismatch has a message of its own.
template <int Position, ArgKind Wanted, class A>
consteval bool format_argument_check() {
  constexpr ArgType t = arg_type_of<A>();
  constexpr bool number = Wanted == ArgKind::number || Wanted == ArgKind::width;
  static_assert(!number || (t != ArgType::text && t != ArgType::code),
                "format argument: a text where a number belongs");
  static_assert(Wanted != ArgKind::text || t == ArgType::text || t == ArgType::code,
                "format argument: a number where a text belongs");
  static_assert(!number || t != ArgType::integer64,
                "format argument: a 64-bit value for a number directive without '~'");
  static_assert(!number || t != ArgType::address,
                "format argument: an address for a number directive without '~' (addresses print "
                "with %~x)");
  static_assert(t != ArgType::other, "format argument: a type that no directive takes");
  return true;
}

template <class Source, class... A, size_t... I>
consteval bool format_arguments_check(std::index_sequence<I...>) {
  [[maybe_unused]] constexpr Signature sig = compiled_signature<Source>();
  return (format_argument_check<static_cast<int>(I) + 1, sig.kinds[I], A>() && ... && true);
}

// The check of a call with a TXT format and these arguments; nothing to
// check for a format that is not known as the code is compiled.
template <class F, class... A>
consteval bool format_check() {
  if constexpr (is_stored_text<std::remove_cv_t<std::remove_reference_t<F>>>::value) {
    using Source = typename std::remove_cv_t<std::remove_reference_t<F>>::source;
    constexpr Signature sig = compiled_signature<Source>();
    static_assert(sig.letters_known, "format: a directive with an unknown conversion letter");
    static_assert(sig.ends_outside, "format: the format ends inside a directive");
    static_assert(sig.count <= kCheckedArgsMax, "format: more directives than a call may check");
    static_assert(sig.count == static_cast<int>(sizeof...(A)),
                  "format: the call gives another number of arguments than its directives take");
    if constexpr (sig.count == static_cast<int>(sizeof...(A))) {
      return format_arguments_check<Source, A...>(std::index_sequence_for<A...>{});
    }
  }
  return true;
}

// ---- the compiled runner -----------------------------------------------------------

// The fast way of a compiled program: a program of runs, plain numbers,
// plain texts and "%%" (the common formats) is laid out without a bound
// check of each piece when the destination holds all of it. Its output
// but for its texts has a longest length known as the code is compiled
// (fixed_max); a text is copied when it leaves room for all that follows it
// (rest[I] behind step I). A call whose output may not fit takes the bounded
// way from the start. For every step its argument's index (arg_at).
template <int N>
struct FastPlan {
  bool fast = true;
  uint32_t fixed_max = 0;
  uint32_t rest[N] = {};
  int arg_at[N] = {};
};

// The longest field of a plain number step: its width, or the most a
// 32-bit number takes (a sign and ten decimal digits, ten digits unsigned,
// eight hexadecimal ones).
constexpr uint32_t plain_number_max(const FormatStep& s) {
  const uint32_t digits = s.kind == Step::plain_signed ? 11u : s.kind == Step::plain_unsigned ? 10u : 8u;
  return s.width > static_cast<int32_t>(digits) ? static_cast<uint32_t>(s.width) : digits;
}

// A text directive with a width and nothing else ("%3S", "%20s"): a text
// step of the fast way, its fill at most its width.
constexpr bool fast_padded_text(const FormatStep& s) {
  return s.kind == Step::field && letter_lower(s.letter) == 's' && !s.d.decorated &&
         s.d.precision == 0 && !s.d.wide && s.d.width > 0 && s.d.width <= kPlainWidthMax;
}

template <class Source>
consteval auto fast_plan_make() {
  constexpr auto& program = compiled_program<Source>;
  constexpr int n = static_cast<int>(sizeof program.steps / sizeof(FormatStep));
  FastPlan<n> plan;
  int args = 0;
  uint32_t own[n] = {};  // each step's longest output, its text aside
  for (int i = 0; i < n; ++i) {
    const FormatStep& s = program.steps[i];
    own[i] = s.run_length;
    plan.arg_at[i] = args;
    switch (s.kind) {
      case Step::plain_signed:
      case Step::plain_unsigned:
      case Step::plain_hex:
        own[i] += plain_number_max(s);
        ++args;
        break;
      case Step::plain_text: ++args; break;
      case Step::percent: own[i] += 1; break;
      case Step::stop:
      case Step::more: break;
      default:
        if (fast_padded_text(s)) {
          own[i] += static_cast<uint32_t>(s.d.width);
          ++args;
        } else {
          plan.fast = false;
        }
        break;
    }
    plan.fixed_max += own[i];
  }
  // Behind a text step: the rest of the program's fixed output.
  for (int i = n - 1, behind = 0; i >= 0; --i) {
    plan.rest[i] = static_cast<uint32_t>(behind);
    behind += static_cast<int>(own[i]);
  }
  return plan;
}

template <class Source>
inline constexpr auto fast_plan = fast_plan_make<Source>();

// n bytes of a run from the stored text, n known as the code is compiled.
template <uint32_t N>
[[gnu::always_inline]] inline void run_copy(char* q, const char* from) {
  if constexpr (N <= kRunInStep) {
    short_copy(q, from, N);
  } else {
    memcpy(q, from, N);
  }
}

// Step I on the fast way: false when a text leaves no room for what follows
// it (the call then takes the bounded way).
template <const auto& P, const auto& Plan, size_t I>
[[gnu::always_inline]] inline bool fast_step(char*& q, const char* limit, const char* f,
                                             const FmtArg* items) {
  constexpr const FormatStep& s = P.steps[I];
  if constexpr (s.run_length != 0) {
    run_copy<s.run_length>(q, f + s.run_at);
    q += s.run_length;
  }
  if constexpr (s.kind == Step::plain_signed || s.kind == Step::plain_unsigned ||
                s.kind == Step::plain_hex) {
    const uint32_t raw = static_cast<uint32_t>(items[Plan.arg_at[I]].value);
    q = plain_number_write(q, s, plain_number_of(s.kind, s, raw));
  } else if constexpr (s.kind == Step::plain_text) {
    const uint64_t v = items[Plan.arg_at[I]].value;
    if (v < 256) {
      if (v != 0) {
        if (static_cast<size_t>(limit - q) <= Plan.rest[I]) return false;
        *q++ = static_cast<char>(v);
      }
    } else {
      const char* t = text_unmask(reinterpret_cast<const char*>(v));
      const size_t n = strlen(t);
      if (n > static_cast<size_t>(limit - q) - Plan.rest[I]) return false;
      memcpy(q, t, n);
      q += n;
    }
  } else if constexpr (s.kind == Step::percent) {
    *q++ = '%';  // no step of the fast way sets the blank-zero mark
  } else if constexpr (fast_padded_text(s)) {
    // The width counts the screen cells of the text; the fill goes on the
    // side that the letter's case chooses.
    TextArgBuf buf;
    const char* t = text_arg(TextArg(reinterpret_cast<const char*>(items[Plan.arg_at[I]].value)), buf);
    const size_t n = strlen(t);
    if (n > static_cast<size_t>(limit - q) - Plan.rest[I] - static_cast<size_t>(s.d.width)) {
      return false;
    }
    const int cells = utf8_text_cells(t, static_cast<int>(n));
    const int fill = cells < s.d.width ? static_cast<int>(s.d.width) - cells : 0;
    const char fill_char = s.d.zero ? '0' : ' ';
    if (s.lower) {
      memset(q, fill_char, static_cast<size_t>(fill));
      q += fill;
    }
    memcpy(q, t, n);
    q += n;
    if (!s.lower) {
      memset(q, fill_char, static_cast<size_t>(fill));
      q += fill;
    }
  }
  return true;
}

template <const auto& P, const auto& Plan, size_t... I>
[[gnu::always_inline]] inline bool fast_steps_run(char*& q, const char* limit, const char* f,
                                                  const FmtArg* items, std::index_sequence<I...>) {
  return (fast_step<P, Plan, I>(q, limit, f, items) && ...);
}

// Step I of the compiled program P on the bounded way: its run, then its
// own work, each known as the code is compiled. The same step functions as
// the runner of format_run.h, on a step that is a constant.
template <const auto& P, size_t I>
[[gnu::always_inline]] inline void compiled_step(CallBounds& b, Cursor& c) {
  constexpr const FormatStep& s = P.steps[I];
  if constexpr (s.run_length != 0) {
    if (s.run_length <= static_cast<size_t>(c.limit - c.q)) {
      run_copy<s.run_length>(c.q, b.f + s.run_at);
      c.q += s.run_length;
    } else {
      step_general_at(s, b, c, true);
    }
  }
  if constexpr (s.kind == Step::plain_signed || s.kind == Step::plain_unsigned ||
                s.kind == Step::plain_hex) {
    step_plain_number(s, b, c);
  } else if constexpr (s.kind == Step::plain_text) {
    step_plain_text(s, b, c);
  } else if constexpr (s.kind == Step::percent) {
    step_percent(b, c);
  } else if constexpr (s.kind == Step::continue_behind) {
    step_continue_behind(c);
  } else if constexpr (s.kind == Step::trim) {
    step_trim(b, c);
  } else if constexpr (s.kind == Step::field || s.kind == Step::parsed_field) {
    step_field(s, b, c);
  }
  // stop, more and end_inside do nothing behind their run; they are the
  // last step of the program, or (more) followed by the next one.
}

template <const auto& P, size_t... I>
[[gnu::always_inline]] inline void compiled_steps_run(CallBounds& b, Cursor& c,
                                                      std::index_sequence<I...>) {
  (compiled_step<P, I>(b, c), ...);
}

// The digit tables for the compiled steps, which read them where the
// runner's steps do (program_tables).
[[gnu::always_inline]] inline void compiled_tables_ready() {
  if (tables_made.load(std::memory_order_relaxed) == nullptr) {
    tables_made.store(&digit_tables(), std::memory_order_relaxed);
  }
}

// The number of arguments that the compiled format of Source reads:
// compiled_format_run takes exactly these (the check of a call makes sure
// of it; a caller that gives fewer fills the rest with 0).
template <class Source>
inline constexpr int compiled_args = compiled_signature<Source>().count;

// The bounded way of a compiled format, for every program and room.
template <class Source>
__attribute__((noinline)) int compiled_format_bounded(char* dst, size_t cap, const char* f,
                                                      const FmtArg* items) {
  constexpr const auto& program = compiled_program<Source>;
  constexpr int steps = sizeof program.steps / sizeof(FormatStep);
  CallBounds b{dst, dst + cap - 1, items + compiled_args<Source>, f, CallState{}};
  Cursor c{dst, items, b.limit, b.args_end};
  compiled_steps_run<compiled_program<Source>>(b, c, std::make_index_sequence<steps>{});
  int len = static_cast<int>(c.q - dst);
  if (b.cut) len = utf8_trim_partial(dst, len);
  dst[len] = 0;
  return len;
}

// The formatter's work on a compiled format: form is the stored text (still
// masked, or plain), items its compiled_args arguments. As fmt_text_v:
// output beyond cap - 1 bytes is cut between characters, and the length is
// returned.
template <class Source>
__attribute__((noinline)) int compiled_format_run(char* dst, size_t cap, const char* form,
                                                  const FmtArg* items) {
  if (dst == nullptr || cap == 0) return 0;
  compiled_tables_ready();
  const char* f = text_unmask(form);
  constexpr const auto& plan = fast_plan<Source>;
  if constexpr (plan.fast) {
    if (cap > plan.fixed_max) {
      constexpr const auto& program = compiled_program<Source>;
      constexpr int steps = sizeof program.steps / sizeof(FormatStep);
      char* q = dst;
      if (fast_steps_run<compiled_program<Source>, fast_plan<Source>>(
              q, dst + cap - 1, f, items, std::make_index_sequence<steps>{})) {
        *q = 0;
        return static_cast<int>(q - dst);
      }
    }
  }
  return compiled_format_bounded<Source>(dst, cap, f, items);
}

}  // namespace fmt_engine
