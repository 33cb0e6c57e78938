// The command line of the run: the option tables, reading the arguments,
// the usage text and the version.
#include "app/command_line.h"

#include "app/run_state.h"
#include "platform/os.h"
#include "runtime/format.h"
#include "runtime/print.h"
#include "runtime/text.h"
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
// starts with "-", in any letter case, and sets its flags. They are
// searched for in this order, the order of their rows.
enum FlagOptionName {
  kGradeOption,
  kLevelOption,
  kStampOption,
  kAmountOption,
  kAllOption,
  kAdmitOption,
  kFlagOptions  // their count
};
struct FlagOption {
  const char* text;
  const char* usage;  // what it does, as the usage text says it
  bool RunOptions::*flags[4];
};

const FlagOption* flag_options() {
  static const FlagOption table[kFlagOptions] = {
      {TXT("--GRADE"), TXT("refresh the grade of every listed entry from the database"),
       {&RunOptions::refresh_grade}},
      {TXT("--LEVEL"), TXT("refresh the level"), {&RunOptions::refresh_level}},
      {TXT("--STAMP"), TXT("refresh the date and time"), {&RunOptions::refresh_stamp}},
      {TXT("--AMOUNT"), TXT("refresh the amount (items)"), {&RunOptions::refresh_amount}},
      {TXT("--ALL"), TXT("all four of the above"),
       {&RunOptions::refresh_grade, &RunOptions::refresh_level, &RunOptions::refresh_stamp,
        &RunOptions::refresh_amount}},
      {TXT("--ADMIT"), TXT("admit every numbered database entry, also unnamed or ~DEL ones"),
       {&RunOptions::admit_all}},
  };
  return table;
}

// The options that are a whole argument, in any letter case, their rows in
// this order. A new one is a row here and a case in whole_option_take. An
// option whose text ends in "=" takes a value behind it.
enum WholeOptionKind { kWholeHelp, kWholeVersion, kWholeAnswer, kWholeResume, kWholeResumeFile };
struct WholeOption {
  const char* text;  // upper case, as compared
  const char* shown;  // as the usage and the manual write it
  const char* usage;  // what it does, as the usage text says it
  WholeOptionKind kind;
};
constexpr int kWholeOptions = 5;

const WholeOption* whole_options() {
  static const WholeOption table[kWholeOptions] = {
      {TXT("--HELP"), TXT("--help"), TXT("show this text and end"), kWholeHelp},
      {TXT("--VERSION"), TXT("--version"), TXT("show the version and end"), kWholeVersion},
      {TXT("--ANSWER="), TXT("--answer=N"),
       TXT("answer every name question with choice N (1 to 5), unasked"), kWholeAnswer},
      {TXT("--RESUME"), TXT("--resume"),
       TXT("take the decisions of a stopped run again, from listsync.log"), kWholeResume},
      {TXT("--RESUME="), TXT("--resume=FILE"), TXT("the same, from the decisions log FILE"),
       kWholeResumeFile},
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

// ---- the usage text ----------------------------------------------------------------

// An option of the usage text by its place among the option texts
// (run_option_text: the run options, then the whole-argument ones).
constexpr int flag_place(FlagOptionName option) { return option; }
constexpr int whole_place(WholeOptionKind option) { return int{kFlagOptions} + option; }
constexpr int kNoOption = -1;

// The option lines of the usage text, one or two options a line.
struct UsageLine {
  int first;
  int second = kNoOption;
};
constexpr UsageLine kUsageLines[] = {
    {flag_place(kGradeOption)},
    {flag_place(kLevelOption), flag_place(kStampOption)},
    {flag_place(kAmountOption), flag_place(kAllOption)},
    {flag_place(kAdmitOption)},
    {whole_place(kWholeAnswer)},
    {whole_place(kWholeResume)},
    {whole_place(kWholeResumeFile)},
    {whole_place(kWholeHelp), whole_place(kWholeVersion)},
};

// Every option of the tables has its place in the usage text, once.
constexpr bool usage_shows_every_option_once() {
  for (int option = 0; option < kFlagOptions + kWholeOptions; ++option) {
    int places = 0;
    for (const UsageLine& line : kUsageLines) {
      places += (line.first == option ? 1 : 0) + (line.second == option ? 1 : 0);
    }
    if (places != 1) return false;
  }
  return true;
}
static_assert(usage_shows_every_option_once(), "an option without its usage line, or with two");

// What option i does, as the usage text says it.
const char* option_usage(int i) {
  if (i < kFlagOptions) return flag_options()[i].usage;
  return whole_options()[i - kFlagOptions].usage;
}

// Room of one option line of the usage text (80 columns).
constexpr int kUsageLineRoom = 81;

// One option of the usage text: its text in a column of 10 characters (one
// that fills the column keeps two blanks before what follows), then what it
// does.
void usage_entry(char (&entry)[kUsageLineRoom], int i) {
  const char* text = run_option_text(i);
  fmt_text(entry, text_len(text) < 10 ? TXT("%10S%s") : TXT("%s  %s"), text, option_usage(i));
}

// The option lines: each behind two blanks, a second option from column 40.
void usage_options_print(Handle h) {
  for (const UsageLine& line : kUsageLines) {
    char first[kUsageLineRoom];
    usage_entry(first, line.first);
    if (line.second == kNoOption) {
      print_fmt(h, TXT("  %s\n"), first);
      continue;
    }
    char second[kUsageLineRoom];
    usage_entry(second, line.second);
    print_fmt(h, TXT("  %37S%s\n"), first, second);
  }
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
  const char* const head[] = {
      TXT("usage: listsync [options] BASE LIST\n"),
      TXT("  BASE      base name of the reference database; BASE.inf, BASE.itm and\n"),
      TXT("            BASE.grp must exist\n"),
      TXT("  LIST      the list file to bring up to date; the updated list and the\n"),
      TXT("            run report go to listsync.out in the current directory\n"),
      TXT("options, in any letter case, before or after the names (-- ends them):\n"),
  };
  for (const char* line : head) print_text(h, line);
  usage_options_print(h);
  print_text(h, TXT("The manual (man listsync) tells the keys, the files and the formats.\n"));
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

// ---- the command that continues a stopped run ------------------------------------

// Room of the command that continues a stopped run.
constexpr int kResumeCommandSize = 2048;

void run_resume_command_build() {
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
