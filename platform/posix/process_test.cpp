// The POSIX process services, and the printing layer on real descriptors:
// runs and line ends as they reach a file, file types, exit hooks, the
// short-write report.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/posix/handle.h"
#include "runtime/print.h"

namespace {

TEST(PosixProcess, StandardHandlesAreNeverZero) {
  for (OsStdHandle which : {kOsStdIn, kOsStdOut, kOsStdErr}) {
    Handle h = os_std_handle(which);
    EXPECT_NE(h, kNoHandle);
    EXPECT_EQ(posix_fd(h), static_cast<int>(which));
  }
}

TEST(PosixProcess, FileTypes) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  char path[] = "/tmp/listsync_type_XXXXXX";
  int f = mkstemp(path);
  ASSERT_GE(f, 0);
  int null = open("/dev/null", O_RDONLY);
  const struct {
    int fd;
    int type;
  } cases[] = {{p[0], kOsFilePipe}, {s[0], kOsFilePipe}, {f, kOsFileDisk},
               {null, kOsFileChar}, {-5, kOsFileUnknown}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fd);
    EXPECT_EQ(os_file_type(posix_handle(c.fd)), c.type);
  }
  EXPECT_EQ(os_file_type(kNoHandle), kOsFileUnknown);
  EXPECT_EQ(os_file_type(kInvalidHandle), kOsFileUnknown);
  for (int fd : {p[0], p[1], s[0], s[1], f, null}) close(fd);
  unlink(path);
}

// Reads the records of a packet socket: each write arrives as one record.
std::vector<std::string> records(int fd) {
  std::vector<std::string> out;
  char buf[256];
  for (;;) {
    ssize_t k = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (k <= 0) break;
    out.emplace_back(buf, static_cast<size_t>(k));
  }
  return out;
}

