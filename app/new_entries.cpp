// New entries after each update pass, and the run's totals and report.
#include "app/new_entries.h"

#include "app/decision_log.h"
#include "app/dialog.h"
#include "app/entry_text.h"
#include "app/list_syntax.h"
#include "app/refdb.h"
#include "app/run_state.h"
#include "app/status_rows.h"
#include "console/message.h"
#include "console/screen.h"
#include "runtime/format.h"
#include "runtime/print.h"
#include "runtime/text.h"
#include "system/process.h"

// Turns what the update pass left in pending_set into new entry lines, and turns the counters of
// both passes into the closing totals and report. new_entries_add walks the set bits, and
// entry_offer loads each entry, asks for a name, builds the line in a shared buffer and writes it
// to the output. Counts go through the counters pointer, while group_pass chooses the line format,
// so the caller has to keep the two on the same family. run_summary reads both blocks directly,
// whichever one is selected.
RunCounters run_counters;
CounterBlock* counters = &run_counters.block[0];

// Any index other than 0 selects the second block, so the pointer can't leave the array.
void counters_select(int pass_index) { counters = &run_counters.block[pass_index == 0 ? 0 : 1]; }

void entry_like_count(uint32_t line) {
  EntryLikeLines& lines = counters->entry_like;
  // The count is also the index of the next free slot, so the number is stored before the count
  // goes up. Past the fifth line only the count grows, and entry_like_text takes "and N more" from
  // the difference.
  if (lines.count < kEntryLikeShown) lines.first[lines.count] = line;
  ++lines.count;
}

