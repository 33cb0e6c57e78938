// The decisions log: writing its lines, reading back the log of an earlier
// run for --resume, and the logs' life across runs (see decision_log.h): the
// temporary name, the end line, the kept log and the log a killed run left.
#include "app/decision_log.h"

#include <cstring>

#include "app/names.h"
#include "app/run_state.h"
#include "platform/os.h"
#include "runtime/format.h"
#include "runtime/parse.h"
#include "runtime/print.h"
#include "runtime/text.h"
#include "system/file.h"
#include "system/process.h"

namespace {

// A log line: four names or paths of at most kQuotableMax characters, each
// of which may double, and the short fields between them.
constexpr int kQuotableMax = kFullPathSize;
constexpr int kQuotedSize = 2 * kQuotableMax + 1;
constexpr int kLogLineSize = 4 * kQuotedSize + 256;
constexpr int kRunFields = 14;
constexpr int kDecisionFields = 8;
constexpr int kEndFields = 2;
// The keys of one decision: each of the dialog's deciding keys at most once.
constexpr int kKeysMax = 7;
// A log larger than this is not read.
constexpr int64_t kLogSizeMax = 0x3FFFFFFF;

const char* marker() { return TXT("listsync decisions"); }
const char* end_marker() { return TXT("listsync end"); }
const char* stage_word(bool new_entry) { return new_entry ? TXT("new") : TXT("update"); }
// The keys that may decide a question, and those that may end one.
const char* deciding_keys() { return TXT("12345KQWERT"); }
const char* ending_keys() { return TXT("12345K"); }

// ---- reading logs --------------------------------------------------------------

// A log read whole, with a NUL behind its bytes; lines is the end of its
// last whole line (one with its line end): a last line without it, as a
// short write or a crash leaves it, is no line.
struct LogText {
  char* text = nullptr;
  char* end = nullptr;
  char* lines = nullptr;
};

// Reads the file of the open handle whole. 0, or 1 when it cannot be read.
int log_read_handle(Handle h, LogText* log) {
  file_seek(h, -1);
  const int64_t size = file_tell(h);
  file_seek(h, 0);
  if (size < 0 || size > kLogSizeMax) return 1;
  char* text = static_cast<char*>(page_alloc(static_cast<size_t>(size) + 1));
  int64_t got = 0;
  while (got < size) {
    const int n = file_read(h, text + got, static_cast<int>(size - got));
    if (n <= 0) break;
    got += n;
  }
  text[got] = 0;
  char* lines = text + got;
  while (lines > text && lines[-1] != '\n') --lines;
  *log = LogText{text, text + got, lines};
  return 0;
}

void log_release(LogText* log) {
  if (log->text != nullptr) page_free(log->text);
  *log = LogText{};
}

// The next whole line at at (lines ending at end): copied into dst (cap
// bytes) without its line end, a CR in front of the LF dropped, and *after
// set behind it. -1 when no whole line is left; a line longer than dst
// holds gives cap and the empty text, so that it is never taken for one.
int line_copy(const char* at, const char* end, char* dst, int cap, const char** after) {
  if (at >= end) return -1;
  const char* lf = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(end - at)));
  if (lf == nullptr) return -1;
  *after = lf + 1;
  const char* stop = lf > at && lf[-1] == '\r' ? lf - 1 : lf;
  const int n = static_cast<int>(stop - at);
  if (n >= cap) {
    dst[0] = 0;
    return cap;
  }
  memcpy(dst, at, static_cast<size_t>(n));
  dst[n] = 0;
  return n;
}

// Splits a line in place into fields at the tabs that stand outside double
// quotes. A quoted field loses its quotes and has its doubled quotes made
// single. Returns the number of fields (at most max; more make it max + 1),
// or -1 when a quote is not closed.
int fields_split(char* line, char** fields, int max) {
  int count = 0;
  char* p = line;
  for (;;) {
    if (count == max) return max + 1;
    char* field = p;
    if (*p == '"') {
      char* out = p;
      ++p;
      for (;;) {
        if (*p == 0) return -1;
        if (*p == '"') {
          if (p[1] != '"') break;
          ++p;
        }
        *out++ = *p++;
      }
      ++p;  // the closing quote
      *out = 0;
      if (*p != '\t' && *p != 0) return -1;
    } else {
      while (*p != '\t' && *p != 0) ++p;
    }
    fields[count++] = field;
    if (*p == 0) return count;
    *p++ = 0;
  }
}

