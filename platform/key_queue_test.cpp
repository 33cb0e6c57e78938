// The key queue: events leave in the order they came, a full queue drops
// new ones, and the decoder's events reach it byte by byte and at a flush.
#include "platform/key_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ConInputEvent resize_event(int columns) {
  ConInputEvent e{};
  e.kind = kConResizeEvent;
  e.size = ConCoord{columns, 25};
  return e;
}

// The characters of the key events left in the queue, taken in order.
std::string take_characters(KeyQueue& q) {
  std::string chars;
  ConInputEvent e{};
  while (key_queue_take(q, &e) == 0) {
    EXPECT_EQ(e.kind, kConKeyEvent);
    chars += static_cast<char>(e.key.character);
  }
  return chars;
}

TEST(KeyQueue, EventsLeaveInTheOrderTheyCame) {
  KeyQueue q{};
  ConInputEvent e{};
  EXPECT_EQ(key_queue_take(q, &e), 1);
  for (int columns = 1; columns <= 3; ++columns) key_queue_push(q, resize_event(columns));
  EXPECT_EQ(q.count, 3);
  for (int columns = 1; columns <= 3; ++columns) {
    ASSERT_EQ(key_queue_take(q, &e), 0);
    EXPECT_EQ(e.size.x, columns);
  }
  EXPECT_EQ(key_queue_take(q, &e), 1);
}

TEST(KeyQueue, AFullQueueDropsNewEventsAndKeepsItsOrderAcrossTheRingsEnd) {
  KeyQueue q{};
  ConInputEvent e{};
  // Moved on by a few, so that the full queue wraps at the ring's end.
  for (int i = 0; i < 5; ++i) key_queue_push(q, resize_event(0));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(key_queue_take(q, &e), 0);
  for (int i = 0; i < kKeyQueueMax + 10; ++i) key_queue_push(q, resize_event(i));
  EXPECT_EQ(q.count, kKeyQueueMax);
  for (int i = 0; i < kKeyQueueMax; ++i) {
    ASSERT_EQ(key_queue_take(q, &e), 0);
    EXPECT_EQ(e.size.x, i);
  }
  EXPECT_EQ(key_queue_take(q, &e), 1);
}

TEST(KeyQueue, DecodedBytesAndAFlushAreQueued) {
  KeyQueue q{};
  KeyDecoder d;
  key_decode_reset(d, false);
  const uint8_t bytes[] = {'a', 'b', 0x1B};
  key_queue_decode(q, d, bytes, sizeof bytes);
  // The lone Esc waits for what may follow it.
  EXPECT_EQ(take_characters(q), "ab");
  key_queue_flush(q, d);
  EXPECT_EQ(take_characters(q), "\x1b");
  key_queue_flush(q, d);
  EXPECT_EQ(q.count, 0);
}

}  // namespace
