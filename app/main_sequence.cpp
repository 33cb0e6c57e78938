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
  ReadError error;
  if (list_version_check(&error) != read_ok) fatal_read(error);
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

void stage_pause() {
  msg_clear();
  remembered_answer = 0;
  run_pause(1000);
}

namespace {

// One pass over the current family: index, counting, update, new entries;
// the index file is closed once the new entries are written.
void pass_run() {
  index_build();
  pass_count();
  pass_update();
  stage_pause();
  new_entries_add();
  file_close(run_files.index);
  run_files.index = kNoHandle;
}

}  // namespace

int run_main() {
  run_start();
  notations_reset();
  ReadError error;
  if (section_scan(&error) != read_ok) fatal_read(error);
  list_head_copy();

  counters_select(0);
  status_show(TXT("first pass: the simple entries"));
  group_pass = false;
  pass_run();
  side_file_replay();
  stage_pause();

  counters_select(1);
  status_show(TXT("second pass: the group entries"));
  work_area_clear();
  group_pass = true;
  pass_run();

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