namespace {

// Holds one line at a time: entry_line_build fills it and entry_offer writes it out before the
// next entry is built.
char line[kListLineSize];

// Bit 0 is left out, as in the loop of new_entries_add, so the total matches the entries offered.
// At most 65,535 bits are counted, which just fits 16 bits.
uint16_t pending_count() {
  uint16_t count = 0;
  for (uint32_t n = 65535; n >= 1; --n) {
    if (bits_get(pending_set, n)) ++count;
  }
  return count;
}

// The new entry line of database entry n: every database field, whatever
// the options say; no attributes, letters or members.
void entry_line_build(EntryNumber n, const ReferenceEntry& ref, const char* name) {
  if (group_pass) {
    static GroupMember no_members[kMemberSlots];
    GroupEntry g{};
    g.number = n;
    // The grade keeps its low 7 bits and the level its low 8, as in a rewritten group: a grade of
    // 200 would become 72, a level of 300 would become 44.
    group_set_grade(g, static_cast<unsigned>(ref.grade) & 127u);
    group_set_level(g, static_cast<unsigned>(ref.level) & 0xFFu);
    g.stamp = ref.stamp;
    // A group without members always fits its line; should one not, the
    // run stops as it does for a rewritten group.
    ReadError error;
    if (group_line_write(line, &g, name, no_members, &error) != read_ok) fatal_read(error);
  } else {
    SimpleEntry e{};
    e.number = n;
    e.grade = static_cast<uint8_t>(ref.grade & 0xFF);
    e.level = static_cast<uint8_t>(ref.level & 0xFF);
    e.stamp = ref.stamp;
    e.amount = ref.amount;
    simple_line_write(line, &e, name);
  }
}

// Offers entry n; writes its line unless the user declines it.
void entry_offer(EntryNumber n) {
  ReferenceEntry ref{};
  reference_load(n, &ref);
  // Raised before progress_show and before the question, so a declined entry counts as done too.
  ++pass_done;
  current_entry = n;
  progress_show(n);
  char name[kDialogResultSize];
  // The list has no name for this entry, so the list side of the dialog is empty. The chosen name
  // comes back in the buffer.
  const int outcome = name_dialog("", ref.name, name);
  scr_print_at(22, 2, kScreenColor, TXT("%20S "), entry_label(n));
  // Clears the row first, so that a short text doesn't leave the end of a longer one behind it.
  scr_blank(79, kScreenColor, 23, 2);
  if (outcome == dialog_declined) {
    scr_put_text(TXT("Declined: not added to the list"), kScreenColor, 23, 2);
    return;
  }
  scr_print_at(23, 2, kScreenColor, TXT("Name set: %s"), name);
  entry_line_build(n, ref, name);
  write_stream_line(&output_stream, line);
  ++counters->entries_added;
}

// One counter line per value, in the order of the totals.
struct CounterLine {
  // Takes exactly one %u, because the callers pass value as the only argument.
  const char* format;
  uint16_t value;
};

// Fills lines from the start and returns how many are used: six, or seven when dates were
// replaced. The caller's array must have room for seven.
int counter_lines(CounterLine* lines, bool report) {
  int count = 0;
  const CounterBlock& a = run_counters.block[0];
  const CounterBlock& b = run_counters.block[1];
  if (report) {
    if (stamp_fallbacks != 0) {
      lines[count++] = {TXT(";   database dates replaced by 1 January 1980: %u\n"),
                        stamp_fallbacks};
    }
    lines[count++] = {TXT(";   items, empty names filled:   %u\n"), a.names_filled};
    lines[count++] = {TXT(";   items, names changed:        %u\n"), a.names_changed};
    lines[count++] = {TXT(";   items, new entries added:    %u\n"), a.entries_added};
    lines[count++] = {TXT(";   groups, empty names filled:  %u\n"), b.names_filled};
    lines[count++] = {TXT(";   groups, names changed:       %u\n"), b.names_changed};
    lines[count++] = {TXT(";   groups, new entries added:   %u\n"), b.entries_added};
  } else {
    if (stamp_fallbacks != 0) {
      lines[count++] = {TXT("Database dates replaced by 1 January 1980: %u\n"), stamp_fallbacks};
    }
    lines[count++] = {TXT("Items:  empty names filled %5u\n"), a.names_filled};
    lines[count++] = {TXT("Items:  names changed      %5u\n"), a.names_changed};
    lines[count++] = {TXT("Items:  new entries added  %5u\n"), a.entries_added};
    lines[count++] = {TXT("Groups: empty names filled %5u\n"), b.names_filled};
    lines[count++] = {TXT("Groups: names changed      %5u\n"), b.names_changed};
    lines[count++] = {TXT("Groups: new entries added  %5u\n"), b.entries_added};
  }
  return count;
}

// The entry-like lines of one block as one sentence, into dst (cap bytes):
// "line 7 looks like ..." or "lines 7, 9 and 12 look like ...", with the
// first few line numbers and how many more there are. Empty when none.
void entry_like_text(char* dst, size_t cap, const EntryLikeLines& lines, const char* family) {
  // The empty text is the sign for "none" that entry_like_print tests before it prints.
  dst[0] = 0;
  if (lines.count == 0) return;
  if (lines.count == 1) {
    fmt_text_n(dst, cap, TXT("line %u looks like an entry of the %s but was not read as one"),
               lines.first[0], family);
    return;
  }
  char numbers[128];
  const uint32_t shown = lines.count < kEntryLikeShown ? lines.count : kEntryLikeShown;
  int len = fmt_text(numbers, TXT("%u"), lines.first[0]);
  for (uint32_t i = 1; i < shown; ++i) {
    const bool last = i + 1 == shown && shown == lines.count;
    // len is both the place to append and the part of the buffer used up. Five numbers of ten
    // digits with the "more" part come to 78 characters, well within 128.
    len += fmt_text_n(numbers + len, sizeof numbers - len, last ? TXT(" and %u") : TXT(", %u"),
                      lines.first[i]);
  }
  if (shown < lines.count) {
    fmt_text_n(numbers + len, sizeof numbers - len, TXT(" and %u more"), lines.count - shown);
  }
  fmt_text_n(dst, cap, TXT("lines %s look like entries of the %s but were not read as ones"),
             numbers, family);
}

// The entry-like lines of both blocks, each a line through format (which
// carries the sentence).
void entry_like_print(WriteStream* out, const char* format) {
  // Pass 0 is the items and pass 1 the groups, matching the block order. A null out sends the
  // sentences to the error channel.
  for (int pass = 0; pass < 2; ++pass) {
    char text[256];
    entry_like_text(text, sizeof text, run_counters.block[pass].entry_like,
                    family_name_of(pass == 1));
    if (text[0] == 0) continue;
    if (out != nullptr) {
      write_stream_fmt(out, format, text);
    } else {
      print_fmt(std_err, format, text);
    }
  }
}

}  // namespace

