// The decisions log: writing its lines, and reading back the log of an
// earlier run for --resume.
#include "app/decision_log.h"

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

Handle log_handle = kNoHandle;

// The earlier log of a resumed run, whole in one block with a NUL behind it.
// Decision lines are taken one by one from next; a line is split (and so
// changed) only when it is looked at, and it is either taken or it ends the
// taking, so the lines from next on are always as the earlier run wrote them.
struct EarlierLog {
  char* text;
  char* end;
  char* next;
  bool taking;
  int taken;
};
EarlierLog earlier;

const char* marker() { return TXT("listsync decisions"); }
const char* stage_word(bool new_entry) { return new_entry ? TXT("new") : TXT("update"); }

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
    if (*p == 0) {
      *p = 0;
      return count;
    }
    *p++ = 0;
  }
}

// The next line from *at (ending at end): cut at its line end (a CR in
// front of the LF is dropped) and *at moved behind it. Null at the end.
char* line_take(char** at, char* end) {
  if (*at >= end) return nullptr;
  char* line = *at;
  char* p = line;
  while (p < end && *p != '\n') ++p;
  *at = p < end ? p + 1 : end;
  if (p > line && p[-1] == '\r') --p;
  *p = 0;
  return line;
}

// The earlier log's line 1 against this run's files; 0 when it names the
// same list and database files.
int run_line_check(char* line) {
  char* f[kRunFields + 1];
  if (fields_split(line, f, kRunFields) != kRunFields || text_compare(f[0], marker()) != 0) {
    return 1;
  }
  const struct {
    int field;
    Handle handle;
  } files[] = {{3, run_files.list}, {7, run_files.simple_ref}, {11, run_files.group_ref}};
  for (const auto& file : files) {
    char name[kHandleNameMax + 1];
    handle_name_get(file.handle, name);
    if (text_compare(f[file.field], name) != 0) return 1;
  }
  return 0;
}

[[noreturn]] void resume_refused(const char* format) {
  print_fmt(std_err, format, log_file_name());
  proc_exit(1);
}

// At every way out while decisions of the earlier log are still being
// taken: they are written behind this run's, so a further --resume finds
// them all. Safe in a signal handler: one write of bytes in memory.
void untaken_keep() {
  if (!earlier.taking || log_handle == kNoHandle || earlier.next >= earlier.end) return;
  os_write(log_handle, earlier.next, static_cast<size_t>(earlier.end - earlier.next));
}

}  // namespace

const char* decision_how_typed() { return TXT("typed"); }
const char* decision_how_auto() { return TXT("auto"); }
const char* decision_how_kept() { return TXT("kept"); }
const char* decision_how_answer() { return TXT("answer"); }

void decision_log_load() {
  Handle h = kNoHandle;
  if (file_open(log_file_name(), 0, &h) != 0) {
    resume_refused(TXT("listsync: --resume needs the decisions log %s of an earlier run in "
                       "this folder, and it cannot be opened\n"));
  }
  file_seek(h, -1);
  const int64_t size = file_tell(h);
  file_seek(h, 0);
  if (size < 0 || size > 0x3FFFFFFF) {
    resume_refused(TXT("listsync: --resume: the decisions log %s cannot be read\n"));
  }
  char* text = static_cast<char*>(page_alloc(static_cast<size_t>(size) + 1));
  int64_t got = 0;
  while (got < size) {
    const int n = file_read(h, text + got, static_cast<int>(size - got));
    if (n <= 0) break;
    got += n;
  }
  file_close(h);
  text[got] = 0;
  earlier = EarlierLog{text, text + got, text, true, 0};
  char* first = line_take(&earlier.next, earlier.end);
  if (first == nullptr || run_line_check(first) != 0) {
    resume_refused(TXT("listsync: --resume: the decisions log %s was not made for this list "
                       "and database\n"));
  }
}

void decision_log_start() {
  file_create(log_file_name(), 0, &log_handle);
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
  if (earlier.text != nullptr) os_add_exit_hook(untaken_keep);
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
  print_line(log_handle, line);
}

bool decision_replay(bool new_entry, EntryNumber number, const char* list_name,
                     const char* db_name, Decision* d) {
  if (!earlier.taking) return false;
  char* at = earlier.next;
  char* line = line_take(&at, earlier.end);
  char* f[kDecisionFields + 1];
  uint16_t logged = 0;
  const char* number_end = nullptr;
  const bool same =
      line != nullptr && fields_split(line, f, kDecisionFields) == kDecisionFields &&
      text_compare(f[0], family_name()) == 0 && text_compare(f[1], stage_word(new_entry)) == 0 &&
      parse_hex16(f[2], &number_end, &logged) == 0 && *number_end == 0 && logged == number &&
      text_compare(f[3], list_name) == 0 && text_compare(f[4], db_name) == 0 && f[5][0] != 0;
  if (!same) {
    earlier.taking = false;
    return false;
  }
  earlier.next = at;
  ++earlier.taken;
  *d = Decision{new_entry, number, f[3], f[4], f[5], f[6], f[7]};
  return true;
}

int decision_replayed_count() { return earlier.taken; }

void decision_log_finish() { earlier.taking = false; }
