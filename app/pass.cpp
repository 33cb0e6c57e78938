// The counting and update passes over one stretch of the list file.
//
// A line whose leading entry number reads, that holds a double quote and
// whose entry is still pending is rewritten from the database; every other
// line is copied unchanged. In the first pass, lines that carry the skip
// marker or begin with ";" and hold the set-aside word go to the side file
// instead, which the main sequence replays after the first family's new
// entries.
#include "app/pass.h"

#include <cstring>

#include "app/dialog.h"
#include "app/entry_text.h"
#include "app/list_syntax.h"
#include "app/new_entries.h"
#include "app/refdb.h"
#include "app/run_files.h"
#include "app/run_state.h"
#include "app/status_rows.h"
#include "console/message.h"
#include "console/screen.h"
#include "runtime/parse.h"
#include "runtime/text.h"

namespace {

// The line being handled; a longer list line arrives as several lines.
char line[kListLineSize];
GroupMember members[kMemberSlots];

NumberNotation family_notation() { return group_pass ? group_notation : simple_notation; }

// pass_read_number, with *end behind the number's digits and *written
// (optional) the value as written (16 times the number when scaled).
int read_number(const char* text, const char** end, EntryNumber* number,
                uint16_t* written = nullptr) {
  uint16_t value = 0;
  NumberNotation notation = family_notation();
  int code = notation == notation_hex ? parse_plain_hex16(text, end, &value)
                                      : parse_plain_u16(text, end, &value);
  if (code != 0) return 1;
  if (written != nullptr) *written = value;
  if (notation == notation_scaled) value = static_cast<uint16_t>(value >> 4);
  *number = value;
  return 0;
}

const char* end_marker() { return TXT(";;end of item"); }
const char* end_text() { return TXT(";;!"); }
const char* end_word() { return TXT("groups begin"); }
const char* set_aside_word() { return TXT("(last)"); }

void dialog_state_reset() {
  new_entry_mode = false;
  keep_list_names = false;
  dialog_draw_pending = true;
}

// The decision rows under the dialog: the entry on row 22, the name on 23,
// with a word when the name had to be shortened.
void decision_show(const char* name, bool shortened) {
  scr_print_at(22, 2, kScreenColor, TXT("%20S "), entry_label(current_entry));
  scr_blank(79, kScreenColor, 23, 2);
  scr_print_at(23, 2, kScreenColor,
               shortened ? TXT("Shortened to 70 characters: %s") : TXT("Name set: %s"), name);
}

// Copies the database fields that the options select into the record.
void simple_refresh(SimpleEntry* e, const ReferenceEntry& ref) {
  if (run_options.refresh_grade) e->grade = static_cast<uint8_t>(ref.grade & 0xFF);
  if (run_options.refresh_level) e->level = static_cast<uint8_t>(ref.level & 0xFF);
  if (run_options.refresh_stamp) e->stamp = ref.stamp;
  if (run_options.refresh_amount) e->amount = ref.amount;
}

void group_refresh(GroupEntry* g, const ReferenceEntry& ref) {
  if (run_options.refresh_grade) group_set_grade(*g, static_cast<unsigned>(ref.grade) & 127u);
  if (run_options.refresh_level) group_set_level(*g, static_cast<unsigned>(ref.level) & 0xFFu);
  if (run_options.refresh_stamp) g->stamp = ref.stamp;
}

// Rewrites the pending entry of the line in the line buffer (start: what
// the update pass has read of it) from its database entry, and *length to
// the line's new length. Leaves the line as it is when the reader finds the
// number 0; a line that the reader or the writer refuses gives read_refused
// and its error.
ReadStatus entry_rewrite(const EntryLineStart& start, bool list_empty, int* length,
                         ReadError* error) {
  const EntryNumber n = start.number;
  ++pass_done;
  current_entry = n;
  progress_show(n);
  // Every field of the entry is set by the load, which ends the run where
  // it cannot set them: no clearing first (a string store of its 208 bytes
  // for every line).
  ReferenceEntry ref;
  reference_load(n, &ref);
  bits_put(pending_set, n, 0);

  // The readers fill the name, and every member slot below member_count.
  char list_name[kNameBufferSize];
  list_name[0] = 0;
  SimpleEntry simple{};
  GroupEntry group{};
  const ReadStatus read = group_pass
                              ? group_line_read_start(start, &group, members, list_name, error)
                              : simple_line_read_start(start, &simple, list_name, error);
  if (read != read_ok) return read == read_number_zero ? read_ok : read_refused;
  name_cut(list_name, kDialogNameMax);

  char name[kDialogResultSize];
  if (group_pass) {
    group_refresh(&group, ref);
    pass_settle_name(list_name, list_empty, ref.name, name);
    if (run_taking_back) return read_ok;
    return group_line_write(line, &group, name, members, error, length);
  }
  simple_refresh(&simple, ref);
  pass_settle_name(list_name, list_empty, ref.name, name);
  if (run_taking_back) return read_ok;  // the run goes back: nothing more is written
  *length = simple_line_write(line, &simple, name);
  return read_ok;
}

// A list line longer than the line buffer holds: line has its first
// kListLineSize - 1 characters, the rest is still unread. It is copied whole
// to out (the output or the side file), unless it is a pending entry, which
// cannot be read whole: then the run stops, naming the line and its length,
// rather than rewrite a part of it.
void long_line_copy(WriteStream* out) {
  EntryNumber n = 0;
  if (out == &output_stream && pass_read_number(line, &n) == 0 &&
      text_find(line, '"') != nullptr && bits_get(pending_set, n)) {
    const uint64_t length = kListLineSize - 1 + list_line_rest(nullptr);
    fatal_list(TXT("Line %u is %~u characters long; an entry line holds at most %u"),
               list_line_number, static_cast<unsigned long long>(length), kListLineSize - 1);
  }
  if (out == &output_stream && pass_is_entry_like(line)) entry_like_count(list_line_number);
  write_stream_text(out, line);
  list_line_rest(out);
  write_stream_text(out, 10);
}

// Steps of the update pass for one line of length characters that is not
// set aside: rewrites it when its entry is pending, then writes it to the
// output file. A refused line is not written.
ReadStatus line_update(int length, ReadError* error) {
  // The line's number and its first double quote, read once and handed on
  // to the reader.
  EntryLineStart start;
  if (pass_line_start(line, length, &start) == 0 && start.quote != nullptr) {
    bool list_empty = start.quote[1] == '"';
    // A pending entry's rewrite shows its progress itself.
    if (bits_get(pending_set, start.number)) {
      if (entry_rewrite(start, list_empty, &length, error) != read_ok) return read_refused;
      if (run_taking_back) return read_ok;
    } else {
      progress_show(start.number);
    }
  } else if (pass_is_entry_like(line)) {
    entry_like_count(list_line_number);
  }
  write_stream_line_n(&output_stream, line, static_cast<size_t>(length));
  return read_ok;
}

}  // namespace


