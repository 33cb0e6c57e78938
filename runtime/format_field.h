// The general way of a step, for every directive but the plain ones and for
// a plain one that does not fit: through a bounded output, with every item
// of the directive (flags, precision, grouping, fill on either side, plural
// endings).
#pragma once

#include <cstdint>

#include "runtime/format_args.h"
#include "runtime/format_program.h"

namespace fmt_engine {

// State that lasts across the directives of one call.
struct CallState {
  bool plural = true;      // the plural mark
  bool blank_zero = false;  // the blank-zero mark
};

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
Spot step_general(const FormatStep& s, CallBounds& b, Spot at, bool run);

}  // namespace fmt_engine
