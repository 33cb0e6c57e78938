// The run's files as wholes: opening of the reference files, the checks of
// the inputs, the version check, the head copy and the side-file replay.
#include "app/run_files.h"

#include <cstring>

#include "app/run_state.h"
#include "runtime/format.h"
#include "runtime/parse.h"
#include "runtime/print.h"
#include "runtime/text.h"
#include "system/file.h"
#include "system/process.h"

FileStream list_stream;

const char* extra_suffix() { return TXT("inf"); }
const char* simple_suffix() { return TXT("itm"); }
const char* group_suffix() { return TXT("grp"); }

namespace {

// Capacity of a file name before it is made a full path: at most 255
// characters.
constexpr int kNameSize = 256;

// The head-end marker: a list line that begins with it ends the list head.
constexpr int kHeadEndMarkerLength = 13;

// Read buffers: the head copy's, and the side file's (also the one in which
// the rest of a long list line is read).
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
    print_fmt(std_err, TXT("listsync: cannot open the reference file %s: %s\n"), full,
              os_last_error_text());
    proc_exit(1);
  }
}

ReadStatus list_version_check(ReadError* error) {
  char line[kVersionLineSize];
  // An empty list file has no version line: nothing to check.
  if (file_read_line(run_files.list, line, sizeof line) <= 0) return read_ok;
  return list_version_line(line, error);
}

ReadStatus list_version_line(const char* line, ReadError* error) {
  if (line[0] == 0) return read_ok;
  const char* point = nullptr;
  for (const char* p = line + 1; *p != 0; ++p) {
    if (*p == '.' && is_digit(static_cast<unsigned char>(p[-1]))) {
      point = p;
      break;
    }
  }
  if (point == nullptr) return read_ok;
  // Only the one digit in front of the point is read: "14.20" reads as 4.20.
  int32_t version = 0;
  if (parse_fixed(point - 1, nullptr, 2, &version) == 0 && version >= 400 && version <= 499) {
    return read_ok;
  }
  // The version line is line 1, which the count of lines does not hold yet.
  read_refuse_at(error, list_version, point - 1);
  error->file_line = 1;
  return read_refused;
}

namespace {

// One of the files that the run reads, with the word its messages use.
struct InputFile {
  Handle handle;
  const char* kind;
  bool read;  // false: the extra reference file, of which nothing is read
};
constexpr int kInputFiles = 4;

void input_files(InputFile (&files)[kInputFiles]) {
  files[0] = {run_files.extra_ref, TXT("reference file"), false};
  files[1] = {run_files.simple_ref, TXT("reference file"), true};
  files[2] = {run_files.group_ref, TXT("reference file"), true};
  files[3] = {run_files.list, list_file_kind(), true};
}

}  // namespace

void run_inputs_check() {
  InputFile inputs[kInputFiles];
  input_files(inputs);
  const char* own[] = {output_file_name(), output_part_name(), side_file_name(),
                       index_file_name(),  crash_file_name(),  log_file_name(),
                       log_part_name(),    log_kept_name()};
  for (const InputFile& input : inputs) {
    for (const char* name : own) {
      if (!file_same(input.handle, name)) continue;
      char path[kHandleNameMax + 1];
      handle_name_get(input.handle, path);
      print_fmt(std_err,
                TXT("listsync: the %s %s is the file %s, which the run writes itself; "
                    "give it another name or run listsync in another folder\n"),
                input.kind, path, name);
      proc_exit(1);
    }
  }
}

namespace {

// Whether the n bytes at b may hold a NUL or a CR that a byte other than LF
// or CR follows there (the block's last byte is judged with the next
// block). The blocks of a text file are only walked, sixteen bytes at a
// time as one vector of the compiler's (each byte beside the one behind
// it), and searched only when the walk finds something.
bool block_suspect(const uint8_t* b, int n) {
  using Bytes = uint8_t __attribute__((vector_size(16)));
  constexpr int kStep = static_cast<int>(sizeof(Bytes));
  constexpr int kPiece = 8 * kStep;
  int i = 0;
  for (; i + kPiece < n; i += kPiece) {
    Bytes found = {};
    for (int k = i; k < i + kPiece; k += kStep) {
      Bytes here, next;
      memcpy(&here, b + k, sizeof here);
      memcpy(&next, b + k + 1, sizeof next);
      found |= (here == 0) | ((here == '\r') & (next != '\n') & (next != '\r'));
    }
    uint64_t halves[2];
    memcpy(halves, &found, sizeof halves);
    if ((halves[0] | halves[1]) != 0) return true;
  }
  for (; i < n; ++i) {
    if (b[i] == 0) return true;
    if (i + 1 < n && b[i] == '\r' && b[i + 1] != '\n' && b[i + 1] != '\r') return true;
  }
  return false;
}

// Reads the file from its start in blocks through the check; leaves the
// handle at the start.
TextCheck text_check_file(Handle h) {
  static uint8_t block[kStreamBufferSize];
  TextCheck check;
  file_seek(h, 0);
  int64_t base = 0;
  for (int n; check.fault_at < 0 && (n = file_read(h, block, sizeof block)) > 0; base += n) {
    text_check_block(&check, block, n, static_cast<uint64_t>(base));
  }
  file_seek(h, 0);
  return check;
}

}  // namespace

