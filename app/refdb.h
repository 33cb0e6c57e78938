// The reference database: the per-pass entry index (a file of 65,536
// three-byte line offsets), the PendingSet of entries still to write, and
// the loading of one database entry by its number.
#pragma once

#include <cstdint>

#include "app/entry_text.h"
#include "app/names.h"
#include "app/run_state.h"

inline constexpr int kRefNameMax = kNameChars;    // characters of a database name
inline constexpr int kIndexSlots = 65536;
inline constexpr int kIndexFileSize = 3 * kIndexSlots;
inline constexpr uint32_t kNoSlot = 0xFFFFFF;     // slot of an entry with no line
inline constexpr uint32_t kMaxLineOffset = 0xFFFFFE;  // offsets a slot can hold
inline constexpr int kRefLineSize = 1024;         // database lines: 1,023 characters + NUL

// One database entry, filled by reference_load.
struct ReferenceEntry {
  char name[kNameBufferBytes];  // cut to kRefNameMax characters (app/names.h)
  int16_t grade;   // 0-15 or 100-115
  int16_t level;
  PackedStamp stamp;
  int32_t amount;  // 0 to 100,000,000
};

// Bit n (0x80 >> (n & 7) in byte n >> 3, the order of bits_put): the
// database holds entry n and the pass has not written it yet.
extern uint8_t pending_set[8192];
// Database dates replaced by 1 January 1980, over both passes.
extern uint16_t stamp_fallbacks;

// Creates the index file "listsync.idx" (handle in run_files.index) and fills
// the index and the PendingSet from the current family's reference file
// (group_pass) with the lines it admits (run_options.admit_all). The last
// admitted line of an entry wins. An admitted line that starts beyond what a
// slot can hold (a reference file of 16 MiB or more) ends the run through
// fatal_read.
void index_build();
// Loads entry n through the index: the database load, which reports what
// it finds wrong itself. An entry without a slot ends the run through
// fatal_index (code 1), a line that reference_line_read refuses through
// fatal_read.
void reference_load(EntryNumber n, ReferenceEntry* e);  // sets every field of *e
// The field reading of reference_load: reads the database line of entry n
// (at most kRefLineSize - 1 characters) into *e, in place (the quoted name is
// cut out; commas separate the words as blanks do). A line without a quoted
// name or with a bad field is refused with the database fault (naming
// reference_number, which the load sets to n); a line that does not start
// with the number n with index_mismatch and the code of fatal_index (2: no
// number, 3: another number). *e is then partly filled and not to be used.
ReadStatus reference_line_read(char* line, EntryNumber n, ReferenceEntry* e, ReadError* error);
// The same for a line of length characters, its length known.
ReadStatus reference_line_read_n(char* line, int length, EntryNumber n, ReferenceEntry* e,
                                 ReadError* error);
