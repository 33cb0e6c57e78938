// The command line of the update run: the option tables, reading the
// arguments into the run's options and its two names, the usage text and
// the version. The run's base (options, state, files, the fatal reports and
// the exit path) is app/run_state.h; the start-up that reads the command
// line and the main sequence over the two passes are app/main_sequence.h.
#pragma once

#include "app/run_state.h"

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

// The command that continues this run where it stops: "listsync --resume"
// and every argument of this run but its --resume, each quoted for the
// shell, so that the same options and files are used again and the log
// that the stop put in place (listsync.log) is taken; handed to the stop
// line of run_state (run_set_resume_command). An argument that does not fit
// any more ends the command with "...".
void run_resume_command_build();

// The lines of the usage text.
void run_usage_print(Handle h);
// The version line ("listsync 1.0.0").
const char* run_version_text();
// The text of option i of the command line (the six run options, then the
// whole-argument ones), as the usage and the manual show it; null past the
// last.
const char* run_option_text(int i);
