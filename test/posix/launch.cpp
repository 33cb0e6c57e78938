// The launcher on POSIX: fork and exec, the child in a session of its own
// (no controlling terminal), its channels set up with dup2 before the exec;
// an exec that fails is told back through a pipe that the exec closes.
#include "test/launch.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

// Runs one child process per Process object and gives the tests its exit code. start prepares
// words, environment and descriptors in the parent, forks, and leaves the pid and the input pipe
// in System, which the other methods share. wait is where the child is reaped: it keeps the exit
// code and sets pid back to -1, after which running, kill and signal no longer touch that number.
// release comes last, once the child has ended, because it joins the feeder thread. The free
// functions at the end tell the tests what POSIX offers and how paths look there.
extern char** environ;

namespace test_launch {

// pid is -1 before a successful fork and again once the child is reaped. input stays -1 for an
// endless input, whose pipe end belongs to the feeder.
struct Process::System {
  pid_t pid = -1;
  int status = -1;      // the exit code once it has ended
  int input = -1;       // the write end of its standard input's pipe
  std::thread feeder;   // writes the repeated bytes of an endless input
  // Atomic because release clears it in one thread while the feeder reads it in another.
  std::atomic<bool> feeding{false};
};

namespace {

void pause_ms(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

// The descriptor of a channel in the parent, opened for the child; -1 for
// a closed one, -2 when it cannot be opened.
int channel_fd(Channel c, const std::filesystem::path& file, bool for_input) {
  switch (c) {
    case Channel::closed: return -1;
    case Channel::file:
      return for_input ? open(file.c_str(), O_RDONLY | O_CLOEXEC)
                       : open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    default: {
      // Pipe and endless end up here too when asked for an output channel, so they act as the null
      // device.
      int fd = open("/dev/null", (for_input ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
      return fd >= 0 ? fd : -2;
    }
  }
}

// Writes the bytes again and again into the pipe until its reader has gone
// (or it is told to stop). SIGPIPE is held off in this thread alone: the
// write then fails with EPIPE instead.
void feed(int fd, std::string bytes, std::atomic<bool>* feeding) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  // An empty text would never fill the pipe nor fail, so it ends the loop at once and the child
  // reads the end of its input.
  while (feeding->load() && !bytes.empty()) {
    if (write(fd, bytes.data(), bytes.size()) < 0 && errno != EINTR) break;
  }
  timespec none{0, 0};
  sigtimedwait(&pipe_signal, nullptr, &none);  // the signal of the failed write
  close(fd);
}

}  // namespace

void Process::release() {
  // The feeder may be blocked in a write to a full pipe, where it cannot see the flag; the join
  // returns only because that write fails once the reader has gone.
  if (system_->feeder.joinable()) {
    system_->feeding.store(false);
    system_->feeder.join();
  }
  delete system_;
  system_ = nullptr;
}

bool Process::start(const Start& s) {
  system_ = new System();
  const std::filesystem::path binary = s.program.empty() ? program() : s.program;
  std::vector<std::string> words{binary.string()};
  words.insert(words.end(), s.args.begin(), s.args.end());
  std::vector<char*> argv;
  // The pointers lead into words, which must not change from here until the exec. The same holds
  // for env and envp.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const std::string& add : s.environment) {
    // The name keeps its "=", so that adding "A=1" replaces "A=0" but leaves "AB=2" alone.
    const std::string name = add.substr(0, add.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(add);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[3] = {-1, -1, -1};
  int input_pipe[2] = {-1, -1};
  if (s.input == Channel::pipe || s.input == Channel::endless) {
    if (pipe2(input_pipe, O_CLOEXEC) != 0) {
      failure_ = std::string("pipe: ") + strerror(errno);
      return false;
    }
    fds[0] = input_pipe[0];
  } else {
    fds[0] = channel_fd(s.input, s.input_file, true);
  }
  fds[1] = channel_fd(s.output, s.output_file, false);
  fds[2] = channel_fd(s.error, s.error_file, false);
  for (int i = 0; i < 3; ++i) {
    // A file that cannot be opened gives -1, the same as a closed channel, so the kind of channel
    // has to tell the two apart.
    if (fds[i] == -2 || (fds[i] < 0 && i == 0 && s.input == Channel::file) ||
        (fds[i] < 0 && i == 1 && s.output == Channel::file) ||
        (fds[i] < 0 && i == 2 && s.error == Channel::file)) {
      failure_ = std::string("cannot open a standard channel: ") + strerror(errno);
      for (int fd : fds) {
        if (fd >= 0) close(fd);
      }
      if (input_pipe[1] >= 0) close(input_pipe[1]);
      return false;
    }
  }
  int told[2];
  if (pipe2(told, O_CLOEXEC) != 0) {
    failure_ = std::string("pipe: ") + strerror(errno);
    return false;
  }
  const std::string dir = s.dir.string();
  const pid_t pid = fork();
  if (pid == 0) {
    // The child: only calls that are safe after a fork.
    setsid();
    // The channel files were opened before this, so their relative paths start at the test's
    // folder, while a relative program path starts at dir.
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
      const int e = errno;
      (void)!write(told[1], &e, sizeof e);
      _exit(127);
    }
    // dup2 leaves the copy without the close-on-exec flag, so just the three channels pass through
    // the exec.
    for (int i = 0; i < 3; ++i) {
      if (fds[i] >= 0) {
        dup2(fds[i], i);
      } else {
        close(i);
      }
    }
    if (s.file_size_limit >= 0) {
      rlimit limit{static_cast<rlim_t>(s.file_size_limit), static_cast<rlim_t>(s.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The user goes last: once setuid has given up root, the groups could no longer be changed.
    if (s.user >= 0) {
      setgroups(0, nullptr);
      (void)!setgid(static_cast<gid_t>(s.user));
      (void)!setuid(static_cast<uid_t>(s.user));
    }
    // A signal mask outlives an exec, so one set in the test would otherwise block signals in the
    // program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    const int e = errno;
    (void)!write(told[1], &e, sizeof e);
    _exit(127);
  }
  // While the parent held this end open, the read below would never see the end of the pipe.
  close(told[1]);
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  if (pid < 0) {
    failure_ = std::string("fork: ") + strerror(errno);
    close(told[0]);
    if (input_pipe[1] >= 0) close(input_pipe[1]);
    return false;
  }
  system_->pid = pid;
  int e = 0;
  ssize_t n;
  do {
    n = read(told[0], &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  close(told[0]);
  // A whole errno means that chdir or the exec failed; a successful exec closes the pipe and read
  // returns 0. The wait then reaps the child, which left with 127.
  if (n == sizeof e) {
    failure_ = "cannot start " + binary.string() + ": " + strerror(e);
    wait(10000);
    if (input_pipe[1] >= 0) close(input_pipe[1]);
    return false;
  }
  if (s.input == Channel::endless) {
    system_->feeding.store(true);
    system_->feeder = std::thread(feed, input_pipe[1], s.repeated, &system_->feeding);
  } else {
    system_->input = input_pipe[1];
  }
  return true;
}

int Process::wait(int ms) {
  if (system_ == nullptr || system_->pid < 0) return system_ ? system_->status : -1;
  // Checks before it sleeps, so wait(0) looks once without waiting. wait(12) looks at 0, 5, 10 and
  // 15 ms and then gives up.
  for (int waited = 0;; waited += 5) {
    int status = 0;
    const pid_t got = waitpid(system_->pid, &status, WNOHANG);
    if (got == system_->pid) {
      // A child ended by SIGKILL (9) gives 137.
      system_->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      system_->pid = -1;
      return system_->status;
    }
    if (got < 0 && errno != EINTR) return -1;
    if (waited >= ms) return -1;
    pause_ms(5);
  }
}

// May reap the child; the exit code is kept, and a later wait returns it.
bool Process::running() { return system_ != nullptr && system_->pid >= 0 && wait(0) == -1; }

void Process::kill() {
  // The check on pid matters: kill with -1 would signal every process the test may signal. The
  // child still has to be waited for.
  if (system_ != nullptr && system_->pid >= 0) ::kill(system_->pid, SIGKILL);
}

bool Process::signal(int number) {
  return system_ != nullptr && system_->pid >= 0 && ::kill(system_->pid, number) == 0;
}

bool Process::write_input(const std::string& bytes) {
  if (system_ == nullptr || system_->input < 0) return false;
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(system_->input, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  timespec none{0, 0};
  // Takes a pending SIGPIPE away before the old mask returns; otherwise it would be delivered then
  // and could end the test.
  sigtimedwait(&pipe_signal, nullptr, &none);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return done == bytes.size();
}

void Process::close_input() {
  if (system_ != nullptr && system_->input >= 0) {
    close(system_->input);
    system_->input = -1;
  }
}

long Process::id() const { return system_ != nullptr ? static_cast<long>(system_->pid) : -1; }

std::filesystem::path program() { return LISTSYNC_BINARY; }

std::string given_name(const std::string& name) { return name; }

std::string shown_path(const std::filesystem::path& dir, const std::string& typed,
                       const std::string& suffix) {
  const std::string name = typed + suffix;
  std::string path = name.rfind('/', 0) == 0 ? "" : dir.string();
  size_t at = 0;
  while (at <= name.size()) {
    size_t end = name.find('/', at);
    if (end == std::string::npos) end = name.size();
    const std::string step = name.substr(at, end - at);
    // For dir "/t", typed "./a//b" and suffix ".inf", the steps ".", "a", "" and "b.inf" give
    // "/t/a/b.inf".
    if (!step.empty() && step != ".") path += "/" + step;
    at = end + 1;
  }
  return path;
}

bool has_signals() { return true; }
bool has_users() { return true; }
bool has_file_size_limit() { return true; }
std::filesystem::path full_device() {
  return access("/dev/full", W_OK) == 0 ? std::filesystem::path("/dev/full") : std::filesystem::path();
}

}  // namespace test_launch
