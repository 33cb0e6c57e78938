// The reference database: entry index, PendingSet and the loading of one
// database entry.
#include "app/refdb.h"

#include <cstring>

#include "app/list_syntax.h"
#include "app/run_files.h"
#include "app/run_state.h"
#include "runtime/parse.h"
#include "runtime/print.h"
#include "runtime/text.h"
#include "system/file.h"

uint8_t pending_set[8192];
uint16_t stamp_fallbacks = 0;

namespace {

Handle family_file() { return group_pass ? run_files.group_ref : run_files.simple_ref; }

bool begins_with_four_hex_digits(const char* line) {
  for (int i = 0; i < 4; ++i) {
    if (!is_hex_digit(static_cast<unsigned char>(line[i]))) return false;
  }
  return true;
}

// The entry number at the start of a line; in the simple reference file the
// value is 16 times the number. The parse result is not looked at: with more
// than four significant digits the first four count.
EntryNumber line_number(const char* line) {
  uint16_t v = 0;
  parse_plain_hex16(line, nullptr, &v);
  return group_pass ? v : static_cast<EntryNumber>(v >> 4);
}

// Whether the index build takes a line's entry. The name it judges runs
// from two characters behind the first name separator to the last double
// quote after the name's first character, cut to 70 characters; a line
// without a separator, or without that closing quote, has the empty name.
// The entry is taken when that name, trimmed, is not empty and, upper-cased,
// holds no "~DEL". Both are decided on the line itself, with no copy:
// trimming removes only white space at the end, which neither empties a
// name with another character nor takes part in "~DEL", and the upper-casing
// (of the letters a-z) is folded into the comparison.
bool line_admitted(const char* line, int length) {
  if (run_options.admit_all) return true;
  const char* const line_end = line + length;
  // The first comma directly followed by a double quote: the first double
  // quote that has a comma in front (no search for the pair, which costs
  // more on lines whose first double quote is the separator's).
  auto quote_from = [line_end](const char* from) {
    return static_cast<const char*>(memchr(from, '"', static_cast<size_t>(line_end - from)));
  };
  const char* sep = quote_from(line);
  while (sep && (sep == line || sep[-1] != ',')) sep = quote_from(sep + 1);
  if (!sep) return false;
  --sep;
  const char* begin = sep + 2;
  if (begin == line_end) return false;
  // The last double quote, found from the line's end, next to which the
  // name usually stands.
  const char* end = line_end - 1;
  while (end > begin && *end != '"') --end;
  if (end == begin) return false;
  if (end - begin > kRefNameMax) {
    end = begin + name_fit(begin, static_cast<int>(end - begin), kRefNameMax);
  }
  const char* p = begin;
  while (p < end && is_space(static_cast<unsigned char>(*p))) ++p;
  if (p == end) return false;  // empty once trimmed
  static const char* const del = text_unmask(TXT("~DEL"));
  static const int del_len = text_len(del);
  for (p = begin; end - p >= del_len; ++p) {
    p = static_cast<const char*>(memchr(p, del[0], static_cast<size_t>(end - p - del_len + 1)));
    if (!p) break;
    int k = 1;
    while (k < del_len) {
      char c = p[k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != del[k]) break;
      ++k;
    }
    if (k == del_len) return false;
  }
  return true;
}

// The slot writes of the index build, gathered while they fall on one run of
// adjacent slots and written as one piece when a slot falls elsewhere (and
// at the end of the build): the file ends up as with one seek and one 3-byte
// write per admitted line, the last admitted line of an entry winning, at a
// small part of the system calls. Reference files list their entries mostly
// in order, so a run is typically a whole stretch of the file.
constexpr int kSlotRunMax = 1024;
struct SlotRun {
  int first;  // slot of bytes[0]
  int count;  // slots held; 0: empty
  uint8_t bytes[3 * kSlotRunMax];
};
SlotRun slot_run;

void slot_run_flush() {
  if (slot_run.count == 0) return;
  file_seek(run_files.index, 3 * static_cast<int64_t>(slot_run.first));
  handle_write(run_files.index, slot_run.bytes, 3 * static_cast<size_t>(slot_run.count));
  slot_run.count = 0;
}

void slot_put(EntryNumber n, uint64_t offset) {
  int at = static_cast<int>(n) - slot_run.first;
  if (slot_run.count == 0 || at < 0 || at > slot_run.count || at == kSlotRunMax) {
    slot_run_flush();
    slot_run.first = n;
    at = 0;
  }
  slot_run.bytes[3 * at] = static_cast<uint8_t>(offset);
  slot_run.bytes[3 * at + 1] = static_cast<uint8_t>(offset >> 8);
  slot_run.bytes[3 * at + 2] = static_cast<uint8_t>(offset >> 16);
  if (at == slot_run.count) ++slot_run.count;
}

// The entry index is read from its file a block of slots at a time: the
// block that holds slot n is read when a load needs a slot outside the block
// read last. Loads come in entry order, so one read serves a thousand of
// them. The index file is the run's own and is written only by the index
// build, which starts every pass with no block read.
constexpr int kSlotBlock = 1024;  // slots per block; 64 blocks make the file
static_assert(kIndexSlots % kSlotBlock == 0, "the blocks tile the index file");
uint8_t slot_block[3 * kSlotBlock];
int slot_block_number = -1;  // the block in slot_block; -1: none

uint32_t slot_read(EntryNumber n) {
  const int block = n / kSlotBlock;
  if (block != slot_block_number) {
    slot_block_number = -1;
    file_seek(run_files.index, 3 * static_cast<int64_t>(block) * kSlotBlock);
    file_read_exact(run_files.index, slot_block, sizeof slot_block);
    slot_block_number = block;
  }
  const uint8_t* slot = slot_block + 3 * (n % kSlotBlock);
  return slot[0] | (slot[1] << 8) | (static_cast<uint32_t>(slot[2]) << 16);
}

// The reference lines are read through a stream that is kept from one load
// to the next of a pass: a line that starts inside its buffer is taken from
// there, and the stream is bound anew (one seek and one fill) only for a
// line outside it. Database files list their entries in order, so one fill
// serves the hundreds of entries that follow. The reference file cannot
// change under the run (it is held without sharing); the index build starts
// every pass with an empty stream.
FileStream load_stream;
bool load_stream_bound = false;

// Puts load_stream at the line that starts at offset of the reference file.
void load_stream_at(Handle ref, uint32_t offset) {
  FileStream& s = load_stream;
  if (load_stream_bound && s.handle == ref && offset >= s.buffer_base &&
      offset < s.buffer_base + static_cast<uint64_t>(s.filled)) {
    s.consumed = static_cast<int32_t>(offset - s.buffer_base);
    s.position = offset;
    return;
  }
  file_seek(ref, offset);
  input_stream_attach(&s, ref);
  load_stream_bound = true;
}

ReadStatus index_line(const char* line, int length, uint64_t offset, ReadError* error) {
  if (!begins_with_four_hex_digits(line)) return read_ok;
  const EntryNumber n = line_number(line);
  if (!line_admitted(line, length)) return read_ok;
  if (offset > kMaxLineOffset) {
    // A slot holds 24 bits; storing the low bits would point at another line.
    reference_number = n;
    read_refuse(error, reference_too_large);
    error->file_line = file_line_at(family_file(), static_cast<int64_t>(offset));
    return read_refused;
  }
  slot_put(n, offset);
  bits_put(pending_set, n, 1);
  return read_ok;
}

// The byte classes of the word walk: a separator is a comma or white space
// (is_space: the blank and TAB to CR); the NUL ends the line; every other
// byte is a word's. Told apart with a compare or two for the bytes above
// the blank, which make up most of a line.
inline bool load_word_separator(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u > ' ') return u == ',';
  return u == ' ' || (u >= 9 && u <= 13);
}
inline bool word_char(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u > ' ') return u != ',';
  return u != 0 && u != ' ' && (u < 9 || u > 13);
}

