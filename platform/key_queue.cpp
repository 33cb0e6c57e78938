// The console input events between a stream input and the console's reads:
// a ring of kKeyQueueMax events, and the reads of a stream input that take
// from it.
#include "platform/key_queue.h"

void key_queue_push(KeyQueue& q, const ConInputEvent& e) {
  if (q.count == kKeyQueueMax) return;
  q.events[(q.head + q.count) % kKeyQueueMax] = e;
  ++q.count;
}

int key_queue_take(KeyQueue& q, ConInputEvent* e) {
  if (q.count == 0) return 1;
  *e = q.events[q.head];
  q.head = (q.head + 1) % kKeyQueueMax;
  --q.count;
  return 0;
}

void key_queue_decode(KeyQueue& q, KeyDecoder& d, const uint8_t* bytes, size_t n) {
  ConInputEvent events[kKeyDecodeMaxEvents];
  for (size_t i = 0; i < n; ++i) {
    const int k = key_decode_byte(d, bytes[i], events);
    for (int j = 0; j < k; ++j) key_queue_push(q, events[j]);
  }
}

void key_queue_flush(KeyQueue& q, KeyDecoder& d) {
  ConInputEvent events[kKeyDecodeMaxEvents];
  const int n = key_decode_flush(d, events);
  for (int i = 0; i < n; ++i) key_queue_push(q, events[i]);
}

int stream_queue_pending(Handle in, uint32_t* count) {
  *count = static_cast<uint32_t>(stream_queue_filled(in).count);
  return 0;
}

int stream_queue_read(Handle in, ConInputEvent* event) {
  return key_queue_take(stream_queue_filled(in), event);
}
