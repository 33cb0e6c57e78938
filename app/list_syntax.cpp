// List-file syntax: section headers, the two entry-line forms and the small
// line rules that the readers share with the reference database.
#include "app/list_syntax.h"

#include <cstring>

#include "app/run_files.h"
#include "runtime/format.h"
#include "runtime/parse.h"
#include "runtime/text.h"
#include "system/file.h"

SectionKind last_section_kind = section_none;

namespace {

// A group line is written only as long as the line reader reads it back in
// one piece together with its line end: 8,190 characters. (A line of 8,191
// characters fills the reader's buffer, and its line end then comes back as
// an empty line of its own.)
constexpr int kMaxWrittenLine = kListLineSize - 2;
// The closing piece of a group line: "  ; (", at most five digits, "h)".
constexpr int kClosingSize = 16;

// The longest group line the writer makes from a record that the reader
// gives: the head (a five-digit number, the name of at most 199 characters,
// level, grade and a stamp of 17 characters), 255 members of a five-digit
// number (4,095 scaled) and a ten-digit count, and the closing piece. It
// fits, so no group read from a list is ever refused by the writer.
constexpr int kLongestGroupHead = 5 + 5 + (kNameBufferSize - 1) + 2 + 3 + 1 + 3 + 2 + 17;
constexpr int kLongestMemberPiece = 3 + 5 + 2 + 10 + 2;
constexpr int kLongestClosing = 5 + 5 + 2;
static_assert(kLongestGroupHead + kMaxMembers * kLongestMemberPiece + kLongestClosing <=
                  kMaxWrittenLine,
              "every group that the reader takes fits the written line");

// Reads a first-family number (entry or member) by simple_notation. 0 read,
// 1 no number (no digit, overflow, or a scaled number not a multiple of 16).
// Inlined: the group line reader calls it for every member.
__attribute__((always_inline)) inline int first_family_number(const char* text, const char** end,
                                                               EntryNumber* n) {
  if (simple_notation == notation_hex) {
    uint16_t v = 0;
    if (parse_hex16(text, end, &v) != 0) return 1;
    *n = v;
    return 0;
  }
  if (simple_notation == notation_scaled) {
    uint16_t v = 0;
    if (parse_u16(text, end, &v) != 0 || v % 16 != 0) return 1;
    *n = static_cast<EntryNumber>(v / 16);
    return 0;
  }
  int32_t v = 0;
  if (parse_i32(text, end, &v) != 0) return 1;
  *n = static_cast<EntryNumber>(v % 800000);
  return 0;
}

// Second-family number: hexadecimal, or decimal modulo 700,000.
int group_number(const char* text, const char** end, EntryNumber* n) {
  if (group_notation == notation_hex) {
    uint16_t v = 0;
    if (parse_hex16(text, end, &v) != 0) return 1;
    *n = v;
    return 0;
  }
  int32_t v = 0;
  if (parse_i32(text, end, &v) != 0) return 1;
  *n = static_cast<EntryNumber>(v % 700000);
  return 0;
}

const char* member_notation_name() {
  if (simple_notation == notation_hex) return TXT("hex");
  if (simple_notation == notation_decimal) return TXT("decimal");
  return TXT("scaled x16");
}

const char* duplicate_notation_name() {
  if (simple_notation == notation_hex) return TXT("hex");
  if (simple_notation == notation_decimal) return TXT("decimal");
  return member_notation_name();
}

// A member number that does not read: the message names the notation.
__attribute__((cold)) ReadStatus member_number_refused(ReadError* error, const char* member) {
  read_refuse_at(error, list_member_number, member);
  error->word = member_notation_name();
  return read_refused;
}

// A member number given twice: the message shows it as the list writes it.
__attribute__((cold)) ReadStatus member_twice_refused(ReadError* error, EntryNumber member,
                                                     const char* place) {
  read_refuse_at(error, list_member_twice, place);
  error->word = duplicate_notation_name();
  fmt_text(error->number, TXT("%s"), entry_number_text(member));
  return read_refused;
}

// Cuts the name behind the number (from where the number's digits end) and
// copies it into name, cut to the caller's buffer. Returns the position
// behind the closing quote, or null when the line is refused.
const char* read_name(char* line, const char* from, char* name, ReadError* error) {
  char* cut = nullptr;
  char* after = nullptr;
  int r = quoted_name_cut(line + (from - line), &cut, &after);
  if (r == quoted_name_no_quote) {
    read_refuse_at(error, list_no_quote, from);
    return nullptr;
  }
  if (r == quoted_name_unclosed) {
    read_refuse_at(error, list_name_unclosed, text_find(from, '"'));
    return nullptr;
  }
  name_copy(name, cut, kNameMaxBytes);
  return after;
}

// An unsigned 16-bit decimal one separator behind p; 0 read, else 1.
int next_u16(const char** p, uint16_t* v) { return parse_u16(parse_skip_one(*p), p, v) != 0; }

// The range header: a start (when the line holds a "-") and a count of 1 to
// 64 from the sixth character on.
ReadStatus range_header_check(const char* t, ReadError* error) {
  int len = text_len(t);
  const char* numbers = t + (len < 5 ? len : 5);
  const char* dash = text_find(t, '-');
  const char* count_at = numbers;
  if (dash) {
    uint16_t start = 0;
    if (parse_hex16(numbers, nullptr, &start) != 0) {
      return read_refuse_at(error, list_range_start, numbers);
    }
    count_at = dash + 1;
  }
  uint16_t count = 0;
  if (parse_u16(count_at, nullptr, &count) != 0 || count < 1 || count > 64) {
    return read_refuse_at(error, list_range_count, count_at);
  }
  return read_ok;
}

// The kind of a bracketed line. A range header is only recognised here; its
// numbers are checked by range_header_check.
SectionKind bracketed_kind(char* t) {
  text_trim_right(t);
  int len = text_len(t);
  if (len == 0 || t[len - 1] != ']') return section_none;
  if (text_compare(t, TXT("[Description]")) == 0) return section_description;
  if (text_compare(t, TXT("[Introduction]")) == 0) return section_introduction;
  if (text_compare(t, TXT("[Comments]")) == 0) return section_comments;
  if (text_find(t, TXT("Range]"))) return section_range;
  const bool decimal = text_find(t, TXT("decimal")) != nullptr;
  const bool scaled = text_find(t, TXT("scale")) != nullptr;
  if (text_find(t, TXT("Item"))) {
    if (decimal) simple_notation = notation_decimal;
    if (scaled) simple_notation = notation_scaled;
    return section_items;
  }
  if (text_find(t, TXT("Other"))) return section_other;
  if (text_find(t, TXT("Group"))) {
    // Group numbers span 16 bits; 16 times them has no 16-bit written form,
    // so the scaled word selects decimal for this family.
    if (decimal || scaled) group_notation = notation_decimal;
    return section_groups;
  }
  return section_none;
}

// The kind of a line that begins with "=": one of the plain headers, or
// section_none.
SectionKind plain_kind(const char* t) {
  if (text_compare_n(t, TXT("==Comments=="), 12) == 0) return section_comments;
  if (text_compare_n(t, TXT("====Items====="), 14) == 0) return section_items;
  if (text_compare_n(t, TXT("====Groups===="), 14) == 0) return section_groups;
  return section_none;
}

// section_classify, inlined into the section scan, which classifies every
// line of the list.
__attribute__((always_inline)) inline ReadStatus classify(char* line, SectionKind* kind,
                                                         ReadError* error) {
  char* t = line;
  if (t[0] == ';' && t[1] == ';') t += 2;
  SectionKind found = section_none;
  if (t[0] == '[') {
    found = bracketed_kind(t);
    if (found == section_range && range_header_check(t, error) != read_ok) return read_refused;
  } else if (t[0] == '=') {
    // Most lines of a list are entries: they are told apart here at once.
    found = plain_kind(t);
  }
  if (found != section_none) last_section_kind = found;
  *kind = found;
  return read_ok;
}

}  // namespace

