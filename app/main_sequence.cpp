// The start-up of the update run, the main sequence over the two passes,
// and the pause between its stages.
#include "app/main_sequence.h"

#include "app/command_line.h"
#include "app/decision_log.h"
#include "app/dialog.h"
#include "app/entry_text.h"
#include "app/list_syntax.h"
#include "app/new_entries.h"
#include "app/pass.h"
#include "app/refdb.h"
#include "app/run_files.h"
#include "app/run_state.h"
#include "app/status_rows.h"
#include "console/message.h"
#include "console/screen.h"
#include "platform/os.h"
#include "runtime/print.h"
#include "system/file.h"
#include "system/process.h"
#include "system/write_stream.h"

namespace {

// What the start-up's scan of the list found.
ListScan scan;

// Row 4 in front of the progress counts (columns 1 to 56): the list, the
// database and where the result goes, by the names the command line gave.
void files_show(const char* base) {
  char text[3 * kFullPathSize];
  fmt_text(text, TXT("Updating %s from %s into %s"), list_given_name, base, output_file_name());
  scr_put_chars(text, 56, kScreenColor, 4, 1);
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
  run_resume_command_build();
  text_copy_n(list_given_name, list, kFullPathSize - 1);
  fmt_text_n(reference_given_name[0], kFullPathSize, TXT("%s.%s"), base, simple_suffix());
  fmt_text_n(reference_given_name[1], kFullPathSize, TXT("%s.%s"), base, group_suffix());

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
  // One read of the list for its text check, its version line and its
  // sections, before anything is written.
  notations_reset();
  list_scan(&scan);
  if (scan.version != read_ok) fatal_read(scan.version_error);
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
  files_show(base);
  // What the run does with the logs of earlier runs stands on row 2 for the
  // whole run (cut at the screen's edge; the last note when there are two:
  // the totals and the run report give both).
  for (int i = 0; decision_log_note(i) != nullptr; ++i) {
    scr_blank(80, kScreenColor, 2, 1);
    scr_put_text(decision_log_note(i), kScreenColor, 2, 1);
  }
}

void stage_pause() {
  msg_clear();
  remembered_answer = 0;
  run_pause(1000);
}

namespace {

void index_close() {
  if (run_files.index == kNoHandle) return;
  file_close(run_files.index);
  run_files.index = kNoHandle;
}

// One pass over the current family: index, counting, update, new entries;
// the index file is closed once the new entries are written. Stops where
// it is when a decision is taken back (run_taking_back).
void pass_run() {
  index_build();
  pass_count();
  pass_update();
  if (run_taking_back) return;
  stage_pause();
  new_entries_add();
  if (run_taking_back) return;
  index_close();
}

// The work of both passes, from the head copy on; false when a decision
// was taken back and the run has to start again.
bool passes_run() {
  list_head_copy();

  counters_select(0);
  status_show(TXT("first pass: the simple entries"));
  group_pass = false;
  pass_run();
  if (run_taking_back) return false;
  side_file_replay();
  stage_pause();

  counters_select(1);
  status_show(TXT("second pass: the group entries"));
  work_area_clear();
  group_pass = true;
  pass_run();
  return !run_taking_back;
}

// Back to the state in which the passes begin, for the run to start again
// after a take-back: nothing written (the output and the side file empty),
// nothing counted, no dialog state; the decisions before the one taken
// back (decision_take_back) are then taken again, without the pauses, up
// to the question that the take-back brings back.
void passes_rewind() {
  run_taking_back = false;
  index_close();
  run_output_rewind();
  run_counters = RunCounters{};
  counters_select(0);
  stamp_fallbacks = 0;
  group_pass = false;
  pass_total = pass_done = 0;
  current_entry = 0;
  remembered_answer = 0;
  keep_list_names = false;
  new_entry_mode = false;
  dialog_draw_pending = true;
  msg_clear();
  run_taking_again_begin();
}

}  // namespace

int run_main() {
  run_start();
  if (scan.sections != read_ok) fatal_read(scan.sections_error);
  while (!passes_run()) passes_rewind();
  // Taken again up to the end (no question came back): the screen shows it.
  run_taking_again_end();

  // No question comes any more: what was typed so far is passed over, and
  // a key typed while the closing pause and the totals show ends the final
  // wait (a key passed over then would leave the wait to the first key of
  // the user's next command).
  run_keys_pass_over();
  run_pause(1000);
  status_show(TXT("the run is complete"));
  work_area_clear();
  scr_blank(80, kScreenColor, 4, 1);
  // The totals printed on the error channel appear in the work area.
  scr_park_cursor(5, 1);
  run_summary();
  // The whole output file is written before the run counts as done: a write
  // that fails now still ends the run with its report and exit code 1.
  write_stream_flush(&output_stream);
  run_exit(0);
}
