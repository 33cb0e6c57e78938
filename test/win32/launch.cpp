// The launcher on Windows: CreateProcess with a command line whose words
// the C runtime of the child reads back as they were given, a detached
// process (no console), its standard channels as inherited handles.
#include "test/launch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace test_launch {

// One child as start() sets it up. The process handle stays open until wait() sees the end or
// release() closes it; status then keeps the exit code wait() read. The pipe's write end has one
// owner: input for a plain pipe, the feeder thread for an endless one.
struct Process::System {
  HANDLE process = nullptr;
  DWORD pid = 0;
  int status = -1;
  HANDLE input = nullptr;  // the write end of its standard input's pipe
  std::thread feeder;
  std::atomic<bool> feeding{false};
};

namespace {

// The word as the C runtime reads it back from a command line: in double
// quotes when it holds a blank, a tab or a quote or is empty, backslashes
// in front of a quote (and at the end) doubled, a quote as \".
void put_word(std::string& line, const std::string& word) {
  if (!line.empty()) line += ' ';
  // Backslashes alone need no quotes: C:\a\b goes out as it is, because the runtime takes them
  // literally unless a quote follows.
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
    line += word;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // A run of n backslashes before a quote becomes 2n + 1, the odd one escaping the quote: a\"b
    // is written as "a\\\"b". Before another character the run goes out unchanged.
    if (c == '"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

std::string last_error_text() {
  char text[512];
  const DWORD code = GetLastError();
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, sizeof text, nullptr);
  return n > 0 ? std::string(text, n) : "error " + std::to_string(code);
}

// The handle of a channel for the child, inheritable; nullptr for a
// closed one, INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE channel_handle(Channel c, const std::filesystem::path& file, bool for_input) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  switch (c) {
    case Channel::closed: return nullptr;
    case Channel::file:
      return for_input ? CreateFileA(file.string().c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                                     nullptr)
                       : CreateFileA(file.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
                                     CREATE_ALWAYS, 0, nullptr);
    default:
      return CreateFileA("NUL", for_input ? GENERIC_READ : GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  }
}

// Writes the same bytes over and over until release() clears the flag or a write fails, as it does
// once the child's read end is gone. The thread owns h and closes it; with no bytes the child
// meets the end of input at once.
void feed(HANDLE h, std::string bytes, std::atomic<bool>* feeding) {
  while (feeding->load() && !bytes.empty()) {
    DWORD done = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr)) break;
  }
  CloseHandle(h);
}

}  // namespace

void Process::release() {
  if (system_->feeder.joinable()) {
    // join() waits for a write in progress, which ends when the child reads on or its read end
    // closes. System is deleted after that, because the thread reads the flag inside it.
    system_->feeding.store(false);
    system_->feeder.join();
  }
  if (system_->process) CloseHandle(system_->process);
  delete system_;
  system_ = nullptr;
}

