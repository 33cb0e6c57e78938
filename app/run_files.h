// The run's files as wholes: opening the reference files, the checks of the
// inputs and of the list file's version line, the copy of the list head into
// the output file, the replay of the side file, and the list stream that the
// passes read. The handles, the fixed names and the output and side streams
// are the run's base (app/run_state.h).
//
// Output file layout, in this order: the list head (up to and including the
// head-end marker line), the first pass's lines, the first family's new
// entries, the side file's lines and two empty lines, the second pass's
// lines, the second family's new entries, the run report.
#pragma once

#include <cstdint>

#include "app/run_state.h"
#include "platform/os.h"
#include "system/file.h"
#include "system/write_stream.h"

// The list file read through a buffer. Bound by list_head_copy; from then on
// the counting and update passes of both families read it. Its position is
// the offset of the next unread byte.
extern FileStream list_stream;

// The three reference-file suffixes, in the order they are opened.
const char* extra_suffix();   // inf
const char* simple_suffix();  // itm
const char* group_suffix();   // grp

// Forms "<base>.<suffix>", makes it a full path and opens it for reading
// into *handle. A name that does not fit, or a file that cannot be opened,
// ends the process with a message naming the file and exit code 1 (no key
// wait).
void refdb_file_open(const char* base, const char* suffix, Handle* handle);

// Reads the first line of the list file (through run_files.list, at most
// kVersionLineSize - 1 characters) and checks its version: the first "."
// that has a decimal digit in front of it, read as a number with two
// decimals from that one digit, must lie in 4.00 to 4.99. A line without
// such a point, and an empty file, pass unchecked. A wrong version is
// refused (list_version), which the start-up reports through fatal_read
// (key wait, exit code 1).
inline constexpr int kVersionLineSize = 256;
ReadStatus list_version_check(ReadError* error);
// The same rule on the first line, read already (the list scan's).
ReadStatus list_version_line(const char* line, ReadError* error);

// Refuses every input (the three reference files and the list file, open in
// run_files) that is one of the run's own files under another name or
// through a link (the same file, not a namesake): a message naming both and
// exit code 1, before anything is written.
void run_inputs_check();

// Refuses a reference file (open in run_files, read from its start) whose
// bytes the line reader would lose or join silently: a NUL byte (it would
// end the text of its line), or a carriage return that ends a line alone (a
// CR followed by anything but LF or CR: the reader drops it and joins the
// lines). A message naming the file and the first line that holds one, and
// exit code 1, before anything is written. The handles are left at the
// start of their files. The list file is checked the same way as the list
// scan reads it (list_scan, app/list_syntax.h), with no read of its own.
void run_inputs_text_check();

// The text check of one file, as its blocks are read from its start: the
// offset of the first NUL or lone CR (-1: none), whether it is a NUL, and
// whether the block before ended with a CR (judged with the next block's
// first byte).
struct TextCheck {
  int64_t fault_at = -1;
  bool nul = false;
  bool cr_before = false;
};
// Checks the next block of the file: n bytes from the offset base. A
// StreamBlockCheck (system/file.h) whose context is the TextCheck.
void text_check_block(void* check, const uint8_t* block, int n, uint64_t base);
// The end of the check of the input h, read whole: a fault ends the process
// with the message that names the input (its kind: "reference file", or
// list_file_kind) and the line, exit code 1; without one, h is an input of
// checked text.
void text_check_refuse(Handle h, const char* kind, const TextCheck& check);
const char* list_file_kind();
// Binds the stream to an input at the handle's position (stream_attach);
// an input of checked text is read as such (stream_text_checked), so that
// its lines are read without a search for CR.
void input_stream_attach(FileStream* s, Handle h);

// The line (counted from 1) of the open file that holds the byte at offset
// at; 0 for a negative offset. Reads the file from its start (for a report,
// not on the way of every line) and leaves the handle at the start.
uint32_t file_line_at(Handle h, int64_t at);

// Copies the list file from its start up to and including the head-end
// marker line (or the whole file when it has none) into the output file, each
// line followed by a line break, counting list_line_number from 0. A line
// longer than the 1023-character read buffer is copied whole (its pieces are
// joined, no line break is put into it) and counted once; the marker is looked
// for at the start of a line only. Leaves list_stream bound behind the marker
// line (or at the end of the file).
void list_head_copy();

// A list line read from list_stream into a buffer of size bytes filled it
// (size - 1 characters) when it is longer than the buffer holds; its rest is
// then still unread.
inline bool list_line_cut(int count, int size) { return count == size - 1; }
// Reads the rest of such a line from list_stream, up to and including its
// line feed, and writes it to out (no line break behind it); with out null
// it is only passed over. Gives the number of characters of the rest.
uint64_t list_line_rest(WriteStream* out);

// Writes the side file's lines to the output file, each followed by a line
// break (a line longer than the read buffer is written whole), then two empty
// lines. The side file is left as it is.
void side_file_replay();
