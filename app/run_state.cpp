// The run's base: its state, its own files and streams, the fixed pauses,
// the stop note, the fatal reports and the common exit path.
#include "app/run_state.h"

#include <atomic>

#include "console/keyboard.h"
#include "console/screen.h"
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
WriteStream output_stream;
WriteStream side_stream;

const char* family_name_of(bool group) { return group ? TXT("groups") : TXT("items"); }

const char* family_name() { return family_name_of(group_pass); }

// ---- the run's files -------------------------------------------------------------

const char* output_file_name() { return TXT("listsync.out"); }
const char* side_file_name() { return TXT("listsync.tmp"); }
const char* index_file_name() { return TXT("listsync.idx"); }
const char* crash_file_name() { return TXT("listsync.crash"); }
const char* log_file_name() { return TXT("listsync.log"); }

namespace {

// Set once this run has created the side file; taken back by the one call
// of side_file_remove that removes it.
std::atomic<bool> side_created{false};

}  // namespace

void run_output_create() {
  file_create(output_file_name(), 0, &run_files.output);
  write_stream_attach(&output_stream, run_files.output);
  file_create(side_file_name(), 0, &run_files.side);
  write_stream_attach(&side_stream, run_files.side);
  side_created.store(true);
}

void side_file_remove() {
  if (!side_created.exchange(false)) return;
  write_stream_detach(&side_stream);
  file_close(run_files.side);
  run_files.side = kNoHandle;
  file_delete(side_file_name());
}

void run_pause(int ms) {
  if (scr_seen()) proc_pause(ms);
}

// ---- the stop note ---------------------------------------------------------------

namespace {

// The run wrote its summary: the output file is complete.
std::atomic<bool> output_finished{false};
// The stop note is written (or being written).
std::atomic<bool> stop_noted{false};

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
    case run_stop_fatal: break;
  }
  return TXT("a fatal error");
}

const char* stop_format(bool line_read) {
  return line_read ? TXT("\n; *** listsync stopped at list line %u (%s): this file is "
                         "incomplete ***\n")
                   : TXT("\n; *** listsync stopped before it read the list (%s): this file is "
                         "incomplete ***\n");
}

constexpr int kStopNoteSize = 256;

// Makes every text of the note plain and runs the formatter once, so that a
// signal handler finds nothing left to set up.
void stop_note_prepare() {
  for (int why = run_stop_list_error; why <= run_stop_fatal; ++why) {
    text_unmask(stop_reason(static_cast<RunStop>(why)));
  }
  char note[kStopNoteSize];
  fmt_text(note, text_unmask(stop_format(true)), 1u, stop_reason(run_stop_fatal));
  fmt_text(note, text_unmask(stop_format(false)), stop_reason(run_stop_fatal));
}

// The exit hook: every way out of the process. The cause of a stop that no
// report named comes from the signal that ends the process, else from the
// keyboard, else it is a fatal error.
void way_out() {
  RunStop why = run_stop_fatal;
  switch (os_stop_cause()) {
    case kOsStopInterrupt: why = run_stop_interrupt; break;
    case kOsStopTerminate: why = run_stop_terminate; break;
    case kOsStopHangUp: why = run_stop_hang_up; break;
    case kOsStopQuit: why = run_stop_quit; break;
    case kOsStopNone:
      if (kbd_input_ran_out()) why = run_stop_keys_ran_out;
      break;
  }
  run_stop_note(why);
  side_file_remove();
}

void crash_note() { run_stop_note(run_stop_crash); }

}  // namespace

void run_stop_note(RunStop why) {
  if (output_finished.load()) return;
  const Handle out = run_files.output;
  if (out == kNoHandle || out == kInvalidHandle) return;
  if (stop_noted.exchange(true)) return;
  // It starts with a line break: the note stands on a line of its own also
  // when the run stopped inside a line.
  char note[kStopNoteSize];
  if (list_line_number != 0) {
    fmt_text(note, stop_format(true), list_line_number, stop_reason(why));
  } else {
    fmt_text(note, stop_format(false), stop_reason(why));
  }
  // Behind every line written so far: what the buffer holds goes out first.
  write_stream_flush(&output_stream);
  print_text(out, note);
}

void run_stop_install() {
  crash_install(nullptr, 0, crash_file_name(), crash_note, nullptr);
  stop_note_prepare();
  os_add_exit_hook(way_out);
}

// ---- the exit path -----------------------------------------------------------------

void run_exit(int code) {
  if (code == 0) {
    output_finished.store(true);
  } else {
    run_stop_note(run_stop_fatal);
  }
  // Only a side file that this run created: one that an earlier run left,
  // or a file of the user's under that name, is not touched.
  side_file_remove();
  // With --answer and no terminal the run is unattended: nobody is there
  // to press the key.
  if (run_options.answer == 0 || scr_seen()) {
    print_text(std_err, TXT("\nPress a key to end listsync."));
    // Input that has ended (a pipe or file on standard input) ends the wait.
    kbd_set_end_fatal(false);
    while (kbd_poll_key() != kKeyNone) {
    }
    kbd_wait_key();
  }
  print_text(std_err, TXT("\n\n"));
  proc_exit(code);
}

// ---- fatal reports -----------------------------------------------------------------

namespace {

// A formatted fatal message is cut to 255 characters.
constexpr int kFatalMessageSize = 256;

// Says what the stop leaves, and gives the output file its stop note.
void fatal_trailer(RunStop why) {
  if (run_files.output == kNoHandle) {
    print_text(std_err, TXT("\nThe run has stopped before it wrote any file.\n"));
    return;
  }
  run_stop_note(why);
  print_text(std_err, TXT("\nThe run has stopped; listsync.out is incomplete and says so in its "
                          "last line.\n"));
}

// The message under its heading, the trailer, the exit path.
[[noreturn]] void fatal_finish(RunStop why, const char* message) {
  print_text(std_err, message);
  fatal_trailer(why);
  run_exit(1);
}

void list_heading() {
  scr_park_cursor(21, 1);
  print_fmt(std_err, TXT("\nlistsync: error in the list file %s\n"), list_full_path);
}

void reference_heading(EntryNumber entry) {
  scr_park_cursor(21, 1);
  print_fmt(std_err, TXT("\nlistsync: error in the %s reference file at entry %04x\n"),
            family_name(), entry);
}

}  // namespace

void fatal_list_v(const char* format, FmtArgs args) {
  list_heading();
  char message[kFatalMessageSize];
  fmt_text_v(message, sizeof message, format, args);
  fatal_finish(run_stop_list_error, message);
}

void fatal_reference_v(const char* format, FmtArgs args) {
  reference_heading(reference_number);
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
  run_stop_note(run_stop_index_error);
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
  if (why == run_stop_database_error) {
    reference_heading(error.entry);
  } else {
    list_heading();
  }
  char message[kFatalMessageSize];
  read_error_text(error, message, sizeof message);
  fatal_finish(why, message);
}