bool Process::start(const Start& s) {
  system_ = new System();
  const std::filesystem::path binary = s.program.empty() ? program() : s.program;
  std::string line;
  put_word(line, binary.string());
  for (const std::string& a : s.args) put_word(line, a);

  // The environment: the test's own with the given variables in place.
  std::vector<std::string> env;
  if (char* block = GetEnvironmentStringsA()) {
    for (char* e = block; *e; e += std::strlen(e) + 1) env.emplace_back(e);
    FreeEnvironmentStringsA(block);
  }
  for (const std::string& add : s.environment) {
    // The '=' is part of the compared prefix, so adding PATH=x replaces PATH and leaves PATHEXT
    // alone. Case is ignored, as Windows does for variable names.
    const std::string name = add.substr(0, add.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return _strnicmp(e.c_str(), name.c_str(), name.size()) == 0; });
    env.push_back(add);
  }
  std::string env_block;
  for (const std::string& e : env) env_block += e + '\0';
  env_block += '\0';

  HANDLE handles[3] = {nullptr, nullptr, nullptr};
  HANDLE input_write = nullptr;
  if (s.input == Channel::pipe || s.input == Channel::endless) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    if (!CreatePipe(&handles[0], &input_write, &sa, 0)) {
      failure_ = "CreatePipe: " + last_error_text();
      return false;
    }
    // CreatePipe made both ends inheritable. A child that inherited the write end would hold its
    // own input open and not see its end after close_input().
    SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
  } else {
    handles[0] = channel_handle(s.input, s.input_file, true);
  }
  handles[1] = channel_handle(s.output, s.output_file, false);
  handles[2] = channel_handle(s.error, s.error_file, false);
  for (HANDLE h : handles) {
    if (h == INVALID_HANDLE_VALUE) {
      failure_ = "cannot open a standard channel: " + last_error_text();
      for (HANDLE o : handles) {
        if (o != nullptr && o != INVALID_HANDLE_VALUE) CloseHandle(o);
      }
      if (input_write) CloseHandle(input_write);
      return false;
    }
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = handles[0];
  si.hStdOutput = handles[1];
  si.hStdError = handles[2];
  PROCESS_INFORMATION pi{};
  const std::string dir = s.dir.string();
  const BOOL ok = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, DETACHED_PROCESS,
                                 &env_block[0], dir.empty() ? nullptr : dir.c_str(), &si, &pi);
  // Taken before the CloseHandle calls below can change the last error.
  const std::string why = ok ? "" : last_error_text();
  // The child has its own copies. With the pipe's read end still open here, a write after the
  // child's end could block instead of failing.
  for (HANDLE h : handles) {
    if (h != nullptr) CloseHandle(h);
  }
  if (!ok) {
    failure_ = "cannot start " + binary.string() + ": " + why;
    if (input_write) CloseHandle(input_write);
    return false;
  }
  CloseHandle(pi.hThread);
  system_->process = pi.hProcess;
  system_->pid = pi.dwProcessId;
  if (s.input == Channel::endless) {
    // Set before the thread starts, or feed() could find it false and stop at once. System's input
    // stays null here, so write_input() returns false.
    system_->feeding.store(true);
    system_->feeder = std::thread(feed, input_write, s.repeated, &system_->feeding);
  } else {
    system_->input = input_write;
  }
  return true;
}

// Gives -1 while the child still runs after ms milliseconds, or when none was started. The call
// that sees the end closes the handle and stores the code, which later calls return.
int Process::wait(int ms) {
  if (system_ == nullptr || system_->process == nullptr) return system_ ? system_->status : -1;
  if (WaitForSingleObject(system_->process, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(system_->process, &code);
  CloseHandle(system_->process);
  system_->process = nullptr;
  system_->status = static_cast<int>(code);
  return system_->status;
}

// wait(0) also collects the exit code of a child that has ended, so a later wait() has it without
// the handle.
bool Process::running() { return system_ != nullptr && system_->process != nullptr && wait(0) == -1; }

void Process::kill() {
  // Does not wait for the end; a later wait() reports 137 for a child ended this way.
  if (system_ != nullptr && system_->process != nullptr) TerminateProcess(system_->process, 128 + 9);
}

bool Process::signal(int) { return false; }

bool Process::write_input(const std::string& bytes) {
  if (system_ == nullptr || system_->input == nullptr) return false;
  DWORD done = 0;
  return WriteFile(system_->input, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
         done == bytes.size();
}

void Process::close_input() {
  // Setting the handle to null makes a second call do nothing and write_input() return false.
  if (system_ != nullptr && system_->input != nullptr) {
    CloseHandle(system_->input);
    system_->input = nullptr;
  }
}

long Process::id() const { return system_ != nullptr ? static_cast<long>(system_->pid) : -1; }

std::filesystem::path program() {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  return std::filesystem::path(std::string(self, n)).parent_path() / "listsync.exe";
}

std::string given_name(const std::string& name) {
  std::string upper = name;
  if (!upper.empty()) CharUpperBuffA(&upper[0], static_cast<DWORD>(upper.size()));
  return upper;
}

// The name is put in upper case while folder and suffix keep theirs: list with .lst in C:\t gives
// C:\t\LIST.lst.
std::string shown_path(const std::filesystem::path& dir, const std::string& name,
                       const std::string& suffix) {
  const std::string whole = (dir / (given_name(name) + suffix)).string();
  char full[MAX_PATH * 2];
  const DWORD n = GetFullPathNameA(whole.c_str(), sizeof full, full, nullptr);
  // For a buffer that is too small the call returns the size it needs, hence the upper check on n.
  return n > 0 && n < sizeof full ? std::string(full, n) : whole;
}

bool has_signals() { return false; }
bool has_users() { return false; }
bool has_file_size_limit() { return false; }
std::filesystem::path full_device() { return {}; }

}  // namespace test_launch
