// Names of entries: how long a name may be, and where it is cut. A name is
// read by its rule (platform/utf8.h): a UTF-8 name counts its characters as
// the user sees them, any other name its bytes; a cut never splits a
// character, and a name that needs no cut keeps every byte.
#pragma once

// Characters of a name that the dialog works with, that a database name
// keeps and that a rewritten entry line carries.
inline constexpr int kNameChars = 70;
// Name buffers: 200 bytes, so a name holds at most 199 bytes whatever its
// characters (70 characters of three or four bytes are cut shorter).
inline constexpr int kNameBufferBytes = 200;
inline constexpr int kNameMaxBytes = kNameBufferBytes - 1;

// Byte length of the longest beginning of the first n bytes of name (n -1:
// the whole name) that holds at most max_chars characters in at most
// kNameMaxBytes bytes, read by the rule of those n bytes.
int name_fit(const char* name, int n, int max_chars);
// Copies src into dst (kNameBufferBytes), cut to max_chars characters.
void name_copy(char* dst, const char* src, int max_chars);
// The same for the n bytes of a name inside its line (no NUL behind them
// needed), its length known: not measured again. Gives the length copied.
int name_copy_n(char* dst, const char* src, int n, int max_chars);
// Cuts name in place to max_chars characters; true when it was longer.
bool name_cut(char* name, int max_chars);
