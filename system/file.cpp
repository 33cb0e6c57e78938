// Files and streams over the platform's file services.
#include "system/file.h"

#include <cstring>

#include "platform/return_address.h"
#include "runtime/print.h"
#include "runtime/text.h"

namespace {

// Message-box style of the handle-0 warning: brought to the front, with the
// warning icon.
constexpr int kMbSetForeground = 0x00010000;
constexpr int kMbIconWarning = 0x00000030;

// Windows access bits that a mode other than 0, 1 and 2 may carry.
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;

// Set until the create-failure report starts; keeps a failing create inside
// that report from starting a second one.
bool create_report_mark = true;

// The platform's access (0 read, 1 write, 2 both) for a mode of file_open.
int access_of_mode(int mode) {
  if (mode >= 0 && mode <= 2) return mode;
  uint32_t mask = static_cast<uint32_t>(mode);
  bool read = (mask & kGenericRead) != 0;
  bool write = (mask & kGenericWrite) != 0;
  if (read && write) return 2;
  return write ? 1 : 0;
}

// Shows the warning for a read from handle 0.
void warn_no_file(int n) {
  warn_box(nullptr, kMbSetForeground | kMbIconWarning, TXT("listsync: no file"),
           TXT("A read of %i bytes was asked of a handle that names no file; nothing was read."), n);
}

// The byte source of the line reader: one byte into *c, 0 when none came.
using ReadByte = int (*)(void* source, char* c);

int read_byte_handle(void* source, char* c) {
  return file_read(*static_cast<Handle*>(source), c, 1) == 1 ? 1 : 0;
}

// One byte per read: for handles without a position (a pipe), where bytes
// read beyond the line could not be given back, and for handle 0, where the
// first read of each line shows the warning and finds nothing.
int read_line(ReadByte read, void* source, char* buf, int size) {
  if (size < 1) return -1;  // no room even for the NUL
  int count = 0;
  while (count < size - 1) {
    char c;
    if (read(source, &c) == 0) {
      if (count == 0) {
        buf[0] = 0;
        return -1;
      }
      break;
    }
    if (c == '\n') break;
    if (c == '\r') continue;
    buf[count++] = c;
  }
  buf[count] = 0;
  return count;
}

// Takes bytes of one line from src (n bytes) into buf (size bytes, *count
// stored so far), by the rules of the line readers: LF ends the line and is
// taken, CR is taken and dropped, every other byte is stored; when size - 1
// characters are stored the line ends without taking a further byte.
// Returns the number of bytes taken; *done tells whether the line ended
// (false: src ran out first and the line goes on in the next bytes).
int line_take(const uint8_t* src, int n, char* buf, int size, int* count, bool* done) {
  int taken = 0;
  int c = *count;
  *done = false;
  for (;;) {
    const int room = size - 1 - c;
    if (room <= 0) {
      *done = true;
      break;
    }
    if (taken >= n) break;
    // Up to the next LF among the next `room` bytes; the CRs in that stretch
    // are dropped, so a stretch with CRs leaves room for a further one.
    const uint8_t* s = src + taken;
    const int stretch = n - taken < room ? n - taken : room;
    const void* lf = memchr(s, '\n', static_cast<size_t>(stretch));
    const int len = lf ? static_cast<int>(static_cast<const uint8_t*>(lf) - s) : stretch;
    for (int k = 0; k < len;) {
      const void* cr = memchr(s + k, '\r', static_cast<size_t>(len - k));
      const int upto = cr ? static_cast<int>(static_cast<const uint8_t*>(cr) - s) : len;
      memcpy(buf + c, s + k, static_cast<size_t>(upto - k));
      c += upto - k;
      k = cr ? upto + 1 : len;
    }
    taken += len;
    if (lf) {
      ++taken;  // the LF itself
      *done = true;
      break;
    }
  }
  *count = c;
  return taken;
}

// The end of a line read: NUL behind the characters; -1 when the bytes ran
// out before the first character.
int line_finish(char* buf, int count, bool done) {
  buf[count] = 0;
  return count == 0 && !done ? -1 : count;
}

// Reads the line that starts at start (the handle's position) from handle h
// in blocks; a block holds a line of the buffer's capacity with its CR LF.
// The handle is then moved back behind the bytes the line took, as if they
// had been read one by one.
int read_line_blocks(Handle h, int64_t start, char* buf, int size) {
  constexpr int kMaxBlock = 4096;
  uint8_t block[kMaxBlock];
  const int block_size = size + 2 < kMaxBlock ? size + 2 : kMaxBlock;
  int count = 0;
  bool done = false;
  int64_t taken = 0;  // bytes of the line taken from the file
  int64_t read = 0;   // bytes read from the file
  while (!done) {
    if (count >= size - 1) {
      done = true;
      break;
    }
    const int got = file_read(h, block, block_size);
    if (got <= 0) break;
    read += got;
    taken += line_take(block, got, buf, size, &count, &done);
  }
  if (taken != read) file_seek(h, start + taken);
  return line_finish(buf, count, done);
}

}  // namespace