// An index mismatch of entry n with its code (see fatal_index).
__attribute__((cold)) ReadStatus index_refused(ReadError* error, int code, EntryNumber n) {
  read_refuse(error, index_mismatch);
  error->entry = n;
  error->value = static_cast<uint32_t>(code);
  return read_refused;
}

// What a load reads of the words of text_word once the line's commas are
// blanks: 2 (grade), 3 (level), 5 (amount), 9 (date) and 10 (time), each
// read as its own text (as if it ended behind the word): a parser's result
// (0 read, 1 too large, 2 no digit, 2 too for a word the line does not
// have) and values.
struct LoadFields {
  int grade_code = 2, level_code = 2, amount_code = 2, date_code = 2, time_code = 2;
  int16_t grade = 0, level = 0;
  uint32_t amount = 0;
  uint16_t month = 0, day = 0, year = 0, hours = 0, minutes = 0;
  // Where each of the words starts in the line (null: the line has none),
  // for the report of a refusal.
  const char* grade_word = nullptr;
  const char* level_word = nullptr;
  const char* amount_word = nullptr;
  const char* date_word = nullptr;
  const char* time_word = nullptr;
};

// A word's numbers one separator apart (date and time): parse_u16 on the
// word as its own text, which ends where the word does.
struct WordNumbers {
  bool inside(const char* p) const { return word_char(*p); }
  int next(const char** p, uint16_t* v) const {
    if (!inside(*p)) return 2;  // the word has ended: no digit
    return parse_plain_u16(*p, p, v);
  }
  // parse_skip_one, which stays at the end of the word's text.
  void skip(const char** p) const {
    if (inside(*p)) ++*p;
  }
};

