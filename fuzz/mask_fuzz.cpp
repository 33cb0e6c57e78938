// The edit-mask parser, checker and renderer on any mask and value: a valid
// mask has at most 256 elements and an end marker, the checker gives one of
// its four results, the rendering stays inside its buffer and the display
// width (in elements: a UTF-8 character is one), and the cursor lies inside
// the display. Under a UTF-8 locale a UTF-8 value's characters reach the
// display whole.
//
// Input: byte 0 the display capacity (0 to 255), byte 1 the edit position,
// byte 2 bit 0 display-only, bit 1 a UTF-8 locale; then the mask text, a
// byte 0, the value.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/utf8.h"
#include "widgets/mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int cap = data[0];
  const int display_only = data[2] & 1;
  utf8_screen = (data[2] & 2) != 0;
  fuzz::Text mask_text(data + 3, size - 3);
  const size_t rest = 3 + mask_text.len + 1;
  fuzz::Text value(rest < size ? data + rest : data + size, rest < size ? size - rest : 0);
  const int edit_pos = data[1] % (static_cast<int>(value.len) + 1);

  EditMask* mask = static_cast<EditMask*>(std::malloc(sizeof(EditMask)));
  if (mask_parse(mask_text.p, mask) != 0) {
    std::free(mask);
    return 0;
  }
  int elements = 0;
  while (mask->elements[elements].kind != kMaskEnd) {
    FUZZ_CHECK(elements < kMaskMaxElements);
    const MaskElement& e = mask->elements[elements];
    FUZZ_CHECK(e.kind >= kMaskLiteral && e.kind <= kMaskPrintable);
    FUZZ_CHECK(e.text_offset >= 0 && static_cast<size_t>(e.text_offset) < mask_text.len);
    if (e.kind == kMaskLiteral || e.kind == kMaskSet) FUZZ_CHECK(mask_text_length(*mask, e) > 0);
    ++elements;
  }
  const int check = mask_check(*mask, value.p);
  FUZZ_CHECK(check >= kMaskEmpty && check <= kMaskInvalid);
  if (value.len == 0) FUZZ_CHECK(check == kMaskEmpty || check == kMaskComplete);

  const bool utf8 = utf8_text(value.p);
  bool ascii_mask = true;
  for (size_t i = 0; i < mask_text.len; ++i) ascii_mask = ascii_mask && mask_text.p[i] > 0;
  char* display = static_cast<char*>(std::malloc(cap == 0 ? 1 : cap));
  int fill_start = -1;
  const int cursor = mask_render(*mask, value.p, edit_pos, display_only, display, cap, &fill_start);
  if (cap > 0) {
    const int shown = static_cast<int>(std::strlen(display));
    FUZZ_CHECK(shown < cap);
    FUZZ_CHECK(fill_start >= 0 && fill_start <= shown);
    const std::string value_part(display, static_cast<size_t>(fill_start));
    const int outputs = utf8_count(value_part.c_str(), utf8) + (shown - fill_start);
    FUZZ_CHECK(outputs <= mask->display_width);
    FUZZ_CHECK(cursor >= 0 && cursor <= shown);
    if (utf8 && ascii_mask) FUZZ_CHECK(utf8_valid(value_part.c_str()));
  }
  // Rendering upper-cases in place and never changes the check's verdict.
  FUZZ_CHECK(mask_check(*mask, value.p) == check);
  std::free(display);
  std::free(mask);
  return 0;
}
