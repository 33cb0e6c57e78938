// The system's reason for a failed call, kept by the files of the POSIX
// back end for os_last_error_text. Inside the platform layer only.
#pragma once

// Keeps errno as the reason of the os_* call that is failing now (call it
// before anything else can change errno).
void posix_error_keep();
// Keeps the given errno value.
void posix_error_keep(int code);
// The file is held by another open handle (the exclusive lock was refused).
void posix_error_keep_in_use();
