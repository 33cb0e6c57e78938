// The status rows of the run's screen, which the stages and the dialog
// draw: the stage in work, the entry in work with the counts of the stage,
// the work area below them and the separator rows.
#pragma once

#include "app/run_state.h"

// Row 3: the stage in work, behind ">>>".
void status_show(const char* text);
// A pause of a second, then the work area (rows 5 to 25) blank.
void work_area_clear();
// Rows 3 and 4: the entry in work (current_entry becomes n) and the entries
// done of pass_total.
void progress_show(EntryNumber n);
// A row of horizontal lines across the screen.
void separator_draw(int row);
