// The program's arguments, the same on every system: the words behind
// os_arg_count and os_arg, kept by each back end's os_set_args, and the
// joiner with which a back end forms the command line that os_command_line
// gives. Inside the platform layer only.
#pragma once

#include <cstddef>

// Keeps argv[1..argc-1] as the program's arguments. argv stays valid while
// they are used (main's own does for the whole process).
void os_args_keep(int argc, char** argv);

// As long as the longest command line of the system whose services the
// platform offers (Windows); a longer joined line is cut.
inline constexpr size_t kCommandLineMax = 32768;

// A command line joined into a buffer of kCommandLineMax bytes, which stays
// a NUL-terminated text after every step; what does not fit is dropped.
struct CommandLineJoin {
  char* text;   // kCommandLineMax bytes
  size_t used;  // characters so far
};
// Starts an empty line in text (kCommandLineMax bytes).
CommandLineJoin command_line_start(char* text);
void command_line_put(CommandLineJoin& line, char c);
void command_line_put_text(CommandLineJoin& line, const char* text);
// The word as the command line of a console process holds it: in double
// quotes when it holds a blank or a tab, else as it is.
void command_line_put_word(CommandLineJoin& line, const char* word);
