// Inside the POSIX back end: how a handler of a signal is installed, the
// same for the process's stop signals (posix/process.cpp) and for the
// terminal's stop, resize and continue signals (posix/console.cpp), and
// which signals end the run through its stop path.
#pragma once

#include <signal.h>

// Installs fn for the signal, with the signals of blocked (null: none)
// waiting while it runs, unless the process was started with the signal
// ignored: then it stays ignored.
void posix_catch_signal(int sig, void (*fn)(int), const sigset_t* blocked = nullptr);

// The signals that end the process through the exit hooks (os_catch_stop_signals):
// every one whose default action ends a process, but the faults and abort
// (the crash reporter's), a broken pipe and a write past the file size
// limit (ignored). The main thread alone handles them.
void posix_stop_signals(sigset_t* set);
