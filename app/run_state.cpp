// The run's base: its state, its own files and streams, the fixed pauses,
// the stop note, the fatal reports and the common exit path.
#include "app/run_state.h"

#include <atomic>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/console.h"
#include "platform/os.h"
#include "runtime/format.h"
#include "runtime/print.h"
#include "runtime/text.h"
#include "system/crash.h"
#include "system/file.h"
#include "system/process.h"
#include "system/write_stream.h"

RunOptions run_options;
bool group_pass;
uint32_t list_line_number;
EntryNumber reference_number;
uint16_t pass_total;
uint16_t pass_done;
EntryNumber current_entry;
RunFiles run_files;
char list_full_path[kFullPathSize];
char list_given_name[kFullPathSize];
char reference_given_name[2][kFullPathSize];
WriteStream output_stream;
WriteStream side_stream;

const char* family_name_of(bool group) { return group ? TXT("groups") : TXT("items"); }

const char* family_name() { return family_name_of(group_pass); }

// ---- the run's files -------------------------------------------------------------

const char* output_file_name() { return TXT("listsync.out"); }
const char* output_part_name() { return TXT("listsync.out.part"); }
const char* index_file_name() { return TXT("listsync.idx"); }
const char* crash_file_name() { return TXT("listsync.crash"); }
const char* log_file_name() { return TXT("listsync.log"); }
const char* log_part_name() { return TXT("listsync.log.part"); }
const char* log_kept_name() { return TXT("listsync.log.1"); }

namespace {

// The side file's name: the first one of listsync.tmp, listsync.tmp.1 to
// listsync.tmp.99 under which nothing stands. Set before side_created.
constexpr int kSideNames = 100;
char side_name[32];

// Set once this run has created the side file; taken back by the one call
// of side_file_remove that removes it.
std::atomic<bool> side_created{false};

// Set once this run has created its output file: from then on every stop
// leaves the note, puts the files in place and tells how to continue.
std::atomic<bool> output_made{false};

const char* side_base_name() { return TXT("listsync.tmp"); }

void side_file_create() {
  for (int i = 0; i < kSideNames; ++i) {
    char name[sizeof side_name];
    if (i == 0) {
      text_copy(name, text_unmask(side_base_name()));
    } else {
      fmt_text(name, TXT("%s.%i"), side_base_name(), i);
    }
    // A name that stands already (a user's file, a link, the side file of
    // a run that was killed) is passed over and never touched.
    if (file_kind(name) != kOsNameNone) continue;
    if (file_create_new(name, &run_files.side) == 0) {
      text_copy(side_name, name);
      write_stream_attach(&side_stream, run_files.side);
      side_created.store(true);
      return;
    }
    // Taken meanwhile: the next name; any other failure is the create's.
    if (file_kind(name) == kOsNameNone) {
      fatal_report(TXT("cannot create %s: %s"), name, os_last_error_text());
    }
  }
  fatal_report(TXT("cannot create the side file: %s and %s.1 to %s.%i all stand in this folder"),
               side_base_name(), side_base_name(), side_base_name(), kSideNames - 1);
}

}  // namespace

const char* side_file_name() { return side_name[0] != 0 ? side_name : side_base_name(); }

void run_output_create() {
  // listsync.out is replaced at the end of the run; a folder under its
  // name never could be, so the run stops now, with the system's reason
  // that an open of it for writing gives.
  if (file_kind(output_file_name()) == kOsNameFolder) {
    Handle probe = kInvalidHandle;
    if (file_open(output_file_name(), 1, &probe) == 0) file_close(probe);
    fatal_report(TXT("cannot create %s: %s"), output_file_name(), os_last_error_text());
  }
  file_create(output_part_name(), 0, &run_files.output);
  write_stream_attach(&output_stream, run_files.output);
  output_made.store(true);
  side_file_create();
}

void run_output_rewind() {
  write_stream_rewind(&output_stream);
  if (side_created.load()) write_stream_rewind(&side_stream);
}

