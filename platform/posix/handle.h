// The mapping between the platform's handles and POSIX file descriptors,
// shared by the files of the POSIX back end. A handle is the descriptor
// plus one, so that no real handle is 0 ("no file"), the standard input
// included, and kInvalidHandle (-1) maps to no valid descriptor.
#pragma once

#include "platform/os.h"

inline int posix_fd(Handle h) { return static_cast<int>(h - 1); }
inline Handle posix_handle(int fd) { return static_cast<Handle>(fd) + 1; }
