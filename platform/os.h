// The operating-system services that the rest of listsync uses, and nothing
// else. Every system header and every #ifdef lives below this interface, in
// the back ends of platform/. The services mirror what the program needs of
// the system: handles, files, the standard handles, the command line, sleep,
// threads, memory pages, process exit, the crash hook, beep, message box and
// debugger output.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// A file handle. 0 stands for "no file at all"; kInvalidHandle marks a
// failed open. Real handles are never 0 (the standard input included).
using Handle = intptr_t;
inline constexpr Handle kNoHandle = 0;
inline constexpr Handle kInvalidHandle = -1;

// ---- standard handles -------------------------------------------------------
enum OsStdHandle { kOsStdIn = 0, kOsStdOut = 1, kOsStdErr = 2 };
Handle os_std_handle(OsStdHandle which);

// File types, as the console system reports them.
enum OsFileType { kOsFileUnknown = 0, kOsFileDisk = 1, kOsFileChar = 2, kOsFilePipe = 3 };
int os_file_type(Handle h);

// ---- raw I/O ---------------------------------------------------------------
// Writes n bytes, retrying after interruptions and short writes; returns the
// number written (less than n only on a real failure).
size_t os_write(Handle h, const void* data, size_t n);
// True when the last os_write of the calling thread that fell short did so
// because nothing reads the other end any more (a pipe whose reader has
// gone). A broken pipe raises no signal: the write fails instead.
bool os_write_broken_pipe();
// Reads up to n bytes; returns the count, 0 at the end of the file or on error.
size_t os_read(Handle h, void* data, size_t n);

// ---- files -----------------------------------------------------------------
// access: 0 read, 1 write, 2 read and write. Every open and create takes an
// exclusive advisory lock without waiting, so a file that another process
// holds fails to open or create (no sharing). Result 0 on success, 1 on
// failure (then *out is kInvalidHandle).
int os_open(const char* name, int access, Handle* out);
// Opens an existing regular file for reading, never through a link (a
// link, a folder, a pipe or a device under the name fails), with the lock.
int os_open_own(const char* name, Handle* out);
// Creates a new file for reading and writing, with the lock; fails when
// anything stands under the name already (a link included, which is never
// followed): the system's reason then says that the file exists.
int os_create_new(const char* name, Handle* out);
// Removes what stands under the name so that a new file can be made there:
// a file (only while no other handle holds it: one that another run holds
// stays, "in use by another process"), or a link (the link itself, never
// what it points to). A folder is refused. 0 also when nothing was there.
int os_clear(const char* name);
// os_clear, then os_create_new: the name gets a new, empty file of its own.
int os_create(const char* name, Handle* out);
// Puts the file from in place of to in one step (rename; what stands under
// to, a link included, is replaced, never followed or written), and writes
// the folder's entries to the disk. On Windows the file must be closed.
int os_replace(const char* from, const char* to);
// What stands under a name: the name itself, a link is not followed.
enum OsNameKind { kOsNameNone = 0, kOsNameFile, kOsNameFolder, kOsNameLink, kOsNameOther };
int os_name_kind(const char* name);
// Writes what the system holds of the file to the disk (fsync).
int os_sync(Handle h);
// Cuts or extends the file to size bytes; the handle's position stays.
int os_truncate(Handle h, int64_t size);
int os_close(Handle h);
int os_delete(const char* name);
// Absolute path, whether or not the file exists: "." components and repeated
// separators are dropped; ".." is left to the file system on POSIX (so that
// a path through a symbolic link names what the shell opens) and folded on
// Windows, as the system does there. Returns the length of the full path;
// when it does not fit in cap bytes (NUL included) returns the length it
// needs and leaves dst empty; 0 when no full path can be formed.
size_t os_full_path(const char* name, char* dst, size_t cap);
// Moves to pos from the start of the file; pos -1 moves to the end. Returns
// the new position, or -1 on failure.
int64_t os_seek(Handle h, int64_t pos);
int64_t os_tell(Handle h);
// True when h has a regular file open and name names that same file (the
// same device and file number; links followed). False for anything else,
// also when name does not exist.
bool os_same_file(Handle h, const char* name);

// ---- the system's reason ----------------------------------------------------
// The system's reason for the last failed os_* call of this thread, in the
// system's words ("No such file or directory", "No space left on device");
// a file that another handle holds gives "in use by another process". The
// empty text when no call has failed since os_last_error_clear (or ever).
// Valid until the next os_* call of this thread.
const char* os_last_error_text();
// Forgets the reason, so that a later os_last_error_text tells whether the
// calls in between failed (a short read at the end of a file is no failure).
void os_last_error_clear();

