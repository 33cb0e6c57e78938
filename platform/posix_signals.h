// Signal handlers of the POSIX back ends (posix_process.cpp and the
// terminal console).
#pragma once

// Installs fn for the signal with an empty mask, unless the process was
// started with the signal ignored: then it stays ignored.
void posix_catch_signal(int sig, void (*fn)(int));
