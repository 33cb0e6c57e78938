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
    while (kbd_poll_key() != -1) {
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

RunFatalHook fatal_hook = nullptr;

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

[[noreturn]] void fatal_finish(RunStop why, const char* format, FmtArgs args) {
  char message[kFatalMessageSize];
  fmt_text_v(message, sizeof message, format, args);
  print_text(std_err, message);
  fatal_trailer(why);
  run_exit(1);
}

}  // namespace

void run_set_fatal_hook(RunFatalHook hook) { fatal_hook = hook; }

void fatal_list_v(const char* format, FmtArgs args) {
  if (fatal_hook != nullptr) fatal_hook(format, args);
  scr_park_cursor(21, 1);
  print_fmt(std_err, TXT("\nlistsync: error in the list file %s\n"), list_full_path);
  fatal_finish(run_stop_list_error, format, args);
}

void fatal_list_text(const char* text) {
  fatal_list(TXT("%s (line %u)"), text, list_line_number);
}

// The number-range error of the list syntax (25 characters).
void fatal_list_fixed() {
  fatal_list(TXT("number ranges not allowed"));
}

void fatal_reference_v(const char* format, FmtArgs args) {
  if (fatal_hook != nullptr) fatal_hook(format, args);
  scr_park_cursor(21, 1);
  print_fmt(std_err, TXT("\nlistsync: error in the %s reference file at entry %04x\n"),
            family_name(), reference_number);
  fatal_finish(run_stop_database_error, format, args);
}

void fatal_index(int code, EntryNumber number) {
  if (fatal_hook != nullptr) {
    const FmtArg values[2] = {FmtArg(code), FmtArg(number)};
    fatal_hook(nullptr, FmtArgs{values, 2});
  }
  scr_park_cursor(21, 1);
  print_both_fmt(TXT("\nlistsync: index error %i at entry %04x (%u): the index file does not "
                     "match the reference file\n"),
                 code, number, number);
  run_stop_note(run_stop_index_error);
  run_pause(5000);
  run_exit(1);
}
