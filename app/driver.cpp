// The top of the update run: run state, start-up with the command line, the
// common exit path, the fatal reports and the run's status rows.
#include "app/driver.h"

#include "app/dialog.h"
#include "app/entry_text.h"
#include "app/run_files.h"
#include "console/keyboard.h"
#include "console/message.h"
#include "console/screen.h"
#include "platform/os.h"
#include "runtime/format.h"
#include "runtime/text.h"
#include "system/crash.h"
#include "system/file.h"
#include "system/process.h"

RunOptions run_options;
bool group_pass;
uint16_t list_line_number;
EntryNumber reference_number;
uint16_t pass_total;
uint16_t pass_done;
EntryNumber current_entry;
RunFiles run_files;

namespace {

// Buffers of the command line: each word as typed (at most 255 characters).
constexpr int kWordSize = kArgTextMax + 1;
// A formatted fatal message is cut to 255 characters.
constexpr int kFatalMessageSize = 256;
// The tail of the command line as cmdline_split delivers it.
constexpr int kTailSize = 32768;

// The list file's full path, for the list-error heading.
char list_path[kFullPathSize];

// Cuts n characters out of text at offset, moving the rest left over them.
void cut_chars(char* text, int offset, int n) {
  char* dst = text + offset;
  const char* src = dst + n;
  while ((*dst++ = *src++) != 0) {
  }
}

void replace_tabs(char* text) {
  for (; *text != 0; ++text)
    if (*text == '\t') *text = ' ';
}

}  // namespace

const char* family_name() { return group_pass ? TXT("groups") : TXT("items"); }

// ---- command line ----------------------------------------------------------------

int run_args_read(char* args, RunOptions* options, char* base, char* list) {
  struct Option {
    const char* text;
    bool* flags[4];
  };
  const Option table[] = {
      {TXT("--GRADE"), {&options->refresh_grade}},
      {TXT("--LEVEL"), {&options->refresh_level}},
      {TXT("--STAMP"), {&options->refresh_stamp}},
      {TXT("--AMOUNT"), {&options->refresh_amount}},
      {TXT("--ALL"),
       {&options->refresh_grade, &options->refresh_level, &options->refresh_stamp,
        &options->refresh_amount}},
      {TXT("--ADMIT"), {&options->admit_all}},
  };
  // The options are found on an upper-cased copy; the same characters are
  // cut from both, so the words keep their case where file names are
  // case-sensitive (POSIX). Where the file system ignores case (Windows),
  // the names reach it upper-cased, as on the original system.
  char upper[kArgTextMax + 1];
  text_copy_n(upper, args, kArgTextMax);
  text_upper(upper);
  replace_tabs(upper);
  replace_tabs(args);
  for (const Option& option : table) {
    const char* found = text_find(upper, option.text);
    if (found == nullptr) continue;
    for (bool* flag : option.flags)
      if (flag != nullptr) *flag = true;
    int offset = static_cast<int>(found - upper);
    int n = text_len(option.text);
    cut_chars(upper, offset, n);
    cut_chars(args, offset, n);
  }
  text_trim_left(args);
  text_trim_right(args);
  base[0] = 0;
  list[0] = 0;
  if (text_word_count(args) != 2) return 1;
  text_word(args, 1, base);
  text_word(args, 2, list);
  if (os_names_upper_case()) {
    text_upper(base);
    text_upper(list);
  }
  return 0;
}

void run_usage_print() {
  print_text(std_err, TXT("usage: listsync [options] BASE LIST\n"));
  print_text(std_err, TXT("  BASE      base name of the reference database; BASE.inf, BASE.itm and\n"));
  print_text(std_err, TXT("            BASE.grp must exist\n"));
  print_text(std_err, TXT("  LIST      the list file to bring up to date; the updated list and the\n"));
  print_text(std_err, TXT("            run report go to listsync.out in the current directory\n"));
  print_text(std_err, TXT("options, in any letter case and anywhere on the line:\n"));
  print_text(std_err, TXT("  --GRADE   refresh the grade of every listed entry from the database\n"));
  print_text(std_err, TXT("  --LEVEL   refresh the level\n"));
  print_text(std_err, TXT("  --STAMP   refresh the date and time\n"));
  print_text(std_err, TXT("  --AMOUNT  refresh the amount (items only)\n"));
  print_text(std_err, TXT("  --ALL     all four of the above\n"));
  print_text(std_err, TXT("  --ADMIT   admit every numbered database entry, also unnamed or ~DEL ones\n"));
}

void run_command_line(const char* tail, char* base, char* list) {
  // The argument text is held in 256 bytes; a longer one is refused rather
  // than cut, which could open other files than those named.
  const char* text = text_skip_blanks(tail);
  int length = text_len(text);
  if (length > kArgTextMax) {
    print_fmt(std_err,
              TXT("listsync: the arguments are too long (%i characters, at most %i): %s\n"),
              length, kArgTextMax, text);
    proc_exit(1);
  }
  char args[kArgTextMax + 1];
  text_copy(args, text);
  if (run_args_read(args, &run_options, base, list) != 0) {
    run_usage_print();
    proc_exit(1);
  }
}

// ---- start-up and exit -------------------------------------------------------------