ReadStatus section_scan(ReadError* error) {
  static char line[kListLineSize];
  // Headers are counted from the line behind the version line (line 2), so
  // that a bad range header names its line; the head copy restarts the count.
  uint32_t number = 1;
  int n;
  // Through the list stream, bound here at the handle's position; the head
  // copy binds it again from the start of the file.
  stream_attach(&list_stream, run_files.list);
  while ((n = stream_read_line(&list_stream, line, kListLineSize)) >= 0) {
    list_line_number = ++number;
    SectionKind kind = section_none;
    if (classify(line, &kind, error) != read_ok) return read_refused;
    // The rest of a long line is no line of its own: never classified.
    if (list_line_cut(n, kListLineSize)) list_line_rest(nullptr);
  }
  return read_ok;
}

ReadStatus section_classify(char* line, SectionKind* kind, ReadError* error) {
  return classify(line, kind, error);
}

ReadStatus simple_line_read(char* line, SimpleEntry* e, char* name, ReadError* error) {
  if (is_number_range(line)) return read_refuse_at(error, list_number_range, line);
  const char* p = line;
  EntryNumber number = 0;
  if (first_family_number(line, &p, &number) != 0) {
    return read_refuse_at(error, list_item_number, line);
  }
  if (number == 0) return read_number_zero;
  e->number = number;
  p = read_name(line, p, name, error);
  if (p == nullptr) return read_refused;
  uint16_t v = 0;
  const char* word = p;
  if (next_u16(&p, &v) || v > 255) return read_refuse_at(error, list_level, word);
  e->level = static_cast<uint8_t>(v);
  word = p;
  if (next_u16(&p, &v)) return read_refuse_at(error, list_grade, word);
  e->grade = static_cast<uint8_t>(v);
  attributes_parse(parse_skip_one(p), &p, &e->attributes);
  e->letters = letters_parse(parse_skip_one(p), &p);
  if (stamp_parse(parse_skip_one(p), &p, &e->stamp, error) != read_ok) return read_refused;
  int32_t amount = 0;
  word = p;
  if (parse_i32(parse_skip_one(p), &p, &amount) != 0 || amount < 0) {
    return read_refuse_at(error, list_amount, word);
  }
  e->amount = amount;
  return read_ok;
}