void new_entries_add() {
  work_area_clear();
  status_show(group_pass ? TXT("Groups: adding the database's new groups")
                         : TXT("Items: adding the database's new items"));
  pass_done = 0;
  pass_total = pending_count();
  // Returns before the dialog modes are set and before anything is written, so an empty set leaves
  // no heading in the output.
  if (pass_total == 0) {
    scr_print_at(5, 5, kScreenColor, TXT("The list already holds all database %s."),
                 family_name());
    run_pause(1000);
    return;
  }
  write_stream_fmt(&output_stream,
                   TXT("; %u new entr%3p of the %s offered by the reference database\n"),
                   pass_total, family_name());
  // These modes stay set after the loop; the next counting or update pass resets them through
  // dialog_state_reset.
  new_entry_mode = true;
  keep_list_names = true;
  dialog_draw_pending = true;
  // The counter is wider than an entry number on purpose: 16 bits would wrap from 65,535 to 0 and
  // the loop would never end.
  for (uint32_t n = 1; n <= 65535; ++n) {
    if (bits_get(pending_set, n)) entry_offer(static_cast<EntryNumber>(n));
  }
  // Written even when every entry was declined, as the heading is.
  write_stream_text(&output_stream, TXT("\n\n"));
}

void run_summary() {
  CounterLine lines[8];
  int count = counter_lines(lines, false);
  for (int i = 0; i < count; ++i) print_fmt(std_err, lines[i].format, lines[i].value);
  entry_like_print(nullptr, TXT("Note: %s.\n"));
  // The notes are numbered from 0, and the first null ends them.
  for (int i = 0; decision_log_note(i) != nullptr; ++i) {
    print_fmt(std_err, TXT("Note: %s.\n"), decision_log_note(i));
  }

  write_stream_text(&output_stream, TXT("; ---- listsync run report ----\n"));
  const struct {
    bool set;
    const char* text;
  } options[] = {
      {run_options.refresh_grade, TXT("; --GRADE: grades taken from the database\n")},
      {run_options.refresh_level, TXT("; --LEVEL: levels taken from the database\n")},
      {run_options.refresh_stamp, TXT("; --STAMP: dates and times taken from the database\n")},
      {run_options.refresh_amount, TXT("; --AMOUNT: amounts taken from the database\n")},
      {run_options.admit_all, TXT("; --ADMIT: every numbered database line admitted\n")},
  };
  bool any = false;
  for (const auto& option : options) {
    if (!option.set) continue;
    write_stream_text(&output_stream, option.text);
    any = true;
  }
  if (run_options.answer != 0) {
    write_stream_fmt(&output_stream,
                     TXT("; --answer=%u: every name question answered with choice %u\n"),
                     run_options.answer, run_options.answer);
    any = true;
  }
  if (run_options.resume) {
    write_stream_fmt(&output_stream, TXT("; --resume: %u decision%1p taken again from %s\n"),
                     decision_replayed_count(), decision_resume_log_name());
  }
  if (!any) write_stream_text(&output_stream, TXT("; no option: only names brought up to date\n"));
  for (int i = 0; decision_log_note(i) != nullptr; ++i) {
    write_stream_fmt(&output_stream, TXT("; %s\n"), decision_log_note(i));
  }
  write_stream_text(&output_stream, TXT("; totals:\n"));
  // Fills the same array again, now with the report's wording; the values are those already
  // printed as totals.
  count = counter_lines(lines, true);
  for (int i = 0; i < count; ++i) write_stream_fmt(&output_stream, lines[i].format, lines[i].value);
  entry_like_print(&output_stream, TXT(";   note: %s\n"));
}