// ---- conventions of the system ------------------------------------------------
// The word as the system's shell reads it back as one word: as it is when
// it holds only characters that the shell takes plainly, else quoted (on
// POSIX in single quotes, a quote inside as '\''; on Windows in double
// quotes). Into dst (cap bytes, NUL included); a word that does not fit is
// not written (dst empty) and the length it needs is returned; else its
// length.
size_t os_shell_quote(const char* word, char* dst, size_t cap);
// The folder separator of a full path: '/' on POSIX, '\\' on Windows.
char os_path_separator();
// True where the file system ignores letter case and the program's file
// names reach it upper-cased (Windows); false where names are case-sensitive
// and keep the case in which they were typed (POSIX).
bool os_names_upper_case();
// The line end of what is printed on the standard channels: LF on POSIX,
// where every tool reads lines so (a script's $(...), grep, file); CR LF on
// Windows. The files that the run writes end their lines with CR LF on
// every system.
const char* os_channel_line_end();

// ---- characters ----------------------------------------------------------------
// True when the screen shows the characters of a UTF-8 text: on POSIX when
// the user's locale (LC_ALL, LC_CTYPE or LANG) has the character set UTF-8
// (read once at start; the C library's own locale is left as it was); on
// Windows always, as its console takes any character through its
// wide-character calls.
bool os_screen_utf8();
// The number of terminal cells the Unicode character takes, as the system's
// character tables say: 1 or 2 for a printable character, 0 for one that
// joins the one before it (a combining mark), -1 for one that cannot be
// shown. Without such tables every character takes 1.
int os_char_width(uint32_t code_point);

// ---- process ---------------------------------------------------------------
// First thing of the process (main): every standard handle that it was
// started without is opened on the null device, so that no file opened
// later becomes the standard input, output or error (standard input then
// ends at once, like an empty pipe); the signals that end the process
// (interrupt, termination, hang-up, quit) run the exit hooks, unless the
// process was started with them ignored; a broken pipe ends no process
// (see os_write_broken_pipe).
void os_process_init();

// What is ending the process, for the exit hooks: set by the handler of the
// signal or console event that ends it, before it runs them; kOsStopNone for
// every other way out.
enum OsStopCause {
  kOsStopNone = 0,
  kOsStopInterrupt,  // Ctrl+C (SIGINT)
  kOsStopTerminate,  // SIGTERM; on Windows logoff or shutdown
  kOsStopHangUp,     // the terminal went away (SIGHUP); the console closed
  kOsStopQuit,       // SIGQUIT; Ctrl+Break
  kOsStopSignal,     // any other signal that ends a process (os_stop_signal)
};
OsStopCause os_stop_cause();
void os_set_stop_cause(OsStopCause cause);  // for the back ends' handlers
// The number of the signal that ends the process (0: none) and its name
// ("SIGUSR1"; the empty text for none), for the exit hooks.
int os_stop_signal();
void os_set_stop_signal(int sig);  // for the back ends' handlers
const char* os_signal_name(int sig);

// The program path and the arguments joined by single blanks.
const char* os_command_line();
// Records argc/argv for os_command_line and os_arg (called by main). argv
// stays valid while the arguments are used (main's own does).
void os_set_args(int argc, char** argv);
// The arguments behind the program path as the system split them: each one
// word, blanks included. os_arg(0) is the first; null past the last.
int os_arg_count();
const char* os_arg(int i);

// Ends the process at once with the code, after running the exit hooks (the
// terminal restore among them). Never returns.
[[noreturn]] void os_exit(int code);
// Registers a function that every way out of the process runs (normal exit,
// fatal error, crash, interrupt). At most 8; each runs once. It must be safe
// inside a signal handler.
void os_add_exit_hook(void (*fn)());
void os_run_exit_hooks();
// True once a way out has begun to run the exit hooks, on any thread.
bool os_exit_started();

// The lock that every drawing on the console holds. A way out that starts
// on a thread of its own while the program's threads go on (on Windows:
// Ctrl+C, Ctrl+Break and the console closing, whose handler the system runs
// on a new thread) takes it first, so that the console is never restored
// while another thread draws; it is never given back, as the process ends.
// The screen model registers its lock; until then nothing is taken.
using OsExitLock = void (*)();
void os_set_exit_lock(OsExitLock take);
void os_take_exit_lock();

// Has every signal that would end the process and is not a fault (on
// POSIX: interrupt, termination, hang-up and quit, and the user, timer,
// CPU-limit, bad-call, power and real-time signals) end it through the
// exit hooks, with the cause set, and code 128 + the signal; one that the
// process was started with ignored stays ignored. A broken pipe and a write
// past the file size limit are ignored: the write that meets them fails
// instead and says why. On Windows the console's events (Ctrl+C, Ctrl+Break,
// the console closing) are the console back end's, which takes them with
// the console. Once; later calls change nothing. os_process_init calls it.
void os_catch_stop_signals();
// Holds the stop signals of the calling thread back until the matching
// release (holds nest; the outer release lets a signal that came meanwhile
// in): for steps that a stop must not cut in two, such as putting the
// run's files in place. Safe in a signal handler. No-ops on Windows, where
// the console's events come on a thread of their own.
void os_hold_stop_signals();
void os_release_stop_signals();

