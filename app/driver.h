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
// Each of the two names (BASE and LIST) holds at most this many characters.
inline constexpr int kArgWordMax = 255;
// Room of the line that says what is wrong with a command line.
inline constexpr int kArgProblemSize = 256;

// What a command line asks for.
enum RunRequest { kRequestRun, kRequestHelp, kRequestVersion };

// The command line, read.
struct CommandLine {
  RunOptions options;
  int request;                      // a RunRequest
  char base[kArgWordMax + 1];       // the two names, as typed (upper-cased
  char list[kArgWordMax + 1];       // where the file system ignores case)
  char problem[kArgProblemSize];    // what is wrong (result 1), else empty
  bool usage;                       // the usage text follows the problem
};

// Reads the program's arguments (os_arg: each argument one word, blanks
// included) into *line. Only an argument that starts with "-" is searched
// for options: the six option texts are found in any letter case anywhere
// in it, each at its first occurrence on the whole line, and cut out; what
// is left of the argument makes it an unknown option (or an option given
// twice). "--help" and "--version" are whole arguments in any letter case;
// reading stops at the first of them. "--" ends the options: every later
// argument is a name. Every other argument is a name.
// Result 0 when the run can start (exactly two names) or help or the
// version is asked for; 1 with problem set otherwise: an unknown or
// repeated option, a wrong count of names, an empty name (with usage set),
// or a name longer than kArgWordMax (without).
int run_args_read(CommandLine* line);

// The command line of the run: fills run_options and the two names (256
// bytes each). --help: the usage on standard output, --version the version
// line, each with exit code 0; a problem: its line, then (for usage errors)
// the usage on the error channel, exit code 1. None waits for a key.
void run_command_line(char* base, char* list);

// The lines of the usage text.
void run_usage_print(Handle h);
// The version line ("listsync 1.0.0").
const char* run_version_text();
// The text of option i of the command line (the six run options, then the
// whole-argument ones), as the usage and the manual show it; null past the
// last.
const char* run_option_text(int i);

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
// A fixed pause that lets the user read the screen; none when the screen
// reaches nobody (no terminal could be opened).
void run_pause(int ms);
void work_area_clear();
void stage_pause();
void progress_show(EntryNumber n);
void separator_draw(int row);
