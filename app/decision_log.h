// The decisions log, listsync.log in the current folder (log_file_name): one line for every
// decision about a name, written out as it is made, so that what a run
// decided can be read afterwards and a stopped run can be taken up again
// (--resume).
//
// The log is plain text with CR LF line ends and one field per column, the
// columns separated by a tab. Names and paths stand in double quotes, with a
// double quote inside them doubled, so that any name (blanks, tabs, commas,
// quotes, bytes of any encoding) reads back as it was written.
//
// Line 1 names the run:
//   listsync decisions | date and time of the run | list | "list path" |
//   size | modified | items | "BASE.itm path" | size | modified | groups |
//   "BASE.grp path" | size | modified
// Every further line is one decision:
//   family (items, groups) | stage (update, new) | entry number (4 hex
//   digits) | "list name" | "database name" | keys | how | "name written"
// keys are the dialog's hot keys that decided: the choice 1 to 5 or K that
// ended the question, behind the keys that changed the rest of the stage (K
// keeps the list names, Q W E R T make 1 to 5 the automatic answer), for
// example 1, Q1, K, K2. how says where the answer came from: typed (a key),
// auto (an automatic answer of the stage), kept (list names kept), answer
// (--answer). A declined new entry has stage new, the last key 3 or K and an
// empty name written.
#pragma once

#include "app/run_state.h"

// One decision as the log holds it. The texts stay valid until the next
// call of decision_replay.
struct Decision {
  bool new_entry;         // stage new: a database entry the list lacks
  EntryNumber number;
  const char* list_name;
  const char* db_name;
  const char* keys;
  const char* how;        // one of the texts below
  const char* written;    // the name written; empty for a declined entry
};
const char* decision_how_typed();
const char* decision_how_auto();
const char* decision_how_kept();
const char* decision_how_answer();

// With --resume, at start-up and before anything is written: reads the log
// that an earlier run left in this folder and checks that it was made for
// the list and database files of this run (their full paths). A missing or
// unreadable log, or one made for other files, ends the process with a
// message naming the log and exit code 1.
void decision_log_load();
// Creates the log afresh and writes its first line (the list and database
// files are open). With --resume, the decisions of the earlier log that
// this run does not take again are written behind its own if the run stops
// early, so that the log keeps every decision.
void decision_log_start();
// Appends one decision of the current family (group_pass) and writes it
// out at once. Without a log (before decision_log_start) nothing happens.
void decision_log_write(const Decision& d);

// With --resume: when the next decision of the earlier log is the one for
// this question (same family, stage, entry number, list name and database
// name), fills *d with it, counts it as taken again and returns true. The
// first question that does not match ends the taking: from then on every
// question is asked.
bool decision_replay(bool new_entry, EntryNumber number, const char* list_name,
                     const char* db_name, Decision* d);
// The number of decisions taken again from the earlier log so far.
int decision_replayed_count();
// The run has reached its normal end: decisions of the earlier log that were
// not taken again no longer belong to the list and are dropped.
void decision_log_finish();
