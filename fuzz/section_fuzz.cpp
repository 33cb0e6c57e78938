// The section classifier on any line: a kind from 0 to 7, a range header
// with a bad start or count ends through the fatal seam, the notations stay
// within what the passes read (groups are never scaled), and classifying a
// line again (trimmed in place the first time) gives the same kind.
//
// Input: byte 0 the notations before the line (as list_line_fuzz); the rest
// is the line.
#include "app/entry_text.h"
#include "app/list_syntax.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int item_notation = (data[0] >> 1) & 3;
  simple_notation = item_notation == 0   ? notation_hex
                    : item_notation == 1 ? notation_decimal
                                         : notation_scaled;
  group_notation = (data[0] & 8) ? notation_decimal : notation_hex;
  list_line_number = 3;
  fuzz::Line line(data + 1, size - 1, kListLineSize - 1);
  int kind = -1;
  if (!fuzz::guarded([&] { kind = section_classify(line.p); })) return 0;
  FUZZ_CHECK(kind >= 0 && kind <= 7);
  FUZZ_CHECK(kind == 0 || last_section_kind == kind);
  FUZZ_CHECK(group_notation == notation_hex || group_notation == notation_decimal);
  FUZZ_CHECK(simple_notation == notation_hex || simple_notation == notation_decimal ||
             simple_notation == notation_scaled);
  int again = -1;
  FUZZ_CHECK(fuzz::guarded([&] { again = section_classify(line.p); }));
  FUZZ_CHECK(again == kind);
  return 0;
}
