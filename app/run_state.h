// The base of the update run, below every other piece of app/: the options
// and the run's state, the run's files (handles, fixed names, the output
// and side streams), the fixed pauses, and the ways out: the fatal reports,
// the one exit path and the stop note that every way out leaves in the
// output file. Nothing here calls the passes, the dialog or the start-up.
#pragma once

#include <cstdint>

#include "platform/os.h"
#include "runtime/format.h"
#include "system/file.h"
#include "system/write_stream.h"

using EntryNumber = uint16_t;

// ---- options and run state ---------------------------------------------------
struct RunOptions {
  bool refresh_grade;
  bool refresh_level;
  bool refresh_stamp;
  bool refresh_amount;
  bool admit_all;
  // --answer=N: 0, or the choice 1 to 5 that answers every name question
  // of the run at once (for a new entry, 3 declines it).
  uint16_t answer = 0;
  // --resume: the decisions of the earlier run's log are taken again.
  bool resume = false;
};
extern RunOptions run_options;

extern bool group_pass;              // false in the first pass, true in the second
extern uint32_t list_line_number;    // list-file lines read so far
extern EntryNumber reference_number; // database entry being loaded
extern uint16_t pass_total;          // progress of the current stage
extern uint16_t pass_done;
extern EntryNumber current_entry;    // last entry shown in the progress row

// The run's colours: screen 0x17, highlight 0x1F.
inline constexpr int kScreenColor = 0x17;
inline constexpr int kHighlightColor = 0x1F;

// The current family's name (first- or second-family text by group_pass).
const char* family_name();
// The name of the first family (false) or the second (true).
const char* family_name_of(bool group);

// ---- the run's files -----------------------------------------------------------
// Handles of the run's files (Handle 0 until opened).
struct RunFiles {
  Handle extra_ref;   // BASE.inf: must exist; nothing is read from it
  Handle simple_ref;  // BASE.itm
  Handle group_ref;   // BASE.grp
  Handle list;        // the list file
  Handle output;      // listsync.out
  Handle side;        // listsync.tmp
  Handle index;       // listsync.idx (per pass)
};
extern RunFiles run_files;

// The list file's full path (set at start-up), which the list errors name.
extern char list_full_path[kFullPathSize];

// The fixed file names of the run, all in the current directory: the run's
// own files, which it creates or empties. It deletes only the side file, and
// only when this run created it.
const char* output_file_name();  // listsync.out
const char* side_file_name();    // listsync.tmp
const char* index_file_name();   // listsync.idx: left behind
const char* crash_file_name();   // listsync.crash: only after a crash
const char* log_file_name();     // listsync.log: the decisions log

// The output file and the side file, written through buffers (bound by
// run_output_create): every line of either goes through them. They are
// written out before each key wait and pause and on every way out (see
// system/write_stream.h); the side file also before it is replayed.
extern WriteStream output_stream;
extern WriteStream side_stream;

// Creates (or empties) the output file and then the side file into
// run_files.output and run_files.side, and binds output_stream to the output
// file; a failing create ends the process through the create-failure
// report, which names the file.
void run_output_create();
// Closes and deletes the side file when this run created it and has not
// removed it yet; otherwise does nothing (a side file of another run is
// never touched). Safe in a signal handler: every way out calls it.
void side_file_remove();

// A fixed pause that lets the user read the screen; none when the screen
// reaches nobody (no terminal could be opened).
void run_pause(int ms);

// ---- the ways out ----------------------------------------------------------------
// Installs what every way out of the process does for the run: the crash
// reporter (its report also in crash_file_name(), the stop note first) and
// the exit hook that gives an unfinished output file its stop note and
// removes the side file; and makes the stop note's texts plain, so that a
// signal handler finds nothing left to set up. Once, first thing of the run.
void run_stop_install();

// The common exit path: the side file removed (when this run made it), the
// key prompt, the final key wait, the process end with the code. Code 0 is
// the normal end of a complete run; any other code a stop, for which the
// output file gets its stop note (when no caller gave it one before).
[[noreturn]] void run_exit(int code);

// Why a run stopped before its end.
enum RunStop {
  run_stop_list_error,      // a list line that the run cannot read
  run_stop_database_error,  // a database line that the run cannot use
  run_stop_index_error,     // the entry index does not match the database
  run_stop_keys_ran_out,    // keyboard input ended while the run asked
  run_stop_interrupt,       // Ctrl+C
  run_stop_terminate,       // a termination signal
  run_stop_hang_up,         // the terminal went away
  run_stop_quit,            // a quit signal
  run_stop_crash,           // a crash report
  run_stop_fatal,           // any other fatal error (a failed write, memory)
};
// Ends an unfinished listsync.out with one comment line that says that the
// run stopped, why, and at which list line, so that the file is never taken
// for a finished update. Only when this run created the output file and has
// not finished it, and once: the first caller's reason stands. Every way out
// reaches it (the fatal reports, run_exit, the exit hook of the end of keys,
// the signals and fatal errors, the crash report). Safe in a signal handler:
// stack buffers and plain texts only (made plain by run_stop_install).
void run_stop_note(RunStop why);

// ---- fatal reports (never return) ------------------------------------------------
[[noreturn]] void fatal_list_v(const char* format, FmtArgs args);
template <class... A>
[[noreturn]] void fatal_list(const char* format, const A&... a) {
  const FmtArg items[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  fatal_list_v(format, FmtArgs{items, static_cast<int>(sizeof...(A))});
}
// fatal_list with a fixed format carrying the text and then list_line_number.
[[noreturn]] void fatal_list_text(const char* text);
// fatal_list with one fixed message and no values.
[[noreturn]] void fatal_list_fixed();
[[noreturn]] void fatal_reference_v(const char* format, FmtArgs args);
template <class... A>
[[noreturn]] void fatal_reference(const char* format, const A&... a) {
  const FmtArg items[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  fatal_reference_v(format, FmtArgs{items, static_cast<int>(sizeof...(A))});
}
// code 1: no slot; 2: the line at the slot has no number; 3: another number.
[[noreturn]] void fatal_index(int code, EntryNumber number);

// Seam for harnesses that feed the readers arbitrary input (fuzzing): when
// set, every fatal report of the run (fatal_list, fatal_list_text,
// fatal_list_fixed, fatal_reference, fatal_index) calls the hook first with
// its format and values; fatal_index passes a null format and its code and
// number as the two values. A hook that does not return (longjmp) ends the
// input instead of the process; one that returns lets the report go on.
// Unset (the program), the reports behave as without it.
using RunFatalHook = void (*)(const char* format, FmtArgs args);
void run_set_fatal_hook(RunFatalHook hook);
