// POSIX back end of the process services: the start of the process, the
// command line, the stop signals, exit hooks and process exit, sleeping, the
// bell, the message box and debugger output.
//
// The few fixed names used here (system paths) are stored texts like every
// other text constant; text_unmask makes them plain on first use.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "platform/arguments.h"
#include "platform/os.h"
#include "platform/posix/handle.h"
#include "platform/posix/signals.h"
#include "platform/process_seams.h"
#include "platform/stored_text.h"

// ---- conventions of the system ------------------------------------------------

char os_path_separator() { return '/'; }

size_t os_shell_quote(const char* word, char* dst, size_t cap) {
  // Characters that no POSIX shell reads as anything but themselves.
  const char* plain = text_unmask(TXT("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-"));
  const size_t n = std::strlen(word);
  const bool as_is = n > 0 && std::strspn(word, plain) == n;
  size_t need = as_is ? n : 2;
  if (!as_is) {
    for (const char* p = word; *p; ++p) need += *p == '\'' ? 4 : 1;
  }
  if (cap > 0) dst[0] = 0;
  if (need + 1 > cap) return need;
  if (as_is) {
    std::memcpy(dst, word, n + 1);
    return n;
  }
  size_t k = 0;
  dst[k++] = '\'';
  for (const char* p = word; *p; ++p) {
    if (*p == '\'') {
      std::memcpy(dst + k, text_unmask(TXT("'\\''")), 4);
      k += 4;
    } else {
      dst[k++] = *p;
    }
  }
  dst[k++] = '\'';
  dst[k] = 0;
  return k;
}

bool os_names_upper_case() { return false; }

const char* os_channel_line_end() { return text_unmask(TXT("\n")); }

// ---- waits on a byte ------------------------------------------------------------

void os_wait_byte_change(const std::atomic<uint8_t>& byte, uint8_t old) {
  byte.wait(old, std::memory_order_acquire);
}

void os_wake_byte_waiters(std::atomic<uint8_t>& byte) { byte.notify_all(); }

// ---- command line ------------------------------------------------------------

namespace {

char command_line[kCommandLineMax];
bool command_line_set = false;

}  // namespace

// The program path is the path that started the program, as typed when it
// names a folder; a bare name found through PATH is replaced by the
// executable's real path. A path with blanks is quoted, as the command line
// of a console process would quote it.
void os_set_args(int argc, char** argv) {
  os_args_keep(argc, argv);
  CommandLineJoin line = command_line_start(command_line);
  char self[4096];
  const char* path = argc > 0 && argv[0] ? argv[0] : "";
  if (std::strchr(path, '/') == nullptr) {
    ssize_t k = readlink(text_unmask(TXT("/proc/self/exe")), self, sizeof self - 1);
    if (k > 0) {
      self[k] = 0;
      path = self;
    }
  }
  command_line_put_word(line, path);
  for (int i = 1; i < argc; ++i) {
    command_line_put(line, ' ');
    if (argv[i]) command_line_put_text(line, argv[i]);
  }
  command_line_set = true;
}

const char* os_command_line() {
  if (!command_line_set) {
    char* none[] = {nullptr};
    os_set_args(0, none);
  }
  return command_line;
}

// ---- start of the process --------------------------------------------------------

namespace {

// Each closed one of descriptors 0, 1 and 2 is opened on /dev/null: open
// takes the lowest free descriptor, so going up from 0 fills exactly the
// gaps.
void std_descriptors_fill() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int got = open(text_unmask(TXT("/dev/null")), fd == 0 ? O_RDONLY : O_WRONLY);
    if (got >= 0 && got != fd) {
      dup2(got, fd);
      close(got);
    }
  }
}

OsStopCause cause_of(int sig) {
  switch (sig) {
    case SIGINT: return kOsStopInterrupt;
    case SIGTERM: return kOsStopTerminate;
    case SIGHUP: return kOsStopHangUp;
    case SIGQUIT: return kOsStopQuit;
    default: return kOsStopSignal;
  }
}

void on_stop_signal(int sig) {
  os_set_stop_signal(sig);
  os_set_stop_cause(cause_of(sig));
  os_run_exit_hooks();
  _exit(128 + sig);  // Ctrl+C: 130
}

// The named signals that end a process unless handled; the real-time
// signals are added by number.
const int kNamedStopSignals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
    SIGSYS, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

}  // namespace

