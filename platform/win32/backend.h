// Inside the Windows back end: what its files share, and its test seams.
// Not for use above platform/.
#pragma once

#include "platform/os.h"

// True when the process was started without that standard handle (it now
// stands on "NUL").
bool win32_std_handle_missing(OsStdHandle which);

// ---- test seams -------------------------------------------------------------------
// Reads a pipe on the standard input through the key thread even when the
// pipe could be peeked, as it is read when peeking is not supported.
void con_stream_key_thread_always(bool on);
// Makes the handle the console buffer that the back end draws on (a buffer
// that takes no writes, or no console at all, in tests of failing calls).
void con_console_output_for_test(void* handle);
// The event that the back end makes of a console input record (an
// INPUT_RECORD, as ReadConsoleInputW gives it); the half of a character
// typed as two records waits for the other, as it does when read.
struct ConInputEvent;
ConInputEvent con_console_event_for_test(const void* record);
