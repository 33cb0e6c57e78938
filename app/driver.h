// The top of the update run: start-up, the main sequence over the two passes,
// the common exit path, the fatal reports that every stage of the run uses,
// and the status rows of the screen.
#pragma once

#include <cstdint>

#include "runtime/format.h"

using EntryNumber = uint16_t;

// ---- options and run state ---------------------------------------------------
struct RunOptions {
  bool refresh_grade;
  bool refresh_level;
  bool refresh_stamp;
  bool refresh_amount;
  bool admit_all;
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

// The current family's name (first- or second-family text by group_pass).
const char* family_name();
// The name of the first family (false) or the second (true).
const char* family_name_of(bool group);

// ---- command line ------------------------------------------------------------
// The argument text (everything behind the program name, leading white space
// skipped) holds at most this many characters; so does each of its words.
inline constexpr int kArgTextMax = 255;

// Takes the six options out of args: each option text is found in any letter
// case (on an upper-cased copy), at its first occurrence only, and exactly the
// found characters are cut out of args, so the words keep the case in which
// they were typed. Tabs become blanks and both ends are trimmed. Sets the
// options' flags in *options. Result 0 when exactly two words are left, copied
// to base and list (256 bytes each); 1 otherwise (base and list then empty).
// args holds at most kArgTextMax characters.
int run_args_read(char* args, RunOptions* options, char* base, char* list);

// Reads the argument text tail into run_options and the two words (256 bytes
// each). Not two words: the usage text on the error channel and exit code 1;
// an argument text longer than kArgTextMax: a message saying so and exit code
// 1. Neither waits for a key.
void run_command_line(const char* tail, char* base, char* list);

// The twelve lines of the usage text, on the error channel.
void run_usage_print();

// ---- driver ------------------------------------------------------------------
int run_main();
void run_start();
// The common exit path: the side file removed (when this run made it), the
// key prompt, the final key wait, the process end with the code. Code 0 is
// the normal end of a complete run; any other code a stop, for which the
// output file gets its stop note (when no caller gave it one before).
[[noreturn]] void run_exit(int code);

// ---- the stop note -------------------------------------------------------------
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
// stack buffers and plain texts only (made plain at start).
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

// ---- status rows ----------------------------------------------------------------
void status_show(const char* text);
void work_area_clear();
void stage_pause();
void progress_show(EntryNumber n);
void separator_draw(int row);