void side_file_remove() {
  if (!side_created.exchange(false)) return;
  write_stream_detach(&side_stream);
  file_close(run_files.side);
  run_files.side = kNoHandle;
  file_delete(side_name);
}

namespace {

bool pauses_held = false;

}  // namespace

bool run_taking_back = false;

void run_pause(int ms) {
  if (scr_seen() && !run_options.no_pause && !pauses_held) proc_pause(ms);
}

void run_taking_again_begin() {
  pauses_held = true;
  scr_hold(true);
}

bool run_taking_again_end() {
  if (!pauses_held) return false;
  pauses_held = false;
  scr_hold(false);
  return true;
}

// ---- what the error channel says, on the screen ------------------------------------

namespace {

// Where run_exit draws its key prompt when the error channel does not show
// on the screen.
int prompt_row = 25;

}  // namespace

bool run_channel_on_screen() { return scr_shows(std_err); }

void run_screen_text(int row, const char* text) {
  static char line[1024];
  const char* p = text_unmask(text);
  while (*p != 0 && row <= 24) {
    const char* end = text_find(p, '\n');
    const int length = end != nullptr ? static_cast<int>(end - p) : text_len(p);
    text_copy_n(line, p, length < static_cast<int>(sizeof line) ? length : sizeof line - 1);
    const bool utf8 = utf8_text(line);
    const char* piece = line;
    // A long line goes on in the next row, cut between characters.
    do {
      const int bytes = utf8_cut(piece, 80, text_len(piece), utf8);
      scr_blank(80, kScreenColor, row, 1);
      scr_put_chars(piece, 80, kScreenColor, row, 1);
      piece += bytes;
      ++row;
    } while (*piece != 0 && row <= 24);
    p += length;
    if (*p == '\n') ++p;
  }
  prompt_row = row + 1 < 25 ? row + 1 : 25;
}

// ---- putting the files in place -----------------------------------------------------

namespace {

// run_output_place has begun (it runs once), and whether listsync.out is in
// place.
std::atomic<bool> placing{false};
std::atomic<bool> output_placed{false};
// The stop note is in the output file whole.
std::atomic<bool> note_written{false};

constexpr int kEndStepsMax = 4;
std::atomic<RunEndStep> end_steps[kEndStepsMax];

}  // namespace

void run_add_end_step(RunEndStep step) {
  for (auto& slot : end_steps) {
    if (slot.load() == step) return;
  }
  for (auto& slot : end_steps) {
    RunEndStep expected = nullptr;
    if (slot.compare_exchange_strong(expected, step)) return;
  }
}

int run_output_place(bool complete) {
  if (placing.exchange(true)) return output_placed.load() ? 0 : 1;
  // Not cut in two by a stop signal (see run_stop).
  os_hold_stop_signals();
  const Handle out = run_files.output;
  if (output_made.load() && out != kNoHandle && out != kInvalidHandle) {
    if (!complete) run_stop_note(run_stop_fatal);
    // Written out and taken off the streams that the way out writes.
    write_stream_detach(&output_stream);
    // Only a whole file goes in place: the run's complete output, or one
    // that ends with its stop note. Its bytes are on the disk before the
    // rename, so that a power cut leaves the old file or the whole new one.
    bool whole = (complete || note_written.load()) && file_sync(out) == 0;
    file_close(out);
    run_files.output = kNoHandle;
    if (whole) whole = file_replace(output_part_name(), output_file_name()) == 0;
    output_placed.store(whole);
  }
  for (auto& slot : end_steps) {
    RunEndStep step = slot.load();
    if (step != nullptr) step(complete);
  }
  os_release_stop_signals();
  return output_placed.load() ? 0 : 1;
}

// ---- the stop note and the stop line ------------------------------------------------

