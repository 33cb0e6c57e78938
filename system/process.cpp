// Process services: exit, pauses, beep and the page allocator.
#include "system/process.h"

#include <cstdint>

#include "platform/os.h"
#include "platform/return_address.h"
#include "runtime/print.h"
#include "system/write_stream.h"

namespace {

// The blocks that page_alloc handed out, with their rounded sizes: the
// system needs the size to give a block back. The program holds a few
// blocks at most (the screen's shadow block and the saved console).
constexpr int kPageBlockSlots = 64;
struct PageBlock {
  void* block;
  size_t size;
};
PageBlock page_blocks[kPageBlockSlots];

size_t page_size = 0;  // fetched on first use

PageBlock* block_slot(const void* block) {
  for (PageBlock& b : page_blocks) {
    if (block != nullptr && b.block == block) return &b;
  }
  return nullptr;
}

[[noreturn]] void alloc_failed(size_t n, size_t rounded) {
  fatal_report(TXT("out of memory: %~u bytes were asked for (%~u bytes in whole pages), and the "
                   "system refused them four times"),
               static_cast<unsigned long long>(n), static_cast<unsigned long long>(rounded));
}

}  // namespace

void proc_exit(int code) { os_exit(code); }

void proc_pause(int ms) {
  write_stream_flush_all();
  os_sleep_ms(ms);
}

void sound_beep(int frequency_hz, int duration_tens) { os_beep(frequency_hz, 10 * duration_tens); }

void* page_alloc(size_t n) {
  if (page_size == 0) page_size = os_page_size();
  // A count so large that rounding it up would wrap is refused like any
  // request that the system cannot meet.
  bool too_large = n > SIZE_MAX - (page_size - 1);
  size_t rounded = too_large ? 0 : (n + page_size - 1) / page_size * page_size;
  PageBlock* slot = nullptr;
  for (PageBlock& b : page_blocks) {
    if (b.block == nullptr) {
      slot = &b;
      break;
    }
  }
  if (slot == nullptr) alloc_failed(n, rounded);  // every slot is taken
  const int waits_ms[] = {500, 1000, 2000};
  void* block = too_large ? nullptr : os_pages_alloc(rounded);
  for (int wait : waits_ms) {
    if (block != nullptr) break;
    os_sleep_ms(wait);
    block = too_large ? nullptr : os_pages_alloc(rounded);
  }
  if (block == nullptr) alloc_failed(n, rounded);
  slot->block = block;
  slot->size = rounded;
  return block;
}

// noinline: the report names the code position of the caller.
__attribute__((noinline)) int page_free(void* block) {
  void* caller = RETURN_ADDRESS();
  PageBlock* slot = block_slot(block);
  if (slot == nullptr || os_pages_free(block, slot->size) != 0) {
    debug_print(TXT("listsync: release of the memory block at %~x refused (released at %~x)\n"),
                block, caller);
    fatal_report(TXT("internal error: the system refused to release a memory block"));
  }
  slot->block = nullptr;
  slot->size = 0;
  return 0;
}

size_t page_block_size(const void* block) {
  const PageBlock* slot = block_slot(block);
  return slot != nullptr ? slot->size : 0;
}