enum LineKind { kLineOther, kLineDecision, kLineEnd };

// What a copied line is; its fields in f (split in place).
LineKind line_kind(char* copy, int length, char** f) {
  if (length >= kLogLineSize) return kLineOther;
  const int count = fields_split(copy, f, kDecisionFields);
  if (count == kEndFields && text_compare(f[0], end_marker()) == 0) return kLineEnd;
  if (count != kDecisionFields) return kLineOther;
  const bool family = text_compare(f[0], family_name_of(false)) == 0 ||
                      text_compare(f[0], family_name_of(true)) == 0;
  const bool stage = text_compare(f[1], stage_word(false)) == 0 ||
                     text_compare(f[1], stage_word(true)) == 0;
  return family && stage ? kLineDecision : kLineOther;
}

bool how_known(const char* how);

// What a log holds, read from its lines.
struct LogFacts {
  bool ours;      // its first line names a run of this program
  bool empty;     // no byte at all
  int decisions;  // decision lines
  int pending;    // decision lines behind the last end line
  bool open;      // a person's decision among them (how is not "answer")
};

LogFacts facts_of(const LogText& log) {
  LogFacts facts{false, log.text == log.end, 0, 0, false};
  static char copy[kLogLineSize];
  char* f[kRunFields + 1];
  const char* at = log.text;
  const char* after = nullptr;
  int n = line_copy(at, log.lines, copy, sizeof copy, &after);
  if (n < 0 || n >= kLogLineSize) return facts;
  facts.ours = fields_split(copy, f, kRunFields) == kRunFields && text_compare(f[0], marker()) == 0;
  if (!facts.ours) return facts;
  int personal = 0;
  for (at = after; (n = line_copy(at, log.lines, copy, sizeof copy, &after)) >= 0; at = after) {
    switch (line_kind(copy, n, f)) {
      case kLineDecision:
        ++facts.decisions;
        ++facts.pending;
        if (text_compare(f[6], decision_how_answer()) != 0) ++personal;
        break;
      case kLineEnd:
        facts.pending = 0;
        personal = 0;
        break;
      case kLineOther: break;
    }
  }
  facts.open = personal > 0;
  return facts;
}

// A file under one of the log's own names must be kept rather than
// replaced: an open log, or a file that is no log of this program and not
// empty (whatever it is, it is not the run's to destroy).
bool must_keep(const LogFacts& facts) { return facts.open || (!facts.ours && !facts.empty); }

// The full paths that a run line names (fields 3, 7 and 11: the list and
// the two reference files), into paths; false when it is no run line.
struct RunPaths {
  char list[kQuotedSize];
  char items[kQuotedSize];
  char groups[kQuotedSize];
};

bool run_paths_of(const LogText& log, RunPaths* paths) {
  static char copy[kLogLineSize];
  const char* after = nullptr;
  const int n = line_copy(log.text, log.lines, copy, sizeof copy, &after);
  char* f[kRunFields + 1];
  if (n < 0 || n >= kLogLineSize || fields_split(copy, f, kRunFields) != kRunFields ||
      text_compare(f[0], marker()) != 0) {
    return false;
  }
  text_copy_n(paths->list, f[3], kQuotedSize - 1);
  text_copy_n(paths->items, f[7], kQuotedSize - 1);
  text_copy_n(paths->groups, f[11], kQuotedSize - 1);
  return true;
}

bool same_paths(const RunPaths& a, const RunPaths& b) {
  return text_compare(a.list, b.list) == 0 && text_compare(a.items, b.items) == 0 &&
         text_compare(a.groups, b.groups) == 0;
}

// The paths of this run's own list and reference files.
void this_run_paths(RunPaths* paths) {
  char name[kHandleNameMax + 1];
  handle_name_get(run_files.list, name);
  text_copy_n(paths->list, name, kQuotedSize - 1);
  handle_name_get(run_files.simple_ref, name);
  text_copy_n(paths->items, name, kQuotedSize - 1);
  handle_name_get(run_files.group_ref, name);
  text_copy_n(paths->groups, name, kQuotedSize - 1);
}

// ---- writing lines ---------------------------------------------------------------