int file_open(const char* name, int mode, Handle* out) {
  name = text_unmask(name);
  if (os_open(name, access_of_mode(mode), out) != 0) {
    *out = kInvalidHandle;
    return 1;
  }
  handle_name_set(*out, name);
  return 0;
}

int file_create(const char* name, int extra_access, Handle* out) {
  (void)extra_access;  // the platform always creates for reading and writing
  name = text_unmask(name);
  if (os_create(name, out) == 0) {
    handle_name_set(*out, name);
    return 0;
  }
  *out = kInvalidHandle;
  if (create_report_mark) {
    create_report_mark = false;
    fatal_report(TXT("cannot create %s: %s"), name, os_last_error_text());
  }
  return 1;
}

namespace {

// An open or create of the platform that reports nothing: the handle named
// on success, *out = kInvalidHandle and 1 on failure.
int named_handle(int (*op)(const char*, Handle*), const char* name, Handle* out) {
  name = text_unmask(name);
  if (op(name, out) != 0) {
    *out = kInvalidHandle;
    return 1;
  }
  handle_name_set(*out, name);
  return 0;
}

}  // namespace

int file_create_new(const char* name, Handle* out) { return named_handle(os_create_new, name, out); }

int file_open_own(const char* name, Handle* out) { return named_handle(os_open_own, name, out); }

int file_replace(const char* from, const char* to) {
  return os_replace(text_unmask(from), text_unmask(to));
}

int file_kind(const char* name) { return os_name_kind(text_unmask(name)); }

int file_sync(Handle h) { return os_sync(h); }

int file_truncate(Handle h, int64_t size) { return os_truncate(h, size); }

int file_close(Handle h) {
  int result = os_close(h);
  handle_name_set(h, TXT("(closed)"));
  return result;
}

int file_delete(const char* name) { return os_delete(text_unmask(name)); }

bool file_same(Handle h, const char* name) { return os_same_file(h, text_unmask(name)); }

int file_full_path(const char* name, char* dst) {
  size_t n = os_full_path(text_unmask(name), dst, kFullPathSize);
  if (n == 0 || n >= static_cast<size_t>(kFullPathSize)) {
    dst[0] = 0;
    return 1;
  }
  return 0;
}

void file_seek(Handle h, int64_t pos) { os_seek(h, pos); }

int64_t file_tell(Handle h) { return os_tell(h); }

int file_read(Handle h, void* buffer, int n) {
  if (h == kNoHandle) {
    warn_no_file(n);
    return 0;
  }
  if (n <= 0) return 0;
  return static_cast<int>(os_read(h, buffer, static_cast<size_t>(n)));
}

// noinline: the report names the code position of the caller.
__attribute__((noinline)) int file_read_exact(Handle h, void* buffer, int n) {
  if (h == kNoHandle) {
    warn_no_file(n);
    return 0;
  }
  os_last_error_clear();
  int count = file_read(h, buffer, n);
  if (count != n) {
    char reason[256];
    text_copy_n(reason, os_last_error_text(), static_cast<int>(sizeof reason) - 1);
    char handle_name[kHandleNameMax + 1];
    handle_name_get(h, handle_name);
    // The user reads the file and the reason; the code position and the
    // counts go to the debugger output.
    debug_print(TXT("listsync: short read at %~x: handle %~x, buffer %~x, %i bytes asked, %i read "
                    "(\"%s\")\n"),
                RETURN_ADDRESS(), static_cast<long long>(h), buffer, n, count, handle_name);
    fatal_report(TXT("cannot read %s: %s"), handle_name[0] != 0 ? handle_name : TXT("a file"),
                 reason[0] != 0 ? reason : TXT("the file ends before the data that the run expects"));
  }
  return count;
}