TEST(Printing, LineFeedsBecomeCrLfAndRunsAreWrittenWhole) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, s), 0);
  Handle h = posix_handle(s[0]);
  const struct {
    const char* text;
    std::vector<std::string> writes;
  } cases[] = {
      {"a\nb", {"a", "\r\n", "b"}},
      {"a\r\n", {"a\r", "\r\n"}},
      {"\n\nxy", {"\r\n", "\r\n", "xy"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(print_text(h, c.text), 0);
    EXPECT_EQ(records(s[1]), c.writes);
  }
  EXPECT_EQ(print_text(h, 'Z'), 0);
  EXPECT_EQ(records(s[1]), std::vector<std::string>{"Z"});
  EXPECT_EQ(print_fmt(h, "%i-%s\n", 5, "x"), 0);
  EXPECT_EQ(records(s[1]), (std::vector<std::string>{"5-x", "\r\n"}));
  close(s[0]);
  close(s[1]);
}

TEST(Printing, ThroughAPipe) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_EQ(print_text(posix_handle(p[1]), "a\nb"), 0);
  close(p[1]);
  char buf[16] = {};
  EXPECT_EQ(read(p[0], buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "a\r\nb");
  close(p[0]);
}

// In a child: std_out on a pipe, std_err on a regular file (the types
// differ) or on a second pipe (same type). print_both writes to std_out, and
// to std_err only when the types differ. Exits with 3 when the channels were
// found to differ and each got the text, 4 when they were found equal and
// only std_out got it.
void both_channels_child(bool err_to_file) {
  int out[2];
  int err[2] = {-1, -1};
  char path[] = "/tmp/listsync_err_XXXXXX";
  if (pipe(out) != 0) _exit(9);
  if (err_to_file) {
    err[0] = mkstemp(path);
    err[1] = dup(err[0]);
    unlink(path);
  } else if (pipe(err) != 0) {
    _exit(9);
  }
  dup2(out[1], 1);
  dup2(err[1], 2);
  std_handles_init();
  char name[kHandleNameMax + 1];
  handle_name_get(std_out, name);
  if (std::strcmp(name, "<standard output>") != 0) _exit(8);
  print_both("hi\n");
  close(1);
  close(2);
  close(out[1]);
  close(err[1]);
  char got_out[32] = {};
  char got_err[32] = {};
  ssize_t k_out = read(out[0], got_out, sizeof got_out - 1);
  if (err_to_file) lseek(err[0], 0, SEEK_SET);
  ssize_t k_err = read(err[0], got_err, sizeof got_err - 1);
  bool out_ok = k_out == 3 && std::strcmp(got_out, "hi\n") == 0;
  if (out_err_differ) _exit(out_ok && k_err == 3 && std::strcmp(got_err, "hi\n") == 0 ? 3 : 7);
  _exit(out_ok && k_err == 0 ? 4 : 6);
}

TEST(PrintingDeathTest, OutErrDifferFollowsTheFileTypes) {
  EXPECT_EXIT(both_channels_child(true), testing::ExitedWithCode(3), "");
  EXPECT_EXIT(both_channels_child(false), testing::ExitedWithCode(4), "");
}

void debug_to_stderr(const char* text) {
  // A failed write has nowhere to be told (the C library marks write's
  // result as one to use, hence the test).
  const char prefix[] = "[debug] ";
  if (write(2, prefix, sizeof prefix - 1) < 0) return;
  if (write(2, text, strlen(text)) < 0) return;
}

// The user reads the file and the system's reason; the code position, the
// handle and the counts go to the debugger output.
TEST(PrintingDeathTest, ShortWriteIsReportedOnceAndExits1) {
  EXPECT_EXIT(
      {
        std_handles_init();
        os_set_debug_sink(debug_to_stderr);
        int ro = open("/dev/null", O_RDONLY);  // writes fail
        Handle h = posix_handle(ro);
        handle_name_set(h, "readonly.txt");
        handle_write(h, "abcdef", 6);
      },
      testing::ExitedWithCode(1),
      testing::ContainsRegex("^\\[debug\\] listsync: write failed at [0-9A-F]+: handle [0-9]+, "
                             "data [0-9A-F]+, 6 bytes asked, 0 written \\(readonly.txt\\)\n"
                             "listsync: cannot write readonly.txt: Bad file descriptor\n$"));
}

int hook_calls[3];
void hook_a() { ++hook_calls[0]; }
void hook_b() { ++hook_calls[1]; }
void hook_writes() {
  const char msg[] = "hook ran\n";
  if (write(2, msg, sizeof msg - 1) < 0) return;
}

TEST(ExitHooksDeathTest, EachHookRunsOnce) {
  EXPECT_EXIT(
      {
        os_add_exit_hook(hook_a);
        os_add_exit_hook(hook_b);
        os_add_exit_hook(hook_a);  // already there: still runs once
        os_run_exit_hooks();
        os_run_exit_hooks();
        os_add_exit_hook(hook_writes);
        os_exit(hook_calls[0] == 1 && hook_calls[1] == 1 ? 5 : 6);
      },
      testing::ExitedWithCode(5), "hook ran");
}

// A stop signal that comes while the stop signals are held waits for the
// outer release; then it ends the process through the hooks as ever.
void say(const char* text) {
  if (write(2, text, std::strlen(text)) < 0) return;
}
void hook_says_ended() { say("[ended by the signal]"); }

TEST(StopSignalsDeathTest, AHeldSignalWaitsForTheOuterRelease) {
  EXPECT_EXIT(
      {
        os_catch_stop_signals();
        os_add_exit_hook(hook_says_ended);
        os_hold_stop_signals();
        os_hold_stop_signals();
        raise(SIGTERM);
        say("[held]");
        os_release_stop_signals();
        say("[still held]");
        os_release_stop_signals();
        say("[not reached]");
        os_exit(0);
      },
      testing::ExitedWithCode(128 + SIGTERM),
      testing::StrEq("[held][still held][ended by the signal]"));
}

int slept_ms = 0;
void fake_sleep(int ms) { slept_ms += ms; }

TEST(PosixProcess, SleepHookReplacesSleeping) {
  os_set_sleep_hook(fake_sleep);
  os_sleep_ms(300000);
  os_sleep_ms(700);
  os_set_sleep_hook(nullptr);
  EXPECT_EQ(slept_ms, 300700);
  os_sleep_ms(1);  // real, and short
}

TEST(PosixProcess, MessageBoxWritesOnTheErrorChannel) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(os_message_box("Title", "some text"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Title: some text\n");
}

TEST(PosixProcess, CommandLineQuotesAProgramPathWithBlanks) {
  char arg0[] = "/opt/my tools/listsync";
  char arg1[] = "--ALL";
  char* argv[] = {arg0, arg1, nullptr};
  os_set_args(2, argv);
  EXPECT_STREQ(os_command_line(), "\"/opt/my tools/listsync\" --ALL");
  char bare[] = "listsync";  // found through PATH: the real executable
  char* argv2[] = {bare, nullptr};
  os_set_args(1, argv2);
  EXPECT_EQ(os_command_line()[0], '/');
}

TEST(PosixProcess, WriteAndReadRoundTrip) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::string big(100000, 'q');  // more than a pipe holds at once
  EXPECT_EQ(os_read(posix_handle(p[0]), nullptr, 0), 0u);
  pid_t child = fork();
  if (child == 0) {
    close(p[0]);
    _exit(os_write(posix_handle(p[1]), big.data(), big.size()) == big.size() ? 0 : 1);
  }
  close(p[1]);
  std::string got;
  char buf[4096];
  size_t k;
  while ((k = os_read(posix_handle(p[0]), buf, sizeof buf)) > 0) got.append(buf, k);
  close(p[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(got, big);
  EXPECT_EQ(os_write(kInvalidHandle, "x", 1), 0u);
}

}  // namespace
