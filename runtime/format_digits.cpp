// The digit tables of the formatter, made from the stored digit alphabet.
#include "runtime/format_digits.h"

#include "runtime/text.h"

namespace fmt_engine {

namespace {

template <unsigned Base>
void pairs_fill(DigitPairs<Base>& t, const char* alphabet) {
  for (unsigned i = 0; i < Base * Base; ++i) {
    t.of[2 * i] = alphabet[i / Base];
    t.of[2 * i + 1] = alphabet[i % Base];
  }
}

// Made from the stored digit alphabet.
DigitTables digit_tables_make() {
  const char* alphabet = text_unmask(TXT("0123456789ABCDEF"));
  DigitTables t;
  pairs_fill(t.bin, alphabet);
  pairs_fill(t.dec, alphabet);
  pairs_fill(t.hex, alphabet);
  return t;
}

}  // namespace

const DigitTables& digit_tables() {
  static const DigitTables tables = digit_tables_make();
  return tables;
}

std::atomic<const DigitTables*> tables_made{nullptr};

}  // namespace fmt_engine
