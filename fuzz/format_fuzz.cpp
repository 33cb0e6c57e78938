// The formatter with any format and any values: the output stays inside its
// capacity, is NUL-ended, and the result is its length.
//
// Input: byte 0 the capacity (0 to 255), byte 1 the mode, then in number
// mode 8 slots of 8 bytes and the format; in text mode 8 slot bytes (below
// 0x80 a one-character code, else one of four texts) and the format, then up
// to four texts, all NUL-separated. In number mode every "s" of the format
// becomes "u": a text directive takes a pointer, and only the text mode
// hands it valid ones. Mode bit 1: a UTF-8 locale, under which an output
// made of UTF-8 texts stays UTF-8 however it is cut. Mode bit 2: a plain
// directive against the general way of the same directive: then byte 2
// chooses the letter, byte 3 the width (0 to 70, bit 7 zero fill), the
// next 8 bytes the value and the rest a text; the plain directive and the
// same one with '~' (its argument widened as the plain one reads it) must
// give the same text. Mode bit 3: a compiled format against the general
// way of its text: then byte 2 chooses the format from a table of formats
// known as the code is compiled (every kind of step), 8 bytes each give 32
// arguments (a text argument: a one-character code when its first byte is
// below 0x80, else one of the texts), and the rest up to four texts; the
// compiled way and the general way must give the same text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/utf8.h"
#include "runtime/format.h"

