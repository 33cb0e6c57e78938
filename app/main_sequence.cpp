// The main sequence of the update run over the two passes, and the pause
// between its stages.
#include "app/main_sequence.h"

#include "app/dialog.h"
#include "app/driver.h"
#include "app/entry_text.h"
#include "app/list_syntax.h"
#include "app/new_entries.h"
#include "app/pass.h"
#include "app/refdb.h"
#include "app/run_files.h"
#include "app/run_state.h"
#include "console/message.h"
#include "console/screen.h"
#include "system/file.h"
#include "system/process.h"
#include "system/write_stream.h"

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
  section_scan();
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
