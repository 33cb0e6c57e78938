// Reading a format into its program: as the code is compiled (a literal
// format, in a constant expression) and as the program runs, the reader
// gives the same steps.
#include "runtime/format_program.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iterator>
#include <string>

namespace {

using fmt_engine::FormatProgram;
using fmt_engine::FormatStep;
using fmt_engine::Step;

constexpr const char* kFormats[] = {
    "%5u of %5u entries",
    "%s \"%s\" %3i %3i %3S, %s, %s %10i",  // a simple entry's line
    "%x",
    "%~u %~x",
    "%08.2i|%,.2i|%;i|%+i|% i|%-i|%5.i",
    "%*i and %*S",
    "%%%>%W%w",
    "%q%5",
    "ab%5*",
    "a run of plain characters longer than a step keeps %s",
    "%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s",  // more steps than fit
    "",
};

// Each format's program, read in a constant expression.
constexpr auto kCompiled = [] {
  std::array<FormatProgram, std::size(kFormats)> programs{};
  for (size_t i = 0; i < programs.size(); ++i) {
    fmt_engine::program_read_steps(kFormats[i], 0, &programs[i]);
    programs[i].single = fmt_engine::program_single(programs[i]);
  }
  return programs;
}();

// The structure of a writer's format is known to the compiler.
constexpr const FormatProgram& kEntries = kCompiled[0];
static_assert(kEntries.count == 3 && kEntries.single == Step::stop);
static_assert(kEntries.steps[0].kind == Step::plain_unsigned && kEntries.steps[0].width == 5 &&
              kEntries.steps[0].run_length == 0 && kEntries.steps[0].lower);
static_assert(kEntries.steps[1].kind == Step::plain_unsigned && kEntries.steps[1].run_length == 4 &&
              kEntries.steps[1].run[0] == ' ' && kEntries.steps[1].run[3] == ' ');
static_assert(kEntries.steps[2].kind == Step::stop && kEntries.steps[2].run_length == 8 &&
              kEntries.steps[2].run_at == 10);
static_assert(kCompiled[2].count == 2 && kCompiled[2].single == Step::plain_hex);
static_assert(kCompiled[10].count == fmt_engine::kProgramSteps &&
              kCompiled[10].steps[fmt_engine::kProgramSteps - 1].kind == Step::more);

void expect_same_step(const FormatStep& a, const FormatStep& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.run_length, b.run_length);
  EXPECT_EQ(a.run_at, b.run_at);
  if (a.run_length <= fmt_engine::kRunInStep) {
    EXPECT_EQ(std::string(a.run, a.run_length), std::string(b.run, b.run_length));
  }
  if (a.kind == Step::stop || a.kind == Step::more) return;
  EXPECT_EQ(a.letter, b.letter);
  EXPECT_EQ(a.at, b.at);
  if (a.kind == Step::percent || a.kind == Step::continue_behind || a.kind == Step::trim ||
      a.kind == Step::end_inside)
    return;
  EXPECT_EQ(a.lower, b.lower);
  if (a.kind == Step::parsed_field) return;  // its items are read as it runs
  EXPECT_EQ(a.fill, b.fill);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.d.width, b.d.width);
  EXPECT_EQ(a.d.precision, b.d.precision);
  EXPECT_EQ(a.d.zero, b.d.zero);
  EXPECT_EQ(a.d.wide, b.d.wide);
  EXPECT_EQ(a.d.plus, b.d.plus);
  EXPECT_EQ(a.d.minus, b.d.minus);
  EXPECT_EQ(a.d.space, b.d.space);
  EXPECT_EQ(a.d.comma, b.d.comma);
  EXPECT_EQ(a.d.semicolon, b.d.semicolon);
  EXPECT_EQ(a.d.decorated, b.d.decorated);
}

TEST(FormatProgram, ReadAsTheCodeIsCompiledAndAsItRunsGivesTheSameSteps) {
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    SCOPED_TRACE(kFormats[i]);
    // A copy of the format, so that nothing of the compiler's reading can be
    // taken for the run's.
    const std::string format = kFormats[i];
    FormatProgram run;
    std::memset(static_cast<void*>(&run), 0x5A, sizeof run);
    fmt_engine::program_read(format.c_str(), 0, &run);
    const FormatProgram& compiled = kCompiled[i];
    ASSERT_EQ(run.count, compiled.count);
    EXPECT_EQ(run.single, compiled.single);
    if (compiled.steps[compiled.count - 1].kind == Step::more) {
      EXPECT_EQ(run.resume, compiled.resume);
    }
    for (int k = 0; k < compiled.count; ++k) {
      SCOPED_TRACE(k);
      expect_same_step(run.steps[k], compiled.steps[k]);
    }
  }
}

// The kinds that the runner tells apart, from the formats above.
TEST(FormatProgram, DirectivesBecomeTheirStepKinds) {
  const FormatProgram& flags = kCompiled[4];
  ASSERT_EQ(flags.count, 8);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(flags.steps[k].kind, Step::field) << k;
  EXPECT_EQ(flags.steps[0].d.width, 8);
  EXPECT_EQ(flags.steps[0].d.precision, 2);
  EXPECT_FALSE(flags.steps[0].d.zero);  // "%08.2i": the 2 clears the zero fill
  EXPECT_EQ(flags.steps[6].d.width, 5);  // "%5.i": width and precision 5
  EXPECT_EQ(flags.steps[6].d.precision, 5);
  const FormatProgram& stars = kCompiled[5];
  EXPECT_EQ(stars.steps[0].kind, Step::parsed_field);
  EXPECT_EQ(stars.steps[1].kind, Step::parsed_field);
  EXPECT_FALSE(stars.steps[1].lower);
  const FormatProgram& marks = kCompiled[6];
  EXPECT_EQ(marks.steps[0].kind, Step::percent);
  EXPECT_EQ(marks.steps[1].kind, Step::continue_behind);
  EXPECT_EQ(marks.steps[2].kind, Step::trim);
  EXPECT_EQ(marks.steps[3].kind, Step::trim);
  const FormatProgram& ends = kCompiled[7];
  EXPECT_EQ(ends.steps[0].kind, Step::field);  // "%q": shown as "?q"
  EXPECT_EQ(ends.steps[1].kind, Step::end_inside);
  const FormatProgram& star_end = kCompiled[8];
  EXPECT_EQ(star_end.steps[0].kind, Step::parsed_field);  // reads its width, then ends
  EXPECT_EQ(star_end.steps[0].letter, 0);
  EXPECT_EQ(kCompiled[9].steps[0].kind, Step::plain_text);
  EXPECT_GT(kCompiled[9].steps[0].run_length, static_cast<uint32_t>(fmt_engine::kRunInStep));
  EXPECT_EQ(kCompiled[11].count, 1);
  EXPECT_EQ(kCompiled[11].steps[0].kind, Step::stop);
}

}  // namespace