namespace {

// The members of a group line, from p to the end of the line, into members;
// g->member_count becomes their number. Inlined: its one caller is on the
// hot path of the second pass.
__attribute__((always_inline)) inline ReadStatus members_read(const char* p, GroupEntry* g, GroupMember members[kMemberSlots],
                        ReadError* error) {
  // One "<" each. Their places are found over the measured rest of the line
  // first, so that a group of too many members is refused before any member
  // is read.
  const char* const rest_end = p + strlen(p);
  const char* places[kMaxMembers];
  int count = 0;
  for (const char* c = p; (c = static_cast<const char*>(
                               memchr(c, '<', static_cast<size_t>(rest_end - c)))) != nullptr;
       ++c) {
    if (count == kMaxMembers) return read_refuse(error, list_too_many_members);
    places[count++] = c;
  }
  g->member_count = static_cast<uint8_t>(count);
  for (int i = 0; i < count; ++i) {
    const char* digits = places[i] + 1;
    if (is_number_range(digits)) return read_refuse_at(error, list_number_range, places[i]);
    EntryNumber member = 0;
    const char* end = digits;
    if (first_family_number(digits, &end, &member) != 0 || *end != ',' || member > 4095) {
      return member_number_refused(error, places[i]);
    }
    int32_t amount = 0;
    if (parse_i32(end + 1, &end, &amount) != 0 || amount < 0) {
      return read_refuse_at(error, list_amount, places[i]);
    }
    if (member == 0 && amount == 0) return read_refuse_at(error, list_member_void, places[i]);
    for (int j = i - 1; j >= 0; --j) {
      if (members[j].number == member) return member_twice_refused(error, member, places[i]);
    }
    members[i].number = member;
    members[i].count = amount;
  }
  return read_ok;
}

}  // namespace

