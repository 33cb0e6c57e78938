// The program's arguments as the system split them, the same on every
// system: each argument one word, blanks included.
#include "platform/arguments.h"

#include "platform/os.h"

namespace {

int arg_count = 0;
char** arg_words = nullptr;

}  // namespace

void os_args_keep(int argc, char** argv) {
  arg_count = argc > 1 && argv != nullptr ? argc - 1 : 0;
  arg_words = arg_count > 0 ? argv + 1 : nullptr;
}

int os_arg_count() { return arg_count; }

const char* os_arg(int i) {
  if (i < 0 || i >= arg_count) return nullptr;
  return arg_words[i] != nullptr ? arg_words[i] : "";
}