void posix_stop_signals(sigset_t* set) {
  sigemptyset(set);
  for (int sig : kNamedStopSignals) sigaddset(set, sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(set, sig);
#endif
}

const char* os_signal_name(int sig) {
  struct Name {
    int sig;
    const char* name;
  };
  static const Name names[] = {
      {SIGHUP, TXT("SIGHUP")},     {SIGINT, TXT("SIGINT")},       {SIGQUIT, TXT("SIGQUIT")},
      {SIGILL, TXT("SIGILL")},     {SIGTRAP, TXT("SIGTRAP")},     {SIGABRT, TXT("SIGABRT")},
      {SIGBUS, TXT("SIGBUS")},     {SIGFPE, TXT("SIGFPE")},       {SIGUSR1, TXT("SIGUSR1")},
      {SIGSEGV, TXT("SIGSEGV")},   {SIGUSR2, TXT("SIGUSR2")},     {SIGPIPE, TXT("SIGPIPE")},
      {SIGALRM, TXT("SIGALRM")},   {SIGTERM, TXT("SIGTERM")},     {SIGXCPU, TXT("SIGXCPU")},
      {SIGXFSZ, TXT("SIGXFSZ")},   {SIGVTALRM, TXT("SIGVTALRM")}, {SIGPROF, TXT("SIGPROF")},
      {SIGIO, TXT("SIGIO")},       {SIGSYS, TXT("SIGSYS")},
#ifdef SIGPWR
      {SIGPWR, TXT("SIGPWR")},
#endif
#ifdef SIGSTKFLT
      {SIGSTKFLT, TXT("SIGSTKFLT")},
#endif
  };
  for (const Name& n : names) {
    if (n.sig == sig) return text_unmask(n.name);
  }
#ifdef SIGRTMIN
  // A real-time signal: its number, made once per signal into a table of
  // its own, so that a handler finds it ready (os_catch_stop_signals).
  static char realtime[64][16];
  if (sig >= SIGRTMIN && sig <= SIGRTMAX && sig - SIGRTMIN < 64) {
    char* name = realtime[sig - SIGRTMIN];
    if (name[0] == 0) {
      const char* prefix = text_unmask(TXT("SIGRTMIN+"));
      size_t k = std::strlen(prefix);
      std::memcpy(name, prefix, k);
      int n = sig - SIGRTMIN;
      if (n >= 10) name[k++] = static_cast<char>('0' + n / 10);
      name[k++] = static_cast<char>('0' + n % 10);
      name[k] = 0;
    }
    return name;
  }
#endif
  return "";
}

void posix_catch_signal(int sig, void (*fn)(int), const sigset_t* blocked) {
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;  // kept ignored
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  if (blocked != nullptr) sa.sa_mask = *blocked;
  sigaction(sig, &sa, nullptr);
}

namespace {

// How deep the holds of the stop signals nest, and the mask that the outer
// release gives back. Only the main thread takes stop signals (the others
// block them), and a handler that holds them releases before it returns,
// so one plain count serves.
int hold_depth = 0;
sigset_t held_mask;

}  // namespace

void os_hold_stop_signals() {
  if (hold_depth++ > 0) return;
  sigset_t stops;
  posix_stop_signals(&stops);
  sigprocmask(SIG_BLOCK, &stops, &held_mask);
}

void os_release_stop_signals() {
  if (hold_depth == 0 || --hold_depth > 0) return;
  sigprocmask(SIG_SETMASK, &held_mask, nullptr);
}

void os_catch_stop_signals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A write past the file size limit fails with "File too large" and is
  // reported as every failed write is, instead of ending the process.
  sigaction(SIGXFSZ, &ignore, nullptr);
  // The other stop signals wait while the hooks run; every name is plain
  // before a handler may need it.
  sigset_t stops;
  posix_stop_signals(&stops);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&stops, sig) != 1) continue;
    os_signal_name(sig);
    posix_catch_signal(sig, on_stop_signal, &stops);
  }
}

void os_process_init() {
  std_descriptors_fill();
  os_catch_stop_signals();
}

// ---- exit (the hooks are in exit_hooks.cpp) --------------------------------------

void os_exit(int code) {
  os_run_exit_hooks();
  _exit(code);
}

// ---- sleeping ------------------------------------------------------------------

// The hook and the front are in process_seams.cpp.
void system_sleep_ms(int ms) {
  struct timespec left;
  left.tv_sec = ms / 1000;
  left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// ---- diagnostics ---------------------------------------------------------------

// The terminal has no tone of a given pitch or length: one bell, on the
// controlling terminal when there is one.
void os_beep(int, int) {
  int fd = open(text_unmask(TXT("/dev/tty")), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  const char bell = '\a';
  ssize_t k;
  do {
    k = write(fd, &bell, 1);
  } while (k < 0 && errno == EINTR);
  close(fd);
}

// The caption, a colon and the message as one line on the error channel.
// The result is that of a box confirmed with its only button.
int os_message_box(const char* caption, const char* message) {
  message_line_write(posix_handle(STDERR_FILENO), caption, message);
  return 1;
}

namespace {

// True when a tracer (a debugger) is attached: /proc/self/status names its
// process id in the TracerPid line, 0 when there is none.
bool debugger_attached() {
  int fd = open(text_unmask(TXT("/proc/self/status")), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  size_t used = 0;
  for (;;) {
    ssize_t k = read(fd, buf + used, sizeof buf - 1 - used);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    used += static_cast<size_t>(k);
    if (used == sizeof buf - 1) break;
  }
  close(fd);
  buf[used] = 0;
  const char* key = text_unmask(TXT("TracerPid:"));
  const char* line = std::strstr(buf, key);
  if (!line) return false;
  line += std::strlen(key);
  while (*line == ' ' || *line == '\t') ++line;
  return *line >= '1' && *line <= '9';
}

}  // namespace

// With a debugger attached the text goes to the error channel, where the
// debugger's console shows it. (The sink and the front are in
// process_seams.cpp.)
void system_debug_output(const char* text) {
  if (!debugger_attached()) return;
  os_write(posix_handle(STDERR_FILENO), text, std::strlen(text));
}

void os_priority_normal() {
  // Raising the priority back needs privileges a normal run lacks; a failure
  // leaves the priority as it was, which is all that can be done.
  (void)setpriority(PRIO_PROCESS, 0, 0);
}
