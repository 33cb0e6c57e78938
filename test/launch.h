// The one way in which tests start the built program (or this test binary)
// as a process of its own, the same on both systems: the process is
// started directly, no shell reads its arguments, and it runs without a
// terminal or console (a session of its own on POSIX, a detached process
// on Windows), so that it draws on its in-memory console and skips the
// pauses that let a person read the screen. Its standard channels are the
// null device, files, or a pipe that the test writes (keys that come while
// the program waits).
//
// The system's own part is test/posix/launch.cpp or test/win32/launch.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_launch {

// How a standard channel is given to the program.
enum class Channel {
  null_device,  // reads as its end at once, takes whatever is written
  file,         // the file named beside it (read, or created anew)
  pipe,         // standard input only: Process::write_input and close_input
  endless,      // standard input only: the repeated bytes, for as long as it reads
  closed,       // the program starts without it
};

struct Start {
  std::vector<std::string> args;  // each one word, as it is
  std::filesystem::path dir;      // the current folder (empty: the test's own)
  std::filesystem::path program;  // empty: the built listsync
  Channel input = Channel::null_device;
  std::filesystem::path input_file;
  std::string repeated;  // Channel::endless: the bytes that come again and again
  Channel output = Channel::null_device;
  std::filesystem::path output_file;
  Channel error = Channel::null_device;
  std::filesystem::path error_file;
  // Variables given to the program beside the test's own: "NAME=value".
  std::vector<std::string> environment;
  // POSIX only (Windows has neither): the user and group the program runs
  // as (-1: the test's own), and the largest file it may write, in bytes
  // (-1: no limit), as ulimit -f sets it.
  int user = -1;
  long long file_size_limit = -1;
};

class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // A program still running is killed and waited for.
  ~Process();
  // Starts the program; false (and why in failure()) when it cannot start.
  bool start(const Start& start);
  // Waits at most ms milliseconds for the end: the exit code (on POSIX 128
  // plus the signal that ended it), or -1 when it still runs.
  int wait(int ms);
  bool running();
  // Ends it at once, with nothing of its own done, as SIGKILL does: its exit
  // code is then 128 + 9 on both systems.
  void kill();
  // Sends the POSIX signal; false where there are none (Windows).
  bool signal(int number);
  // The pipe on its standard input (Channel::pipe).
  bool write_input(const std::string& bytes);
  void close_input();
  long id() const;
  const std::string& failure() const { return failure_; }

 private:
  // What the system's part keeps of the process, given back once it ended.
  void release();
  struct System;
  System* system_ = nullptr;
  std::string failure_;
};

// Starts the program and waits for its end: its exit code, or -1 when it
// did not end within timeout_ms (it is killed then) or could not start (the
// test fails, with the reason).
int run(const Start& start, int timeout_ms = 120000);

// The built listsync: LISTSYNC_BINARY, or on Windows the listsync.exe
// beside this test binary (the build's folder as Windows names it).
std::filesystem::path program();

// A name as the command line hands it on to the program: upper-cased on
// Windows, where the file system ignores letter case; as typed on POSIX.
std::string given_name(const std::string& name);

// The full path that the program shows for a name given to it in the
// folder dir, with a suffix that the program puts behind it (".inf"): on
// POSIX the folder, then the name without its "." steps and doubled
// separators ("..", which the file system resolves, stays); on Windows the
// name upper-cased (not the suffix), as it reaches the file system there,
// and the whole path as the system forms it (".." folded, backslashes).
std::string shown_path(const std::filesystem::path& dir, const std::string& name,
                       const std::string& suffix = "");

// What the system lacks, for the tests that need it: POSIX signals,
// running as another user, a limit on the size of the files a process
// writes, and a device that is always full.
bool has_signals();
bool has_users();
bool has_file_size_limit();
// The always-full device ("/dev/full"), empty where there is none.
std::filesystem::path full_device();

}  // namespace test_launch
