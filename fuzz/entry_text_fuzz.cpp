// The stamp, attribute and letter readers on any text, and their writers:
// a malformed stamp is refused with a message naming its line; every value
// read is written and read back to itself; the writers keep within their
// ring pieces.
//
// Input: byte 0 selects the reader (0 stamp, 1 attributes, 2 letters, 3 the
// stamp writer on the next four bytes as a packed stamp); the rest is the
// text.
#include <cstring>

#include "app/entry_text.h"
#include "fuzz/fuzz_support.h"
#include "runtime/text.h"

namespace {

constexpr uint32_t kLine = 9;  // list_line_number of the input

void stamp_case(const char* text, size_t len) {
  PackedStamp s = 0;
  const char* stop = nullptr;
  ReadError error;
  if (stamp_parse(text, &stop, &s, &error) != read_ok) {
    FUZZ_CHECK(error.fault == list_stamp && stop == nullptr && s == 0);
    fuzz::check_refusal(error, kLine);
    return;
  }
  FUZZ_CHECK(stop >= text && stop <= text + len);
  FUZZ_CHECK(stamp_day(s) >= 1 && stamp_day(s) <= 31);
  FUZZ_CHECK(stamp_month(s) >= 1 && stamp_month(s) <= 12);
  FUZZ_CHECK(stamp_seconds(s) < 86400 && stamp_seconds(s) % 60 == 0);
  const char* written = stamp_text(s);
  PackedStamp back = 0;
  FUZZ_CHECK(stamp_parse(written, nullptr, &back, &error) == read_ok);
  FUZZ_CHECK(back == s);
}

void stamp_writer_case(PackedStamp s) {
  const char* written = stamp_text(s);
  FUZZ_CHECK(text_len(written) < 20);
  // Every stamp with a day and a month in range reads back (seconds dropped).
  if (stamp_day(s) < 1 || stamp_day(s) > 31 || stamp_month(s) < 1 || stamp_month(s) > 12 ||
      stamp_seconds(s) >= 86400 || stamp_year(s) > 2043) {
    return;
  }
  PackedStamp back = 0;
  ReadError error;
  FUZZ_CHECK(stamp_parse(written, nullptr, &back, &error) == read_ok);
  FUZZ_CHECK(back == (s - stamp_seconds(s) % 60));
}

void attributes_case(const char* text, size_t len) {
  const char* stop = nullptr;
  uint16_t word = 0xFFFF;
  uint16_t a = attributes_parse(text, &stop, &word);
  FUZZ_CHECK(a == word && a < 64);
  FUZZ_CHECK(stop >= text && stop <= text + len && (*stop == 0 || *stop == ','));
  FUZZ_CHECK(attributes_parse(text, nullptr, nullptr) == a);
  // Of the six bits, the codes write the pairs that mean something: 3 in a
  // pair of the first two groups has no code.
  if ((a & 3) == 3 || ((a >> 2) & 3) == 3) return;
  const char* written = attributes_text(a);
  FUZZ_CHECK(text_len(written) < 10);
  FUZZ_CHECK(attributes_parse(written, nullptr, nullptr) == a);
}

void letters_case(const char* text, size_t len) {
  const char* stop = nullptr;
  uint32_t set = letters_parse(text, &stop);
  FUZZ_CHECK(stop >= text && stop <= text + len && (*stop == 0 || *stop == ','));
  const char* written = letters_text(set);
  FUZZ_CHECK(text_len(written) < 35);
  FUZZ_CHECK(letters_parse(written, nullptr) == set);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  month_names_fill();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  list_line_number = kLine;
  const int which = data[0] & 3;
  if (which == 3) {
    if (size < 5) return 0;
    PackedStamp s = 0;
    std::memcpy(&s, data + 1, 4);
    stamp_writer_case(s);
    return 0;
  }
  fuzz::Text text(data + 1, size - 1);
  if (which == 0) stamp_case(text.p, text.len);
  if (which == 1) attributes_case(text.p, text.len);
  if (which == 2) letters_case(text.p, text.len);
  return 0;
}
