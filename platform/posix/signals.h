// Inside the POSIX back end: how a handler of a signal is installed, the
// same for the process's stop signals (posix/process.cpp) and for the
// terminal's stop, resize and continue signals (posix/console.cpp).
#pragma once

#include <signal.h>

// Installs fn for the signal, with the signals of blocked (null: none)
// waiting while it runs, unless the process was started with the signal
// ignored: then it stays ignored.
void posix_catch_signal(int sig, void (*fn)(int), const sigset_t* blocked = nullptr);