// The words of the line read in one walk from its start, each number where
// it stands: the walk goes on behind what a parser has read, to the word's
// end. (A number of a word stops before the word's end: its digits, sign
// and letters are the word's, white space and commas end it.)
LoadFields load_fields(const char* line) {
  LoadFields f;
  const WordNumbers words;
  const char* s = line;
  for (int i = 1; i <= 10; ++i) {
    while (load_word_separator(*s)) ++s;
    if (*s == '\0') break;
    const char* p = s;
    switch (i) {
      case 2:
        f.grade_word = s;
        f.grade_code = parse_plain_i16(s, &p, &f.grade);
        break;
      case 3:
        f.level_word = s;
        f.level_code = parse_plain_i16(s, &p, &f.level);
        break;
      case 5:
        f.amount_word = s;
        f.amount_code = parse_plain_hex32(s, &p, &f.amount);
        break;
      case 9:
        f.date_word = s;
        f.date_code = words.next(&p, &f.month);
        if (f.date_code == 0) {
          words.skip(&p);
          f.date_code = words.next(&p, &f.day);
        }
        if (f.date_code == 0) {
          words.skip(&p);
          f.date_code = words.next(&p, &f.year);
        }
        break;
      case 10:
        f.time_word = s;
        f.time_code = words.next(&p, &f.hours);
        if (f.time_code == 0 && f.hours > 23) f.time_code = 1;
        if (f.time_code == 0) {
          words.skip(&p);
          f.time_code = words.next(&p, &f.minutes);
          if (f.time_code == 0 && f.minutes > 59) f.time_code = 1;
        }
        break;
      default: break;
    }
    while (word_char(*p)) ++p;
    if (*p == '\0') break;
    s = p + 1;
  }
  return f;
}

// The fields into *e, in the order of the checks of a load: grade, level,
// date, time, amount. Gives the fault of the first word that does not read,
// or read_fault_none.
ReadFault fields_read(const LoadFields& f, ReferenceEntry* e) {
  if (f.grade_code != 0 || f.grade < 0 || f.grade > 63) return reference_grade;
  e->grade = static_cast<int16_t>((f.grade & 15) + ((f.grade & 16) ? 100 : 0));
  if (f.level_code != 0) return reference_level;
  e->level = f.level;

  if (f.date_code != 0) return reference_date;
  uint16_t month = f.month, day = f.day, year = f.year;
  // Month 0 and day 0 are replaced as well: a stamp with either would be
  // written into the list in a form that no list reader takes back.
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1980 || year > 2010) {
    month = 1;
    day = 1;
    year = 1980;
    ++stamp_fallbacks;
  }
  if (f.time_code != 0) return reference_time;
  e->stamp = stamp_make(year, month, day, f.hours, f.minutes);

  if (f.amount_code != 0) return reference_amount;
  const int32_t a = static_cast<int32_t>(f.amount);
  e->amount = a < 0 || a > 100000000 ? 0 : a;
  return read_fault_none;
}

