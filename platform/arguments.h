// The argument words behind os_arg_count and os_arg, kept by each back end's
// os_set_args. Inside the platform layer only.
#pragma once

// Keeps argv[1..argc-1] as the program's arguments. argv stays valid while
// they are used (main's own does for the whole process).
void os_args_keep(int argc, char** argv);