// The text with every double quote doubled, into dst (kQuotedSize bytes); a
// longer text is cut to kQuotableMax characters first.
void quote_into(char* dst, const char* text) {
  text_copy_n(dst, text, kQuotableMax);
  text_replace_all(dst, '"', TXT("\"\""));
}

// The local date and time of seconds into dst (32 bytes).
void time_text(int64_t seconds, char (&dst)[32]) {
  const OsCalendarTime t = os_local_time(seconds);
  fmt_text(dst, TXT("%04i-%02i-%02i %02i:%02i:%02i"), t.year, t.month, t.day, t.hour, t.minute,
           t.second);
}

// What the first line says of one file: its quoted full path, its size and
// the time of its last change.
struct FileLine {
  char path[kQuotedSize];
  long long size;
  char modified[32];
};

void file_line_of(Handle h, FileLine* f) {
  char name[kHandleNameMax + 1];
  handle_name_get(h, name);
  quote_into(f->path, name);
  OsFileFacts facts{0, 0};
  os_file_facts(name, &facts);
  f->size = facts.size;
  time_text(facts.modified, f->modified);
}

// ---- the state of this run's log --------------------------------------------------

Handle log_handle = kNoHandle;

// The earlier log of a resumed run. Lines are taken from next, each looked
// at in a copy, so the bytes from next on are always as the earlier run
// wrote them: they are what the run did not take again.
struct EarlierLog {
  LogText log;
  const char* next;
  bool taking;
  int taken;
};
EarlierLog earlier;

// The log that --resume takes, and whether it is listsync.log or
// listsync.log.1 itself (then its place may go to the new log, which holds
// every decision of it).
char resume_name[256];
bool resume_is_log = false;
bool resume_is_kept = false;

// What the end of the run does with listsync.log: keep it as listsync.log.1
// first (keep), and whether the new log is in place (placed, once).
bool keep_earlier = false;
std::atomic<bool> placing{false};

// The notes of what this run does with earlier logs.
constexpr int kNotes = 2;
constexpr int kNoteSize = 160;
char notes[kNotes][kNoteSize];
int note_count = 0;

template <class... A>
void note_add(const char* format, const A&... a) {
  if (note_count < kNotes) fmt_text_n(notes[note_count++], kNoteSize, format, a...);
}

[[noreturn]] void refused(const char* format, const char* a, const char* b = "",
                          const char* c = "") {
  print_fmt(std_err, format, a, b, c);
  proc_exit(1);
}

// The kind of what stands under one of the log's own names, refusing what
// could never be replaced (a folder), with the system's reason as an open
// for writing gives it.
int own_kind(const char* name) {
  const int kind = file_kind(name);
  if (kind == kOsNameFolder) {
    Handle probe = kInvalidHandle;
    if (file_open(name, 1, &probe) == 0) file_close(probe);
    refused(TXT("listsync: cannot create %s: %s\n"), name, os_last_error_text());
  }
  return kind;
}

// Reads one of the log's own files (a regular file under its name; nothing
// for a link or nothing there). A file that another run holds refuses the
// run.
bool own_read(const char* name, LogText* log) {
  if (own_kind(name) != kOsNameFile) return false;
  Handle h = kNoHandle;
  if (file_open_own(name, &h) != 0 || log_read_handle(h, log) != 0) {
    refused(TXT("listsync: cannot read %s: %s\n"), name, os_last_error_text());
  }
  file_close(h);
  return true;
}

// Writes the whole lines of a log from at to its end of lines, or those of
// them that are decisions (decisions_only), at the end of the file, with
// raw writes (safe in a signal handler). True when all went out.
bool lines_append(Handle h, const char* at, const char* end, bool decisions_only) {
  if (!decisions_only) {
    const size_t n = static_cast<size_t>(end - at);
    return n == 0 || os_write(h, at, n) == n;
  }
  static char copy[kLogLineSize];
  char* f[kDecisionFields + 1];
  for (;;) {
    const char* after = nullptr;
    const int n = line_copy(at, end, copy, sizeof copy, &after);
    if (n < 0) return true;
    const size_t bytes = static_cast<size_t>(after - at);
    if (line_kind(copy, n, f) == kLineDecision && os_write(h, at, bytes) != bytes) return false;
    at = after;
  }
}

// ---- a log that a killed run left ----------------------------------------------

