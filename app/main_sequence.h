// The main sequence of the update run, the top of app/: start-up, the first
// pass over the simple entries, the second over the group entries, the
// summary and the common exit path.
#pragma once

// The whole run; it ends the process (through run_exit) and never returns
// otherwise. The result type is the exit code's, for main.
int run_main();

// Start-up: installs the ways out (run_stop_install), fills the month
// names, sets the colours, reads the command line (run_command_line), opens
// the three reference files and the list file, refuses inputs that are the
// run's own files or hold bytes the readers would lose, loads the decisions
// log for --resume, checks the list's version line, ends the run when the
// terminal cannot show the screen and waits while it is too small, creates
// the output and side files and the decisions log, and sets up the 80 by 25
// screen with its title.
void run_start();

// Between two stages: the message line cleared, the remembered answer of
// the dialog forgotten, and a pause of a second.
void stage_pause();
