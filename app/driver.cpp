// The driver: the command line, the start-up of the run and the status rows.
#include "app/driver.h"

#include "app/decision_log.h"
#include "app/entry_text.h"
#include "app/run_files.h"
#include "app/run_state.h"
#include "console/message.h"
#include "console/screen.h"
#include "platform/os.h"
#include "runtime/format.h"
#include "runtime/text.h"
#include "system/file.h"
#include "system/process.h"

namespace {

// A name too long for the run is shown by its first characters.
constexpr int kNameShown = 40;

// Cuts n characters out of text at offset, moving the rest left over them.
void cut_chars(char* text, int offset, int n) {
  char* dst = text + offset;
  const char* src = dst + n;
  while ((*dst++ = *src++) != 0) {
  }
}

// ---- the options ----------------------------------------------------------------

// The six run options: each text is found anywhere in an argument that
// starts with "-", in any letter case, and sets its flags.
struct FlagOption {
  const char* text;
  bool RunOptions::*flags[4];
};
constexpr int kFlagOptions = 6;

const FlagOption* flag_options() {
  static const FlagOption table[kFlagOptions] = {
      {TXT("--GRADE"), {&RunOptions::refresh_grade}},
      {TXT("--LEVEL"), {&RunOptions::refresh_level}},
      {TXT("--STAMP"), {&RunOptions::refresh_stamp}},
      {TXT("--AMOUNT"), {&RunOptions::refresh_amount}},
      {TXT("--ALL"),
       {&RunOptions::refresh_grade, &RunOptions::refresh_level, &RunOptions::refresh_stamp,
        &RunOptions::refresh_amount}},
      {TXT("--ADMIT"), {&RunOptions::admit_all}},
  };
  return table;
}

// The options that are a whole argument, in any letter case. A new one is
// a row here and a case in whole_option_take. An option whose text ends in
// "=" takes a value behind it.
enum WholeOptionKind { kWholeHelp, kWholeVersion, kWholeAnswer, kWholeResume, kWholeResumeFile };
struct WholeOption {
  const char* text;  // upper case, as compared
  const char* shown;  // as the usage and the manual write it
  WholeOptionKind kind;
};
constexpr int kWholeOptions = 5;

const WholeOption* whole_options() {
  static const WholeOption table[kWholeOptions] = {
      {TXT("--HELP"), TXT("--help"), kWholeHelp},
      {TXT("--VERSION"), TXT("--version"), kWholeVersion},
      {TXT("--ANSWER="), TXT("--answer=N"), kWholeAnswer},
      {TXT("--RESUME"), TXT("--resume"), kWholeResume},
      {TXT("--RESUME="), TXT("--resume=FILE"), kWholeResumeFile},
  };
  return table;
}

// The option's text matches the argument: the whole of it, or its start
// for an option that takes a value.
bool whole_option_matches(const char* upper, const char* text) {
  const int n = text_len(text);
  if (n > 0 && text[n - 1] == '=') return text_compare_n(upper, text, n) == 0;
  return text_compare(upper, text) == 0;
}

// The argument that ends the options: every later one is a name.
const char* options_end() { return TXT("--"); }

// State of one reading of the command line.
struct ArgsState {
  CommandLine* line;
  bool found[kFlagOptions];  // each flag option is searched for once
  int names;                 // names given so far
  bool stop;                 // --help, --version or a problem: read no further
};

void problem_set(ArgsState& st, bool usage, const char* format, const char* word) {
  fmt_text_n(st.line->problem, sizeof st.line->problem, format, word);
  st.line->usage = usage;
  st.stop = true;
}

// --answer=N: the value must be one choice from 1 to 5.
void answer_take(ArgsState& st, const char* arg, const char* value) {
  RunOptions& options = st.line->options;
  if (options.answer != 0) {
    problem_set(st, true, TXT("option %s given twice"), arg);
  } else if (value[0] < '1' || value[0] > '5' || value[1] != 0) {
    problem_set(st, true, TXT("%s: the answer must be a choice from 1 to 5"), arg);
  } else {
    options.answer = static_cast<uint16_t>(value[0] - '0');
  }
}

// --resume, or --resume=FILE with the log to take (file, as typed).
void resume_take(ArgsState& st, const char* arg, const char* file) {
  RunOptions& options = st.line->options;
  if (options.resume) {
    problem_set(st, true, TXT("option %s given twice"), arg);
  } else if (file != nullptr && file[0] == 0) {
    problem_set(st, true, TXT("%s: the decisions log to take must be named"), arg);
  } else {
    options.resume = true;
    if (file != nullptr) text_copy_n(options.resume_log, file, sizeof options.resume_log - 1);
  }
}

// A whole-argument option: true when the argument is one (then taken).
bool whole_option_take(ArgsState& st, const char* arg, const char* upper) {
  for (int i = 0; i < kWholeOptions; ++i) {
    const WholeOption& option = whole_options()[i];
    if (!whole_option_matches(upper, option.text)) continue;
    switch (option.kind) {
      case kWholeHelp:
        st.line->request = kRequestHelp;
        st.stop = true;
        break;
      case kWholeVersion:
        st.line->request = kRequestVersion;
        st.stop = true;
        break;
      case kWholeAnswer:
        answer_take(st, arg, arg + text_len(option.text));
        break;
      case kWholeResume:
      case kWholeResumeFile:
        resume_take(st, arg, option.kind == kWholeResumeFile ? arg + text_len(option.text) : nullptr);
        break;
    }
    return true;
  }
  return false;
}

// An argument that starts with "-": the whole-argument options, else the
// flag options found in it and cut out of it; a rest makes it a problem.
void option_argument(ArgsState& st, const char* arg) {
  char upper[kArgWordMax + 1];
  text_copy_n(upper, arg, kArgWordMax);
  text_upper(upper);
  if (text_len(arg) <= kArgWordMax && whole_option_take(st, arg, upper)) return;
  for (int i = 0; i < kFlagOptions; ++i) {
    if (st.found[i]) continue;
    const FlagOption& option = flag_options()[i];
    const char* at = text_find(upper, option.text);
    if (at == nullptr) continue;
    st.found[i] = true;
    for (bool RunOptions::*flag : option.flags)
      if (flag != nullptr) st.line->options.*flag = true;
    cut_chars(upper, static_cast<int>(at - upper), text_len(option.text));
  }
  if (upper[0] == 0 && text_len(arg) <= kArgWordMax) return;
  // What is left is the text of an option found before: given twice.
  for (int i = 0; i < kFlagOptions; ++i) {
    if (st.found[i] && text_compare(upper, flag_options()[i].text) == 0) {
      problem_set(st, true, TXT("option %s given twice"), arg);
      return;
    }
  }
  problem_set(st, true, TXT("unknown option %s"), arg);
}

void name_argument(ArgsState& st, const char* arg) {
  ++st.names;
  if (arg[0] == 0) {
    problem_set(st, true, TXT("a name is empty"), "");
    return;
  }
  if (text_len(arg) > kArgWordMax) {
    // Refused rather than cut, which could open another file than the one
    // named. The message shows the name's start.
    char start[kNameShown + 1];
    text_copy_n(start, arg, kNameShown);
    char message[kArgProblemSize];
    fmt_text(message, TXT("the name %s... is too long (%i characters, at most %i)"), start,
             text_len(arg), kArgWordMax);
    problem_set(st, false, TXT("%s"), message);
    return;
  }
  if (st.names == 1) text_copy(st.line->base, arg);
  if (st.names == 2) text_copy(st.line->list, arg);
}

}  // namespace