namespace {

// The run wrote its summary: the output file is complete.
std::atomic<bool> output_finished{false};
// The stop note is written (or being written), and why and where.
std::atomic<bool> stop_noted{false};
RunStop noted_why = run_stop_fatal;
uint32_t noted_line = 0;
// run_stop has begun.
std::atomic<bool> stopped{false};

constexpr int kResumeCommandSize = 2048;
char resume_command[kResumeCommandSize];

const char* stop_reason(RunStop why) {
  switch (why) {
    case run_stop_list_error: return TXT("an error in the list file");
    case run_stop_database_error: return TXT("an error in the reference database");
    case run_stop_index_error: return TXT("the entry index does not match the reference database");
    case run_stop_keys_ran_out: return TXT("the keys ran out");
    case run_stop_interrupt: return TXT("interrupted by Ctrl+C");
    case run_stop_terminate: return TXT("terminated");
    case run_stop_hang_up: return TXT("the terminal hung up");
    case run_stop_quit: return TXT("told to quit");
    case run_stop_crash: return TXT("a crash");
    case run_stop_signal: return TXT("the signal %s");
    case run_stop_fatal: break;
  }
  return TXT("a fatal error");
}

// The reason in words, with the signal's name for a signal.
void reason_text(RunStop why, char (&dst)[64]) {
  fmt_text(dst, stop_reason(why), os_signal_name(os_stop_signal()));
}

// The note ends its lines with CR LF, as the lines of the files do: it is
// written to the file as it stands.
const char* stop_format(bool line_read) {
  return line_read ? TXT("\r\n; *** listsync stopped at list line %u (%s): this file is "
                         "incomplete ***\r\n")
                   : TXT("\r\n; *** listsync stopped before it read the list (%s): this file "
                         "is incomplete ***\r\n");
}

constexpr int kStopNoteSize = 256;

// Writes the note at the end of the file. A file that cannot take it (a
// full disk, the file size limit) gives up its last bytes for it: first as
// many as the note needs, then a block's worth more. Raw writes only: a
// failure here reports nothing and ends nothing.
bool note_put(Handle out, const char* bytes, size_t n) {
  const int64_t end = os_seek(out, -1);
  if (end < 0) return false;
  if (os_write(out, bytes, n) == n) return true;
  const int64_t rooms[] = {static_cast<int64_t>(n), static_cast<int64_t>(n) + kWriteBufferSize};
  for (int64_t room : rooms) {
    const int64_t at = end > room ? end - room : 0;
    if (os_truncate(out, at) != 0 || os_seek(out, at) != at) return false;
    if (os_write(out, bytes, n) == n) return true;
  }
  return false;
}

const char* stop_line_format(bool line_read) {
  return line_read ? TXT("listsync: stopped at list line %u (%s); %s; continue with: %s\n")
                   : TXT("listsync: stopped before it read the list (%s); %s; continue with: %s\n");
}

const char* output_state_text(bool placed) {
  return placed ? TXT("listsync.out is incomplete")
                : TXT("listsync.out was left as it was (what was written is in "
                      "listsync.out.part)");
}

constexpr int kStopLineSize = kResumeCommandSize + 256;

// Makes every text of the note and of the stop line plain and runs the
// formatter once, so that a signal handler finds nothing left to set up.
void stop_note_prepare() {
  for (int why = run_stop_list_error; why <= run_stop_fatal; ++why) {
    text_unmask(stop_reason(static_cast<RunStop>(why)));
  }
  for (const char* name : {output_file_name(), output_part_name(), side_base_name(),
                           log_file_name(), log_part_name(), log_kept_name()}) {
    text_unmask(name);
  }
  char note[kStopNoteSize];
  fmt_text(note, text_unmask(stop_format(true)), 1u, stop_reason(run_stop_fatal));
  fmt_text(note, text_unmask(stop_format(false)), stop_reason(run_stop_fatal));
  char line[kStopLineSize];
  for (const bool flag : {false, true}) {
    fmt_text(line, text_unmask(stop_line_format(flag)), 1u, "", text_unmask(output_state_text(flag)),
             "");
  }
}

// The stop line: where and why the run stopped, and how it goes on.
void stop_line_make(char (&line)[kStopLineSize]) {
  char why[64];
  reason_text(noted_why, why);
  const char* state = output_state_text(output_placed.load());
  if (noted_line != 0) {
    fmt_text(line, stop_line_format(true), noted_line, why, state, resume_command);
  } else {
    fmt_text(line, stop_line_format(false), why, state, resume_command);
  }
}

// The stop line on the error channel.
void stop_line_print() {
  char line[kStopLineSize];
  stop_line_make(line);
  print_text(std_err, line);
}

// The exit hook: every way out of the process. The cause of a stop that no
// report named comes from the signal that ends the process, else from the
// keyboard, else it is a fatal error. The console is given back first, so
// that the stop line stands below the screen.
void way_out() {
  RunStop why = run_stop_fatal;
  switch (os_stop_cause()) {
    case kOsStopInterrupt: why = run_stop_interrupt; break;
    case kOsStopTerminate: why = run_stop_terminate; break;
    case kOsStopHangUp: why = run_stop_hang_up; break;
    case kOsStopQuit: why = run_stop_quit; break;
    case kOsStopSignal: why = run_stop_signal; break;
    case kOsStopNone:
      if (kbd_input_ran_out()) why = run_stop_keys_ran_out;
      break;
  }
  side_file_remove();
  con_leave();
  if (!output_finished.load()) run_stop(why);
}

void crash_note() { run_stop_note(run_stop_crash); }

}  // namespace

