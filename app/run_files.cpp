// The run's files as wholes: names, opening of the reference files, the
// version check, the head copy and the side-file replay.
#include "app/run_files.h"

#include "app/driver.h"
#include "runtime/format.h"
#include "runtime/parse.h"
#include "runtime/text.h"
#include "system/file.h"
#include "system/process.h"

FileStream list_stream;
WriteStream output_stream;

const char* output_file_name() { return TXT("listsync.out"); }
const char* side_file_name() { return TXT("listsync.tmp"); }
const char* index_file_name() { return TXT("listsync.idx"); }
const char* crash_file_name() { return TXT("listsync.crash"); }
const char* end_file_name() { return TXT("listsync.end"); }

const char* extra_suffix() { return TXT("inf"); }
const char* simple_suffix() { return TXT("itm"); }
const char* group_suffix() { return TXT("grp"); }

namespace {

// Capacity of a file name before it is made a full path: at most 255
// characters.
constexpr int kNameSize = 256;

// The head-end marker: a list line that begins with it ends the list head.
constexpr int kHeadEndMarkerLength = 13;

// Read buffers: the list stream's and the side file's.
constexpr int kHeadLineSize = 1024;
constexpr int kSideLineSize = 4096;

}  // namespace

void refdb_file_open(const char* base, const char* suffix, Handle* handle) {
  // The name is formed in a 256-byte buffer; a base name too long for it is
  // refused rather than cut, which would open some other file.
  if (text_len(base) + 1 + text_len(suffix) >= kNameSize) {
    print_fmt(std_err,
              TXT("listsync: the reference base name is too long (at most %i characters "
                  "with its suffix): %s\n"),
              kNameSize - 1, base);
    proc_exit(1);
  }
  char name[kNameSize];
  fmt_text(name, TXT("%s.%s"), base, suffix);
  char full[kFullPathSize];
  if (file_full_path(name, full) != 0) {
    print_fmt(std_err, TXT("listsync: the full path of the reference file %s is too long\n"), name);
    proc_exit(1);
  }
  if (file_open(full, 0, handle) != 0) {
    print_fmt(std_err, TXT("listsync: cannot open the reference file %s\n"), full);
    proc_exit(1);
  }
}

void list_version_check() {
  char line[256];
  // An empty list file has no version line: nothing to check.
  if (file_read_line(run_files.list, line, sizeof line) <= 0) return;
  const char* point = nullptr;
  for (const char* p = line + 1; *p != 0; ++p) {
    if (*p == '.' && is_digit(static_cast<unsigned char>(p[-1]))) {
      point = p;
      break;
    }
  }
  if (point == nullptr) return;
  // Only the one digit in front of the point is read: "14.20" reads as 4.20.
  int32_t version = 0;
  if (parse_fixed(point - 1, nullptr, 2, &version) == 0 && version >= 400 && version <= 499)
    return;
  fatal_list(TXT("line 1: the version line does not name a list version from 4.00 to 4.99"));
}

void run_output_create() {
  file_create(output_file_name(), 0, &run_files.output);
  write_stream_attach(&output_stream, run_files.output);
  file_create(side_file_name(), 0, &run_files.side);
}

void list_head_copy() {
  file_seek(run_files.list, 0);
  stream_attach(&list_stream, run_files.list);
  list_line_number = 0;
  char line[kHeadLineSize];
  bool continued = false;  // the piece read belongs to the line before it
  bool marker = false;     // the line being copied is the head-end marker line
  for (;;) {
    int count = stream_read_line(&list_stream, line, sizeof line);
    if (count < 0) {
      // The file ended inside a long line: close that line.
      if (continued) write_stream_text(&output_stream, 10);
      return;
    }
    if (!continued) {
      ++list_line_number;
      marker = text_compare_n(line, TXT(";;end of head"), kHeadEndMarkerLength) == 0;
    }
    write_stream_text(&output_stream, line);
    // A full buffer stopped the read before the line feed: the next piece
    // continues this line.
    continued = count == kHeadLineSize - 1;
    if (continued) continue;
    write_stream_text(&output_stream, 10);
    if (marker) return;
  }
}

void side_file_replay() {
  file_seek(run_files.side, 0);
  char line[kSideLineSize];
  bool continued = false;
  for (;;) {
    int count = file_read_line(run_files.side, line, sizeof line);
    if (count < 0) break;
    write_stream_text(&output_stream, line);
    continued = count == kSideLineSize - 1;
    if (!continued) write_stream_text(&output_stream, 10);
  }
  if (continued) write_stream_text(&output_stream, 10);
  write_stream_text(&output_stream, TXT("\n\n"));
}
