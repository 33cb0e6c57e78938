// Number parsers. Each skips leading white space, reads digits of its kind,
// reports where it stopped (end, optional) and stores the value (optional).
// Result: 0 read and fits, 1 too large, 2 no digit.
#pragma once

#include <cstdint>

int parse_i32(const char* text, const char** end, int32_t* value);
int parse_i16(const char* text, const char** end, int16_t* value);
int parse_u16(const char* text, const char** end, uint16_t* value);
int parse_hex32(const char* text, const char** end, uint32_t* value);
int parse_hex16(const char* text, const char** end, uint16_t* value);
int parse_fixed(const char* text, const char** end, int decimals, int32_t* value);