ReadStatus group_line_read(char* line, GroupEntry* g, GroupMember members[kMemberSlots],
                           char* name, ReadError* error) {
  if (is_number_range(line)) return read_refuse_at(error, list_number_range, line);
  const char* p = line;
  EntryNumber number = 0;
  if (group_number(line, &p, &number) != 0) return read_refuse_at(error, list_group_number, line);
  if (number == 0) return read_number_zero;
  g->number = number;
  p = read_name(line, p, name, error);
  if (p == nullptr) return read_refused;
  uint16_t v = 0;
  const char* word = p;
  if (next_u16(&p, &v) || v > 255) return read_refuse_at(error, list_level, word);
  group_set_level(*g, v);
  word = p;
  if (next_u16(&p, &v) || v > 115) return read_refuse_at(error, list_grade, word);
  group_set_grade(*g, v);
  if (stamp_parse(parse_skip_one(p), &p, &g->stamp, error) != read_ok) return read_refused;
  return members_read(p, g, members, error);
}

void simple_line_write(char out[kListLineSize], const SimpleEntry* e, const char* name) {
  int len = fmt_text_n(out, kListLineSize, TXT("%s \"%s\" %3i %3i %3S, %s, %s %10i"),
                       entry_number_text(e->number), name, e->level, e->grade,
                       attributes_text(e->attributes), letters_text(e->letters),
                       stamp_text(e->stamp), e->amount);
  fmt_text_n(out + len, kListLineSize - len, TXT(" ; (%s)"), entry_number_alt_text(e->number));
}

ReadStatus group_line_write(char out[kListLineSize], const GroupEntry* g, const char* name,
                            const GroupMember* members, ReadError* error) {
  int len = fmt_text_n(out, kListLineSize, TXT("%s    \"%s\""), group_number_text(g->number),
                       name);
  len += fmt_text_n(out + len, kListLineSize - len, TXT(" %3i %3i  %s"), group_level(*g),
                    group_grade(*g), stamp_text(g->stamp));
  // The closing piece shows the number in the family's base, unscaled.
  char closing[kClosingSize];
  const unsigned number = g->number;
  const int closing_len = group_notation == notation_hex
                              ? fmt_text(closing, TXT("  ; (%xh)"), number)
                              : fmt_text(closing, TXT(" ; (%i)"), number);
  bool fits = len + closing_len <= kMaxWrittenLine;
  for (int i = 0; i < g->member_count && fits; ++i) {
    // Written in place: a member that does not fit is cut at the buffer's
    // end and found too long all the same, and then the line is not used.
    const int n = fmt_text_n(out + len, kListLineSize - len, TXT("  <%s, %1I> "),
                             entry_number_text(members[i].number), members[i].count);
    fits = len + n + closing_len <= kMaxWrittenLine;
    if (fits) len += n;
  }
  // Rather than drop members of the user's list without a word, refuse the
  // group: the run stops.
  if (!fits) {
    read_refuse(error, list_group_too_long);
    error->value = g->member_count;
    return read_refused;
  }
  memcpy(out + len, closing, static_cast<size_t>(closing_len) + 1);
  return read_ok;
}

int quoted_name_cut(char* text, char** name, char** after) {
  char* first = text_find(text, '"');
  if (!first) return quoted_name_no_quote;
  // The last double quote of the text behind the first, in one walk.
  char* last = strrchr(first + 1, '"');
  if (!last) return quoted_name_unclosed;
  *last = '\0';
  if (name) *name = first + 1;
  if (after) *after = last + 1;
  return quoted_name_ok;
}

bool is_number_range(const char* text) {
  const char* p = text;
  while (is_digit(static_cast<unsigned char>(*p))) ++p;
  return *p == '-';
}

bool line_has_skip_marker(const char* line) { return text_find(line, TXT("@@last@@")) != nullptr; }
