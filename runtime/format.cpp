// The formatter and the number-to-digits conversions.
//
// The formatter writes through a bounded output: nothing is written at or
// beyond dst + cap - 1, the NUL always fits, and the length returned is the
// length of what was written. A field is never built in a buffer of its own;
// its parts (fill, lead character, digits, separators) go straight to the
// output, so neither a large width nor a large precision can overrun
// anything.
#include "runtime/format.h"

#include <cstring>

#include "platform/utf8.h"

namespace {

struct Out {
  char* dst;
  size_t cap;  // at least 1
  size_t pos;
  bool cut = false;  // something did not fit

  bool full() const { return pos + 1 >= cap; }
  void put(char c) {
    if (pos + 1 < cap) {
      dst[pos++] = c;
    } else {
      cut = true;
    }
  }
  void repeat(char c, int64_t n) {
    if (n <= 0) return;
    const size_t room = cap - 1 - pos;
    const size_t k = static_cast<uint64_t>(n) < room ? static_cast<size_t>(n) : room;
    if (static_cast<uint64_t>(n) > k) cut = true;
    memset(dst + pos, c, k);
    pos += k;
  }
  void text(const char* s) { bytes(s, strlen(s)); }
  // n bytes of s, cut at the bound.
  void bytes(const char* s, size_t n) {
    const size_t room = cap - 1 - pos;
    if (n > room) {
      n = room;
      cut = true;
    }
    memcpy(dst + pos, s, n);
    pos += n;
  }
};

struct ArgReader {
  FmtArgs args;
  int next_index;
  // A directive beyond the supplied arguments reads 0.
  uint64_t next() {
    if (args.items == nullptr || next_index >= args.count) return 0;
    return args.items[next_index++].value;
  }
};

// What one directive asked for.
struct Directive {
  int64_t width = 0;
  int64_t precision = 0;  // 0: none
  bool zero = false;
  bool wide = false;
  bool plus = false;
  bool minus = false;
  bool space = false;
  bool comma = false;
  bool semicolon = false;
};

// State that lasts across the directives of one call.
struct CallState {
  bool plural = true;      // the plural mark
  bool blank_zero = false;  // the blank-zero mark
};

bool decimal_digit(char c) { return c >= '0' && c <= '9'; }

void bad_width(Out& o, int32_t w) {
  char msg[48];
  fmt_text(msg, TXT("<bad width %i>"), w);
  o.text(msg);
}

// Reads the items of a directive up to its conversion letter, which *f then
// points at (NUL when the format ends inside the directive).
void parse_directive(const char*& f, Directive& sp, ArgReader& args, Out& o) {
  for (;;) {
    bool any = false;
    if (decimal_digit(*f)) {
      sp.zero = *f == '0';
      int64_t v = 0;
      bool too_large = false;
      while (decimal_digit(*f)) {
        v = v * 10 + (*f++ - '0');
        if (v > INT32_MAX) {
          too_large = true;
          v = INT32_MAX;
        }
      }
      // A width that does not fit 32 bits has no meaning: no fill.
      sp.width = too_large ? 0 : v;
      any = true;
    }
    if (*f == '*') {
      ++f;
      int32_t w = static_cast<int32_t>(static_cast<uint32_t>(args.next()));
      if (w < 0 || w > 1024) {
        bad_width(o, w);
        w = 0;
      }
      sp.width = w;
      any = true;
    }
    bool flag = true;
    switch (*f) {
      case '.': sp.precision = sp.width < 1 ? 1 : sp.width; break;
      case '~': sp.wide = true; break;
      case '+': sp.plus = true; break;
      case '-': sp.minus = true; break;
      case ' ': sp.space = true; break;
      case ',': sp.comma = true; break;
      case ';': sp.semicolon = true; break;
      default: flag = false; break;
    }
    if (flag) {
      ++f;
      any = true;
    }
    if (!any) return;
  }
}

// Fill of a field of len characters, on the side that the letter's case
// chooses: front for lower case, behind for upper case.
void fill(Out& o, const Directive& sp, int64_t len) {
  if (sp.width > len) o.repeat(sp.zero ? '0' : ' ', sp.width - len);
}

// Lays out a number field from the digits that the conversions produced
// (digits_end: their NUL).
void number_field(Out& o, const Directive& sp, bool lower, const char* digits, const char* digits_end,
                  CallState& st) {
  bool is_zero = digits[0] == '0' && digits[1] == 0;
  if ((sp.minus || sp.space) && is_zero) {
    Directive blank = sp;
    blank.zero = false;
    st.blank_zero = true;
    if (lower) fill(o, blank, 1);
    o.put(sp.minus ? '-' : ' ');
    if (!lower) fill(o, blank, 1);
    return;
  }
  st.plural = !(digits[0] == '1' && digits[1] == 0);

  // The lead character: an inserted '+', or the field's first character
  // when it is not a decimal digit (normally the sign).
  char lead = 0;
  const char* d = digits;
  if (sp.plus && digits[0] != '-' && digits[0] != '0') {
    lead = '+';
  } else if (!decimal_digit(digits[0])) {
    lead = digits[0];
    d = digits + 1;
  }
  const int64_t nd = digits_end - d;
  const int64_t p = sp.precision;
  const int64_t total = (p > 0 && nd < p + 1) ? p + 1 : nd;  // digits with leading zeros
  const int64_t zeros = total - nd;
  const int64_t int_digits = total - p;
  const int64_t lead_len = lead ? 1 : 0;
  const int64_t plain_len = lead_len + total + (p > 0 ? 1 : 0);
  const int64_t int_len = lead_len + int_digits;
  const bool group =
      sp.semicolon || (sp.comma && int_len > 4 && !(plain_len == 5 && lead != 0));
  const int64_t commas = (group && int_digits > 0) ? (int_digits - 1) / 3 : 0;
  const int64_t len = plain_len + commas;

  if (lower) fill(o, sp, len);
  if (lead) o.put(lead);
  if (p == 0 && !group) {
    // Plain digits, the common case: in one piece.
    o.bytes(d, static_cast<size_t>(nd));
    if (!lower) fill(o, sp, len);
    return;
  }
  for (int64_t j = 0; j < total && !o.full(); ++j) {
    if (j < int_digits && group && j > 0 && (int_digits - j) % 3 == 0) o.put(',');
    if (p > 0 && j == int_digits) o.put('.');
    o.put(j < zeros ? '0' : d[j - zeros]);
  }
  if (!lower) fill(o, sp, len);
}

// The digit conversions build their digits backwards, ending at buf's last
// byte (the NUL), and give back the first digit: the formatter lays the
// field out from there, with no copy.
constexpr int kDigitBuf = 67;  // 64 binary digits, a sign, the NUL and a spare

char* bin_digits(uint64_t v, char (&buf)[kDigitBuf]) {
  char* p = buf + kDigitBuf - 1;
  *p = 0;
  do {
    *--p = static_cast<char>('0' + (v & 1));
    v >>= 1;
  } while (v != 0);
  return p;
}

// The hexadecimal and unsigned decimal digits are written backwards from
// end (exclusive) by one conversion each, which both the formatter (ending at
// its buffer's NUL) and num_to_hex / num_to_udec (ending where the digit
// count puts the last digit, straight into the caller's text) use.
char* hex_digits_before(uint64_t v, char* end) {
  static const char* const alphabet = text_unmask(TXT("0123456789ABCDEF"));
  char* p = end;
  do {
    *--p = alphabet[v & 15];
    v >>= 4;
  } while (v != 0);
  return p;
}

// The two digits of each value below 100, made at compile time: the
// decimal conversion takes two digits per division.
struct DigitPairs {
  char of[200];
};
constexpr DigitPairs make_digit_pairs() {
  DigitPairs t{};
  for (int i = 0; i < 100; ++i) {
    t.of[2 * i] = static_cast<char>('0' + i / 10);
    t.of[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}
constexpr DigitPairs kDigitPairs = make_digit_pairs();

char* udec_digits_before(uint64_t v, char* end) {
  char* p = end;
  while (v > UINT32_MAX) {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  // The rest in 32 bits, where a division costs less: most values printed
  // are small.
  uint32_t w = static_cast<uint32_t>(v);
  while (w >= 100) {
    const uint32_t pair = w % 100;
    w /= 100;
    p -= 2;
    p[0] = kDigitPairs.of[2 * pair];
    p[1] = kDigitPairs.of[2 * pair + 1];
  }
  if (w >= 10) {
    p -= 2;
    p[0] = kDigitPairs.of[2 * w];
    p[1] = kDigitPairs.of[2 * w + 1];
  } else {
    *--p = static_cast<char>('0' + w);
  }
  return p;
}

int hex_digit_count(uint64_t v) {
  int n = 1;
  while (v >= 16) {
    v >>= 4;
    ++n;
  }
  return n;
}

int udec_digit_count(uint64_t v) {
  int n = 1;
  // 10^19 is the largest power of ten below 2^64: with n at 20 the loop ends.
  for (uint64_t power = 10; n < 20 && v >= power; power *= 10) ++n;
  return n;
}

char* hex_digits(uint64_t v, char (&buf)[kDigitBuf]) {
  char* end = buf + kDigitBuf - 1;
  *end = 0;
  return hex_digits_before(v, end);
}

char* udec_digits(uint64_t v, char (&buf)[kDigitBuf]) {
  char* end = buf + kDigitBuf - 1;
  *end = 0;
  return udec_digits_before(v, end);
}

// The digits are taken from the value kept negative, so that the most
// negative value, which has no positive counterpart, prints correctly.
char* dec_digits(int64_t v, char (&buf)[kDigitBuf]) {
  char* p = buf + kDigitBuf - 1;
  *p = 0;
  int64_t n = v < 0 ? v : -v;
  do {
    *--p = static_cast<char>('0' - n % 10);
    n /= 10;
  } while (n != 0);
  if (v < 0) *--p = '-';
  return p;
}

void plural_ending(Out& o, int64_t width, bool plural) {
  const char* ies = text_unmask(TXT("ies"));
  int n = 0;
  while (ies[n]) ++n;
  switch (width) {
    case 1:
      if (plural && n >= 1) o.text(ies + n - 1);
      break;
    case 2:
      if (plural && n >= 2) o.text(ies + n - 2);
      break;
    case 3: o.text(plural ? ies : text_unmask(TXT("y"))); break;
    case 4:
      if (!plural) o.text(text_unmask(TXT("es")));
      break;
    case 5:
      if (!plural) o.text(text_unmask(TXT("s")));
      break;
    default: break;
  }
}

}  // namespace

int fmt_text_v(char* dst, size_t cap, const char* format, FmtArgs args) {
  if (dst == nullptr || cap == 0) return 0;
  Out o{dst, cap, 0};
  ArgReader a{args, 0};
  CallState st;
  const char* f = text_unmask(format);
  while (*f) {
    if (*f != '%') {
      // The run of plain characters up to the next directive, in one piece.
      size_t n = 1;
      while (f[n] != 0 && f[n] != '%') ++n;
      o.bytes(f, n);
      f += n;
      continue;
    }
    ++f;
    if (*f == '%') {
      o.put(st.blank_zero ? ' ' : '%');
      ++f;
      continue;
    }
    if (*f == '>') {
      while (o.pos + 1 < cap && dst[o.pos] != 0) ++o.pos;
      ++f;
      continue;
    }
    if (*f == 'W' || *f == 'w') {
      while (o.pos > 0 && (dst[o.pos - 1] == ' ' || dst[o.pos - 1] == '\t')) --o.pos;
      ++f;
      continue;
    }
    st.blank_zero = false;
    Directive sp;
    parse_directive(f, sp, a, o);
    if (*f == 0) break;
    const char letter = *f++;
    if (sp.precision != 0) {
      int64_t w = sp.width;
      sp.width = sp.precision;
      sp.precision = w;
    }
    const bool lower = !(letter >= 'A' && letter <= 'Z');
    const char c = lower ? letter : static_cast<char>(letter - 'A' + 'a');
    char digits[kDigitBuf];
    const char* end = digits + kDigitBuf - 1;  // the NUL behind the digits
    switch (c) {
      case 'i':
      case 'l': {
        uint64_t raw = a.next();
        int64_t v = sp.wide ? static_cast<int64_t>(raw)
                            : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(raw)));
        number_field(o, sp, lower, dec_digits(v, digits), end, st);
        break;
      }
      case 'u':
      case 'x':
      case 'y':
      case 'b': {
        uint64_t raw = a.next();
        uint64_t v = sp.wide ? raw : static_cast<uint32_t>(raw);
        const char* first = c == 'u'   ? udec_digits(v, digits)
                            : c == 'b' ? bin_digits(v, digits)
                                       : hex_digits(v, digits);
        number_field(o, sp, lower, first, end, st);
        break;
      }
      case 's': {
        // A text takes the whole slot: a pointer is as wide as the slot.
        TextArg arg(reinterpret_cast<const char*>(static_cast<uintptr_t>(a.next())));
        TextArgBuf buf;
        const char* t = text_arg(arg, buf);
        const size_t n = strlen(t);
        // The width counts the cells the text takes on the screen.
        const int64_t shown = sp.width > 0 ? utf8_text_cells(t, static_cast<int>(n)) : 0;
        if (lower) fill(o, sp, shown);
        o.bytes(t, n);
        if (!lower) fill(o, sp, shown);
        break;
      }
      case 'p': plural_ending(o, sp.width, st.plural); break;
      default:
        if (lower) fill(o, sp, 1);
        o.put('?');
        if (!lower) fill(o, sp, 1);
        o.put(letter);
        break;
    }
  }
  // An output cut at the bound splits no UTF-8 character.
  if (o.cut) o.pos = static_cast<size_t>(utf8_trim_partial(dst, static_cast<int>(o.pos)));
  dst[o.pos] = 0;
  return static_cast<int>(o.pos);
}

// ---- number texts ------------------------------------------------------------

namespace {

int copy_digits(const char* first, char* dst) {
  int i = 0;
  while ((dst[i] = first[i]) != 0) ++i;
  return i;
}

}  // namespace

int num_to_bin(uint64_t v, char* dst) {
  char buf[kDigitBuf];
  return copy_digits(bin_digits(v, buf), dst);
}

int num_to_hex(uint64_t v, char* dst) {
  const int n = hex_digit_count(v);
  dst[n] = 0;
  hex_digits_before(v, dst + n);
  return n;
}

int num_to_udec(uint64_t v, char* dst) {
  const int n = udec_digit_count(v);
  dst[n] = 0;
  udec_digits_before(v, dst + n);
  return n;
}

int num_to_dec(int64_t v, char* dst) {
  char buf[kDigitBuf];
  return copy_digits(dec_digits(v, buf), dst);
}

// ---- standard handles ----------------------------------------------------------

// The handles hold the system's standard handles from the start of the
// process, so that a message printed before std_handles_init (a fault in
// static set-up, a test that starts halfway) still reaches its channel.
Handle std_in = os_std_handle(kOsStdIn);
Handle std_out = os_std_handle(kOsStdOut);
Handle std_err = os_std_handle(kOsStdErr);
bool out_err_differ = os_file_type(std_out) != os_file_type(std_err);

void std_handles_init() {
  std_in = os_std_handle(kOsStdIn);
  std_out = os_std_handle(kOsStdOut);
  std_err = os_std_handle(kOsStdErr);
  handle_name_set(std_in, TXT("<standard input>"));
  handle_name_set(std_out, TXT("<standard output>"));
  handle_name_set(std_err, TXT("<standard error>"));
  out_err_differ = os_file_type(std_out) != os_file_type(std_err);
}

// ---- HandleNames -----------------------------------------------------------------

namespace {

struct HandleNameSlot {
  Handle handle;  // kNoHandle: free
  char name[kHandleNameMax + 1];
};

HandleNameSlot handle_names[kHandleNameSlots];
int handle_names_free = kHandleNameSlots;  // slots below this index are free

}  // namespace

void handle_name_set(Handle h, const char* name) {
  if (handle_names_free == 0) return;
  HandleNameSlot& slot = handle_names[--handle_names_free];
  slot.handle = h;
  text_copy_n(slot.name, name, kHandleNameMax);
}

void handle_name_get(Handle h, char* dst) {
  dst[0] = 0;
  for (int i = kHandleNameSlots - 1; i >= 0; --i)
    if (handle_names[i].handle == h && h != kNoHandle) text_copy(dst, handle_names[i].name);
}

// ---- writing and printing ----------------------------------------------------------

namespace {
bool short_write_reported = false;
// Room for the system's reason of a failed write.
constexpr int kReasonSize = 256;
}

__attribute__((noinline)) size_t handle_write(Handle h, const void* data, size_t n) {
  void* caller = RETURN_ADDRESS();
  if (h == kNoHandle) {
    // The data is shown as it is, never read as a format.
    char shown[1024];
    size_t k = n < sizeof shown - 1 ? n : sizeof shown - 1;
    const char* p = static_cast<const char*>(data);
    for (size_t i = 0; i < k; ++i) shown[i] = p[i];
    shown[k] = 0;
    warn_box(nullptr, 0, TXT("listsync: write without a file"), TXT("%s"), shown);
    return 0;
  }
  size_t written = os_write(h, data, n);
  // Nobody reads a standard channel any more (a pipe whose reader has gone,
  // as with "| head"): what the channel would have shown is dropped, and the
  // run goes on; the update itself goes to its files.
  if (written < n && (h == std_err || h == std_out) && os_write_broken_pipe()) return written;
  if (written < n && !short_write_reported) {
    short_write_reported = true;
    // The reason first: it belongs to the failed write, and later calls
    // may replace it.
    char reason[kReasonSize];
    text_copy_n(reason, os_last_error_text(), kReasonSize - 1);
    char name[kHandleNameMax + 1];
    handle_name_get(h, name);
    // The user reads the file and the reason; where in the program and with
    // what counts go to the debugger output.
    debug_print(TXT("listsync: write failed at %~x: handle %~i, data %~x, %~u bytes asked, %~u "
                    "written (%s)\n"),
                caller, static_cast<long long>(h), data, static_cast<unsigned long long>(n),
                static_cast<unsigned long long>(written), name);
    fatal_report(TXT("cannot write %s: %s"), name[0] != 0 ? name : TXT("a file"),
                 reason[0] != 0 ? reason : TXT("the system took only part of the data"));
  }
  return written;
}

namespace {

// Writes a text to std_out, and to std_err as well when both is set and the
// two channels differ; LF becomes CR LF, the rest goes out in runs.
int print_runs(Handle h, bool both, TextArg text) {
  TextArgBuf buf;
  const char* t = text_arg(text, buf);
  const char* crlf = text_unmask(TXT("\r\n"));
  int result = 0;
  auto out = [&](const char* p, size_t n) {
    if (handle_write(h, p, n) != n) result = 1;
    if (both && out_err_differ && handle_write(std_err, p, n) != n) result = 1;
  };
  while (*t) {
    size_t n = 0;
    while (t[n] && t[n] != '\n') ++n;
    if (n > 0) out(t, n);
    t += n;
    if (*t == '\n') {
      out(crlf, 2);
      ++t;
    }
  }
  return result;
}

}  // namespace

int print_text(Handle h, TextArg text) { return print_runs(h, false, text); }

int print_line(Handle h, TextArg text) {
  TextArgBuf arg_buf;
  const char* t = text_arg(text, arg_buf);
  char out[4096];
  size_t n = 0;
  int result = 0;
  auto flush = [&] {
    if (n > 0 && handle_write(h, out, n) != n) result = 1;
    n = 0;
  };
  // Runs up to each LF are copied whole; the buffer always keeps room for
  // the CR LF that follows a run.
  for (;;) {
    // One scan for the LF or the end (strcspn of one character).
    static const char* const line_feed = text_unmask(TXT("\n"));
    size_t run = strcspn(t, line_feed);
    const char* lf = t[run] == '\n' ? t + run : nullptr;
    while (run > 0) {
      if (n + 2 >= sizeof out) flush();
      const size_t k = run < sizeof out - 2 - n ? run : sizeof out - 2 - n;
      memcpy(out + n, t, k);
      n += k;
      t += k;
      run -= k;
    }
    if (n + 2 > sizeof out) flush();
    out[n++] = '\r';
    out[n++] = '\n';
    if (!lf) break;
    t = lf + 1;
  }
  flush();
  return result;
}

int print_fmt_v(Handle h, const char* format, FmtArgs args) {
  char buf[2048];
  fmt_text_v(buf, sizeof buf, format, args);
  return print_text(h, buf);
}

int print_both(TextArg text) { return print_runs(std_out, true, text); }

int print_both_fmt_v(const char* format, FmtArgs args) {
  char buf[2048];
  fmt_text_v(buf, sizeof buf, format, args);
  return print_both(buf);
}

// ---- diagnostics -----------------------------------------------------------------

// One line in the style of every message of the program: "listsync: ",
// the message, a line break.
void fatal_report_v(const char* format, FmtArgs args) {
  print_text(std_err, TXT("listsync: "));
  char msg[4096];
  fmt_text_v(msg, sizeof msg, format, args);
  print_text(std_err, msg);
  print_text(std_err, TXT("\n"));
  os_exit(1);
}

int warn_box_v(void*, int, const char* caption, const char* format, FmtArgs args) {
  char msg[1024];
  fmt_text_v(msg, sizeof msg, format, args);
  return os_message_box(text_unmask(caption), msg);
}

void debug_print_v(const char* format, FmtArgs args) {
  char buf[2048];
  fmt_text_v(buf, sizeof buf, format, args);
  os_debug_output(buf);
}
