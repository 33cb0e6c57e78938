// Code page 437, the console code page of listsync's texts, as Unicode: the
// terminal back end shows bytes through it and the key decoder turns typed
// UTF-8 back into it. Files keep their bytes unchanged.
#pragma once

#include <cstdint>

// The glyph of a byte as the PC font shows it: 0 a blank, 1-31 and 127 the
// control pictures, 32-126 ASCII, 128-255 the code page's letters and
// line-drawing characters.
uint32_t cp437_glyph(uint8_t byte);
// The glyph as UTF-8 in dst (room for 4 bytes); returns the byte count (1-3).
int cp437_glyph_utf8(uint8_t byte, char* dst);
// The byte 128-255 whose character is the code point, or -1 when the code
// page has none. Code points below 128 are not looked up (-1).
int cp437_from_unicode(uint32_t code_point);
