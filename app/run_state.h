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
  // --resume: the decisions of the earlier run's log are taken again, from
  // listsync.log, or with --resume=FILE from the log FILE (resume_log).
  bool resume = false;
  char resume_log[256] = "";
  // --no-pause: the fixed pauses are skipped also while a terminal shows
  // the screen.
  bool no_pause = false;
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
// The list file and the reference files of the two families by the names
// that the command line gave them ("list.lst", "../ref/BASE.itm"; set at
// start-up): the one-line form of a data error names them so, as the user
// and an editor find them from the current folder.
extern char list_given_name[kFullPathSize];
extern char reference_given_name[2][kFullPathSize];

// The fixed file names of the run, all in the current directory: the run's
// own files. Each is made new, never through a link and never over a file
// that another run holds: listsync.out and listsync.log are written under
// their temporary names and put in place by rename; the index and the
// crash report replace what stands under their names; the side file takes
// a free name and is the only file the run deletes.
const char* output_file_name();  // listsync.out
const char* output_part_name();  // listsync.out.part: the output while it is written
// The side file of this run: listsync.tmp, or the first free name of
// listsync.tmp.1 to listsync.tmp.99 when something stands under it (a
// user's file, or the leftover of a killed run: neither is touched).
const char* side_file_name();
const char* index_file_name();   // listsync.idx: left behind
const char* crash_file_name();   // listsync.crash: only after a crash
const char* log_file_name();     // listsync.log: the decisions log
const char* log_part_name();     // listsync.log.part: the log while it is written
const char* log_kept_name();     // listsync.log.1: an earlier log that is kept

// The output file and the side file, written through buffers (bound by
// run_output_create): every line of either goes through them. They are
// written out before each key wait and pause and on every way out (see
// system/write_stream.h); the side file also before it is replayed.
extern WriteStream output_stream;
extern WriteStream side_stream;

// Creates the output file under its temporary name (a leftover of a killed
// run there is cleared) into run_files.output, binds output_stream to it,
// and creates the side file under a free name into run_files.side. A
// folder under the name listsync.out, or a create that fails, ends the
// process through the create-failure report, which names the file.
void run_output_create();
// Empties the output file and the side file and their buffers, for the run
// to write them again from their start (after a take-back).
void run_output_rewind();
// Closes and deletes the side file when this run created it and has not
// removed it yet; otherwise does nothing (a side file of another run is
// never touched). Safe in a signal handler: every way out calls it.
void side_file_remove();

// Puts the run's files in place, once: the output is written out to the
// disk and renamed to listsync.out (complete: the normal end; otherwise it
// ends with the stop note first, and stays under its temporary name when
// not even the note can be written), then each step added by
// run_add_end_step runs (the decisions log puts itself in place there).
// Safe in a signal handler: raw writes, fsync and rename only. Result 0
// when listsync.out is in place.
int run_output_place(bool complete);
// A step of run_output_place, told whether the run is complete.
using RunEndStep = void (*)(bool complete);
void run_add_end_step(RunEndStep step);

// The command that continues a stopped run, as the user types it in the
// shell (set by the start-up once the command line is read), for the stop
// line.
void run_set_resume_command(const char* command);

// A fixed pause that lets the user read the screen; none when the screen
// reaches nobody (no terminal could be opened), with --no-pause, and while a
// run is taken again after a decision was taken back (run_pauses_hold).
void run_pause(int ms);
// After a take-back the run is taken again from its start up to the
// question that the take-back brought back: meanwhile run_pause makes no
// pause, and the screen is held (scr_hold), as the user has seen it all
// already. run_taking_again_begin starts that; run_taking_again_end ends it
// (the screen drawn once as it then stands) and tells whether it was under
// way: the question brought back is then asked without its pause.
void run_taking_again_begin();
bool run_taking_again_end();

// Set by the dialog when the user took back the decision before a question
// (U): the stages stop where they are, and the main sequence starts the run
// again, taking every decision before that one again, and clears it.
extern bool run_taking_back;

// ---- what the error channel says, on the screen ----------------------------------
// What the run prints on the error channel at its end (the totals, a fatal
// message, the stop line, the key prompt) goes where the cursor of the
// screen stands when the channel is the terminal that shows the screen.
// When it is not (the channel goes to a file or a pipe, or the screen is
// the in-memory console's), nobody would see it there: run_screen_text draws
// it in the work area as well, so that the last words and the key prompt
// are always on the screen.
bool run_channel_on_screen();
// Draws the text from row on (1-based), each line from column 1 on a row
// blanked first, a line too long for a row going on in the next; nothing
// beyond row 24. The key prompt of run_exit then stands on the second row
// behind the text (row 25 at the latest).
void run_screen_text(int row, const char* text);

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
// Passes over the keys that wait already (at most 4,096), so that the final
// key wait takes only a key typed after this. The normal end calls it once
// the run's work is done, before its closing pause and the totals, so that
// a key typed while they come up ends the wait; on every other way to the
// final wait run_exit calls it at the prompt.
void run_keys_pass_over();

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
  run_stop_signal,          // any other signal that ends a process
  run_stop_fatal,           // any other fatal error (a failed write, memory)
};
// Ends an unfinished listsync.out with one comment line that says that the
// run stopped, why, and at which list line, so that the file is never taken
// for a finished update. Only when this run created the output file and has
// not finished it, and once: the first caller's reason stands. When the
// file cannot take the line (a full disk, the file size limit), its last
// bytes make room for it. Every way out reaches it (the fatal reports,
// run_exit, the exit hook of the end of keys, the signals and fatal errors,
// the crash report). Safe in a signal handler: stack buffers and plain
// texts only (made plain by run_stop_install).
void run_stop_note(RunStop why);
// The stop of a run that has written files: the stop note, the files put
// in place (run_output_place), and on the error channel one line that says
// where and why the run stopped, that listsync.out is incomplete, and the
// command that continues it (--resume). Once; later calls do nothing.
// Safe in a signal handler.
void run_stop(RunStop why);

