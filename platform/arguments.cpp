// The program's arguments as the system split them, the same on every
// system: each argument one word, blanks included; and the joining of words
// into a command line.
#include "platform/arguments.h"

#include "platform/os.h"

namespace {

int arg_count = 0;
char** arg_words = nullptr;

bool has_blank(const char* s) {
  for (; *s; ++s)
    if (*s == ' ' || *s == '\t') return true;
  return false;
}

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

CommandLineJoin command_line_start(char* text) {
  text[0] = 0;
  return CommandLineJoin{text, 0};
}

void command_line_put(CommandLineJoin& line, char c) {
  if (line.used + 1 < kCommandLineMax) line.text[line.used++] = c;
  line.text[line.used] = 0;
}

void command_line_put_text(CommandLineJoin& line, const char* text) {
  while (*text) command_line_put(line, *text++);
}

void command_line_put_word(CommandLineJoin& line, const char* word) {
  if (!has_blank(word)) {
    command_line_put_text(line, word);
    return;
  }
  command_line_put(line, '"');
  command_line_put_text(line, word);
  command_line_put(line, '"');
}