// The next decision line from *at (lines ending at end): its bytes without
// the line end from *start, *length of them; false when none is left.
bool next_decision(const char** at, const char* end, const char** start, int* length) {
  static char copy[kLogLineSize];
  char* f[kDecisionFields + 1];
  for (;;) {
    const char* after = nullptr;
    const int n = line_copy(*at, end, copy, sizeof copy, &after);
    if (n < 0) return false;
    const char* line = *at;
    *at = after;
    if (line_kind(copy, n, f) != kLineDecision) continue;
    *start = line;
    *length = n;
    return true;
  }
}

// Where in the earlier log the decisions of the part begin to differ: the
// part's run took the earlier log's decisions again as far as they are the
// same, line for line. Gives the start of the first earlier decision that
// the part does not hold (the end of the log's lines when it holds all).
const char* common_end(const LogText& part, const LogText& log) {
  static char first[kLogLineSize];
  const char* pa = part.text;
  const char* pb = log.text;
  // Behind the run lines.
  if (line_copy(pa, part.lines, first, sizeof first, &pa) < 0) pa = part.lines;
  if (line_copy(pb, log.lines, first, sizeof first, &pb) < 0) return log.text;
  for (;;) {
    const char* a = nullptr;
    const char* b = nullptr;
    int na = 0;
    int nb = 0;
    const bool more = next_decision(&pa, part.lines, &a, &na);
    if (!next_decision(&pb, log.lines, &b, &nb)) return log.lines;
    if (!more || na != nb || memcmp(a, b, static_cast<size_t>(na)) != 0) return b;
  }
}

// Whether log b holds every decision of log a, in a's order (a resumed run
// writes the decisions it took again first and the rest at its end): then
// a may be replaced, as nothing of it is lost.
bool held_in(const LogText& a, const LogText& b) {
  const char* pa = a.text;
  const char* pb = b.text;
  const char* line_a = nullptr;
  const char* line_b = nullptr;
  int na = 0;
  int nb = 0;
  while (next_decision(&pa, a.lines, &line_a, &na)) {
    for (;;) {
      if (!next_decision(&pb, b.lines, &line_b, &nb)) return false;
      if (na == nb && memcmp(line_a, line_b, static_cast<size_t>(na)) == 0) break;
    }
  }
  return true;
}

// What listsync.log.1 is to the listsync.log (log) that may take its
// place: held, when it is a log of this program whose decisions log holds
// (then log, and not the kept one, is what must not be lost); must stay,
// when it must be kept and is not held.
struct KeptState {
  bool held;
  bool must_stay;
};

KeptState kept_state(const LogText& log) {
  LogText kept;
  if (!own_read(log_kept_name(), &kept)) return KeptState{false, false};
  const LogFacts facts = facts_of(kept);
  const bool held = facts.ours && held_in(kept, log);
  log_release(&kept);
  return KeptState{held, must_keep(facts) && !held};
}

