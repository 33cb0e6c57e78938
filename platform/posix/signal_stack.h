// Internal to the POSIX back end: the alternate signal stack that every
// thread of the program runs with, so that a fault (a stack overflow
// included) can still be reported on the faulting thread.
#pragma once

#include <cstddef>

// Size of each alternate signal stack: room for the crash report's
// formatting buffers, also in sanitizer builds.
inline constexpr size_t kPosixSignalStackSize = 256 * 1024;

// Gives the calling thread an alternate signal stack of its own; returns
// the block for posix_signal_stack_leave (null when none could be set up).
void* posix_signal_stack_enter();
// Takes the calling thread's alternate signal stack away and frees it.
void posix_signal_stack_leave(void* stack);
