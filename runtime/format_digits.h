// The digits of the formatter's numbers, for its fields and the number
// texts (num_to_bin and the others).
//
// One scheme for every base: the digit count first, then the digits written
// into their place from the last one backwards, two per step from the
// table of the base's digit pairs (one division per two digits). The
// conversions write straight into the caller's text, the formatter straight
// into its output; only a field with more to lay out (grouping, a point, a
// blank zero) is built in a buffer first.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

namespace fmt_engine {

constexpr int kDigitBuf = 67;  // 64 binary digits, a sign, the NUL and a spare

template <unsigned Base>
struct DigitPairs {
  char of[2 * Base * Base];  // the two digits of each value below Base * Base
};

struct DigitTables {
  DigitPairs<2> bin;
  DigitPairs<10> dec;
  DigitPairs<16> hex;
};

// The tables, made once on first use from the stored digit alphabet.
const DigitTables& digit_tables();

// The tables once a format has been read into steps (program_read makes
// them first): the steps that a program runs take them from here, without
// the test of digit_tables.
extern std::atomic<const DigitTables*> tables_made;
inline const DigitTables& program_tables() { return *tables_made.load(std::memory_order_relaxed); }

template <unsigned Base>
const DigitPairs<Base>& pairs_of(const DigitTables& t) {
  if constexpr (Base == 2) return t.bin;
  if constexpr (Base == 10) return t.dec;
  if constexpr (Base == 16) return t.hex;
}

inline constexpr uint64_t kPowersOfTen[20] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull,
};

// The number of digits of v in the base ("0" has one); for 32-bit values in
// 32-bit arithmetic.
//
// For a 32-bit decimal value the count is one addition away from the value:
// all values of one bit length lie below the same power of ten or straddle
// one, so a table entry per bit length, added to the value, carries into
// bit 32 and above exactly when the value has one digit more. (No compare
// and no table of powers on the way to the count.)
struct DecimalCountSteps {
  uint64_t of[32];
};
constexpr DecimalCountSteps make_decimal_count_steps() {
  DecimalCountSteps t{};
  for (int bit = 0; bit < 32; ++bit) {
    const uint64_t smallest = uint64_t{1} << bit;
    const uint64_t largest = (smallest << 1) - 1;
    uint64_t digits = 1;
    uint64_t power = 10;  // the smallest value of digits + 1 digits
    while (power <= smallest) {
      ++digits;
      power *= 10;
    }
    t.of[bit] = power <= largest ? ((digits + 1) << 32) - power : digits << 32;
  }
  return t;
}
inline constexpr DecimalCountSteps kDecimalCountSteps = make_decimal_count_steps();

template <unsigned Base, class U>
int digit_count(U v) {
  const int bits = sizeof(U) == 8 ? 64 - __builtin_clzll(static_cast<uint64_t>(v) | 1)
                                  : 32 - __builtin_clz(static_cast<uint32_t>(v) | 1);
  if constexpr (Base == 2) return bits;
  if constexpr (Base == 16) return (bits + 3) / 4;
  if constexpr (Base == 10 && sizeof(U) == 4) {
    return static_cast<int>((v + kDecimalCountSteps.of[bits - 1]) >> 32);
  }
  if constexpr (Base == 10 && sizeof(U) == 8) {
    // bits * 1233 / 4096 is the count of the smallest number of that many
    // bits, less one; one more when v reaches the next power of ten. (v | 1
    // crosses no power of ten: they are even.)
    const int below = (bits * 1233) >> 12;
    return below + ((static_cast<uint64_t>(v) | 1) >= kPowersOfTen[below] ? 1 : 0);
  }
}

// Writes the digits of v so that the last one stands just before end; gives
// the first.
template <unsigned Base, class U>
char* digits_before(U v, char* end, const DigitPairs<Base>& pairs) {
  constexpr unsigned kSquare = Base * Base;
  char* p = end;
  while (v >= kSquare) {
    const unsigned pair = static_cast<unsigned>(v % kSquare);
    v /= kSquare;
    p -= 2;
    memcpy(p, pairs.of + 2 * pair, 2);
  }
  const unsigned last = static_cast<unsigned>(v);
  if (last >= Base) {
    p -= 2;
    memcpy(p, pairs.of + 2 * last, 2);
  } else {
    *--p = pairs.of[2 * last + 1];
  }
  return p;
}

// The digits of v and their NUL at dst; gives their count.
template <unsigned Base>
int digits_put(uint64_t v, char* dst) {
  const int n = digit_count<Base>(v);
  dst[n] = 0;
  digits_before<Base>(v, dst + n, pairs_of<Base>(digit_tables()));
  return n;
}

// The decimal digits of v, behind a '-' when it is negative, and their NUL
// at dst; gives the number of characters before the NUL.
inline int decimal_put(int64_t v, char* dst) {
  if (v >= 0) return digits_put<10>(static_cast<uint64_t>(v), dst);
  dst[0] = '-';
  return 1 + digits_put<10>(0 - static_cast<uint64_t>(v), dst + 1);
}

}  // namespace fmt_engine
