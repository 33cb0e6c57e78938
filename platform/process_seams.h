// The process services whose front is the same on every system: sleeping
// and debugger output, each with the seam through which tests take them
// over, and the message box's line on the error channel. Each back end
// (posix/process.cpp, win32/process.cpp) gives the system's part. Inside
// the platform layer only.
#pragma once

#include "platform/os.h"

// Back end: sleeps ms (more than 0) milliseconds on the calling thread.
void system_sleep_ms(int ms);
// Back end: the text (not null) for an attached debugger; nothing when none
// is attached.
void system_debug_output(const char* text);

// The caption (when not empty), a colon and the message as one line with
// CR LF on the handle.
void message_line_write(Handle h, const char* caption, const char* message);