void run_set_resume_command(const char* command) {
  text_copy_n(resume_command, command, kResumeCommandSize - 1);
}

void run_stop_note(RunStop why) {
  if (output_finished.load() || !output_made.load()) return;
  const Handle out = run_files.output;
  if (out == kNoHandle || out == kInvalidHandle) return;
  if (stop_noted.exchange(true)) return;
  noted_why = why;
  noted_line = list_line_number;
  // It starts with a line break: the note stands on a line of its own also
  // when the run stopped inside a line.
  char reason[64];
  reason_text(why, reason);
  char note[kStopNoteSize];
  const int n = list_line_number != 0 ? fmt_text(note, stop_format(true), list_line_number, reason)
                                      : fmt_text(note, stop_format(false), reason);
  // Behind every line written so far: what the buffer holds goes out first
  // (as far as the file takes it).
  write_stream_drain(&output_stream);
  note_written.store(note_put(out, note, static_cast<size_t>(n)));
}

void run_stop(RunStop why) {
  if (!output_made.load() || output_finished.load() || stopped.exchange(true)) return;
  // A stop signal that comes now (a hang-up behind the end of the keys)
  // waits until the files are in place: its own way out finds the stop
  // done, where it would otherwise end the process halfway.
  os_hold_stop_signals();
  run_stop_note(why);
  run_output_place(false);
  stop_line_print();
  os_release_stop_signals();
}

void run_stop_install() {
  crash_install(nullptr, 0, crash_file_name(), crash_note, nullptr);
  stop_note_prepare();
  os_add_exit_hook(way_out);
}

// ---- the exit path -----------------------------------------------------------------

namespace {

// Keys typed during the run are passed over before the final wait, at most
// this many: keys from a pipe that never runs dry (yes 1 | listsync ...)
// would otherwise be read for ever.
constexpr int kStaleKeysMax = 4096;

// Set once the keys typed during the run have been passed over.
bool keys_passed_over = false;

}  // namespace

void run_keys_pass_over() {
  keys_passed_over = true;
  for (int i = 0; i < kStaleKeysMax && kbd_poll_key() != kKeyNone; ++i) {
  }
}