// Sleeps on the calling thread. Tests make sleeps instant through the seam.
void os_sleep_ms(int ms);
using OsSleepHook = void (*)(int ms);
void os_set_sleep_hook(OsSleepHook hook);  // null restores real sleeping

// Waits while the byte holds old: until a thread that changes it calls
// os_wake_byte_waiters, or earlier (the caller looks at the byte again). On
// POSIX the waiter sleeps in the system (an atomic wait); the Windows tool
// chain's atomic wait can miss a wake-up, so there a waiter sleeps a
// millisecond (os_sleep_ms) and looks again.
void os_wait_byte_change(const std::atomic<uint8_t>& byte, uint8_t old);
void os_wake_byte_waiters(std::atomic<uint8_t>& byte);

// ---- file facts and the clock ----------------------------------------------
// What the decisions log records of a file: its size in bytes and the time
// of its last change (seconds since 1970-01-01 UTC).
struct OsFileFacts {
  int64_t size;
  int64_t modified;
};
// 0 with the facts of the named file (links followed); 1 when it has none.
int os_file_facts(const char* name, OsFileFacts* facts);
// The current time, seconds since 1970-01-01 UTC.
int64_t os_time_now();
// A time as the local calendar and clock show it.
struct OsCalendarTime {
  int year;    // e.g. 2026
  int month;   // 1-12
  int day;     // 1-31
  int hour;    // 0-23
  int minute;  // 0-59
  int second;  // 0-59 (60 for a leap second)
};
OsCalendarTime os_local_time(int64_t seconds);

// ---- threads ---------------------------------------------------------------
using OsThreadFn = void (*)(void* arg);
// Starts a thread; returns a non-zero id, 0 on failure. The new thread
// blocks the interrupt and resize signals, so that the main thread handles
// them, and has an alternate signal stack for crash reports.
uintptr_t os_thread_start(OsThreadFn fn, void* arg);
// Waits for the thread to end and releases it.
void os_thread_join(uintptr_t thread);

// ---- memory pages ----------------------------------------------------------
size_t os_page_size();
// Zero-filled pages, or null when the system refuses.
void* os_pages_alloc(size_t n);
int os_pages_free(void* block, size_t n);  // 0 on success

// ---- diagnostics -----------------------------------------------------------
// Beep: the terminal bell when there is a terminal; nothing otherwise.
void os_beep(int frequency_hz, int duration_ms);
// Message box: caption and message on the error channel.
int os_message_box(const char* caption, const char* message);
// Debugger output: nothing unless a debugger is attached; a test seam can
// receive every text instead.
void os_debug_output(const char* text);
using OsDebugSink = void (*)(const char* text);
void os_set_debug_sink(OsDebugSink sink);

// ---- crash hook ------------------------------------------------------------
// What the crash reporter learns about a fault, in the terms of the Windows
// exception record and context, whatever the system.
struct OsFault {
  uint32_t code;             // exception code, e.g. 0xC0000094
  uint64_t address;          // code address of the fault
  uint32_t info_count;       // number of information elements used
  uint64_t info[3];          // access kind, accessed address, status
  // Registers under the names of the 32-bit context; on x86-64 their 64-bit
  // counterparts (rip for Eip, rax for Eax, ...). Segment registers that the
  // system does not save are 0.
  uint64_t seg_ds, seg_cs, eip, eax;
  uint64_t seg_es, seg_ss, esp, ebx;
  uint64_t seg_fs, eflags, ebp, ecx;
  uint64_t seg_gs, esi, edi, edx;
  // A fault that came as a signal sent by a process (kill, raise, abort):
  // no access of the program's, but the signal and who sent it. sender is
  // -1 for a real fault; signal_name null where no signal is known.
  const char* signal_name;
  int64_t sender;
};
// The code of the software exception that an abort of the program (abort(),
// std::terminate) raises.
inline constexpr uint32_t kOsAbortCode = 0xE0000101;
using OsFaultHandler = void (*)(const OsFault& fault);
// Installs the handler for every unhandled fault (on Linux: SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP on an alternate stack) and abort (SIGABRT, as
// kOsAbortCode). The handler must not
// return; if it does, the process ends with code 1.
void os_set_fault_handler(OsFaultHandler handler);
// Raises a software exception with the code; it reaches the fault handler.
[[noreturn]] void os_raise_exception(uint32_t code);
// Sets the process priority to normal (the crash filter's first step).
void os_priority_normal();
