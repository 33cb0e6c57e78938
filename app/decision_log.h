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
// A run that reaches its normal end writes the end line behind its own
// decisions:
//   listsync end | date and time
//
// The life of a log. A run writes its log under the temporary name
// listsync.log.part and puts it in place as listsync.log when it ends (its
// normal end, or a stop that leaves the stop note); a run that is killed
// leaves listsync.log as it was. The decisions of a resumed run's earlier
// log that it did not take again are written behind its own, so its log
// holds every one of them and takes the earlier one's place. A log is open
// while it holds decisions of a person's (typed, auto, kept) behind its
// last end line: decisions of a run that stopped, or of an earlier log that
// no run took again. An open listsync.log that a run replaces without
// having taken it is kept as listsync.log.1; an open listsync.log.1 is
// never replaced. A listsync.log.part that a killed run left is taken into
// listsync.log by the next run, with the decisions of the listsync.log that
// it continued.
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

// At start-up, once the list and database files are open and before
// anything is written: a listsync.log.part that a killed run left is taken
// into listsync.log (with the decisions of the listsync.log that it
// continued, when that one was made for the same files; an open
// listsync.log of other files is kept as listsync.log.1); with --resume,
// the log to take (listsync.log, or the one --resume=FILE names) is read
// and checked to be made for the list and database files of this run
// (their full paths); and the run is refused when it would have to keep an
// open listsync.log as listsync.log.1 while that holds an open log too. A
// refusal, a missing or unreadable log and one made for other files end the
// process with a message naming the logs and exit code 1.
void decision_log_load();
// Creates the log under its temporary name and writes its first line (the
// list and database files are open); it is put in place at the end of the
// run (run_output_place).
void decision_log_start();
// Appends one decision of the current family (group_pass) and writes it
// out at once. Without a log (before decision_log_start) nothing happens.
void decision_log_write(const Decision& d);

// With --resume: when the next decision of the earlier log is the one for
// this question (same family, stage, entry number, list name and database
// name) and could have been given to it (its keys are the dialog's, and its
// name written holds no control character that neither of the two names
// holds, fits a name's length, and is empty only for a decline or an empty
// name), fills *d with it, counts it as taken again and returns true. Only
// whole lines are taken: a last line without its line end is not. The
// first question that does not match ends the taking: from then on every
// question is asked.
bool decision_replay(bool new_entry, EntryNumber number, const char* list_name,
                     const char* db_name, Decision* d);
// The number of decisions taken again from the earlier log so far.
int decision_replayed_count();
// The name of the log that --resume takes (for the run report).
const char* decision_resume_log_name();

// What this run does with the logs of earlier runs, in one line each (at
// most two: a log of a killed run taken in, an open log kept as
// listsync.log.1), for the screen, the totals and the run report; null
// past the last.
const char* decision_log_note(int i);
