// The cursor blink thread, the system's second thread. Started by
// scr_setup; once a second it shows the alternate attributes of every
// blinking cell for alternate_ms (300) and the normal ones for normal_ms
// (700), and rewrites the character of the cursor cell. It draws nothing
// else and never changes the shadow buffer. It runs until scr_shutdown sets
// the stop request, which it acknowledges by setting it back to 0. The
// thread procedure, blink_thread, is declared by the screen model
// (console/screen.h), which starts it.
#pragma once

// Switches every blinking cell to its normal (normal = 1) or alternate
// (normal = 0) attribute, one console call per run of blinking cells within
// a row, scanning from the last cell back; sets blink_phase.
void blink_apply(int normal);
// Writes the shadow character of the cursor cell to the console.
void cursor_refresh();