uint32_t file_line_at(Handle h, int64_t at) {
  static uint8_t block[kStreamBufferSize];
  if (at < 0) return 0;
  uint32_t line = 1;
  file_seek(h, 0);
  for (int64_t base = 0; base < at;) {
    const int n = file_read(h, block, sizeof block);
    if (n <= 0) break;
    const int64_t upto = at - base < n ? at - base : n;
    for (int64_t i = 0; i < upto; ++i) line += block[i] == '\n';
    base += n;
  }
  file_seek(h, 0);
  return line;
}

namespace {

// Which of the inputs (by their place in input_files) have passed the
// text check of this start-up: input_stream_attach reads them as checked
// text.
bool input_is_checked[kInputFiles];

// The place of the input h in input_files; -1 for another handle.
int input_place(Handle h) {
  InputFile inputs[kInputFiles];
  input_files(inputs);
  for (int i = 0; i < kInputFiles; ++i) {
    if (inputs[i].handle == h) return i;
  }
  return -1;
}

void input_checked(Handle h) {
  const int i = input_place(h);
  if (i >= 0) input_is_checked[i] = true;
}

}  // namespace

void text_check_block(void* context, const uint8_t* block, int n, uint64_t base) {
  TextCheck& check = *static_cast<TextCheck*>(context);
  if (check.fault_at >= 0 || n <= 0) return;  // the first fault stands
  const int64_t at = static_cast<int64_t>(base);
  if (check.cr_before && block[0] != '\n' && block[0] != '\r') {
    check.fault_at = at - 1;
    return;
  }
  check.cr_before = block[n - 1] == '\r';
  if (!block_suspect(block, n)) return;
  const uint8_t* end = block + n;
  const void* nul = memchr(block, 0, static_cast<size_t>(n));
  for (const uint8_t* cr = block; cr + 1 < end; ++cr) {
    if (cr[0] == '\r' && cr[1] != '\n' && cr[1] != '\r') {
      check.fault_at = at + (cr - block);
      break;
    }
  }
  if (nul != nullptr) {
    const int64_t nul_at = at + (static_cast<const uint8_t*>(nul) - block);
    if (check.fault_at < 0 || nul_at < check.fault_at) {
      check.fault_at = nul_at;
      check.nul = true;
    }
  }
}

void text_check_refuse(Handle h, const char* kind, const TextCheck& check) {
  if (check.fault_at < 0) {
    input_checked(h);
    return;
  }
  char path[kHandleNameMax + 1];
  handle_name_get(h, path);
  const uint32_t line = file_line_at(h, check.fault_at);
  if (check.nul) {
    print_fmt(std_err,
              TXT("listsync: the %s %s holds a NUL byte in line %u; only text files can be "
                  "read\n"),
              kind, path, line);
  } else {
    print_fmt(std_err,
              TXT("listsync: the %s %s ends line %u with a carriage return alone; its lines "
                  "must end with LF or CR LF\n"),
              kind, path, line);
  }
  proc_exit(1);
}

void run_inputs_text_check() {
  for (bool& checked : input_is_checked) checked = false;  // every input is checked anew
  InputFile inputs[kInputFiles];
  input_files(inputs);
  for (const InputFile& input : inputs) {
    // The list is checked as the list scan reads it.
    if (!input.read || input.handle == run_files.list) continue;
    text_check_refuse(input.handle, input.kind, text_check_file(input.handle));
  }
}

const char* list_file_kind() { return TXT("list file"); }

void input_stream_attach(FileStream* s, Handle h) {
  stream_attach(s, h);
  const int i = input_place(h);
  if (i >= 0 && input_is_checked[i]) stream_text_checked(s);
}

void list_head_copy() {
  file_seek(run_files.list, 0);
  input_stream_attach(&list_stream, run_files.list);
  list_line_number = 0;
  char line[kHeadLineSize];
  for (;;) {
    int count = stream_read_line(&list_stream, line, sizeof line);
    if (count < 0) return;
    ++list_line_number;
    const bool marker = text_compare_n(line, TXT(";;end of head"), kHeadEndMarkerLength) == 0;
    write_stream_text(&output_stream, line);
    if (list_line_cut(count, kHeadLineSize)) list_line_rest(&output_stream);
    write_stream_text(&output_stream, 10);
    if (marker) return;
  }
}

uint64_t list_line_rest(WriteStream* out) {
  static char piece[kSideLineSize];
  uint64_t length = 0;
  for (;;) {
    const int count = stream_read_line(&list_stream, piece, kSideLineSize);
    if (count < 0) return length;  // the file ends inside the line
    if (out != nullptr) write_stream_text(out, piece);
    length += static_cast<uint64_t>(count);
    if (!list_line_cut(count, kSideLineSize)) return length;
  }
}

void side_file_replay() {
  write_stream_flush(&side_stream);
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
