// The queue of console input events between where they come from (the key
// decoder of a stream input in posix/console.cpp and win32/console.cpp,
// the Windows console's own events, the virtual console's scripted bytes)
// and the console's reads. Pure: no system calls. Inside the platform layer
// only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/console.h"
#include "platform/key_decoder.h"

inline constexpr int kKeyQueueMax = 512;

// Events leave in the order they came. A full queue drops a new event.
struct KeyQueue {
  ConInputEvent events[kKeyQueueMax];
  int head;   // the oldest event
  int count;  // events held
};

void key_queue_push(KeyQueue& q, const ConInputEvent& e);
// 0 with the oldest event taken into *e; 1 when the queue is empty.
int key_queue_take(KeyQueue& q, ConInputEvent* e);
// Feeds the n bytes through the decoder and queues every event it finishes.
void key_queue_decode(KeyQueue& q, KeyDecoder& d, const uint8_t* bytes, size_t n);
// No more bytes for now: flushes the decoder (key_decode_flush) into the
// queue.
void key_queue_flush(KeyQueue& q, KeyDecoder& d);