// A listsync.log.part under which a killed run left its decisions becomes
// listsync.log, as that run would have put it in place had it stopped:
// with the decisions of the listsync.log that it continued behind its own,
// when that log was made for the same files and is open (the part's run
// took them again as far as both agree). An open listsync.log of other
// files is kept as listsync.log.1 first. A part without decisions is left
// for the create of the new log to clear.
void part_take_in() {
  LogText part;
  if (!own_read(log_part_name(), &part)) return;
  const LogFacts part_facts = facts_of(part);
  RunPaths part_paths{};
  if (!part_facts.ours || part_facts.decisions == 0 || !run_paths_of(part, &part_paths)) {
    log_release(&part);
    return;
  }
  LogText log;
  const bool log_there = own_read(log_file_name(), &log);
  const LogFacts log_facts = log_there ? facts_of(log) : LogFacts{false, true, 0, 0, false};
  RunPaths log_paths{};
  const bool continued = log_there && log_facts.open && run_paths_of(log, &log_paths) &&
                         same_paths(part_paths, log_paths);
  // The log that the part replaces goes to listsync.log.1 when it must be
  // kept, or when it holds the one there (which it then carries on).
  const KeptState kept = log_there && !continued ? kept_state(log) : KeptState{false, false};
  const bool keep = log_there && !continued && (must_keep(log_facts) || kept.held);
  if (keep && must_keep(log_facts) && kept.must_stay) {
    refused(TXT("listsync: %s holds the decisions of a run that was killed, and %s and %s both "
                "hold decisions that no later run took again; move one of the three away, then "
                "run again\n"),
            log_part_name(), log_file_name(), log_kept_name());
  }
  // The part's last line may be torn: it ends at its last whole line, and
  // the decisions it continued follow.
  Handle h = kNoHandle;
  if (file_open(log_part_name(), 2, &h) != 0 ||
      file_truncate(h, static_cast<int64_t>(part.lines - part.text)) != 0) {
    refused(TXT("listsync: cannot write %s: %s\n"), log_part_name(), os_last_error_text());
  }
  file_seek(h, -1);
  if (continued && !lines_append(h, common_end(part, log), log.lines, true)) {
    refused(TXT("listsync: cannot write %s: %s\n"), log_part_name(), os_last_error_text());
  }
  const bool synced = file_sync(h) == 0;
  file_close(h);
  if (!synced || (keep && file_replace(log_file_name(), log_kept_name()) != 0) ||
      file_replace(log_part_name(), log_file_name()) != 0) {
    refused(TXT("listsync: cannot put %s in place of %s: %s\n"), log_part_name(), log_file_name(),
            os_last_error_text());
  }
  note_add(TXT("%s of a run that was killed (%i decision%1p) is now %s"), log_part_name(),
           part_facts.decisions, log_file_name());
  if (keep && must_keep(log_facts)) {
    note_add(TXT("the %s before it (%i decision%1p no run took again) is kept as %s"),
             log_file_name(), log_facts.pending, log_kept_name());
  }
  log_release(&part);
  log_release(&log);
}

// ---- the log that --resume takes --------------------------------------------------

// Reads the log to take, knowing whether it is listsync.log or
// listsync.log.1 itself, and checks that it was made for this run's files.
void resume_load() {
  const char* name = resume_name;
  Handle h = kNoHandle;
  // The log's own names are never read through a link; a log that the
  // user names is opened as the user names it.
  const bool own_name = text_compare(name, text_unmask(log_file_name())) == 0 ||
                        text_compare(name, text_unmask(log_kept_name())) == 0;
  if ((own_name ? file_open_own(name, &h) : file_open(name, 0, &h)) != 0) {
    refused(TXT("listsync: --resume needs the decisions log %s of an earlier run, and it cannot "
                "be opened: %s\n"),
            name, os_last_error_text());
  }
  resume_is_log = file_same(h, log_file_name());
  resume_is_kept = file_same(h, log_kept_name());
  LogText log;
  if (log_read_handle(h, &log) != 0) {
    refused(TXT("listsync: --resume: the decisions log %s cannot be read\n"), name);
  }
  file_close(h);
  RunPaths logged{}, ours{};
  this_run_paths(&ours);
  if (!run_paths_of(log, &logged) || !same_paths(logged, ours)) {
    refused(TXT("listsync: --resume: the decisions log %s was not made for this list and "
                "database\n"),
            name);
  }
  const char* after = nullptr;
  static char copy[kLogLineSize];
  line_copy(log.text, log.lines, copy, sizeof copy, &after);
  earlier = EarlierLog{log, after, true, 0};
}

// Whether the end of the run keeps listsync.log as listsync.log.1: when it
// must be kept (an open log, or a file that is no log) and the new log does
// not hold it (it is not the one taken again). An open listsync.log.1 that
// is not the one taken again is never replaced: the run is refused.
void keep_plan() {
  LogText log;
  if (!own_read(log_file_name(), &log)) return;
  const LogFacts facts = facts_of(log);
  // Taken again now, listsync.log is held by the new log, and with it
  // whatever it held.
  if (resume_is_log) {
    log_release(&log);
    return;
  }
  // Otherwise it goes to listsync.log.1 when it must be kept, and also when
  // it holds the one there, so that the decisions of that one stay in the
  // kept log. The one there may go only when it is taken again now or
  // listsync.log holds it.
  const KeptState kept = kept_state(log);
  log_release(&log);
  if (!must_keep(facts)) {
    keep_earlier = kept.held;
    return;
  }
  if (!resume_is_kept && kept.must_stay) {
    refused(TXT("listsync: %s and %s both hold decisions that no later run took again; continue "
                "with listsync --resume (or --resume=%s), or move one of them away\n"),
            log_file_name(), log_kept_name(), log_kept_name());
  }
  keep_earlier = true;
  if (facts.ours) {
    note_add(TXT("the earlier %s (%i decision%1p no run took again) is kept as %s"), log_file_name(),
             facts.pending, log_kept_name());
  } else {
    note_add(TXT("the earlier %s, which is no decisions log of listsync, is kept as %s"),
             log_file_name(), log_kept_name());
  }
}

