// The formatter's arguments: typed 64-bit slots instead of C varargs.
// Number directives without '~' use the low 32 bits of a slot, with '~' all
// 64; "%s" takes a TextArg; addresses print with "%~x".
#pragma once

#include <cstdint>

#include "runtime/text.h"

struct FmtArg {
  uint64_t value;
  FmtArg(int v) : value(static_cast<uint64_t>(static_cast<int64_t>(v))) {}
  FmtArg(unsigned v) : value(v) {}
  FmtArg(long v) : value(static_cast<uint64_t>(v)) {}
  FmtArg(unsigned long v) : value(v) {}
  FmtArg(long long v) : value(static_cast<uint64_t>(v)) {}
  FmtArg(unsigned long long v) : value(v) {}
  FmtArg(short v) : value(static_cast<uint64_t>(static_cast<int64_t>(v))) {}
  FmtArg(unsigned short v) : value(v) {}
  FmtArg(unsigned char v) : value(v) {}
  FmtArg(char v) : value(static_cast<unsigned char>(v)) {}
  FmtArg(bool v) : value(v ? 1 : 0) {}
  FmtArg(const char* p) : value(reinterpret_cast<uintptr_t>(p)) {}
  FmtArg(const void* p) : value(reinterpret_cast<uintptr_t>(p)) {}
  FmtArg(TextArg t) : value(t.value) {}
  template <class Source>
  FmtArg(stored::Text<Source> t) : value(reinterpret_cast<uintptr_t>(t.form)) {}
};

struct FmtArgs {
  const FmtArg* items;
  int count;  // a directive past the last argument reads 0
};