// ---- command line ----------------------------------------------------------------

int run_args_read(CommandLine* line) {
  *line = CommandLine{};
  ArgsState st{line, {}, 0, false};
  bool options_ended = false;
  const int count = os_arg_count();
  for (int i = 0; i < count && !st.stop; ++i) {
    const char* arg = os_arg(i);
    if (!options_ended && text_compare(arg, options_end()) == 0) {
      options_ended = true;
    } else if (!options_ended && arg[0] == '-') {
      option_argument(st, arg);
    } else {
      name_argument(st, arg);
    }
  }
  if (line->request != kRequestRun) {
    line->base[0] = 0;
    line->list[0] = 0;
    return 0;
  }
  if (line->problem[0] == 0 && st.names != 2) {
    fmt_text(line->problem, TXT("%i name%1p given, 2 expected (BASE and LIST)"), st.names);
    line->usage = true;
  }
  if (line->problem[0] != 0) {
    line->base[0] = 0;
    line->list[0] = 0;
    return 1;
  }
  if (os_names_upper_case()) {
    text_upper(line->base);
    text_upper(line->list);
    text_upper(line->options.resume_log);
  }
  return 0;
}

const char* run_option_text(int i) {
  if (i >= 0 && i < kFlagOptions) return text_unmask(flag_options()[i].text);
  i -= kFlagOptions;
  if (i >= 0 && i < kWholeOptions) return text_unmask(whole_options()[i].shown);
  return nullptr;
}

