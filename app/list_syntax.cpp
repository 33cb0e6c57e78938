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
// The closing piece of a group line: "  ; (", at most five digits, "h)";
// room for the longest number that its format lays out, so that it is laid
// out the formatter's fast way.
constexpr int kClosingSize = 24;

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
    if (parse_plain_hex16(text, end, &v) != 0) return 1;
    *n = v;
    return 0;
  }
  if (simple_notation == notation_scaled) {
    uint16_t v = 0;
    if (parse_plain_u16(text, end, &v) != 0 || v % 16 != 0) return 1;
    *n = static_cast<EntryNumber>(v / 16);
    return 0;
  }
  int32_t v = 0;
  if (parse_plain_i32(text, end, &v) != 0) return 1;
  *n = static_cast<EntryNumber>(v % 800000);
  return 0;
}

// Second-family number: hexadecimal, or decimal modulo 700,000.
int group_number(const char* text, const char** end, EntryNumber* n) {
  if (group_notation == notation_hex) {
    uint16_t v = 0;
    if (parse_plain_hex16(text, end, &v) != 0) return 1;
    *n = v;
    return 0;
  }
  int32_t v = 0;
  if (parse_plain_i32(text, end, &v) != 0) return 1;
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

// Cuts the name that runs from behind the first double quote behind the
// number (quote, null: none) to the last double quote of the line and
// copies it into name, cut to the caller's buffer. Returns the position
// behind the closing quote, or null when the line is refused.
const char* read_name(const char* from, char* quote, char* name, ReadError* error) {
  if (quote == nullptr) {
    read_refuse_at(error, list_no_quote, from);
    return nullptr;
  }
  // The last double quote of the text behind the first, in one walk.
  char* last = strrchr(quote + 1, '"');
  if (last == nullptr) {
    read_refuse_at(error, list_name_unclosed, quote);
    return nullptr;
  }
  *last = '\0';
  name_copy_n(name, quote + 1, static_cast<int>(last - quote - 1), kNameMaxBytes);
  return last + 1;
}

// An unsigned 16-bit decimal one separator behind p; 0 read, else 1.
int next_u16(const char** p, uint16_t* v) { return parse_plain_u16(parse_skip_one(*p), p, v) != 0; }

// The range header: a start (when the line holds a "-") and a count of 1 to
// 64 from the sixth character on.
ReadStatus range_header_check(const char* t, ReadError* error) {
  int len = text_len(t);
  const char* numbers = t + (len < 5 ? len : 5);
  const char* dash = text_find(t, '-');
  const char* count_at = numbers;
  if (dash) {
    uint16_t start = 0;
    if (parse_plain_hex16(numbers, nullptr, &start) != 0) {
      return read_refuse_at(error, list_range_start, numbers);
    }
    count_at = dash + 1;
  }
  uint16_t count = 0;
  if (parse_plain_u16(count_at, nullptr, &count) != 0 || count < 1 || count > 64) {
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

namespace {

// Classifies the lines that list_stream delivers, from line number + 1 on,
// to the end of the file or the first refused line.
ReadStatus sections_read(uint32_t number, ReadError* error) {
  static char line[kListLineSize];
  int n;
  while ((n = stream_read_line(&list_stream, line, kListLineSize)) >= 0) {
    list_line_number = ++number;
    SectionKind kind = section_none;
    if (classify(line, &kind, error) != read_ok) return read_refused;
    // The rest of a long line is no line of its own: never classified.
    if (list_line_cut(n, kListLineSize)) list_line_rest(nullptr);
  }
  return read_ok;
}

}  // namespace

ReadStatus section_scan(ReadError* error) {
  // Headers are counted from the line behind the version line (line 2), so
  // that a bad range header names its line; the head copy restarts the count.
  // Through the list stream, bound here at the handle's position; the head
  // copy binds it again from the start of the file.
  stream_attach(&list_stream, run_files.list);
  return sections_read(1, error);
}

void list_scan(ListScan* scan) {
  TextCheck check;
  file_seek(run_files.list, 0);
  stream_attach(&list_stream, run_files.list);
  // Its blocks are checked as they come, before their lines are read: on a
  // file that fails the check the lines are never used.
  stream_watch_blocks(&list_stream, text_check_block, &check);
  stream_text_checked(&list_stream);
  scan->version = read_ok;
  scan->sections = read_ok;
  char first[kVersionLineSize];
  const int n = stream_read_line(&list_stream, first, sizeof first);
  if (n >= 0) {
    if (list_version_line(first, &scan->version_error) != read_ok) scan->version = read_refused;
    // The rest of a long version line is no line of its own.
    if (list_line_cut(n, kVersionLineSize)) list_line_rest(nullptr);
    scan->sections = sections_read(1, &scan->sections_error);
  }
  // A refused header ends the classifying, not the check: the rest of the
  // file is read for it.
  static char rest[kStreamBufferSize];
  while (stream_read(&list_stream, rest, sizeof rest) > 0) {
  }
  text_check_refuse(run_files.list, list_file_kind(), check);
  file_seek(run_files.list, 0);
}

ReadStatus section_classify(char* line, SectionKind* kind, ReadError* error) {
  return classify(line, kind, error);
}

namespace {

// The simple line behind its number, which is read already (from: where
// the number ends, quote: the first double quote behind it).
ReadStatus simple_rest_read(const char* from, char* quote, SimpleEntry* e, char* name,
                            ReadError* error) {
  const char* p = read_name(from, quote, name, error);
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
  if (parse_plain_i32(parse_skip_one(p), &p, &amount) != 0 || amount < 0) {
    return read_refuse_at(error, list_amount, word);
  }
  e->amount = amount;
  return read_ok;
}

// Whether the line's number, read up to end by the pass, is a range: the
// line's decimal digits followed by '-' end the reading of every notation
// at that '-', so only a number that ends there can be one.
bool start_is_range(const EntryLineStart& start) {
  return *start.number_end == '-' && is_number_range(start.line);
}

}  // namespace

ReadStatus simple_line_read(char* line, SimpleEntry* e, char* name, ReadError* error) {
  if (is_number_range(line)) return read_refuse_at(error, list_number_range, line);
  const char* p = line;
  EntryNumber number = 0;
  if (first_family_number(line, &p, &number) != 0) {
    return read_refuse_at(error, list_item_number, line);
  }
  if (number == 0) return read_number_zero;
  e->number = number;
  return simple_rest_read(p, strchr(line + (p - line), '"'), e, name, error);
}

ReadStatus simple_line_read_start(const EntryLineStart& start, SimpleEntry* e, char* name,
                                  ReadError* error) {
  if (start_is_range(start)) return read_refuse_at(error, list_number_range, start.line);
  // A scaled number is 16 times the entry number.
  if (simple_notation == notation_scaled && start.written % 16 != 0) {
    return read_refuse_at(error, list_item_number, start.line);
  }
  if (start.number == 0) return read_number_zero;
  e->number = start.number;
  return simple_rest_read(start.number_end, start.quote, e, name, error);
}

namespace {

// The members of a group line, from p to the end of the line, into members;
// g->member_count becomes their number. Inlined: its one caller is on the
// hot path of the second pass.
__attribute__((always_inline)) inline ReadStatus members_read(const char* p, const char* rest_end,
                                                             GroupEntry* g,
                                                             GroupMember members[kMemberSlots],
                                                             ReadError* error) {
  // One "<" each, up to rest_end, the end of the line. Their places are
  // found first, so that a group of too many members is refused before any
  // member is read.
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
    // The number is read first; whether it is a range is decided on it in
    // the common case: a number that reads, up to its comma, is a range
    // only when it starts with '-' (decimal digits followed by '-' end the
    // reading of every notation at that '-', before any comma).
    EntryNumber member = 0;
    const char* end = digits;
    const bool read =
        first_family_number(digits, &end, &member) == 0 && *end == ',' && member <= 4095;
    if (!read || digits[0] == '-') {
      if (is_number_range(digits)) return read_refuse_at(error, list_number_range, places[i]);
      if (!read) return member_number_refused(error, places[i]);
    }
    int32_t amount = 0;
    if (parse_plain_i32(end + 1, &end, &amount) != 0 || amount < 0) {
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

// The group line behind its number, which is read already (from: where
// the number ends, quote: the first double quote behind it, end: the
// line's end).
ReadStatus group_rest_read(const char* from, char* quote, const char* end, GroupEntry* g,
                           GroupMember members[kMemberSlots], char* name, ReadError* error) {
  const char* p = read_name(from, quote, name, error);
  if (p == nullptr) return read_refused;
  uint16_t v = 0;
  const char* word = p;
  if (next_u16(&p, &v) || v > 255) return read_refuse_at(error, list_level, word);
  group_set_level(*g, v);
  word = p;
  if (next_u16(&p, &v) || v > 115) return read_refuse_at(error, list_grade, word);
  group_set_grade(*g, v);
  if (stamp_parse(parse_skip_one(p), &p, &g->stamp, error) != read_ok) return read_refused;
  return members_read(p, end, g, members, error);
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
  const char* end = line + strlen(line);
  return group_rest_read(p, strchr(line + (p - line), '"'), end, g, members, name, error);
}

ReadStatus group_line_read_start(const EntryLineStart& start, GroupEntry* g,
                                 GroupMember members[kMemberSlots], char* name, ReadError* error) {
  if (start_is_range(start)) return read_refuse_at(error, list_number_range, start.line);
  if (start.number == 0) return read_number_zero;
  g->number = start.number;
  return group_rest_read(start.number_end, start.quote, start.line + start.length, g, members, name, error);
}

int simple_line_write(char out[kListLineSize], const SimpleEntry* e, const char* name) {
  // One format for each form of the number: the closing piece shows it in
  // the other base (decimal behind a hexadecimal number, and hexadecimal
  // behind a decimal one).
  const NumberForm number = entry_number_form(e->number);
  const StampFields t = stamp_fields(e->stamp);
  const char* attributes = attributes_text(e->attributes);
  const char* letters = letters_text(e->letters);
  auto line = [&](auto format) {
    return fmt_text_n(out, kListLineSize, format, number.value, name, e->level, e->grade,
                      attributes, letters, t.day, t.month, t.year, t.hours, t.minutes, e->amount,
                      e->number);
  };
  if (number.hex) return line(TXT("%x \"%s\" %3i %3i %3S, %s, %2i-%s-%i %02i:%02i %10i ; (%u)"));
  return line(TXT("%u \"%s\" %3i %3i %3S, %s, %2i-%s-%i %02i:%02i %10i ; (%x)"));
}

ReadStatus group_line_write(char out[kListLineSize], const GroupEntry* g, const char* name,
                            const GroupMember* members, ReadError* error, int* length) {
  const StampFields t = stamp_fields(g->stamp);
  auto head = [&](auto format) {
    return fmt_text_n(out, kListLineSize, format, g->number, name, group_level(*g),
                      group_grade(*g), t.day, t.month, t.year, t.hours, t.minutes);
  };
  // The group's number in the family's base; the closing piece shows it in
  // the same base, unscaled.
  char closing[kClosingSize];
  const unsigned number = g->number;
  int len;
  int closing_len;
  if (group_notation == notation_hex) {
    len = head(TXT("%x    \"%s\" %3i %3i  %2i-%s-%i %02i:%02i"));
    closing_len = fmt_text(closing, TXT("  ; (%xh)"), number);
  } else {
    len = head(TXT("%u    \"%s\" %3i %3i  %2i-%s-%i %02i:%02i"));
    closing_len = fmt_text(closing, TXT(" ; (%i)"), number);
  }
  bool fits = len + closing_len <= kMaxWrittenLine;
  for (int i = 0; i < g->member_count && fits; ++i) {
    // Written in place: a member that does not fit is cut at the buffer's
    // end and found too long all the same, and then the line is not used.
    const NumberForm member = entry_number_form(members[i].number);
    const int n = member.hex ? fmt_text_n(out + len, kListLineSize - len, TXT("  <%x, %1I> "),
                                          member.value, members[i].count)
                             : fmt_text_n(out + len, kListLineSize - len, TXT("  <%u, %1I> "),
                                          member.value, members[i].count);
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
  if (length != nullptr) *length = len + closing_len;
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


bool line_has_skip_marker(const char* line) { return text_find(line, TXT("@@last@@")) != nullptr; }
