// Windows back end of the process services: the start of the process, the
// command line (GetCommandLineA), exit hooks and ExitProcess, Sleep, Beep,
// the message box, debugger output (OutputDebugStringA) and the process
// priority (SetPriorityClass).
#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/arguments.h"
#include "platform/os.h"
#include "platform/process_seams.h"
#include "platform/stored_text.h"
#include "platform/win32/backend.h"

// ---- conventions of the system ------------------------------------------------

// GetFullPathNameA turns every slash into a backslash.
char os_path_separator() { return '\\'; }

bool os_names_upper_case() { return true; }

const char* os_channel_line_end() { return text_unmask(TXT("\r\n")); }

// ---- waits on a byte ------------------------------------------------------------

void os_wait_byte_change(const std::atomic<uint8_t>& byte, uint8_t old) {
  if (byte.load(std::memory_order_acquire) == old) os_sleep_ms(1);
}

void os_wake_byte_waiters(std::atomic<uint8_t>&) {}

// The console's events are no signals; only abort has a name.
const char* os_signal_name(int sig) { return sig == SIGABRT ? text_unmask(TXT("SIGABRT")) : ""; }

// A file name on Windows holds no double quote, so double quotes around a
// word with a blank or a character that the command processor reads are
// all it needs.
size_t os_shell_quote(const char* word, char* dst, size_t cap) {
  const char* plain =
      text_unmask(TXT("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@+=:,./\\-"));
  const size_t n = std::strlen(word);
  const bool as_is = n > 0 && std::strspn(word, plain) == n;
  const size_t need = as_is ? n : n + 2;
  if (cap > 0) dst[0] = 0;
  if (need + 1 > cap) return need;
  size_t k = 0;
  if (!as_is) dst[k++] = '"';
  std::memcpy(dst + k, word, n);
  k += n;
  if (!as_is) dst[k++] = '"';
  dst[k] = 0;
  return k;
}

// ---- command line ------------------------------------------------------------

namespace {

char joined_line[kCommandLineMax];
bool joined = false;

// True when argv holds the arguments the system gave this process (main's
// own), which the system's command line already carries, quotes and all.
bool own_arguments(int argc, char** argv) {
  if (argc != __argc || __argv == nullptr) return false;
  for (int i = 0; i < argc; ++i) {
    if (argv[i] == nullptr || __argv[i] == nullptr) return argv[i] == __argv[i];
    if (std::strcmp(argv[i], __argv[i]) != 0) return false;
  }
  return true;
}

}  // namespace

// The process's own arguments (main's) leave the system's command line in
// force. Any other argument vector (a test that runs the program in-process)
// is joined by single blanks, a word with blanks in quotes, as the system
// would have passed it.
void os_set_args(int argc, char** argv) {
  os_args_keep(argc, argv);
  if (own_arguments(argc, argv)) {
    joined = false;
    return;
  }
  CommandLineJoin line = command_line_start(joined_line);
  for (int i = 0; i < argc; ++i) {
    if (i > 0) command_line_put(line, ' ');
    command_line_put_word(line, argv[i] ? argv[i] : "");
  }
  joined = true;
}

const char* os_command_line() {
  if (joined) return joined_line;
  const char* line = GetCommandLineA();
  return line ? line : "";
}

// ---- start of the process --------------------------------------------------------

// A standard handle that the process was started without stands on "NUL"
// from here on (os_std_handle makes the replacement, once).
void os_process_init() { os_std_handle(kOsStdIn); }

// ---- exit (the hooks are in exit_hooks.cpp) --------------------------------------

void os_exit(int code) {
  os_run_exit_hooks();
  ExitProcess(static_cast<UINT>(code));
}

// Ctrl+C, Ctrl+Break and the console closing are the console back end's
// (win32/console.cpp), which takes them with the console.
void os_catch_stop_signals() {}

void os_hold_stop_signals() {}
void os_release_stop_signals() {}

// ---- sleeping ------------------------------------------------------------------

// The hook and the front are in process_seams.cpp.
void system_sleep_ms(int ms) { Sleep(static_cast<DWORD>(ms)); }

// ---- diagnostics ---------------------------------------------------------------

// Beep takes 37 to 32,767 Hz; a pitch outside that range, or a length of
// nothing, makes no sound.
void os_beep(int frequency_hz, int duration_ms) {
  if (frequency_hz < 37 || frequency_hz > 32767 || duration_ms <= 0) return;
  Beep(static_cast<DWORD>(frequency_hz), static_cast<DWORD>(duration_ms));
}

// The caption, a colon and the message as one line on the error channel,
// which a console program's user (and every test) sees. Only a process
// started without an error channel (whose error channel is "NUL") shows a
// message box (MessageBoxA), which then waits for its button. The result is
// that of a box confirmed with OK.
int os_message_box(const char* caption, const char* message) {
  Handle err = os_std_handle(kOsStdErr);
  if (err == kNoHandle || win32_std_handle_missing(kOsStdErr)) {
    MessageBoxA(nullptr, message ? message : "", caption ? caption : "",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return IDOK;
  }
  message_line_write(err, caption, message);
  return IDOK;
}

// The system passes the text to an attached debugger and drops it otherwise.
// (The sink and the front are in process_seams.cpp.)
void system_debug_output(const char* text) { OutputDebugStringA(text); }

void os_priority_normal() { SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS); }
