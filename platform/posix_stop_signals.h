// Internal to the POSIX back end: the handlers of the signals that end the
// process, installed at the start of the process and again (harmlessly) by
// the terminal back end when it takes a terminal.
#pragma once

// SIGINT, SIGTERM, SIGHUP and SIGQUIT run the exit hooks (with the cause
// set) and end the process with 128 + the signal; one that the process was
// started with ignored stays ignored. SIGPIPE is ignored. Once.
void posix_stop_signals_install();