// ---- the end of the run ---------------------------------------------------------

// The end step of the run: the log goes in place. The decisions of the
// earlier log that were not taken again follow this run's own (behind its
// end line at the normal end); the file is written to the disk; an
// earlier listsync.log that must be kept goes to listsync.log.1; the new log
// takes the name listsync.log. Safe in a signal handler, but for the end
// line, which only the normal end on the main thread writes.
void log_place(bool complete) {
  if (log_handle == kNoHandle || placing.exchange(true)) return;
  bool whole = true;
  if (complete) {
    char when[32];
    time_text(os_time_now(), when);
    char line[64];
    const int n = fmt_text(line, TXT("%s\t%s\r\n"), end_marker(), when);
    whole = os_write(log_handle, line, static_cast<size_t>(n)) == static_cast<size_t>(n);
  }
  // No run has taken them again: they stand as decisions still to take,
  // without the end line of the run that made them.
  if (earlier.log.text != nullptr) {
    whole = lines_append(log_handle, earlier.next, earlier.log.lines, true) && whole;
  }
  whole = whole && file_sync(log_handle) == 0;
  file_close(log_handle);
  log_handle = kNoHandle;
  if (!whole) {
    print_fmt(std_err, TXT("listsync: cannot write %s: %s; %s is as it was\n"), log_part_name(),
              os_last_error_text(), log_file_name());
    return;
  }
  if (keep_earlier && file_replace(log_file_name(), log_kept_name()) != 0) {
    print_fmt(std_err, TXT("listsync: cannot keep %s as %s: %s; the decisions of this run are in %s\n"),
              log_file_name(), log_kept_name(), os_last_error_text(), log_part_name());
    return;
  }
  if (file_replace(log_part_name(), log_file_name()) != 0) {
    print_fmt(std_err, TXT("listsync: cannot put %s in place: %s; the decisions of this run are in "
                           "%s\n"),
              log_file_name(), os_last_error_text(), log_part_name());
  }
}

// ---- what a decision of the log may be --------------------------------------------

bool how_known(const char* how) {
  for (const char* known : {decision_how_typed(), decision_how_auto(), decision_how_kept(),
                            decision_how_answer()}) {
    if (text_compare(how, known) == 0) return true;
  }
  return false;
}

// The keys are the dialog's deciding keys, each at most once, and the last
// one ends a question.
bool keys_possible(const char* keys) {
  const int n = text_len(keys);
  if (n == 0 || n > kKeysMax) return false;
  for (int i = 0; i < n; ++i) {
    if (text_find(deciding_keys(), keys[i]) == nullptr) return false;
    for (int k = 0; k < i; ++k) {
      if (keys[k] == keys[i]) return false;
    }
  }
  return text_find(ending_keys(), keys[n - 1]) != nullptr;
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Every control character of the written name stands in one of the two
// names too: the dialog's edits take printable characters only, so the
// name written can hold only those that a name brought with it.
bool controls_from_names(const char* written, const char* list_name, const char* db_name) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(written); *p != 0; ++p) {
    if (is_control(*p) && strchr(list_name, *p) == nullptr && strchr(db_name, *p) == nullptr) {
      return false;
    }
  }
  return true;
}

// Whether the decision could have come from its keys for this question: the
// dialog writes one of the two names, a join of them or an edit of one
// (which takes printable characters only), at most a name's length, never
// empty but for a decline or from an empty name.
bool decision_possible(char* const* f, bool new_entry) {
  const char* list_name = f[3];
  const char* db_name = f[4];
  const char* keys = f[5];
  const char* written = f[7];
  if (!keys_possible(keys) || !how_known(f[6])) return false;
  const char last = keys[text_len(keys) - 1];
  const bool declined = new_entry && (last == '3' || last == 'K');
  if (declined) return written[0] == 0;
  if (written[0] == 0) return list_name[0] == 0 || db_name[0] == 0;
  const int bytes = text_len(written);
  if (bytes > kNameMaxBytes || name_fit(written, -1, kNameChars) != bytes) return false;
  return controls_from_names(written, list_name, db_name);
}

}  // namespace

