// The crash reporter: turns every unhandled fault (and the runtime's stop for
// a damaged stored text) into a report on the error channel and in the crash
// report file, then ends the process with exit code 1.
#pragma once

#include <cstdint>

#include "platform/os.h"

using CrashFilter = OsFaultHandler;
using CrashCallback = void (*)();

// Stores the settings and installs the filter (null: crash_filter) for every
// fault, and the damaged-text stop of the runtime, which reports a damaged
// stored text as a software exception with kDamagedTextCode.
//   delay_ms     wait before and after the report on the error channel
//   report_name  the crash report file (a stored text is fine); null: none
//   before       called first when a crash is handled; null: none
//   after        called last, just before the process ends; null: none
void crash_install(CrashFilter filter, int delay_ms, const char* report_name,
                   CrashCallback before, CrashCallback after);

// The filter: writes the report and ends the process with exit code 1. A
// second fault while a report is being written ends the process at once.
// Uses nothing that is unsafe inside a signal handler.
[[noreturn]] void crash_filter(const OsFault& fault);

// Writes the report for the fault to one handle (the layout of the error
// channel and of the report file alike).
void crash_write_report(Handle h, const OsFault& fault);

// The name of an exception code from the table, or null when unlisted.
const char* crash_exception_name(uint32_t code);
