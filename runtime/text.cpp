// Character classes, the text operations, byte arrays, the ScratchRing and
// the splitting of the process command line.
//
// Every text argument goes through text_unmask before it is read or written,
// so a stored text is always handled in its plain form; unmasking leaves
// every other text untouched.
#include "runtime/text.h"

#include <cstring>

#include "platform/os.h"

// ---- classification ---------------------------------------------------------

namespace {

constexpr uint8_t class_of(int c) {
  uint8_t k = 0;
  if (c >= 'A' && c <= 'Z') k |= kUpper;
  if (c >= 'a' && c <= 'z') k |= kLower;
  if (c >= '0' && c <= '9') k |= kDigit | kHexDigit;
  if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) k |= kHexDigit;
  if (c == ' ' || (c >= 9 && c <= 13)) k |= kSpace;
  if (c == ' ') k |= kBlank;
  if (c < 32 || c == 127) k |= kControl;
  if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
      (c >= 123 && c <= 126))
    k |= kPunct;
  return k;
}

struct ClassTable {
  uint8_t v[256];
};

constexpr ClassTable make_class_table() {
  ClassTable t{};
  for (int c = 0; c < 128; ++c) t.v[c] = class_of(c);
  return t;
}

constexpr ClassTable kClassTable = make_class_table();

bool ws(char c) { return is_space(static_cast<unsigned char>(c)); }

int len_of(const char* t) {
  int n = 0;
  while (t[n]) ++n;
  return n;
}

// Moves n bytes from src to dst; the regions may overlap.
void move_bytes(char* dst, const char* src, int n) { mem_move(src, dst, n); }

// First occurrence of the pattern text p (length pn >= 1) in t that starts
// at most last_start bytes into t (negative: anywhere); null when none.
char* find_text(const char* t, const char* p, int pn, long last_start) {
  for (const char* s = t; *s; ++s) {
    if (last_start >= 0 && s - t > last_start) return nullptr;
    int i = 0;
    while (i < pn && s[i] == p[i]) ++i;
    if (i == pn) return const_cast<char*>(s);
  }
  return nullptr;
}

constexpr long kAnywhere = -1;

}  // namespace

// Codes 128 to 255 have no class.
constinit const uint8_t char_class[256] = {
#define LS_ROW(r)                                                                      \
  kClassTable.v[r + 0], kClassTable.v[r + 1], kClassTable.v[r + 2], kClassTable.v[r + 3], \
      kClassTable.v[r + 4], kClassTable.v[r + 5], kClassTable.v[r + 6], kClassTable.v[r + 7]
    LS_ROW(0),   LS_ROW(8),   LS_ROW(16),  LS_ROW(24),  LS_ROW(32),  LS_ROW(40),
    LS_ROW(48),  LS_ROW(56),  LS_ROW(64),  LS_ROW(72),  LS_ROW(80),  LS_ROW(88),
    LS_ROW(96),  LS_ROW(104), LS_ROW(112), LS_ROW(120),
#undef LS_ROW
};

// ---- text operations --------------------------------------------------------

int text_len(const char* t) { return len_of(text_unmask(t)); }

void text_copy(char* dst, TextArg src) {
  TextArgBuf buf;
  const char* s = text_arg(src, buf);
  // memmove: a text may move within its own buffer.
  memmove(dst, s, strlen(s) + 1);
}

void text_copy_n(char* dst, const char* src, int n) {
  const char* s = text_unmask(src);
  // memmove: the copy may move a text toward the start of its own buffer.
  const void* nul = n > 0 ? memchr(s, 0, static_cast<size_t>(n)) : s;
  const size_t len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - s)
                         : static_cast<size_t>(n);
  memmove(dst, s, len);
  dst[len] = 0;
}

void text_append(char* dst, TextArg src) {
  char* d = text_unmask(dst);
  text_copy(d + len_of(d), src);
}

// The C library's comparisons (unsigned bytes, as here), its sign made -1,
// 0 or 1: the passes compare names and markers on every list line.
int text_compare(const char* a, const char* b) {
  const int r = strcmp(text_unmask(a), text_unmask(b));
  return (r > 0) - (r < 0);
}

int text_compare_n(const char* a, const char* b, int n) {
  if (n < 1) n = 1;
  const int r = strncmp(text_unmask(a), text_unmask(b), static_cast<size_t>(n));
  return (r > 0) - (r < 0);
}

