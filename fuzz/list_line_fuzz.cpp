// The entry-line readers of both families on any line, under every number
// notation. A malformed line is refused with a message naming its line; a
// line that reads is written back and must read back to the same record.
// Where the update pass takes the line for an entry (its number reads by the
// family's notation and it holds a double quote), the readers on the start
// that the pass hands on give what the readers of the whole line give.
//
// Input: byte 0: bit 0 the family (0 items, 1 groups), bits 1-2 the item
// notation (0 hex, 1 decimal, 2 and 3 scaled), bit 3 the group notation
// (0 hex, 1 decimal); the rest is the line, cut where the line buffer of the
// passes cuts it (8,191 characters).
#include <cstdlib>
#include <cstring>

#include "app/entry_text.h"
#include "app/list_syntax.h"
#include "app/pass.h"
#include "fuzz/fuzz_support.h"
#include "runtime/text.h"

namespace {

bool same_simple(const SimpleEntry& a, const SimpleEntry& b) {
  return a.number == b.number && a.level == b.level && a.grade == b.grade &&
         a.attributes == b.attributes && a.letters == b.letters && a.stamp == b.stamp &&
         a.amount == b.amount;
}

bool same_group(const GroupEntry& a, const GroupMember* am, const GroupEntry& b,
                const GroupMember* bm) {
  if (a.number != b.number || a.stamp != b.stamp || a.level_grade != b.level_grade ||
      a.member_count != b.member_count) {
    return false;
  }
  for (int i = 0; i < a.member_count; ++i) {
    if (am[i].number != bm[i].number || am[i].count != bm[i].count) return false;
  }
  return true;
}

constexpr uint32_t kLine = 7;  // list_line_number of the input

bool same_refusal(const ReadError& a, const ReadError& b) {
  return a.fault == b.fault && a.line == b.line && a.value == b.value &&
         std::strcmp(a.word, b.word) == 0 && std::strcmp(a.number, b.number) == 0;
}

// The start of a copy of the line as the update pass hands it on; false
// where the pass takes the line for no entry.
bool pass_start(const char* line, char* copy, EntryLineStart* start) {
  std::strcpy(copy, line);
  return pass_line_start(copy, text_len(copy), start) == 0 && start->quote != nullptr;
}

// Seconds are not written: a read stamp has none.
void simple_case(char* line) {
  char* copy = static_cast<char*>(std::malloc(kListLineSize));
  EntryLineStart start;
  const bool started = pass_start(line, copy, &start);
  SimpleEntry e{};
  char name[kNameBufferSize];
  ReadError error;
  const ReadStatus r = simple_line_read(line, &e, name, &error);
  if (started) {
    SimpleEntry e2{};
    char name2[kNameBufferSize];
    ReadError error2;
    const ReadStatus r2 = simple_line_read_start(start, &e2, name2, &error2);
    FUZZ_CHECK(r2 == r);
    if (r == read_ok) FUZZ_CHECK(same_simple(e, e2) && std::strcmp(name, name2) == 0);
    if (r == read_refused) FUZZ_CHECK(same_refusal(error, error2));
  }
  std::free(copy);
  if (r == read_refused) fuzz::check_refusal(error, kLine);
  if (r != read_ok) return;
  FUZZ_CHECK(e.number != 0 && e.amount >= 0);
  FUZZ_CHECK(text_len(name) < kNameBufferSize);
  // Numbers 0x1000-0x1FFF are always written in hexadecimal, a form that a
  // list with decimal or scaled item numbers reads as another number.
  if (simple_notation != notation_hex && e.number >= 0x1000 && e.number <= 0x1FFF) return;
  char* out = static_cast<char*>(std::malloc(kListLineSize));
  simple_line_write(out, &e, name);
  FUZZ_CHECK(text_len(out) < kListLineSize);
  SimpleEntry back{};
  char back_name[kNameBufferSize];
  const ReadStatus r2 = simple_line_read(out, &back, back_name, &error);
  if (r2 != read_ok || !same_simple(e, back) || std::strcmp(name, back_name) != 0) {
    std::fprintf(stderr, "written: [%s]\n", out);
    FUZZ_CHECK(!"a written item line reads back to the same record");
  }
  std::free(out);
}

void group_case(char* line) {
  char* copy = static_cast<char*>(std::malloc(kListLineSize));
  EntryLineStart start;
  const bool started = pass_start(line, copy, &start);
  GroupEntry g{};
  GroupMember* members = static_cast<GroupMember*>(std::calloc(kMemberSlots, sizeof(GroupMember)));
  char name[kNameBufferSize];
  ReadError error;
  const ReadStatus r = group_line_read(line, &g, members, name, &error);
  if (started) {
    GroupEntry g2{};
    GroupMember* members2 =
        static_cast<GroupMember*>(std::calloc(kMemberSlots, sizeof(GroupMember)));
    char name2[kNameBufferSize];
    ReadError error2;
    const ReadStatus r2 = group_line_read_start(start, &g2, members2, name2, &error2);
    FUZZ_CHECK(r2 == r);
    if (r == read_ok) {
      FUZZ_CHECK(same_group(g, members, g2, members2) && std::strcmp(name, name2) == 0);
    }
    if (r == read_refused) FUZZ_CHECK(same_refusal(error, error2));
    std::free(members2);
  }
  std::free(copy);
  if (r == read_refused) fuzz::check_refusal(error, kLine);
  if (r == read_ok) {
    FUZZ_CHECK(g.number != 0 && g.member_count <= kMaxMembers);
    for (int i = 0; i < g.member_count; ++i) {
      FUZZ_CHECK(members[i].number <= 4095 && members[i].count >= 0);
      FUZZ_CHECK(members[i].number != 0 || members[i].count != 0);
    }
    char* out = static_cast<char*>(std::malloc(kListLineSize));
    // Every group that the reader takes fits one written line.
    const bool written = group_line_write(out, &g, name, members, &error) == read_ok;
    FUZZ_CHECK(written);
    if (written) {
      FUZZ_CHECK(text_len(out) < kListLineSize - 1);
      GroupEntry back{};
      GroupMember* back_members =
          static_cast<GroupMember*>(std::calloc(kMemberSlots, sizeof(GroupMember)));
      char back_name[kNameBufferSize];
      const ReadStatus r2 = group_line_read(out, &back, back_members, back_name, &error);
      if (r2 != read_ok || !same_group(g, members, back, back_members) ||
          std::strcmp(name, back_name) != 0) {
        std::fprintf(stderr, "written: [%s]\n", out);
        FUZZ_CHECK(!"a written group line reads back to the same record");
      }
      std::free(back_members);
    }
    std::free(out);
  }
  std::free(members);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  month_names_fill();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool groups = (data[0] & 1) != 0;
  const int item_notation = (data[0] >> 1) & 3;
  simple_notation = item_notation == 0   ? notation_hex
                    : item_notation == 1 ? notation_decimal
                                         : notation_scaled;
  group_notation = (data[0] & 8) ? notation_decimal : notation_hex;
  group_pass = groups;
  list_line_number = kLine;
  fuzz::Line line(data + 1, size - 1, kListLineSize - 1);
  if (groups) {
    group_case(line.p);
  } else {
    simple_case(line.p);
  }
  return 0;
}