int pass_read_number(const char* text, EntryNumber* number) {
  return read_number(text, nullptr, number);
}

int pass_line_start(char* text, int length, EntryLineStart* start) {
  *start = EntryLineStart{text, length, 0, 0, text, nullptr};
  if (read_number(text, &start->number_end, &start->number, &start->written) != 0) return 1;
  start->quote = static_cast<char*>(memchr(text, '"', static_cast<size_t>(length)));
  return 0;
}

bool pass_is_entry_like(const char* text) {
  EntryNumber n = 0;
  const char* end = text;
  if (read_number(text, &end, &n) != 0 || n == 0) return false;
  if (*end != 0 && *end != ' ' && *end != '\t') return false;  // more than a number
  return text_find(text, '"') == nullptr;
}

namespace {

// The text begins with the stored text start (of at least one character).
bool begins_with(const char* text, const char* start) {
  return text_compare_n(text, start, text_len(start)) == 0;
}

}  // namespace

bool pass_is_end_marker(const char* text) { return begins_with(text, end_marker()); }

bool pass_is_first_end(const char* text) {
  if (pass_is_end_marker(text)) return true;
  return begins_with(text, end_text()) && text_find(text, end_word()) != nullptr;
}

bool pass_is_set_aside(const char* text) {
  if (text[0] == ';' && text_find(text, set_aside_word()) != nullptr) return true;
  return line_has_skip_marker(text);
}

