/*
 * Checks the page allocator's rounding, zero fill, bookkeeping and fatal paths, and the exit code
 * of the process. Calls that end the process run in a death test's child, whose exit code and
 * error output the parent matches. Those children call std_handles_init first where a report is
 * expected.
 */
#include "system/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/os.h"
#include "runtime/print.h"
#include "test/channel.h"

namespace {

using ::testing::HasSubstr;

TEST(PageAlloc, RoundsUpToWholePagesOfZeros) {
  const size_t page = os_page_size();
  struct Case {
    size_t asked;
    size_t pages;
  } cases[] = {{1, 1}, {page, 1}, {page + 1, 2}, {3 * page - 1, 3}};
  // With 4096-byte pages, the last case asks for 12287 bytes and gets 12288.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    unsigned char* block = static_cast<unsigned char*>(page_alloc(c.asked));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % page, 0u);
    size_t size = page_block_size(block);
    EXPECT_EQ(size, c.pages * page);
    // The whole rounded size is there, zero-filled and writable.
    size_t nonzero = 0;
    for (size_t i = 0; i < size; ++i) nonzero += block[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    block[size - 1] = 0xAB;
    EXPECT_EQ(page_free(block), 0);
    // page_free clears the block's slot, so the lookup finds nothing and gives 0.
    EXPECT_EQ(page_block_size(block), 0u);
  }
}

// Puts each pause on the error channel, where the parent can match their order and lengths.
void announce_sleep(int ms) {
  std::string t = "[sleep " + std::to_string(ms) + "]";
  handle_write(std_err, t.data(), t.size());
}

TEST(PageAllocDeathTest, RefusedFourTimesEndsWithTheReport) {
  // Fifteen sixteenths of the address space, a whole number of pages: more
  // than any system hands out at once (3.75 GiB in a 32-bit process), so
  // the system refuses every time.
  const size_t huge = size_t{15} << (8 * sizeof(size_t) - 4);
  // Already whole pages, so the report shows the same number twice.
  const std::string rounded = std::to_string(huge);
  EXPECT_EXIT(
      {
        std_handles_init();
        os_set_sleep_hook(announce_sleep);
        page_alloc(huge);
        os_exit(0);
      },
      ::testing::ExitedWithCode(1),
      ::testing::AllOf(HasSubstr("[sleep 500][sleep 1000][sleep 2000]"),
                       HasSubstr(rounded + " bytes were asked for (" + rounded + " bytes in whole pages)")));
}

// Rounding SIZE_MAX up would wrap, so page_alloc never asks the system, yet still goes through its
// three pauses before the report.
TEST(PageAllocDeathTest, CountThatCannotBeRoundedIsRefused) {
  EXPECT_EXIT(
      {
        std_handles_init();
        os_set_sleep_hook(announce_sleep);
        page_alloc(SIZE_MAX);
        os_exit(0);
      },
      ::testing::ExitedWithCode(1), HasSubstr(std::to_string(SIZE_MAX) + " bytes were asked for"));
}

// No slot holds this address, so page_free reports before os_pages_free is reached.
TEST(PageFreeDeathTest, ABlockThatWasNotHandedOutEndsWithTheReport) {
  static char not_a_block[64];
  EXPECT_EXIT(
      {
        std_handles_init();
        page_free(not_a_block);
        os_exit(0);
      },
      ::testing::ExitedWithCode(1),
      ::testing::StrEq(test_channel::lines("listsync: internal error: the system refused to release a "
                                           "memory block\n")));
}

TEST(ProcExitDeathTest, EndsWithTheCode) {
  EXPECT_EXIT(proc_exit(5), ::testing::ExitedWithCode(5), "");
}

}  // namespace
