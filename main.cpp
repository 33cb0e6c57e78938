// Entry point of listsync.
#include "runtime/format.h"

int main(int argc, char** argv) {
  os_set_args(argc, argv);
  std_handles_init();
  os_exit(0);
}
