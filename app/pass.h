// The update pass: each of the two passes works through its stretch of the
// list file twice, first counting the entry lines that the database holds
// (the progress total, counted only while a terminal shows the screen),
// then writing every line of the stretch to the output file, unchanged, set
// aside into the side file (first pass only) or rewritten from the database.
#pragma once

#include "app/list_syntax.h"
#include "app/run_state.h"

// Sets pass_total to the number of pending entry lines of the stretch and
// leaves the list stream where it found it. With no terminal to show the
// total (scr_seen false) it reads nothing, and the total is 0.
void pass_count();
// Writes the stretch to the output file. The first pass stops in front of its
// end line (which the second pass reads first); the second pass runs to the
// end of the list file.
void pass_update();

// ---- line rules of the passes (also used by the tests) ------------------------
// Reads the entry number at the start of a line by the current family's
// notation (hex, else unsigned decimal; scaled numbers divided by 16).
// 0 read, 1 no number.
int pass_read_number(const char* line, EntryNumber* number);
// The start of a line of length characters as the update pass reads it and
// hands it on to the readers (EntryLineStart): its number as
// pass_read_number reads it, and its first double quote. 0 read, 1 no
// number (*start then holds no number and no quote).
int pass_line_start(char* line, int length, EntryLineStart* start);
// A line that looks like an entry but that no reader takes: its first word
// is an entry number (not 0) of the family's notation and nothing else, and
// the line holds no double quote, so it has no name (as when its quotes
// were lost). The update pass copies it unchanged and counts it for the
// totals and the report; the database entry, if pending, is added anew.
bool pass_is_entry_like(const char* line);
// The first update pass ends at this line: the end marker, or the end text
// with the end word anywhere in the line.
bool pass_is_first_end(const char* line);
// The first counting pass ends only at the end marker.
bool pass_is_end_marker(const char* line);
// A line of the first stretch that goes to the side file.
bool pass_is_set_aside(const char* line);
// Settles the name to write for a rewritten entry (list name at most 70
// characters, list_empty when the line's name is empty) and raises
// names_filled or names_changed. result holds kDialogResultSize bytes.
// When the user takes back the decision before this one (run_taking_back),
// nothing is settled. The update pass then stops where it is, and
// pass_update returns at once.
void pass_settle_name(const char* list_name, bool list_empty, const char* db_name,
                      char* result);
