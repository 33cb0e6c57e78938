// Buffered writing: WriteStream gathers the bytes of a file in a buffer of
// 65,536 bytes and writes them out in one system call when the buffer is
// full and whenever the user could look at the file: before every key wait
// and fixed pause of the run (write_stream_flush_all, which the keyboard and
// proc_pause call) and on every way out of the process (the same function,
// as an exit hook: normal end, fatal error, end of keys, the stop signals,
// crash report). So the file always holds every line written so far except
// while the program works on; only a kill that no handler sees (SIGKILL, a
// power cut) loses the bytes not yet written.
//
// Texts are written as print_text and print_line write them: every line
// feed becomes CR LF. A write that the system refuses (disk full, I/O
// error) ends the process through the short-write report of handle_write,
// which names the file (exit code 1).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/os.h"
#include "runtime/format.h"

inline constexpr int kWriteBufferSize = 65536;

// A buffered writer over one handle; it does not own the handle. filled and
// writing are atomic because the exit hook may run inside a signal handler
// that interrupts the stream's own work.
struct WriteStream {
  Handle handle;
  uint64_t written;              // file offset of buffer[0]: the bytes written out so far
  std::atomic<int32_t> filled;   // bytes in buffer, not yet written out
  std::atomic<bool> writing;     // a write of the buffer is under way
  uint8_t buffer[kWriteBufferSize];
};

// Binds the stream, empty, to the handle at the handle's position, and
// enters it among the streams that write_stream_flush_all writes out (at
// most kWriteStreamsMax at once; one more ends the process through
// fatal_report). The first attach registers the exit hook and has the stop
// signals end the process through the exit hooks (os_catch_stop_signals).
inline constexpr int kWriteStreamsMax = 4;
void write_stream_attach(WriteStream* s, Handle h);
// Writes the stream out and takes it off that list; the handle stays open.
void write_stream_detach(WriteStream* s);

// Appends n bytes; a full buffer is written out first.
void write_stream_bytes(WriteStream* s, const void* data, size_t n);
// The bytes of print_text(h, text): each LF becomes CR LF.
void write_stream_text(WriteStream* s, TextArg text);
// The text and a line break (CR LF), as print_line writes them.
void write_stream_line(WriteStream* s, TextArg text);
// The formatter's text (formatted into 2,048 bytes first, as print_fmt
// does), written as write_stream_text writes it.
void write_stream_fmt_v(WriteStream* s, const char* format, FmtArgs args);
template <class... A>
void write_stream_fmt(WriteStream* s, const char* format, const A&... a) {
  const FmtArg items[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  write_stream_fmt_v(s, format, FmtArgs{items, static_cast<int>(sizeof...(A))});
}

// Writes the buffered bytes out. A way out of the process that interrupts
// a write of the buffer writes only what the file does not hold yet.
void write_stream_flush(WriteStream* s);
// Writes the buffered bytes out as far as the file takes them, reporting
// nothing (a way out that still has to add its last line): true when all
// went out.
bool write_stream_drain(WriteStream* s);
// Writes out every attached stream: before each key wait and fixed pause,
// and, as the exit hook, on every way out of the process.
void write_stream_flush_all();
