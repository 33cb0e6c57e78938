// The run's files as wholes: opening the reference files, the check of the
// list file's version line, the copy of the list head into the output file,
// the replay of the side file, and the list stream that the passes read.
//
// Output file layout, in this order: the list head (up to and including the
// head-end marker line), the first pass's lines, the first family's new
// entries, the side file's lines and two empty lines, the second pass's
// lines, the second family's new entries, the run report.
#pragma once

#include "platform/os.h"
#include "system/file.h"
#include "system/write_stream.h"

// The list file read through a buffer. Bound by list_head_copy; from then on
// the counting and update passes of both families read it. Its position is
// the offset of the next unread byte.
extern FileStream list_stream;

// The output file written through a buffer (bound by run_output_create):
// every line of the output file goes through it. It is written out before
// each key wait and pause and on every way out (see system/write_stream.h).
extern WriteStream output_stream;

// The fixed file names of the run, all in the current directory.
const char* output_file_name();  // listsync.out
const char* side_file_name();    // listsync.tmp
const char* index_file_name();   // listsync.idx
const char* crash_file_name();   // listsync.crash
const char* end_file_name();     // listsync.end: deleted at the end of a run

// The three reference-file suffixes, in the order they are opened.
const char* extra_suffix();   // inf
const char* simple_suffix();  // itm
const char* group_suffix();   // grp

// Forms "<base>.<suffix>", makes it a full path and opens it for reading
// into *handle. A name that does not fit, or a file that cannot be opened,
// ends the process with a message naming the file and exit code 1 (no key
// wait).
void refdb_file_open(const char* base, const char* suffix, Handle* handle);

// Reads the first line of the list file (through run_files.list) and checks
// its version: the first "." that has a decimal digit in front of it, read as
// a number with two decimals from that one digit, must lie in 4.00 to 4.99.
// A line without such a point, and an empty file, pass unchecked. A wrong
// version ends the run through fatal_list (key wait, exit code 1).
void list_version_check();

// Creates (or empties) the output file and then the side file into
// run_files.output and run_files.side, and binds output_stream to the output
// file; a failing create ends the process through the create-failure
// report, which names the file.
void run_output_create();

// Copies the list file from its start up to and including the head-end
// marker line (or the whole file when it has none) into the output file, each
// line followed by a line break, counting list_line_number from 0. A line
// longer than the 1023-character read buffer is copied whole (its pieces are
// joined, no line break is put into it) and counted once; the marker is looked
// for at the start of a line only. Leaves list_stream bound behind the marker
// line (or at the end of the file).
void list_head_copy();

// Writes the side file's lines to the output file, each followed by a line
// break (a line longer than the read buffer is written whole), then two empty
// lines. The side file is left as it is.
void side_file_replay();