char* text_find(const char* t, TextArg pattern) {
  const char* s = text_unmask(t);
  // The passes search every list line. The C library's searches find the
  // same first occurrence as a walk over the bytes would.
  if (pattern.is_code()) {
    if (pattern.value == 0) return nullptr;
    // Most searches end within a few characters (the quote behind an entry
    // number): those bytes are looked at directly, the rest by the library.
    const char c = static_cast<char>(pattern.value);
    for (int i = 0; i < 16; ++i) {
      if (s[i] == c) return const_cast<char*>(s + i);
      if (s[i] == '\0') return nullptr;
    }
    return const_cast<char*>(strchr(s + 16, c));
  }
  const char* p = text_unmask(pattern.text());
  if (p[0] == 0) return nullptr;
  return const_cast<char*>(strstr(s, p));
}

char* text_find_within(const char* t, TextArg pattern, int n) {
  TextArgBuf buf;
  const char* s = text_unmask(t);
  const char* p = text_arg(pattern, buf);
  int pn = len_of(p);
  if (pn == 0) return nullptr;
  long last_start = static_cast<long>(n) - pn;
  if (last_start < 0) return nullptr;
  return find_text(s, p, pn, last_start);
}

int text_count(const char* t, TextArg pattern) {
  TextArgBuf buf;
  const char* s = text_unmask(t);
  const char* p = text_arg(pattern, buf);
  int pn = len_of(p);
  if (pn == 0) return 0;
  int count = 0;
  if (pn == 1) {
    for (s = strchr(s, p[0]); s != nullptr; s = strchr(s + 1, p[0])) ++count;
    return count;
  }
  while ((s = find_text(s, p, pn, kAnywhere)) != nullptr) {
    ++count;
    s += pn;
  }
  return count;
}

int text_replace_all(char* t, TextArg find, TextArg replacement) {
  TextArgBuf fbuf;
  TextArgBuf rbuf;
  char* s = text_unmask(t);
  const char* f = text_arg(find, fbuf);
  const char* r = text_arg(replacement, rbuf);
  int fn = len_of(f);
  int rn = len_of(r);
  if (fn == 0) return 0;
  int count = 0;
  char* at = s;
  if (fn == 1 && rn == 1) {
    // One character for another, as the run replaces commas in every
    // database line it loads.
    for (char* q = s; *q; ++q) {
      if (*q == f[0]) {
        *q = r[0];
        ++count;
      }
    }
    return count;
  }
  if (fn == rn) {
    // Same length: the text behind each occurrence stays where it is.
    while ((at = find_text(at, f, fn, kAnywhere)) != nullptr) {
      move_bytes(at, r, rn);
      at += rn;
      ++count;
    }
    return count;
  }
  while ((at = find_text(at, f, fn, kAnywhere)) != nullptr) {
    move_bytes(at + rn, at + fn, len_of(at + fn) + 1);
    move_bytes(at, r, rn);
    at += rn;
    ++count;
  }
  return count;
}

void text_insert(char* pos, TextArg insertion) {
  TextArgBuf buf;
  const char* ins = text_arg(insertion, buf);
  int n = len_of(ins);
  if (n == 0) return;
  move_bytes(pos + n, pos, len_of(pos) + 1);
  move_bytes(pos, ins, n);
}

