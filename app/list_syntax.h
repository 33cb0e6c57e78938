// List-file syntax: the section scan that sets the families' notations, the
// two entry-line forms with their readers (line to record) and writers
// (record to line), and the small line rules shared with the reference
// database. A malformed line is refused: the readers give back read_refused
// with the message's values in a ReadError (app/run_state.h), naming
// list_line_number, and their caller reports it.
#pragma once

#include <cstdint>

#include "app/entry_text.h"
#include "app/names.h"
#include "app/run_state.h"

// Line buffers of the list lines: 8,191 characters and the NUL. Room for the
// longest entry line that the writers make (a group of 255 members with the
// largest numbers and counts and a name of 199 bytes, some 5,900
// characters), so that every line written is read back whole.
inline constexpr int kListLineSize = 8192;
// Readers cut longer names to 199 bytes, between characters (app/names.h).
inline constexpr int kNameBufferSize = kNameBufferBytes;
inline constexpr int kMemberSlots = 256;    // member arrays of the callers
inline constexpr int kMaxMembers = 255;

// First-family entry line. Callers clear a record to zeros before reading.
struct SimpleEntry {
  EntryNumber number;
  uint8_t level;
  uint8_t grade;
  uint16_t attributes;  // bits 0-5, see attributes_text
  uint32_t letters;     // see letters_text
  PackedStamp stamp;
  int32_t amount;       // never negative
};

// Second-family entry line; its members live in a separate array of
// kMemberSlots GroupMember slots that the caller provides.
struct GroupEntry {
  EntryNumber number;
  PackedStamp stamp;
  uint16_t level_grade;  // level in bits 0-7, grade in bits 8-14, bit 15 kept
  uint8_t member_count;  // 0 to 255
};

struct GroupMember {
  EntryNumber number;  // first-family number, 0 to 4095
  int32_t count;       // never negative
};

inline unsigned group_level(const GroupEntry& g) { return g.level_grade & 0xFFu; }
inline unsigned group_grade(const GroupEntry& g) { return (g.level_grade >> 8) & 0x7Fu; }
inline void group_set_level(GroupEntry& g, unsigned level) {
  g.level_grade = static_cast<uint16_t>((g.level_grade & 0xFF00u) | (level & 0xFFu));
}
inline void group_set_grade(GroupEntry& g, unsigned grade) {
  g.level_grade = static_cast<uint16_t>((g.level_grade & 0x80FFu) | ((grade & 0x7Fu) << 8));
}

// The kinds of header line that the section scan tells apart (the values of
// the list format), and section_none for every other line. Headers are
// bracketed ("[Items decimal]") or plain ("====Items====="), either one
// possibly behind ";;".
enum SectionKind : uint8_t {
  section_none = 0,
  section_description = 1,   // [Description]
  section_introduction = 2,  // [Introduction]
  section_comments = 3,      // [Comments], ==Comments==
  section_range = 4,         // a bracketed header with "Range]": checked
  section_items = 5,         // first family: "Item" bracketed, ====Items=====
  section_other = 6,         // "Other" bracketed
  section_groups = 7,        // second family: "Group" bracketed, ====Groups====
};

// Kind of the last list line classified as a header; section_none before
// any. Recorded only: entry numbers are read by the family's notation
// alone, as the update pass reads them, so both readings of a line always
// agree.
extern SectionKind last_section_kind;

// Reads the list file from behind the version line to its end (through the
// list stream, bound at the list handle's position) and classifies every
// line, setting the notations. Stops at the first refused line (a bad range
// header) with read_refused and its error.
ReadStatus section_scan(ReadError* error);
// The list file read once from its start through the list stream, for all
// that the start-up and the main sequence need of it before the head copy:
// its text is checked as it is read, as run_inputs_text_check checks the
// reference files (a NUL or a lone CR ends the process with its message and
// exit code 1); its first line is checked as list_version_check checks it;
// and the lines behind it are classified as section_scan does, setting the
// notations. The two results are kept for the stages that report them: the
// version's the start-up, the sections' the main sequence (a refused header
// ends the classifying with list_line_number at its line). Leaves the list
// handle at the start of the file.
struct ListScan {
  ReadStatus version;
  ReadError version_error;
  ReadStatus sections;
  ReadError sections_error;
};
void list_scan(ListScan* scan);
// The line's kind into *kind. May trim trailing white space of a bracketed
// line in place. A range header with a bad start or count is refused. A
// bracketed header of items sets simple_notation, one of groups
// group_notation, by the words "decimal" and "scale" in it (for groups
// either means decimal).
ReadStatus section_classify(char* line, SectionKind* kind, ReadError* error);

// Reads an entry line in place (the name is cut with a NUL in the line) into
// e and copies its name into name (kNameBufferSize bytes, cut to fit).
// read_ok: entry read; read_number_zero: the line's number is 0 (nothing
// filled further); read_refused: a malformed field, *error says which (the
// record and the name are then partly filled and not to be used).
ReadStatus simple_line_read(char* line, SimpleEntry* e, char* name, ReadError* error);
// As simple_line_read; members receives member_count members in line order.
ReadStatus group_line_read(char* line, GroupEntry* g, GroupMember members[kMemberSlots],
                           char* name, ReadError* error);

// What the update pass knows of an entry line when it hands it to a
// reader: the line and its length, its leading number as the pass reads it
// by the family's notation (pass_read_number) with the position behind its
// digits and the value as written (16 times the number when scaled), and
// the line's first double quote (null: none).
struct EntryLineStart {
  char* line;
  int length;
  EntryNumber number;
  uint16_t written;
  const char* number_end;
  char* quote;
};
// As simple_line_read and group_line_read, on a line whose start the update
// pass has read: the same results, the line walked once from behind its
// number.
ReadStatus simple_line_read_start(const EntryLineStart& start, SimpleEntry* e, char* name,
                                  ReadError* error);
ReadStatus group_line_read_start(const EntryLineStart& start, GroupEntry* g,
                                 GroupMember members[kMemberSlots], char* name, ReadError* error);

// The entry line of the record, without a line end; reads back to the same
// record. Gives the line's length.
int simple_line_write(char out[kListLineSize], const SimpleEntry* e, const char* name);
// Writes every member, and the line's length into *length (optional). With
// a name of at most kNameBufferSize - 1 characters every group fits; a group
// whose line would pass 8,190 characters (what the line reader reads back
// whole) is refused rather than lose members: read_refused, *error naming
// list_line_number and the count of members, and out is not to be used.
ReadStatus group_line_write(char out[kListLineSize], const GroupEntry* g, const char* name,
                            const GroupMember* members, ReadError* error, int* length = nullptr);

// Result of quoted_name_cut.
enum QuotedName { quoted_name_ok = 0, quoted_name_no_quote = 1, quoted_name_unclosed = 2 };
// Cuts the name that runs from behind the first double quote to the last
// double quote of text (which becomes NUL). On quoted_name_ok *name (optional)
// is the name and *after (optional) the character behind the closing quote.
int quoted_name_cut(char* text, char** name, char** after);
// True when the text's leading decimal digits (possibly none; white space
// is not skipped) are followed by "-".
inline bool is_number_range(const char* text) {
  const char* p = text;
  while (static_cast<unsigned>(*p - '0') <= 9u) ++p;
  return *p == '-';
}
// True when the line contains the skip marker.
bool line_has_skip_marker(const char* line);
