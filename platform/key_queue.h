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

// ---- the stream input's reads ---------------------------------------------------
// The stream input of each back end (posix/console.cpp, win32/console.cpp)
// decodes what the standard input holds into its queue; the two reads of its
// ConInputBackend that take from the queue are the same for both, and are
// these.

// Defined by the system's back end: the queue of the stream input on the
// handle, with what the input holds now read into it (no wait beyond the
// short one that tells a lone Esc from the start of a sequence).
KeyQueue& stream_queue_filled(Handle in);
// ConInputBackend::pending: 0 with the count of the events ready.
int stream_queue_pending(Handle in, uint32_t* count);
// ConInputBackend::read: 0 with the oldest event taken, 1 when none is ready.
int stream_queue_read(Handle in, ConInputEvent* event);