void text_upper(char* t) {
  for (char* s = text_unmask(t); *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
}

void text_trim_left(char* t) {
  char* s = text_unmask(t);
  int k = 0;
  while (ws(s[k])) ++k;
  if (k > 0) move_bytes(s, s + k, len_of(s + k) + 1);
}

void text_trim_right(char* t) {
  char* s = text_unmask(t);
  int n = len_of(s);
  while (n > 0 && ws(s[n - 1])) s[--n] = 0;
}

char* text_skip_blanks(const char* t) {
  const char* s = text_unmask(t);
  while (ws(*s)) ++s;
  return const_cast<char*>(s);
}

char* text_next_word(const char* t) {
  char* s = text_skip_blanks(t);
  return *s ? s : nullptr;
}

char* text_word_end(const char* pos) {
  const char* s = pos;
  while (*s && !ws(*s)) ++s;
  return const_cast<char*>(s - 1);
}

int text_word_count(const char* t) {
  int count = 0;
  for (const char* s = text_next_word(t); s; s = text_next_word(text_word_end(s) + 1)) ++count;
  return count;
}

int text_word(const char* t, int k, char* dst) {
  dst[0] = 0;
  if (k <= 0) return 0;
  const char* s = text_next_word(t);
  for (int i = 1; s && i < k; ++i) s = text_next_word(text_word_end(s) + 1);
  if (!s) return 1;
  int n = static_cast<int>(text_word_end(s) - s) + 1;
  text_copy_n(dst, s, n);
  return 0;
}

// ---- byte arrays ------------------------------------------------------------

void mem_fill(void* buffer, int n, int byte_value) {
  unsigned char* p = static_cast<unsigned char*>(buffer);
  for (int i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(byte_value);
}

// A source above the destination is copied front to back, otherwise back to
// front, so overlapping regions move correctly; 4-byte units when the two
// addresses and the count allow them.
void mem_move(const void* src, void* dst, int n) {
  if (n <= 0 || src == dst) return;
  const unsigned char* s = static_cast<const unsigned char*>(src);
  unsigned char* d = static_cast<unsigned char*>(dst);
  bool units = ((reinterpret_cast<uintptr_t>(s) | reinterpret_cast<uintptr_t>(d) |
                 static_cast<uintptr_t>(n)) & 3u) == 0;
  if (units) {
    // Each unit goes through a local, so any buffer may be moved this way.
    int k = n / 4;
    uint32_t unit;
    if (s > d) {
      for (int i = 0; i < k; ++i) {
        __builtin_memcpy(&unit, s + 4 * i, 4);
        __builtin_memcpy(d + 4 * i, &unit, 4);
      }
    } else {
      for (int i = k - 1; i >= 0; --i) {
        __builtin_memcpy(&unit, s + 4 * i, 4);
        __builtin_memcpy(d + 4 * i, &unit, 4);
      }
    }
    return;
  }
  if (s > d) {
    for (int i = 0; i < n; ++i) d[i] = s[i];
  } else {
    for (int i = n - 1; i >= 0; --i) d[i] = s[i];
  }
}

// ---- scratch ring -----------------------------------------------------------

namespace {
char scratch_ring[kScratchRingSize];
int scratch_pos = 0;
}  // namespace

// A request that does not fit the ring at all is refused with null rather
// than handing out a block that runs past its end.
char* scratch_alloc(int n) {
  if (n < 0 || n >= kScratchRingSize) return nullptr;
  if (scratch_pos + n >= kScratchRingSize) scratch_pos = 0;
  char* block = scratch_ring + scratch_pos;
  scratch_pos += n;
  return block;
}

void scratch_reset_for_test(int position) {
  if (position >= 0 && position <= kScratchRingSize) scratch_pos = position;
}

int scratch_position_for_test() { return scratch_pos; }

// ---- command line -----------------------------------------------------------

namespace {
constexpr int kCmdlineWork = 32768;
constexpr int kPathMax = 260;
}  // namespace

void cmdline_split_line(const char* line, char* dir, char* name, char* tail) {
  static char work[kCmdlineWork];
  text_copy_n(work, line, kCmdlineWork - 1);

  char* path = work;
  char* path_end;
  char* rest;
  if (work[0] == '"') {
    path = work + 1;
    path_end = path;
    while (*path_end && *path_end != '"') ++path_end;
    rest = *path_end ? path_end + 1 : path_end;
  } else {
    path_end = work;
    while (*path_end && !ws(*path_end)) ++path_end;
    rest = path_end;
  }
  // The tail keeps the white space that separates it from the path; it
  // fits, being a part of the work buffer.
  if (tail) text_copy(tail, rest);
  *path_end = 0;

  char full[kPathMax];
  size_t got = os_full_path(path, full, sizeof full);
  if (got == 0 || got >= sizeof full) full[0] = 0;

  char* slash = nullptr;
  const char separator = os_path_separator();
  for (char* s = full; *s; ++s)
    if (*s == separator) slash = s;
  if (name) text_copy(name, slash ? slash + 1 : full);
  if (dir) {
    int n = slash ? static_cast<int>(slash - full) + 1 : 0;
    text_copy_n(dir, full, n);
  }
}

void cmdline_split(char* dir, char* name, char* tail) {
  cmdline_split_line(os_command_line(), dir, name, tail);
}
