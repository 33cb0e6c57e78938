// Reading a format into its program of steps.
#include "runtime/format_program.h"

#include "runtime/format_digits.h"
#include "runtime/text.h"

namespace fmt_engine {

namespace {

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

}  // namespace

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

}  // namespace fmt_engine