// ---- fatal reports (never return) ------------------------------------------------
[[noreturn]] void fatal_list_v(const char* format, FmtArgs args);
template <class F, class... A>
[[noreturn]] void fatal_list(const F& format, const A&... a) {
  static_assert(fmt_engine::format_check<F, A...>());
  const FmtArg items[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  fatal_list_v(format, FmtArgs{items, static_cast<int>(sizeof...(A))});
}
[[noreturn]] void fatal_reference_v(const char* format, FmtArgs args);
template <class F, class... A>
[[noreturn]] void fatal_reference(const F& format, const A&... a) {
  static_assert(fmt_engine::format_check<F, A...>());
  const FmtArg items[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  fatal_reference_v(format, FmtArgs{items, static_cast<int>(sizeof...(A))});
}
// code 1: no slot; 2: the line at the slot has no number; 3: another number.
[[noreturn]] void fatal_index(int code, EntryNumber number);

// ---- what the readers refuse ------------------------------------------------------
// The readers of the list file, of the database lines and of the version
// line do not end the run themselves: they give back read_refused and fill a
// ReadError with the message and its values, and the stage that called them
// (the start-up, the section scan, the update pass, the database load)
// reports it through fatal_read. So the readers can be tried on any input,
// and their refusals looked at, without the run ending.

// Which message a refusal carries.
enum ReadFault : uint8_t {
  read_fault_none = 0,
  // A list line; every message but the first names ReadError::line.
  list_number_range,      // number ranges not allowed
  list_item_number,       // the item number does not read
  list_group_number,      // the group number does not read
  list_no_quote,          // no double quote behind the number
  list_name_unclosed,     // the name has no closing double quote
  list_level,             // the level is no number up to 255
  list_grade,             // the grade does not read (or is above 115 in a group)
  list_stamp,             // the date and time stamp does not read
  list_amount,            // an amount or member count is missing or negative
  list_too_many_members,  // more than 255 members
  list_member_number,     // a member number does not read (word: the notation)
  list_member_void,       // a member of number 0 and count 0
  list_member_twice,      // a member number given twice (word, number)
  list_group_too_long,    // a group too long to write as one line (value: members)
  list_range_start,       // a range header's start does not read
  list_range_count,       // a range header's count is not 1 to 64
  list_version,           // the version line names no version 4.00 to 4.99 (no line)
  // A database line; the report names the pass's family and ReadError::entry.
  reference_too_large,    // the line starts beyond what an index slot holds
  reference_no_name,      // no name in double quotes
  reference_grade,        // word 2 is no number from 0 to 63
  reference_level,        // word 3 is no 16-bit number
  reference_amount,       // word 5 is no hexadecimal number
  reference_date,         // word 9 is no month/day/year
  reference_time,         // word 10 is no hours:minutes within 23:59
  // The entry index against the reference file: ReadError::value is the
  // code of fatal_index, ReadError::entry the entry.
  index_mismatch,
};

// A refusal: the message and the values it carries, taken when the input
// was refused. Filled only on a refusal (through read_refuse), so that the
// readers cost nothing for it on the lines they read.
inline constexpr int kReadFoundMax = 40;
struct ReadError {
  ReadFault fault;
  uint32_t line;       // list_line_number
  EntryNumber entry;   // reference_number
  uint32_t value;      // the members of a group; the code of an index mismatch
  const char* word;    // the name of the member notation (a stored text), or ""
  char number[16];     // a member number as the list writes it, or ""
  // The word of the input at which the reader stopped (read_refuse_at), at
  // most kReadFoundMax bytes, control characters shown as "?"; "" when no
  // one word caused the refusal.
  char found[kReadFoundMax + 1];
  // The line of the refused file, from 1: the list line (list_line_number),
  // or the reference file's line that the database load sets; 0 unknown.
  uint32_t file_line;
};

// What a reader gives back.
enum ReadStatus : uint8_t {
  read_ok = 0,
  read_number_zero = 1,  // the entry-line readers: the line's number is 0
  read_refused = 2,      // the ReadError says why
};

// Fills *error with fault, the current list_line_number and reference_number
// and no further values, and gives read_refused: the readers' way out.
__attribute__((cold)) ReadStatus read_refuse(ReadError* error, ReadFault fault);
// read_refuse, and the word of the input that starts at at (behind any
// blanks, tabs and commas; up to the next of them, or a member "<...>"
// whole) as the word that failed.
__attribute__((cold)) ReadStatus read_refuse_at(ReadError* error, ReadFault fault, const char* at);

// The message of the refusal as its report prints it under its heading, cut
// to size - 1 bytes. Returns its length.
int read_error_text(const ReadError& error, char* out, int size);
// The refusal in one line, in the form that editors and build tools read:
// "listsync: list.lst:9: Level unusable: "x"" (the file as the command line
// named it, its line, the message without its line, the word that failed
// when there is one), cut to size - 1 bytes. Returns its length; 0 for a
// refusal that is no line of a file (an index mismatch).
int read_error_line(const ReadError& error, char* out, int size);

// The stop that the refusal causes: the list error, the database error or
// the index error.
RunStop read_fault_stop(ReadFault fault);

// Reports the refusal through the fatal report of its input: fatal_list,
// fatal_reference (naming error.entry) or fatal_index.
[[noreturn]] void fatal_read(const ReadError& error);
