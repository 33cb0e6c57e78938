// Entry point of listsync: the process's start (closed standard handles
// filled, the signals that end it), whether the screen shows texts in UTF-8
// as their characters (the locale's character set), the standard handles, the console input
// modes, then the run, whose result is the exit code.
#include "app/main_sequence.h"
#include "console/keyboard.h"
#include "platform/os.h"
#include "platform/utf8.h"
#include "runtime/print.h"
#include "system/process.h"

int main(int argc, char** argv) {
  os_process_init();
  os_set_args(argc, argv);
  utf8_screen = os_screen_utf8();
  std_handles_init();
  kbd_input_mode();
  kbd_processed_input();
  proc_exit(run_main());
}