const char* run_version_text() { return TXT("listsync " LISTSYNC_VERSION); }

void run_usage_print(Handle h) {
  const char* const lines[] = {
      TXT("usage: listsync [options] BASE LIST\n"),
      TXT("  BASE      base name of the reference database; BASE.inf, BASE.itm and\n"),
      TXT("            BASE.grp must exist\n"),
      TXT("  LIST      the list file to bring up to date; the updated list and the\n"),
      TXT("            run report go to listsync.out in the current directory\n"),
      TXT("options, in any letter case, before or after the names (-- ends them):\n"),
      TXT("  --GRADE   refresh the grade of every listed entry from the database\n"),
      TXT("  --LEVEL   refresh the level          --STAMP   refresh the date and time\n"),
      TXT("  --AMOUNT  refresh the amount (items) --ALL     all four of the above\n"),
      TXT("  --ADMIT   admit every numbered database entry, also unnamed or ~DEL ones\n"),
      TXT("  --answer=N  answer every name question with choice N (1 to 5), unasked\n"),
      TXT("  --resume  take the decisions of a stopped run again, from listsync.log\n"),
      TXT("  --resume=FILE  the same, from the decisions log FILE\n"),
      TXT("  --help    show this text and end     --version show the version and end\n"),
      TXT("The manual (man listsync) tells the keys, the files and the formats.\n"),
  };
  for (const char* line : lines) print_text(h, line);
}

void run_command_line(char* base, char* list) {
  CommandLine line;
  const int result = run_args_read(&line);
  if (line.request == kRequestHelp) {
    run_usage_print(std_out);
    proc_exit(0);
  }
  if (line.request == kRequestVersion) {
    print_fmt(std_out, TXT("%s\n"), run_version_text());
    proc_exit(0);
  }
  if (result != 0) {
    print_fmt(std_err, TXT("listsync: %s\n"), line.problem);
    if (line.usage) run_usage_print(std_err);
    proc_exit(1);
  }
  run_options = line.options;
  text_copy(base, line.base);
  text_copy(list, line.list);
}

// ---- start-up ------------------------------------------------------------------------

