// Threads keep the main thread's signals away and carry their own alternate
// signal stack; pages come zero-filled.
#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include "platform/os.h"

namespace {

// look_around fills this on the new thread, and the test reads it only after os_thread_join, so
// the plain fields need no lock.
struct ThreadView {
  bool interrupt_blocked;
  bool resize_blocked;
  bool fault_blocked;
  size_t signal_stack_size;
  bool signal_stack_enabled;
};

void look_around(void* arg) {
  ThreadView* v = static_cast<ThreadView*>(arg);
  sigset_t mask;
  // A null new set leaves the mask alone and only reads the calling thread's; sigaltstack below is
  // queried the same way.
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  v->interrupt_blocked = sigismember(&mask, SIGINT) == 1;
  v->resize_blocked = sigismember(&mask, SIGWINCH) == 1;
  v->fault_blocked = sigismember(&mask, SIGSEGV) == 1;
  stack_t ss;
  sigaltstack(nullptr, &ss);
  v->signal_stack_size = ss.ss_size;
  v->signal_stack_enabled = (ss.ss_flags & SS_DISABLE) == 0;
}

TEST(PosixThreads, NewThreadBlocksInterruptAndResizeAndHasASignalStack) {
  ThreadView v{};
  uintptr_t t = os_thread_start(look_around, &v);
  ASSERT_NE(t, 0u);
  os_thread_join(t);
  EXPECT_TRUE(v.interrupt_blocked);
  EXPECT_TRUE(v.resize_blocked);
  // A fault signal must stay unblocked, or a fault could end the process without running its
  // handler.
  EXPECT_FALSE(v.fault_blocked);
  EXPECT_TRUE(v.signal_stack_enabled);
  EXPECT_GE(v.signal_stack_size, 64u * 1024u);
  // The starting thread's own mask is as it was.
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGINT), 0);
  EXPECT_EQ(sigismember(&mask, SIGWINCH), 0);
}

TEST(PosixPages, WholePagesZeroFilledAndGivenBack) {
  size_t page = os_page_size();
  ASSERT_GE(page, 4096u);
  // A power of two shares no bit with its predecessor: 4096 & 4095 is 0.
  EXPECT_EQ(page & (page - 1), 0u);
  unsigned char* p = static_cast<unsigned char*>(os_pages_alloc(2 * page));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  // With 4096-byte pages this is byte 8191, the last of the second page.
  EXPECT_EQ(p[2 * page - 1], 0);
  p[2 * page - 1] = 1;
  EXPECT_EQ(os_pages_free(p, 2 * page), 0);
  EXPECT_EQ(os_pages_alloc(0), nullptr);
}

}  // namespace