void run_exit(int code) {
  // The screen shows what the run ends with.
  run_taking_again_end();
  if (code == 0) {
    // The complete output goes in place before the final wait; a file that
    // cannot be put there ends the run as a failure. A stop signal waits
    // until the run counts as finished: it then finds nothing to stop.
    os_hold_stop_signals();
    if (run_output_place(true) != 0 && output_made.load()) {
      print_fmt(std_err, TXT("listsync: cannot put %s in place: %s; the complete output is in %s\n"),
                output_file_name(), os_last_error_text(), output_part_name());
      code = 1;
    }
    output_finished.store(true);
    os_release_stop_signals();
  } else {
    run_stop(run_stop_fatal);
  }
  // Only a side file that this run created: one that an earlier run left,
  // or a file of the user's under that name, is not touched.
  side_file_remove();
  // With --answer and no terminal the run is unattended: nobody is there
  // to press the key.
  if (run_options.answer == 0 || scr_seen()) {
    const char* prompt = TXT("\nPress a key to end listsync.");
    print_text(std_err, prompt);
    // Seen also when the error channel goes elsewhere than the screen.
    if (!run_channel_on_screen()) {
      scr_blank(80, kScreenColor, prompt_row, 1);
      scr_put_text(text_unmask(prompt) + 1, kHighlightColor, prompt_row, 1);
    }
    // Input that has ended (a pipe or file on standard input) ends the wait.
    kbd_set_end_fatal(false);
    if (!keys_passed_over) run_keys_pass_over();
    kbd_wait_key();
  }
  print_text(std_err, TXT("\n\n"));
  proc_exit(code);
}

// ---- fatal reports -----------------------------------------------------------------

namespace {

// A formatted fatal message is cut to 255 characters.
constexpr int kFatalMessageSize = 256;

// Says what the stop leaves: the output file gets its stop note and goes in
// place, and the stop line tells where the run stopped and how it goes on.
void fatal_trailer(RunStop why) {
  if (!output_made.load()) {
    print_text(std_err, TXT("\nThe run has stopped before it wrote any file.\n"));
    return;
  }
  print_text(std_err, TXT("\n"));
  run_stop(why);
}

constexpr int kErrorLineSize = kFatalMessageSize + 2 * kFullPathSize;

// The one-line form of the data error being reported, or "".
char fatal_first_line[kErrorLineSize];

// A fatal report on the screen as well, when the error channel does not
// show there: from row 21, the one-line form of the error (or the message),
// then what the stop left (the stop line).
void fatal_on_screen(const char* message) {
  if (run_channel_on_screen()) return;
  char text[kErrorLineSize + kStopLineSize + 16];
  if (fatal_first_line[0] != 0) {
    text_copy(text, fatal_first_line);
  } else {
    fmt_text(text, TXT("listsync: %s"), message);
  }
  text_append(text, '\n');
  if (stopped.load()) {
    char line[kStopLineSize];
    stop_line_make(line);
    text_append(text, line);
  } else {
    text_append(text, TXT("The run has stopped before it wrote any file."));
  }
  run_screen_text(21, text);
}

// The message under its heading, the trailer, the exit path.
[[noreturn]] void fatal_finish(RunStop why, const char* message) {
  print_text(std_err, message);
  fatal_trailer(why);
  fatal_on_screen(message);
  run_exit(1);
}

// The one-line form of a data error first, then the heading (from its line
// break on: the one line stands above it).
void error_line_print(const char* line) {
  text_copy_n(fatal_first_line, line, kErrorLineSize - 1);
  if (line[0] != 0) print_fmt(std_err, TXT("\n%s"), line);
}

void list_heading(const char* line) {
  scr_park_cursor(21, 1);
  error_line_print(line);
  print_fmt(std_err, TXT("\nlistsync: error in the list file %s\n"), list_full_path);
}

void reference_heading(EntryNumber entry, const char* line) {
  scr_park_cursor(21, 1);
  error_line_print(line);
  print_fmt(std_err, TXT("\nlistsync: error in the %s reference file at entry %04x\n"),
            family_name(), entry);
}

}  // namespace

void fatal_list_v(const char* format, FmtArgs args) {
  char message[kFatalMessageSize];
  fmt_text_v(message, sizeof message, format, args);
  char line[kErrorLineSize];
  fmt_text(line, TXT("listsync: %s:%u: %s"), list_given_name, list_line_number, message);
  list_heading(line);
  fatal_finish(run_stop_list_error, message);
}

void fatal_reference_v(const char* format, FmtArgs args) {
  reference_heading(reference_number, "");
  char message[kFatalMessageSize];
  fmt_text_v(message, sizeof message, format, args);
  fatal_finish(run_stop_database_error, message);
}