namespace {

// Room of the command that continues a stopped run.
constexpr int kResumeCommandSize = 2048;

// The command that continues this run where it stops: "listsync --resume"
// and every argument of this run but its --resume, each quoted for the
// shell, so that the same options and files are used again and the log
// that the stop put in place (listsync.log) is taken. An argument that
// does not fit any more ends the command with "...".
void resume_command_build() {
  char command[kResumeCommandSize];
  text_copy(command, text_unmask(TXT("listsync --resume")));
  int length = text_len(command);
  bool options_ended = false;
  for (int i = 0; i < os_arg_count(); ++i) {
    const char* arg = os_arg(i);
    if (!options_ended && arg[0] == '-') {
      char upper[kArgWordMax + 1];
      text_copy_n(upper, arg, kArgWordMax);
      text_upper(upper);
      bool resume = false;
      for (int k = 0; k < kWholeOptions; ++k) {
        const WholeOption& option = whole_options()[k];
        if ((option.kind == kWholeResume || option.kind == kWholeResumeFile) &&
            whole_option_matches(upper, option.text)) {
          resume = true;
        }
      }
      if (resume) continue;
      options_ended = text_compare(arg, options_end()) == 0;
    }
    char quoted[kResumeCommandSize];
    const size_t n = os_shell_quote(arg, quoted, sizeof quoted);
    if (n >= sizeof quoted || length + 1 + static_cast<int>(n) + 4 >= kResumeCommandSize) {
      text_append(command, TXT(" ..."));
      break;
    }
    text_append(command, ' ');
    text_append(command, quoted);
    length += 1 + static_cast<int>(n);
  }
  run_set_resume_command(command);
}

}  // namespace

void run_start() {
  run_stop_install();
  month_names_fill();

  form_style.label_color = kScreenColor;
  form_style.field_color = kHighlightColor;
  form_style.fill_color = kHighlightColor;
  form_style.blank_color = kHighlightColor;
  msg_color = 0xFF00 | kScreenColor;  // messages blink away

  char base[kArgWordMax + 1];
  char list[kArgWordMax + 1];
  run_command_line(base, list);
  resume_command_build();

  refdb_file_open(base, extra_suffix(), &run_files.extra_ref);
  refdb_file_open(base, simple_suffix(), &run_files.simple_ref);
  refdb_file_open(base, group_suffix(), &run_files.group_ref);

  if (file_full_path(list, list_full_path) != 0) {
    print_fmt(std_err, TXT("listsync: the full path of the list file %s is too long\n"), list);
    proc_exit(1);
  }
  if (file_open(list_full_path, 0, &run_files.list) != 0) {
    print_fmt(std_err, TXT("listsync: cannot open the list file %s: %s\n"), list_full_path,
              os_last_error_text());
    proc_exit(1);
  }
  run_inputs_check();
  run_inputs_text_check();
  list_version_check();
  // Before anything is written: a terminal that cannot show the screen
  // ends the run, one that is too small waits until it is large enough.
  if (!scr_can_draw()) {
    print_text(std_err, TXT("listsync: the terminal cannot show the 80 by 25 screen (TERM=dumb)\n"));
    proc_exit(1);
  }
  scr_await_room(25, 80);
  // The logs of earlier runs, and the one that --resume takes: the last
  // step before anything is written.
  decision_log_load();
  run_output_create();
  decision_log_start();

  scr_setup(1, 25, 80);
  scr_clear(kScreenColor);
  scr_put_text(TXT("listsync - bringing a list up to date from its reference database"),
               kScreenColor, 1, 15);
  // What the run does with the logs of earlier runs stands on row 2 for the
  // whole run (cut at the screen's edge; the last note when there are two:
  // the totals and the run report give both).
  for (int i = 0; decision_log_note(i) != nullptr; ++i) {
    scr_blank(80, kScreenColor, 2, 1);
    scr_put_text(decision_log_note(i), kScreenColor, 2, 1);
  }
}

// ---- status rows -------------------------------------------------------------------

void status_show(const char* text) {
  scr_blank(80, kScreenColor, 3, 1);
  scr_put_text(TXT(">>>"), kScreenColor, 3, 1);
  scr_put_text(text, kScreenColor, 3, 5);
}

void work_area_clear() {
  run_pause(1000);
  for (int row = 25; row >= 5; --row) scr_blank(80, kScreenColor, row, 1);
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
