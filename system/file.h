// Files and streams: opening, creating, closing and deleting files, full
// path names, positioning, raw reads, line reads and FileStream, the
// buffered reader through which the reference database and the list file
// are read.
//
// Every name may be a stored text; each operation unmasks it first. Every
// handle opened, created or closed here is named in HandleNames, so that
// diagnostics can say which file failed. No sharing: a file that another
// open handle holds (in this or another process) fails to open or create.
#pragma once

#include <cstdint>

#include "platform/os.h"

// Capacity of a full-path destination, NUL included.
inline constexpr int kFullPathSize = 260;

// mode 0 read, 1 write, 2 read and write; any other value is a Windows access
// mask (GENERIC_READ 0x80000000, GENERIC_WRITE 0x40000000). Result 0 with the
// handle named after the file; 1 with *out = kInvalidHandle. Prints nothing.
int file_open(const char* name, int mode, Handle* out);

// Makes a new, empty file under the name, for reading and writing: what
// stands there is removed first (see os_clear: an earlier file, or a link,
// of which only the link goes and never what it points to), so nothing is
// ever written through a link or into a file that was there before. A file
// that another handle holds, and a folder, are refused. Result 0 with the
// handle named. A failure ends the process through the create-failure
// report (exit code 1); only a failure while that report is already
// running returns 1 with *out = kInvalidHandle. (extra_access is accepted
// for the interface and has no further effect.)
int file_create(const char* name, int extra_access, Handle* out);
// Creates a new file under a name at which nothing stands yet; result 1
// (nothing reported, *out = kInvalidHandle) when something does, or when
// the create fails: the caller decides.
int file_create_new(const char* name, Handle* out);
// Opens an existing regular file for reading, never through a link; 0 or 1
// (nothing reported). For the files that the run itself made.
int file_open_own(const char* name, Handle* out);
// Puts the closed file from in place of to in one step, replacing what
// stands there (a link is replaced, never followed); the folder's entries
// are written to the disk. 0 or 1 (the system's reason is kept).
int file_replace(const char* from, const char* to);
// What stands under the name (OsNameKind; a link is not followed).
int file_kind(const char* name);
// Writes the file's data to the disk. 0 or 1.
int file_sync(Handle h);
// Cuts the file to size bytes. 0 or 1.
int file_truncate(Handle h, int64_t size);

// Closes the handle and names it with the closed label. 0 or 1.
int file_close(Handle h);
int file_delete(const char* name);  // 0 or 1
// True when h has a regular file open that name also names (links
// followed); false when name does not exist or names another file.
bool file_same(Handle h, const char* name);

// Absolute path (see os_full_path: "." dropped, ".." left to the file
// system on POSIX), whether or not the file exists, into dst (kFullPathSize bytes). Result 0; 1 when the full path needs 260
// characters or more or cannot be formed, and then dst holds the empty text.
int file_full_path(const char* name, char* dst);

// Moves to pos from the start of the file; pos -1 moves to the end.
void file_seek(Handle h, int64_t pos);
int64_t file_tell(Handle h);  // -1 when the handle has no position

// Reads up to n bytes; the count, 0 at the end of the file or on a failed
// read. Handle 0 shows a warning box and reads nothing.
int file_read(Handle h, void* buffer, int n);
// As file_read; a count other than n ends the process through the
// short-read report (exit code 1). Handle 0: warning box, result 0.
int file_read_exact(Handle h, void* buffer, int n);

// Reads one line into buf (size bytes, NUL included): LF ends the line and
// is not stored, CR is dropped wherever it occurs. A line longer than
// size - 1 characters is cut there and its rest comes with the next call.
// Result: the number of characters stored, or -1 at the end of the file
// when nothing was read. size 1 stores only the NUL and gives 0; size
// below 1 stores nothing and gives -1.
// A handle with a position is read in blocks and moved back behind the line,
// as if it had been read byte by byte; a pipe is read byte by byte.
int file_read_line(Handle h, char* buf, int size);

// ---- FileStream ----------------------------------------------------------------
inline constexpr int kStreamBufferSize = 65536;

// A buffered reader over one handle; it does not own the handle.
// Invariants: 0 <= consumed <= filled <= kStreamBufferSize and
// position == buffer_base + consumed. Users read position directly: it is
// the file offset of the next byte a read delivers.
struct FileStream {
  Handle handle;
  uint64_t buffer_base;  // file offset of buffer[0]
  uint64_t position;     // file offset of the next byte delivered
  int32_t filled;        // valid bytes in buffer
  int32_t consumed;      // buffered bytes already delivered
  uint8_t buffer[kStreamBufferSize];
};

// Binds the stream to the handle at the handle's current position.
void stream_attach(FileStream* s, Handle h);
// Delivers up to n bytes; fewer only at the end of the file or after a
// failed read. Refills (one read of kStreamBufferSize bytes) only when the
// buffer is used up and more bytes are wanted.
int stream_read(FileStream* s, void* dst, int n);
// As file_read_line, reading through the stream.
int stream_read_line(FileStream* s, char* buf, int size);
// Moves the stream (and its handle) to pos and empties the buffer.
void stream_seek(FileStream* s, uint64_t pos);