const char* decision_how_typed() { return TXT("typed"); }
const char* decision_how_auto() { return TXT("auto"); }
const char* decision_how_kept() { return TXT("kept"); }
const char* decision_how_answer() { return TXT("answer"); }

void decision_log_load() {
  // The log to take may be the part that a killed run left: it is taken in
  // first and then read under its new name.
  text_copy(resume_name, run_options.resume_log[0] != 0 ? run_options.resume_log
                                                        : text_unmask(log_file_name()));
  if (run_options.resume && file_kind(resume_name) == kOsNameFile &&
      file_kind(log_part_name()) == kOsNameFile) {
    Handle h = kNoHandle;
    if (file_open(resume_name, 0, &h) == 0) {
      if (file_same(h, log_part_name())) text_copy(resume_name, text_unmask(log_file_name()));
      file_close(h);
    }
  }
  part_take_in();
  if (run_options.resume) resume_load();
  // The new log's own name must be free to take.
  own_kind(log_part_name());
  keep_plan();
}

void decision_log_start() {
  file_create(log_part_name(), 0, &log_handle);
  char when[32];
  time_text(os_time_now(), when);
  FileLine list{}, items{}, groups{};
  file_line_of(run_files.list, &list);
  file_line_of(run_files.simple_ref, &items);
  file_line_of(run_files.group_ref, &groups);
  char line[kLogLineSize];
  fmt_text(line,
           TXT("%s\t%s\tlist\t\"%s\"\t%~i\t%s\titems\t\"%s\"\t%~i\t%s\tgroups\t\"%s\"\t%~i\t%s"),
           marker(), when, list.path, list.size, list.modified, items.path, items.size,
           items.modified, groups.path, groups.size, groups.modified);
  print_line(log_handle, line);
  // Plain before a signal handler may need them.
  text_unmask(log_file_name());
  text_unmask(log_part_name());
  text_unmask(log_kept_name());
  run_add_end_step(log_place);
}

void decision_log_write(const Decision& d) {
  if (log_handle == kNoHandle) return;
  char list_name[kQuotedSize], db_name[kQuotedSize], written[kQuotedSize];
  quote_into(list_name, d.list_name);
  quote_into(db_name, d.db_name);
  quote_into(written, d.written);
  char line[kLogLineSize];
  fmt_text(line, TXT("%s\t%s\t%04x\t\"%s\"\t\"%s\"\t%s\t%s\t\"%s\""), family_name(),
           stage_word(d.new_entry), d.number, list_name, db_name, d.keys, d.how, written);
  // One write of the whole line: a stop between two decisions finds every
  // line whole.
  print_line(log_handle, line);
}

bool decision_replay(bool new_entry, EntryNumber number, const char* list_name,
                     const char* db_name, Decision* d) {
  if (!earlier.taking) return false;
  static char copy[kLogLineSize];
  char* f[kDecisionFields + 1];
  for (;;) {
    const char* after = nullptr;
    const int n = line_copy(earlier.next, earlier.log.lines, copy, sizeof copy, &after);
    const LineKind kind = n < 0 ? kLineOther : line_kind(copy, n, f);
    // The end line of a run that finished is passed over.
    if (kind == kLineEnd) {
      earlier.next = after;
      continue;
    }
    uint16_t logged = 0;
    const char* number_end = nullptr;
    const bool same = kind == kLineDecision && text_compare(f[0], family_name()) == 0 &&
                      text_compare(f[1], stage_word(new_entry)) == 0 &&
                      parse_hex16(f[2], &number_end, &logged) == 0 && *number_end == 0 &&
                      logged == number && text_compare(f[3], list_name) == 0 &&
                      text_compare(f[4], db_name) == 0 && decision_possible(f, new_entry);
    if (!same) {
      earlier.taking = false;
      return false;
    }
    earlier.next = after;
    ++earlier.taken;
    *d = Decision{new_entry, number, f[3], f[4], f[5], f[6], f[7]};
    return true;
  }
}

int decision_replayed_count() { return earlier.taken; }

const char* decision_resume_log_name() { return resume_name[0] != 0 ? resume_name : log_file_name(); }

const char* decision_log_note(int i) { return i >= 0 && i < note_count ? notes[i] : nullptr; }