void fatal_index(int code, EntryNumber number) {
  ReadError error;
  read_refuse(&error, index_mismatch);
  error.entry = number;
  error.value = static_cast<uint32_t>(code);
  char message[kFatalMessageSize];
  read_error_text(error, message, sizeof message);
  scr_park_cursor(21, 1);
  print_both_fmt(TXT("\nlistsync: %s\n"), message);
  run_stop(run_stop_index_error);
  fatal_on_screen(message);
  run_pause(5000);
  run_exit(1);
}

// ---- what the readers refuse ------------------------------------------------------

ReadStatus read_refuse(ReadError* error, ReadFault fault) {
  error->fault = fault;
  error->line = list_line_number;
  error->entry = reference_number;
  error->value = 0;
  error->word = "";
  error->number[0] = '\0';
  error->found[0] = '\0';
  error->file_line = list_line_number;
  return read_refused;
}

namespace {

bool word_end(char c) { return c == 0 || c == ' ' || c == '\t' || c == ','; }

}  // namespace

ReadStatus read_refuse_at(ReadError* error, ReadFault fault, const char* at) {
  read_refuse(error, fault);
  if (at == nullptr) return read_refused;
  while (*at != 0 && word_end(*at)) ++at;
  // A member is shown whole: "<7, x>".
  const bool member = *at == '<';
  int n = 0;
  while (at[n] != 0 && n < kReadFoundMax && (member || !word_end(at[n]))) {
    if (at[n++] == '>' && member) break;
  }
  // A word that is cut ends between characters, not inside one.
  if (at[n] != 0 && !word_end(at[n])) {
    while (n > 0 && (static_cast<unsigned char>(at[n]) & 0xC0) == 0x80) --n;
  }
  // The word goes to the error channel: no control character of the file
  // reaches the terminal.
  for (int i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(at[i]);
    error->found[i] = c < 0x20 || c == 0x7F ? '?' : at[i];
  }
  error->found[n] = '\0';
  return read_refused;
}

namespace {

// The format of each message; read_error_text gives it its values in the
// order that it takes them.
const char* read_fault_format(ReadFault fault) {
  switch (fault) {
    case read_fault_none: break;
    case list_number_range: return TXT("number ranges not allowed");
    case list_item_number: return TXT("Item number unreadable (line %u)");
    case list_group_number: return TXT("Group id (line %u)");
    case list_no_quote: return TXT("No double quote behind number, line %u");
    case list_name_unclosed: return TXT("Name has no closing double quote in line %u");
    case list_level: return TXT("Level unusable (line %u)");
    case list_grade: return TXT("Grade error (line %u)");
    case list_stamp: return TXT("Date and time stamp not valid in line %u");
    case list_amount: return TXT("Amount void (line %u)");
    case list_too_many_members: return TXT("The group has more than 255 members in line %u");
    case list_member_number: return TXT("Member number is not a valid %s one, line %u");
    case list_member_void: return TXT("Member is void (line %u)");
    case list_member_twice: return TXT("The %s member number %s appears twice, line %u");
    case list_group_too_long: return TXT("Group line %u: its %u members do not fit in one line");
    case list_range_start: return TXT("Bad start of a range (line %u)");
    case list_range_count: return TXT("Range count (line %u)");
    case list_version:
      return TXT("line 1: the version line does not name a list version from 4.00 to 4.99");
    case reference_too_large:
      return TXT("the reference file is too large: this entry's line starts beyond the 16 MiB "
                 "that the entry index can address");
    case reference_no_name: return TXT("the line has no name in double quotes");
    case reference_grade: return TXT("the grade (word 2) is not a number from 0 to 63");
    case reference_level: return TXT("the level (word 3) is not a 16-bit number");
    case reference_amount: return TXT("the amount (word 5) is not a hexadecimal number");
    case reference_date: return TXT("the date (word 9) is not month/day/year");
    case reference_time: return TXT("the time (word 10) is not hours:minutes within 23:59");
    case index_mismatch:
      return TXT("index error %i at entry %04x (%u): the index file does not match the "
                 "reference file");
  }
  return "";
}

}  // namespace

