// Sleeping and debugger output through their test seams, and the message
// line, the same on every system.
#include "platform/process_seams.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<OsSleepHook> sleep_hook{nullptr};
std::atomic<OsDebugSink> debug_sink{nullptr};

}  // namespace

void os_set_sleep_hook(OsSleepHook hook) { sleep_hook.store(hook); }

void os_sleep_ms(int ms) {
  // One load serves both the test and the call, so a hook cleared in between is not called as
  // null.
  OsSleepHook hook = sleep_hook.load();
  if (hook) {
    hook(ms);
    return;
  }
  // The hook above gets zero and negative times too; the back end takes only positive ones.
  if (ms <= 0) return;
  system_sleep_ms(ms);
}

void os_set_debug_sink(OsDebugSink sink) { debug_sink.store(sink); }

void os_debug_output(const char* text) {
  OsDebugSink sink = debug_sink.load();
  if (sink) {
    sink(text);
    return;
  }
  if (text) system_debug_output(text);
}

// Caption "A" and message "b" give "A: b" and the line end; a null message still ends the line.
void message_line_write(Handle h, const char* caption, const char* message) {
  if (caption && *caption) {
    os_write(h, caption, std::strlen(caption));
    const char sep[2] = {':', ' '};
    os_write(h, sep, 2);
  }
  if (message) os_write(h, message, std::strlen(message));
  const char* line_end = os_channel_line_end();
  os_write(h, line_end, std::strlen(line_end));
}
