// The main sequence of the update run, the top of app/: start-up, the first
// pass over the simple entries, the second over the group entries, the
// summary and the common exit path.
#pragma once

// The whole run; it ends the process (through run_exit) and never returns
// otherwise. The result type is the exit code's, for main.
int run_main();

// Between two stages: the message line cleared, the remembered answer of
// the dialog forgotten, and a pause of a second.
void stage_pause();
