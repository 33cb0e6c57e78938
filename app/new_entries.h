// New entries and the run summary: after each update pass, the database
// entries of the family that no list line matched are offered one by one
// through the name-difference dialog and written as new entry lines; at the
// end of the run the totals go to the error channel and the run report to the
// output file.
#pragma once

#include <cstdint>

// The lines of a pass that look like entries but that no reader takes (see
// pass_is_entry_like): how many, and the list line numbers of the first few.
inline constexpr int kEntryLikeShown = 5;
struct EntryLikeLines {
  uint32_t count;
  uint32_t first[kEntryLikeShown];
};

// The counters of one pass. Unsigned 16 bits: they wrap after 65,535.
struct CounterBlock {
  uint16_t names_filled;   // empty list names replaced by a name
  uint16_t names_changed;  // list names replaced by a different name
  uint16_t entries_added;  // new entry lines written
  EntryLikeLines entry_like;
};
struct RunCounters {
  CounterBlock block[2];  // first pass, second pass
};
extern RunCounters run_counters;
// The block that the update pass and the new-entries step raise.
extern CounterBlock* counters;

// Selects the block of pass 0 (first family) or pass 1 (group family).
void counters_select(int pass_index);
// Counts list line number line among the selected block's entry-like lines.
void entry_like_count(uint32_t line);

// Writes the pending database entries of the current family as new entry
// lines in ascending order, asking through the dialog in new-entry mode;
// stops where it is when a decision is taken back (run_taking_back).
void new_entries_add();
// Totals on the error channel, run report appended to the output file; both
// name the lines of each pass that look like entries but were not read as
// ones. The totals end with where the result is and that the list file is
// unchanged, and are drawn in the work area as well when the error channel
// does not show on the screen.
void run_summary();
