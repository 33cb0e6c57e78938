// Buffered writing through WriteStream.
#include "system/write_stream.h"

#include <cstring>

#include "runtime/print.h"
#include "system/file.h"

namespace {

// The attached streams, for write_stream_flush_all. Atomic: the exit hook
// reads them inside a signal handler or on the thread of a crash.
std::atomic<WriteStream*> attached[kWriteStreamsMax];

}  // namespace

void write_stream_attach(WriteStream* s, Handle h) {
  static bool way_out_set = false;
  if (!way_out_set) {
    way_out_set = true;
    os_add_exit_hook(write_stream_flush_all);
    os_catch_stop_signals();
  }
  s->handle = h;
  const int64_t at = file_tell(h);
  s->written = at < 0 ? 0 : static_cast<uint64_t>(at);
  s->filled.store(0, std::memory_order_release);
  s->writing.store(false, std::memory_order_release);
  for (auto& slot : attached)
    if (slot.load() == s) return;
  for (auto& slot : attached) {
    WriteStream* expected = nullptr;
    if (slot.compare_exchange_strong(expected, s)) return;
  }
  fatal_report(TXT("Too many files written at once (at most %i)."), kWriteStreamsMax);
}

void write_stream_detach(WriteStream* s) {
  write_stream_flush(s);
  for (auto& slot : attached) {
    WriteStream* expected = s;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

void write_stream_bytes(WriteStream* s, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  int32_t filled = s->filled.load(std::memory_order_relaxed);
  while (n > 0) {
    if (filled == kWriteBufferSize) {
      write_stream_flush(s);
      filled = 0;
    }
    const size_t room = static_cast<size_t>(kWriteBufferSize - filled);
    const size_t k = n < room ? n : room;
    memcpy(s->buffer + filled, p, k);
    filled += static_cast<int32_t>(k);
    p += k;
    n -= k;
    // Published after the copy: a flush on the way out never writes bytes
    // that are not yet in place.
    s->filled.store(filled, std::memory_order_release);
  }
}

void write_stream_text(WriteStream* s, TextArg text) {
  TextArgBuf buf;
  const char* t = text_arg(text, buf);
  static const char line_feed = *text_unmask(TXT("\n"));
  // Measured once, then searched for line feeds within its length (two
  // passes of the C library's fastest searches).
  const char* const end = t + strlen(t);
  for (;;) {
    const char* lf = static_cast<const char*>(memchr(t, line_feed, static_cast<size_t>(end - t)));
    const char* run_end = lf != nullptr ? lf : end;
    write_stream_bytes(s, t, static_cast<size_t>(run_end - t));
    if (lf == nullptr) return;
    write_stream_bytes(s, text_unmask(TXT("\r\n")), 2);
    t = lf + 1;
  }
}

void write_stream_line(WriteStream* s, TextArg text) {
  write_stream_text(s, text);
  write_stream_bytes(s, text_unmask(TXT("\r\n")), 2);
}

void write_stream_fmt_v(WriteStream* s, const char* format, FmtArgs args) {
  char buf[2048];
  fmt_text_v(buf, sizeof buf, format, args);
  write_stream_text(s, buf);
}

namespace {

// Writes the buffer out, with the short-write report (report) or without.
// True when the file took every byte.
bool flush_buffer(WriteStream* s, bool report) {
  const int32_t n = s->filled.load(std::memory_order_acquire);
  if (n == 0) return true;
  int32_t from = 0;
  if (s->writing.exchange(true)) {
    // This flush interrupts another one of the same buffer (the exit hook
    // in a signal handler): the file's position tells how much of the
    // buffer the interrupted write has put there already.
    const int64_t at = file_tell(s->handle);
    if (at >= 0 && static_cast<uint64_t>(at) >= s->written &&
        static_cast<uint64_t>(at) <= s->written + static_cast<uint64_t>(n)) {
      from = static_cast<int32_t>(static_cast<uint64_t>(at) - s->written);
    }
  }
  const size_t want = static_cast<size_t>(n - from);
  // A short write with the report ends the process through it.
  const size_t done = report ? handle_write(s->handle, s->buffer + from, want)
                             : os_write(s->handle, s->buffer + from, want);
  s->filled.store(0, std::memory_order_release);
  s->written += static_cast<uint64_t>(n);
  s->writing.store(false, std::memory_order_release);
  return done == want;
}

}  // namespace

void write_stream_flush(WriteStream* s) { flush_buffer(s, true); }

bool write_stream_drain(WriteStream* s) { return flush_buffer(s, false); }

void write_stream_flush_all() {
  for (auto& slot : attached) {
    WriteStream* s = slot.load();
    if (s != nullptr) write_stream_flush(s);
  }
}