int read_error_text(const ReadError& e, char* out, int size) {
  const char* format = read_fault_format(e.fault);
  const size_t cap = static_cast<size_t>(size);
  switch (e.fault) {
    case list_member_number: return fmt_text_n(out, cap, format, e.word, e.line);
    case list_member_twice: return fmt_text_n(out, cap, format, e.word, e.number, e.line);
    case list_group_too_long: return fmt_text_n(out, cap, format, e.line, e.value);
    case index_mismatch: return fmt_text_n(out, cap, format, e.value, e.entry, e.entry);
    default: return fmt_text_n(out, cap, format, e.line);  // the line, where it has one
  }
}

namespace {

// The message of each refusal without the line that the one-line form names
// in front of it; read_error_line gives it the other values of its message.
const char* read_fault_summary(ReadFault fault) {
  switch (fault) {
    case read_fault_none: break;
    case list_number_range: return TXT("number ranges not allowed");
    case list_item_number: return TXT("Item number unreadable");
    case list_group_number: return TXT("Group id");
    case list_no_quote: return TXT("No double quote behind number");
    case list_name_unclosed: return TXT("Name has no closing double quote");
    case list_level: return TXT("Level unusable");
    case list_grade: return TXT("Grade error");
    case list_stamp: return TXT("Date and time stamp not valid");
    case list_amount: return TXT("Amount void");
    case list_too_many_members: return TXT("The group has more than 255 members");
    case list_member_number: return TXT("Member number is not a valid %s one");
    case list_member_void: return TXT("Member is void");
    case list_member_twice: return TXT("The %s member number %s appears twice");
    case list_group_too_long: return TXT("The group's %u members do not fit in one line");
    case list_range_start: return TXT("Bad start of a range");
    case list_range_count: return TXT("Range count");
    case list_version:
      return TXT("the version line does not name a list version from 4.00 to 4.99");
    default: return read_fault_format(fault);  // the database's messages name no line
  }
  return "";
}

}  // namespace

int read_error_line(const ReadError& e, char* out, int size) {
  const size_t cap = static_cast<size_t>(size);
  out[0] = '\0';
  const RunStop why = read_fault_stop(e.fault);
  if (why == run_stop_index_error || e.fault == read_fault_none) return 0;
  char summary[256];
  const char* format = read_fault_summary(e.fault);
  switch (e.fault) {
    case list_member_number: fmt_text(summary, format, e.word); break;
    case list_member_twice: fmt_text(summary, format, e.word, e.number); break;
    case list_group_too_long: fmt_text(summary, format, e.value); break;
    default: fmt_text(summary, TXT("%s"), format); break;
  }
  const char* file =
      why == run_stop_database_error ? reference_given_name[group_pass ? 1 : 0] : list_given_name;
  if (e.found[0] != '\0') {
    return fmt_text_n(out, cap, TXT("listsync: %s:%u: %s: \"%s\""), file, e.file_line, summary,
                      e.found);
  }
  return fmt_text_n(out, cap, TXT("listsync: %s:%u: %s"), file, e.file_line, summary);
}

RunStop read_fault_stop(ReadFault fault) {
  switch (fault) {
    case reference_too_large:
    case reference_no_name:
    case reference_grade:
    case reference_level:
    case reference_amount:
    case reference_date:
    case reference_time: return run_stop_database_error;
    case index_mismatch: return run_stop_index_error;
    default: return run_stop_list_error;
  }
}

void fatal_read(const ReadError& error) {
  const RunStop why = read_fault_stop(error.fault);
  if (why == run_stop_index_error) fatal_index(static_cast<int>(error.value), error.entry);
  char line[kErrorLineSize];
  read_error_line(error, line, sizeof line);
  if (why == run_stop_database_error) {
    reference_heading(error.entry, line);
  } else {
    list_heading(line);
  }
  char message[kFatalMessageSize];
  read_error_text(error, message, sizeof message);
  fatal_finish(why, message);
}