namespace {

// Mode bit 2 (see above).
int plain_against_general(size_t cap, const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  static const char kLetters[] = "ilIuUxXys";
  const char letter = kLetters[data[0] % (sizeof kLetters - 1)];
  const int width = (data[1] & 0x7F) % 71;
  const bool zero = (data[1] & 0x80) != 0;
  uint64_t v = 0;
  std::memcpy(&v, data + 2, 8);
  fuzz::Text text(data + 10, size - 10);
  char items[8];
  std::snprintf(items, sizeof items, "%s%d", zero ? "0" : "", width);
  if (width == 0 && !zero) items[0] = 0;
  const std::string plain = std::string("<%") + items + letter + ">";
  const std::string general = std::string("<%~") + items + letter + ">";
  const bool is_signed = letter == 'i' || letter == 'l' || letter == 'I';
  const uint32_t low = static_cast<uint32_t>(v);
  const FmtArg arg = letter == 's' ? FmtArg(static_cast<const char*>(text.p)) : FmtArg(v);
  const FmtArg wide = letter == 's' ? arg
                      : is_signed   ? FmtArg(static_cast<long long>(static_cast<int32_t>(low)))
                                    : FmtArg(static_cast<unsigned long long>(low));
  const size_t block = cap == 0 ? 1 : cap;
  char* a = static_cast<char*>(std::malloc(block));
  char* b = static_cast<char*>(std::malloc(block));
  const int na = fmt_text_v(a, cap, plain.c_str(), FmtArgs{&arg, 1});
  const int nb = fmt_text_v(b, cap, general.c_str(), FmtArgs{&wide, 1});
  FUZZ_CHECK(na == nb);
  if (cap != 0) FUZZ_CHECK(std::strcmp(a, b) == 0);
  std::free(a);
  std::free(b);
  return 0;
}

// Mode bit 3 (see above): the compiled way of the TXT format against the
// general way of its text, read from a copy that is no stored text.
constexpr int kCompiledArgs = 32;

template <class Source>
int compiled_alike(stored::Text<Source> format, const char* text, size_t cap,
                   const uint8_t* data, size_t size) {
  using fmt_engine::ArgKind;
  constexpr fmt_engine::Signature sig = fmt_engine::compiled_signature<Source>();
  static_assert(sig.count <= kCompiledArgs, "the fuzz input gives at most 32 arguments");
  if (size < 8 * kCompiledArgs) return 0;
  char* texts[4];
  size_t used = 8 * kCompiledArgs;
  for (char*& t : texts) {
    size_t n = 0;
    while (used + n < size && data[used + n] != 0) ++n;
    t = static_cast<char*>(std::malloc(n + 1));
    std::memcpy(t, data + used, n);
    t[n] = 0;
    used += used + n < size ? n + 1 : n;
  }
  std::vector<FmtArg> items(kCompiledArgs + 1, FmtArg(0));
  for (int k = 0; k < sig.count; ++k) {
    uint64_t v = 0;
    std::memcpy(&v, data + 8 * k, 8);
    if (sig.kinds[k] == ArgKind::text) {
      items[k] = (v & 0xFF) < 0x80 ? FmtArg(static_cast<unsigned>(v & 0x7F))
                                   : FmtArg(static_cast<const char*>(texts[(v >> 8) & 3]));
    } else {
      items[k].value = v;
    }
  }
  const std::string copy = text;
  const size_t block = cap == 0 ? 1 : cap;
  char* a = static_cast<char*>(std::malloc(block));
  char* b = static_cast<char*>(std::malloc(block));
  // What "%>" steps over: the same old content in both, without a NUL.
  std::memset(a, 'o', block);
  std::memset(b, 'o', block);
  const int na = fmt_engine::compiled_format_run<Source>(a, cap, format.form, items.data());
  const int nb = fmt_text_v(b, cap, copy.c_str(), FmtArgs{items.data(), sig.count});
  FUZZ_CHECK(na == nb);
  if (cap != 0) FUZZ_CHECK(std::strcmp(a, b) == 0);
  std::free(a);
  std::free(b);
  for (char* t : texts) std::free(t);
  return 0;
}

#define COMPILED_ALIKE(format) compiled_alike(TXT(format), format, cap, data, size)

int compiled_against_general(size_t cap, const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int row = data[0] % 20;
  ++data;
  --size;
  switch (row) {
    case 0: return COMPILED_ALIKE("%i|%u|%x|%l|%y");
    case 1: return COMPILED_ALIKE("%5i|%05u|%3X|%08x|%64I|%65i|%1I");
    case 2: return COMPILED_ALIKE("%s");
    case 3: return COMPILED_ALIKE("<%s|%5s|%5S|%05s>");
    case 4: return COMPILED_ALIKE("%~i %~u %~x %~b %b %~s");
    case 5: return COMPILED_ALIKE("%+i %-i % i %- i%% %,i %;i %+,U");
    case 6: return COMPILED_ALIKE("%.2i|%,.2i|%;.2i|%8.2I|%5.i|%08.2i|%;~.3i");
    case 7: return COMPILED_ALIKE("%*i|%*S|%*.*i");
    case 8: return COMPILED_ALIKE("%i item%1p, %i entr%3p, %i box%4p, %i file%5p, %i% i%5p");
    case 9: return COMPILED_ALIKE("%>%s|%>%i");
    case 10: return COMPILED_ALIKE("%s  %W|%i \t%w%s");
    case 11: return COMPILED_ALIKE("%q %3q %3Q %i");
    case 12: return COMPILED_ALIKE("%i and %");
    case 13: return COMPILED_ALIKE("%s%5*");
    case 14: return COMPILED_ALIKE("a run of plain characters longer than sixteen: %s, %u; 100%%");
    case 15:
      // More steps than the general way reads at once.
      return COMPILED_ALIKE("%i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i "
                            "%i %i %i|%% % i%%|");
    case 16: return COMPILED_ALIKE("%x    \"%s\" %3i %3i  %2i-%s-%i %02i:%02i");
    case 17: return COMPILED_ALIKE("  <%x, %1I> ");
    case 18: return COMPILED_ALIKE("%u \"%s\" %3i %3i %3S, %s, %2i-%s-%i %02i:%02i %10i ; (%x)");
    default: return COMPILED_ALIKE("%s: %s, %s");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t cap = data[0];
  if ((data[1] & 8) != 0) {
    utf8_screen = (data[1] & 2) != 0;
    return compiled_against_general(cap, data + 2, size - 2);
  }
  if ((data[1] & 4) != 0) return plain_against_general(cap, data + 2, size - 2);
  const bool numbers = (data[1] & 1) != 0;
  utf8_screen = (data[1] & 2) != 0;
  data += 2;
  size -= 2;

  FmtArg slots[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  uint8_t slot_bytes[8] = {};
  if (numbers) {
    if (size < 64) return 0;
    for (int i = 0; i < 8; ++i) {
      uint64_t v = 0;
      std::memcpy(&v, data + 8 * i, 8);
      slots[i].value = v;
    }
    data += 64;
    size -= 64;
  } else {
    if (size < 8) return 0;
    std::memcpy(slot_bytes, data, 8);
    data += 8;
    size -= 8;
  }

  fuzz::Text format(data, size);
  size_t used = format.len < size ? format.len + 1 : size;
  if (numbers) {
    for (size_t i = 0; i < format.len; ++i)
      if (format.p[i] == 's' || format.p[i] == 'S') format.p[i] = 'u';
  }
  // Up to four texts behind the format.
  char* texts[4];
  for (int k = 0; k < 4; ++k) {
    size_t n = 0;
    while (used + n < size && data[used + n] != 0) ++n;
    texts[k] = static_cast<char*>(std::malloc(n + 1));
    std::memcpy(texts[k], data + used, n);
    texts[k][n] = 0;
    used += used + n < size ? n + 1 : n;
  }
  if (!numbers) {
    for (int i = 0; i < 8; ++i) {
      slots[i] = slot_bytes[i] < 0x80 ? FmtArg(static_cast<unsigned>(slot_bytes[i]))
                                      : FmtArg(static_cast<const char*>(texts[slot_bytes[i] & 3]));
    }
  }

  // The output block is exactly cap bytes; what "%>" steps over is old
  // content without a NUL.
  char* dst = static_cast<char*>(std::malloc(cap == 0 ? 1 : cap));
  std::memset(dst, 'o', cap == 0 ? 1 : cap);
  const int len = fmt_text_v(dst, cap, format.p, FmtArgs{slots, 8});
  if (cap == 0) {
    FUZZ_CHECK(len == 0);
  } else {
    FUZZ_CHECK(len >= 0 && static_cast<size_t>(len) < cap);
    FUZZ_CHECK(dst[len] == 0);
    FUZZ_CHECK(std::strlen(dst) == static_cast<size_t>(len));
    bool all_utf8 = utf8_valid(format.p);
    for (char* t : texts) all_utf8 = all_utf8 && utf8_valid(t);
    if (!numbers && all_utf8) FUZZ_CHECK(utf8_valid(dst));
  }
  std::free(dst);
  for (char* t : texts) std::free(t);
  return 0;
}
