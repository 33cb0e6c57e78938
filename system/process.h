// Process services: the process exit, the run's fixed pauses, the beep and
// whole pages of memory taken directly from the system.
#pragma once

#include <cstddef>

// Ends the process with the code (after the exit hooks). Never returns.
[[noreturn]] void proc_exit(int code);

// A fixed pause of the run's main thread: every write stream is written
// out first (write_stream_flush_all), so that the output file holds every
// line while the screen rests; then sleeps ms milliseconds.
void proc_pause(int ms);

// Beeps at frequency_hz for duration_tens times 10 milliseconds.
void sound_beep(int frequency_hz, int duration_tens);

// A zero-filled block of n bytes rounded up to whole pages. When the system
// refuses, asks again after 500, 1,000 and 2,000 ms; a fourth refusal ends
// the process through fatal_report (exit code 1). Never returns null.
void* page_alloc(size_t n);
// Gives a block of page_alloc back; result 0. A block that page_alloc did not
// hand out, or a release that the system refuses, ends the process through
// fatal_report (exit code 1).
int page_free(void* block);
// The rounded size of a block that page_alloc handed out, 0 for any other.
size_t page_block_size(const void* block);