void run_start() {
  crash_install(nullptr, 0, crash_file_name(), nullptr, nullptr);
  month_names_fill();

  form_style.label_color = kScreenColor;
  form_style.field_color = kHighlightColor;
  form_style.fill_color = kHighlightColor;
  form_style.blank_color = kHighlightColor;
  msg_color = 0xFF00 | kScreenColor;  // messages blink away

  static char tail[kTailSize];
  cmdline_split(nullptr, nullptr, tail);
  char base[kWordSize];
  char list[kWordSize];
  run_command_line(tail, base, list);

  refdb_file_open(base, extra_suffix(), &run_files.extra_ref);
  refdb_file_open(base, simple_suffix(), &run_files.simple_ref);
  refdb_file_open(base, group_suffix(), &run_files.group_ref);

  if (file_full_path(list, list_path) != 0) {
    print_fmt(std_err, TXT("listsync: the full path of the list file %s is too long\n"), list);
    proc_exit(1);
  }
  if (file_open(list_path, 0, &run_files.list) != 0) {
    print_fmt(std_err, TXT("listsync: cannot open the list file %s\n"), list_path);
    proc_exit(1);
  }
  list_version_check();
  run_output_create();

  scr_setup(1, 25, 80);
  scr_clear(kScreenColor);
  scr_put_text(TXT("listsync - bringing a list up to date from its reference database"),
               kScreenColor, 1, 15);
}

void run_exit(int code) {
  // Also when the run stops before the side file exists: a side file left
  // by an earlier run is deleted.
  if (run_files.side != kNoHandle && run_files.side != kInvalidHandle) file_close(run_files.side);
  run_files.side = kNoHandle;
  file_delete(side_file_name());
  print_text(std_err, TXT("\nPress a key to end listsync."));
  // Input that has ended (a pipe or file on standard input) ends the wait.
  kbd_set_end_fatal(false);
  while (kbd_poll_key() != -1) {
  }
  kbd_wait_key();
  print_text(std_err, TXT("\n\n"));
  proc_exit(code);
}

// ---- fatal reports -----------------------------------------------------------------

namespace {

RunFatalHook fatal_hook = nullptr;

[[noreturn]] void fatal_finish(const char* format, FmtArgs args) {
  char message[kFatalMessageSize];
  fmt_text_v(message, sizeof message, format, args);
  print_text(std_err, message);
  print_text(std_err, TXT("\nThe run has stopped; listsync.out keeps what was written so far.\n"));
  run_exit(1);
}

}  // namespace

void run_set_fatal_hook(RunFatalHook hook) { fatal_hook = hook; }

void fatal_list_v(const char* format, FmtArgs args) {
  if (fatal_hook != nullptr) fatal_hook(format, args);
  scr_park_cursor(21, 1);
  print_fmt(std_err, TXT("\nlistsync: error in the list file %s\n"), list_path);
  fatal_finish(format, args);
}

void fatal_list_text(const char* text) {
  fatal_list(TXT("%s (line %u)"), text, list_line_number);
}

// The number-range error of the list syntax (25 characters).
void fatal_list_fixed() {
  fatal_list(TXT("number ranges not allowed"));
}

void fatal_reference_v(const char* format, FmtArgs args) {
  if (fatal_hook != nullptr) fatal_hook(format, args);
  scr_park_cursor(21, 1);
  print_fmt(std_err, TXT("\nlistsync: error in the %s reference file at entry %04x\n"),
            family_name(), reference_number);
  fatal_finish(format, args);
}

void fatal_index(int code, EntryNumber number) {
  if (fatal_hook != nullptr) {
    const FmtArg values[2] = {FmtArg(code), FmtArg(number)};
    fatal_hook(nullptr, FmtArgs{values, 2});
  }
  scr_park_cursor(21, 1);
  print_both_fmt(TXT("\nlistsync: index error %i at entry %04x (%u): the index file does not "
                     "match the reference file\n"),
                 code, number, number);
  proc_pause(5000);
  run_exit(1);
}

// ---- status rows -------------------------------------------------------------------

void status_show(const char* text) {
  scr_blank(80, kScreenColor, 3, 1);
  scr_put_text(TXT(">>>"), kScreenColor, 3, 1);
  scr_put_text(text, kScreenColor, 3, 5);
}

void work_area_clear() {
  proc_pause(1000);
  for (int row = 25; row >= 5; --row) scr_blank(80, kScreenColor, row, 1);
}

void stage_pause() {
  msg_clear();
  remembered_answer = 0;
  proc_pause(1000);
}

namespace {

// What progress_show last drew on rows 3 and 4, and the screen's change
// count right after. While the count is the same nothing has touched the
// shadow since, so drawing the same values again would change no cell and
// both the formatting and the drawing can be skipped.
struct ProgressDrawn {
  bool valid;
  uint32_t change_count;
  EntryNumber entry;
  bool group_pass;
  NumberNotation simple_notation;
  NumberNotation group_notation;
  uint16_t done;
  uint16_t total;
};
ProgressDrawn progress_drawn;

}  // namespace

void progress_show(EntryNumber n) {
  current_entry = n;
  // A screen too small for the rows (none set up, or a console of a few
  // cells): nothing would be drawn, so nothing is formatted either. A later
  // change of size changes the change count, and the rows are drawn whole.
  if (!scr_inside(3, 60) && !scr_inside(4, 58)) return;
  ProgressDrawn& last = progress_drawn;
  bool fresh = last.valid && last.change_count == screen.change_count;
  // The label depends on the entry number, the family and its notation.
  if (!fresh || last.entry != n || last.group_pass != group_pass ||
      last.simple_notation != simple_notation || last.group_notation != group_notation) {
    scr_print_at(3, 60, kScreenColor, TXT("%20S "), entry_label(n));
  }
  if (!fresh || last.done != pass_done || last.total != pass_total) {
    scr_print_at(4, 58, kScreenColor, TXT("%5u of %5u entries"), pass_done, pass_total);
  }
  last = ProgressDrawn{true, screen.change_count, n, group_pass, simple_notation, group_notation,
                       pass_done, pass_total};
}

void separator_draw(int row) {
  for (int column = 80; column >= 1; --column) scr_put_cell(196, kScreenColor, row, column);
}