void pass_settle_name(const char* list_name, bool list_empty, const char* db_name, char* result) {
  text_copy(result, list_name);
  if (text_compare_n(list_name, db_name, text_len(db_name)) == 0) return;
  char braced[kDialogResultSize];
  text_copy(braced, '{');
  text_append(braced, db_name);
  text_append(braced, '}');
  int list_length = text_len(list_name);
  int braced_length = text_len(braced);
  if (list_length >= braced_length &&
      text_compare(list_name + list_length - braced_length, braced) == 0) {
    return;
  }
  // The names differ; with list names kept, the list name stays unasked.
  if (keep_list_names && !list_empty) {
    name_kept(list_name, db_name);
    return;
  }

  // A rewritten line carries at most 70 characters of name, whatever the
  // decision: the dialog cuts a join of two long names, braces kept whole.
  const int outcome = name_dialog(list_name, db_name, result, kDialogNameMax);
  if (outcome == dialog_taken_back) return;
  decision_show(result, outcome == dialog_name_shortened);
  if (text_compare(result, list_name) != 0) {
    if (list_name[0] == 0) {
      ++counters->names_filled;
    } else {
      ++counters->names_changed;
    }
  }
}

void pass_count() {
  status_show(group_pass ? TXT("Groups: counting the entries to update")
                         : TXT("Items: counting the entries to update"));
  work_area_clear();
  dialog_state_reset();
  pass_total = 0;
  // The count is the progress total of the screen: with no terminal nobody
  // sees it, and the stretch is not read for it.
  if (!scr_seen()) return;
  const uint64_t start = list_stream.position;
  int count;
  while ((count = stream_read_line(&list_stream, line, kListLineSize)) >= 0) {
    // The rest of a long line is no line of its own.
    if (list_line_cut(count, kListLineSize)) list_line_rest(nullptr);
    // The counting pass stops only at the marker, not at the end text.
    if (!group_pass && pass_is_end_marker(line)) break;
    if (!group_pass && line_has_skip_marker(line)) continue;
    EntryNumber n = 0;
    if (pass_read_number(line, &n) != 0) continue;
    if (text_find(line, '"') != nullptr && bits_get(pending_set, n)) ++pass_total;
  }
  stream_seek(&list_stream, start);
}

void pass_update() {
  status_show(group_pass ? TXT("Groups: updating the list's group entries")
                         : TXT("Items: updating the list's item entries"));
  work_area_clear();
  dialog_state_reset();
  pass_done = 0;
  uint64_t line_start = list_stream.position;
  int count;
  // The one report of the lines that the readers refuse.
  ReadError error;
  while ((count = stream_read_line(&list_stream, line, kListLineSize)) >= 0) {
    if (!group_pass && pass_is_first_end(line)) {
      // The end line is the first line that the second pass reads.
      stream_seek(&list_stream, line_start);
      return;
    }
    ++list_line_number;
    const bool cut = list_line_cut(count, kListLineSize);
    WriteStream* out = !group_pass && pass_is_set_aside(line) ? &side_stream : &output_stream;
    if (cut) {
      long_line_copy(out);
    } else if (out == &side_stream) {
      write_stream_line_n(&side_stream, line, static_cast<size_t>(count));
    } else if (line_update(count, &error) != read_ok) {
      fatal_read(error);
    }
    // A decision was taken back: the run starts again.
    if (run_taking_back) return;
    line_start = list_stream.position;
  }
}
