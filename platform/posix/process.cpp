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

bool os_names_upper_case() { return false; }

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
    default: return kOsStopQuit;
  }
}

void on_stop_signal(int sig) {
  os_set_stop_cause(cause_of(sig));
  os_run_exit_hooks();
  _exit(128 + sig);  // Ctrl+C: 130
}

}  // namespace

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

void os_catch_stop_signals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // The other stop signals wait while the hooks run.
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) posix_catch_signal(sig, on_stop_signal, &stops);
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