// The word of the line that a refusal of the fault names.
__attribute__((cold)) const char* fault_word(const LoadFields& f, ReadFault fault) {
  switch (fault) {
    case reference_grade: return f.grade_word;
    case reference_level: return f.level_word;
    case reference_amount: return f.amount_word;
    case reference_date: return f.date_word;
    case reference_time: return f.time_word;
    default: return nullptr;
  }
}

}  // namespace

void index_build() {
  slot_block_number = -1;
  load_stream_bound = false;
  mem_fill(pending_set, sizeof pending_set, 0);
  file_create(index_file_name(), 0, &run_files.index);
  // Every slot absent: the file is written in blocks of 64 KiB, three
  // system calls instead of one per KiB.
  static uint8_t absent[65536];
  static_assert(kIndexFileSize % sizeof absent == 0, "the blocks tile the index file");
  if (absent[0] != 0xFF) mem_fill(absent, sizeof absent, 0xFF);
  for (int i = 0; i < kIndexFileSize / static_cast<int>(sizeof absent); ++i) {
    handle_write(run_files.index, absent, sizeof absent);
  }

  static FileStream stream;
  static char line[kRefLineSize];
  const Handle ref = family_file();
  file_seek(ref, 0);
  input_stream_attach(&stream, ref);
  uint64_t start = stream.position;
  // The rest of a line longer than the buffer comes as further pieces; they
  // are not lines of their own and are never taken for an entry.
  bool continued = false;
  int n;
  ReadError error;
  while ((n = stream_read_line(&stream, line, kRefLineSize)) >= 0) {
    if (!continued && index_line(line, n, start, &error) != read_ok) {
      slot_run_flush();  // the index file holds every slot found before
      fatal_read(error);
    }
    continued = n == kRefLineSize - 1;
    start = stream.position;
  }
  slot_run_flush();
}

void reference_load(EntryNumber n, ReferenceEntry* e) {
  reference_number = n;
  const uint32_t offset = slot_read(n);
  if (offset == kNoSlot) fatal_index(1, n);

  static char line[kRefLineSize];
  load_stream_at(family_file(), offset);
  int length = stream_read_line(&load_stream, line, kRefLineSize);
  if (length < 0) {
    line[0] = '\0';
    length = 0;
  }
  ReadError error;
  if (reference_line_read_n(line, length, n, e, &error) != read_ok) {
    error.file_line = file_line_at(family_file(), offset);
    fatal_read(error);
  }
}

ReadStatus reference_line_read(char* line, EntryNumber n, ReferenceEntry* e, ReadError* error) {
  return reference_line_read_n(line, text_len(line), n, e, error);
}

ReadStatus reference_line_read_n(char* line, int length, EntryNumber n, ReferenceEntry* e,
                                 ReadError* error) {
  // The name runs from behind the first double quote to the last one: found
  // from the line's end, which the name is usually next to.
  char* const end = line + length;
  char* open = static_cast<char*>(memchr(line, '"', static_cast<size_t>(length)));
  if (open == nullptr) return read_refuse(error, reference_no_name);
  char* close = end - 1;
  while (close > open && *close != '"') --close;
  if (close == open) return read_refuse(error, reference_no_name);
  *close = '\0';
  name_copy_n(e->name, open + 1, static_cast<int>(close - open - 1), kRefNameMax);
  // Remove the quoted name: the rest moves over the opening quote, and its
  // commas separate its words like blanks (load_fields). A rest of only
  // separators adds no word: the line then ends at the opening quote.
  char* after = close + 1;
  const char* c = after;
  while (c < end && load_word_separator(*c)) ++c;
  if (c == end) {
    *open = '\0';
  } else {
    memmove(open, after, static_cast<size_t>(end - after) + 1);
  }

  if (!begins_with_four_hex_digits(line)) return index_refused(error, 2, n);
  if (line_number(line) != n) return index_refused(error, 3, n);
  const LoadFields fields = load_fields(line);
  const ReadFault fault = fields_read(fields, e);
  return fault == read_fault_none ? read_ok
                                  : read_refuse_at(error, fault, fault_word(fields, fault));
}