int file_read_line(Handle h, char* buf, int size) {
  if (size < 1) return -1;
  // A handle with a position is read in blocks and moved back behind the
  // line; any other handle byte by byte.
  const int64_t start = h == kNoHandle ? -1 : file_tell(h);
  if (start < 0) return read_line(read_byte_handle, &h, buf, size);
  return read_line_blocks(h, start, buf, size);
}

void stream_attach(FileStream* s, Handle h) {
  s->handle = h;
  int64_t at = file_tell(h);
  s->buffer_base = at < 0 ? 0 : static_cast<uint64_t>(at);
  s->position = s->buffer_base;
  s->filled = 0;
  s->consumed = 0;
}

namespace {

// The buffer is used up: it moves on behind its bytes and is refilled from
// the handle, which stands there. False when nothing more comes.
bool stream_refill(FileStream* s) {
  s->buffer_base += static_cast<uint64_t>(s->filled);
  s->consumed = 0;
  s->filled = file_read(s->handle, s->buffer, kStreamBufferSize);
  if (s->filled <= 0) {
    s->filled = 0;
    return false;
  }
  return true;
}

}  // namespace

int stream_read(FileStream* s, void* dst, int n) {
  uint8_t* out = static_cast<uint8_t*>(dst);
  int delivered = 0;
  while (n > 0) {
    int k = s->filled - s->consumed;
    if (k > n) k = n;
    if (k > 0) {
      memcpy(out, s->buffer + s->consumed, static_cast<size_t>(k));
      out += k;
      delivered += k;
      s->consumed += k;
      s->position += static_cast<uint64_t>(k);
      n -= k;
    }
    if (n == 0) break;
    if (!stream_refill(s)) break;
  }
  return delivered;
}

int stream_read_line(FileStream* s, char* buf, int size) {
  if (size < 1) return -1;
  // The common case, taken in one step: the whole line and its LF lie in
  // the buffer within the room of buf, and no CR stands in it other than
  // one just before the LF. The same bytes are taken and stored as below.
  if (s->consumed < s->filled) {
    const uint8_t* p = s->buffer + s->consumed;
    const int avail = s->filled - s->consumed;
    const int stretch = avail < size - 1 ? avail : size - 1;
    const void* lf = memchr(p, '\n', static_cast<size_t>(stretch));
    if (lf != nullptr) {
      const int len = static_cast<int>(static_cast<const uint8_t*>(lf) - p);
      const int body = len > 0 && p[len - 1] == '\r' ? len - 1 : len;
      if (memchr(p, '\r', static_cast<size_t>(body)) == nullptr) {
        memcpy(buf, p, static_cast<size_t>(body));
        buf[body] = 0;
        s->consumed += len + 1;
        s->position += static_cast<uint64_t>(len) + 1;
        return body;
      }
    }
  }
  int count = 0;
  bool done = false;
  while (!done) {
    if (count >= size - 1) {
      done = true;
      break;
    }
    if (s->consumed == s->filled) {
      // The line wants more: refill, never in advance.
      if (!stream_refill(s)) break;
    }
    const int taken = line_take(s->buffer + s->consumed, s->filled - s->consumed, buf, size,
                                &count, &done);
    s->consumed += taken;
    s->position += static_cast<uint64_t>(taken);
  }
  return line_finish(buf, count, done);
}

void stream_seek(FileStream* s, uint64_t pos) {
  file_seek(s->handle, static_cast<int64_t>(pos));
  // All ones moves to the end; the stream then stands where the handle does.
  if (pos == ~uint64_t{0}) {
    int64_t at = file_tell(s->handle);
    pos = at < 0 ? 0 : static_cast<uint64_t>(at);
  }
  s->buffer_base = pos;
  s->position = pos;
  s->filled = 0;
  s->consumed = 0;
}
