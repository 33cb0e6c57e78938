// The edit-mask parser, checker and renderer on any mask and value: a valid
// mask has at most 256 elements and an end marker, the checker gives one of
// its four results, the rendering stays inside its buffer and the display
// width, and the cursor lies inside the display.
//
// Input: byte 0 the display capacity (0 to 255), byte 1 the edit position,
// byte 2 bit 0 display-only; then the mask text, a byte 0, the value.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "widgets/mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int cap = data[0];
  const int display_only = data[2] & 1;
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

  char* display = static_cast<char*>(std::malloc(cap == 0 ? 1 : cap));
  const int cursor = mask_render(*mask, value.p, edit_pos, display_only, display, cap);
  if (cap > 0) {
    const int shown = static_cast<int>(std::strlen(display));
    FUZZ_CHECK(shown < cap && shown <= mask->display_width);
    FUZZ_CHECK(cursor >= 0 && cursor <= shown);
  }
  // Rendering upper-cases in place and never changes the check's verdict.
  FUZZ_CHECK(mask_check(*mask, value.p) == check);
  std::free(display);
  std::free(mask);
  return 0;
}
