// The section classifier on any line: a kind from 0 to 7, a range header
// with a bad start or count is refused with a message naming its line (and
// sets no kind), the notations stay within what the passes read (groups are
// never scaled), and classifying a line again (trimmed in place the first
// time) gives the same kind.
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
  last_section_kind = section_none;
  fuzz::Line line(data + 1, size - 1, kListLineSize - 1);
  SectionKind kind = section_none;
  ReadError error;
  if (section_classify(line.p, &kind, &error) != read_ok) {
    FUZZ_CHECK(error.fault == list_range_start || error.fault == list_range_count);
    FUZZ_CHECK(last_section_kind == section_none);
    fuzz::check_refusal(error, 3);
    return 0;
  }
  FUZZ_CHECK(kind <= section_groups);
  FUZZ_CHECK(kind == 0 || last_section_kind == kind);
  FUZZ_CHECK(group_notation == notation_hex || group_notation == notation_decimal);
  FUZZ_CHECK(simple_notation == notation_hex || simple_notation == notation_decimal ||
             simple_notation == notation_scaled);
  SectionKind again = section_none;
  FUZZ_CHECK(section_classify(line.p, &again, &error) == read_ok);
  FUZZ_CHECK(again == kind);
  return 0;
}
