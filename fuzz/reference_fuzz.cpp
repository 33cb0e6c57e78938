// The database line reader on any line of a reference file: a line without
// a quoted name, with a bad field or with another entry number is refused
// with a message naming the entry; a line that reads gives fields within
// their ranges.
//
// Input: byte 0: bit 0 the family (0 the simple file, 1 the group file),
// bit 1 the entry number asked for: 0 the number the line starts with (so
// that the fields are reached), 1 the number in bytes 1-2; the rest is the
// line (at most 1,023 characters, as the reader delivers it).
#include <cstring>

#include "app/names.h"
#include "app/refdb.h"
#include "fuzz/fuzz_support.h"
#include "runtime/parse.h"
#include "runtime/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  group_pass = (data[0] & 1) != 0;
  EntryNumber n = static_cast<EntryNumber>(data[1] | (data[2] << 8));
  fuzz::Line line(data + 3, size - 3, kRefLineSize - 1);
  if ((data[0] & 2) == 0) {
    uint16_t v = 0;
    parse_hex16(line.p, nullptr, &v);
    n = group_pass ? v : static_cast<EntryNumber>(v >> 4);
  }
  reference_number = n;
  const uint16_t fallbacks = stamp_fallbacks;
  ReferenceEntry e;
  std::memset(&e, 0x5A, sizeof e);
  ReadError error;
  if (reference_line_read(line.p, n, &e, &error) != read_ok) {
    FUZZ_CHECK(error.entry == n);
    FUZZ_CHECK(read_fault_stop(error.fault) != run_stop_list_error);
    fuzz::check_refusal(error, list_line_number);
    return 0;
  }
  // The name fits its buffer and is cut to kRefNameMax characters (a UTF-8
  // name's characters, whatever the locale): cutting it again keeps it whole.
  const int name_bytes = text_len(e.name);
  FUZZ_CHECK(name_bytes <= kNameMaxBytes);
  FUZZ_CHECK(name_fit(e.name, name_bytes, kRefNameMax) == name_bytes);
  FUZZ_CHECK((e.grade >= 0 && e.grade <= 15) || (e.grade >= 100 && e.grade <= 115));
  FUZZ_CHECK(e.amount >= 0 && e.amount <= 100000000);
  FUZZ_CHECK(stamp_month(e.stamp) >= 1 && stamp_month(e.stamp) <= 12);
  FUZZ_CHECK(stamp_day(e.stamp) >= 1 && stamp_day(e.stamp) <= 31);
  FUZZ_CHECK(stamp_year(e.stamp) >= 1980 && stamp_year(e.stamp) <= 2010);
  FUZZ_CHECK(stamp_seconds(e.stamp) < 86400 && stamp_seconds(e.stamp) % 60 == 0);
  FUZZ_CHECK(stamp_fallbacks - fallbacks <= 1 || stamp_fallbacks < fallbacks);
  return 0;
}
