// Tests of the dataset generator: its list lines read back through the
// program's line readers to the entry's values and are written again by the
// program's line writers byte for byte; its database lines load through the
// entry index to the same values; the sizes and the share of new entries.
#include "tools/dataset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/entry_text.h"
#include "app/list_syntax.h"
#include "app/refdb.h"
#include "app/run_files.h"
#include "app/run_state.h"
#include "runtime/print.h"
#include "system/file.h"

namespace {

// Generated list lines end in CR LF. The line readers are given the text without it and the line
// writers' output is compared without it, so the ending is checked here and then cut off.
std::string without_line_end(const std::string& line) {
  EXPECT_GE(line.size(), 2u);
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  return line.substr(0, line.size() - 2);
}

PackedStamp item_stamp(const DatasetItem& it) {
  return stamp_make(it.year, it.month, it.day, it.hours, it.minutes);
}
PackedStamp group_stamp(const DatasetGroup& g) {
  return stamp_make(g.year, g.month, g.day, g.hours, g.minutes);
}
// Turns the generator's grade code into the grade that the program reports: the low four bits are
// the grade and bit 4 adds 100. Code 21, for example, gives 5 + 100 = 105. The largest result is
// 115.
int grade_of_code(int code) { return (code & 15) + ((code & 16) ? 100 : 0); }

// Puts the shared program state into a known condition before each test. The tests generate the
// expected entry again from plan_ and its number, so they rely on equal arguments giving equal
// entries.
class Dataset : public testing::Test {
 protected:
  void SetUp() override {
    std_handles_init();
    month_names_fill();
    notations_reset();
    // The group tests set this global to true; every other test depends on finding it false here.
    group_pass = false;
    run_options = RunOptions{};
    plan_ = DatasetPlan{300, 3000, 0, 7};
  }
  void TearDown() override { group_pass = false; }
  DatasetPlan plan_;
};

// A full round trip: the generated text is read into an entry, the fields are compared with the
// generator's values, and the entry is written back. The writer gets only what the reader stored,
// so a detail lost in reading shows up as a difference in the text.
TEST_F(Dataset, ItemListLinesReadBackAndAreWrittenAgainUnchanged) {
  for (int n = 1; n <= plan_.items; ++n) {
    const DatasetItem it = dataset_item(plan_, n);
    const std::string text = without_line_end(dataset_item_list_line(it));
    SCOPED_TRACE(text);
    char line[kListLineSize];
    // snprintf would cut a longer line without failing, and the mismatch would then look like a
    // reader's error.
    ASSERT_LT(text.size(), sizeof line);
    std::snprintf(line, sizeof line, "%s", text.c_str());
    SimpleEntry e{};
    char name[kNameBufferSize] = {};
    ReadError error{};
    // Fatal, because the field comparisons below mean nothing for a line that was not read.
    ASSERT_EQ(simple_line_read(line, &e, name, &error), read_ok);
    EXPECT_EQ(e.number, n);
    EXPECT_EQ(std::string(name), it.name);
    EXPECT_EQ(e.level, it.level);
    EXPECT_EQ(e.grade, grade_of_code(it.grade_code));
    EXPECT_EQ(e.attributes, it.attributes);
    EXPECT_EQ(e.letters, it.letters);
    EXPECT_EQ(e.stamp, item_stamp(it));
    EXPECT_EQ(e.amount, it.amount);
    char again[kListLineSize];
    simple_line_write(again, &e, name);
    EXPECT_EQ(std::string(again), text);
  }
}

TEST_F(Dataset, GroupListLinesReadBackAndAreWrittenAgainUnchanged) {
  group_pass = true;
  int with_members = 0;
  for (int n = 1; n <= plan_.groups; ++n) {
    const DatasetGroup g = dataset_group(plan_, n);
    const std::string text = without_line_end(dataset_group_list_line(g));
    SCOPED_TRACE(text);
    char line[kListLineSize];
    std::snprintf(line, sizeof line, "%s", text.c_str());
    GroupEntry e{};
    GroupMember members[kMemberSlots] = {};
    char name[kNameBufferSize] = {};
    ReadError error{};
    ASSERT_EQ(group_line_read(line, &e, members, name, &error), read_ok);
    EXPECT_EQ(e.number, n);
    EXPECT_EQ(std::string(name), g.name);
    EXPECT_EQ(group_level(e), static_cast<unsigned>(g.level));
    // grade_of_code gives at most 115, so the mask to seven bits leaves its value as it is.
    EXPECT_EQ(group_grade(e), static_cast<unsigned>(grade_of_code(g.grade_code) & 127));
    EXPECT_EQ(e.stamp, group_stamp(g));
    // Fatal, because the count bounds the loop below, which indexes the arrays on both sides.
    ASSERT_EQ(e.member_count, g.member_count);
    for (int i = 0; i < g.member_count; ++i) {
      EXPECT_EQ(members[i].number, g.member_numbers[i]);
      EXPECT_EQ(members[i].count, g.member_counts[i]);
    }
    // Adds 1 for a group with the full number of members, so that the check after the loop can
    // tell that the longest member lists were really tried.
    with_members += g.member_count == kDatasetMaxMembers;
    char again[kListLineSize];
    ASSERT_EQ(group_line_write(again, &e, name, members, &error), read_ok);
    EXPECT_EQ(std::string(again), text);
  }
  EXPECT_GT(with_members, 0) << "some groups have the most members";
}

// The database lines, indexed and loaded as a run does, give the values that
// the list lines carry, so that a run with every option changes nothing.
class DatasetFiles : public Dataset {
 protected:
  // Gives each test an empty place to write in and makes it the current folder, since the tests
  // name their files without a path. The hash keeps different source trees apart and the test name
  // keeps tests apart that run at the same time.
  void SetUp() override {
    Dataset::SetUp();
    dir_ = std::filesystem::temp_directory_path() /
           ("listsync_dataset_" + std::to_string(std::hash<std::string>{}(LISTSYNC_TOOLS_DIR))) /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir_);
    // Must be saved before the change of folder, as TearDown goes back to it.
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  // The order matters: the files are closed and the folder is left before it is deleted, because
  // Windows refuses to delete open files or a current folder. Clearing each handle keeps the next
  // test from closing it again.
  void TearDown() override {
    for (Handle* h : {&run_files.simple_ref, &run_files.group_ref, &run_files.index}) {
      if (*h != kNoHandle && *h != kInvalidHandle) file_close(*h);
      *h = kNoHandle;
    }
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    Dataset::TearDown();
  }
  // Binary mode keeps the CR of each line end, which the searches for whole lines and for "h)\r"
  // need.
  static std::string read(const char* file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // getline splits at LF only, so keep sees each line with its CR still at the end.
  static int count_lines(const std::string& text, bool (*keep)(const std::string&)) {
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += keep(line);
    return n;
  }
  std::filesystem::path dir_, old_;
};

TEST_F(DatasetFiles, DatabaseEntriesLoadToTheValuesOfTheListLines) {
  std::string message;
  ASSERT_EQ(dataset_write(".", plan_, &message), 0) << message;
  ASSERT_EQ(file_open("BASE.itm", 0, &run_files.simple_ref), 0);
  ASSERT_EQ(file_open("BASE.grp", 0, &run_files.group_ref), 0);

  index_build();
  for (int n = 1; n <= plan_.items; ++n) {
    const DatasetItem it = dataset_item(plan_, n);
    SCOPED_TRACE(n);
    // Indexing must have marked every item number; the two checks after the loop look at the
    // numbers just outside the range.
    ASSERT_TRUE(bits_get(pending_set, n));
    ReferenceEntry ref{};
    reference_load(static_cast<EntryNumber>(n), &ref);
    EXPECT_EQ(std::string(ref.name), it.name);
    EXPECT_EQ(ref.grade, grade_of_code(it.grade_code));
    EXPECT_EQ(ref.level, it.level);
    EXPECT_EQ(ref.stamp, item_stamp(it));
    EXPECT_EQ(ref.amount, it.amount);
  }
  EXPECT_FALSE(bits_get(pending_set, 0));
  EXPECT_FALSE(bits_get(pending_set, plan_.items + 1));
  file_close(run_files.index);
  // Cleared by hand after the close, or TearDown could close the same handle a second time.
  run_files.index = kNoHandle;

  // From here the same two calls, index_build and reference_load, must deliver the groups' values.
  group_pass = true;
  index_build();
  for (int n = 1; n <= plan_.groups; ++n) {
    const DatasetGroup g = dataset_group(plan_, n);
    SCOPED_TRACE(n);
    ReferenceEntry ref{};
    reference_load(static_cast<EntryNumber>(n), &ref);
    EXPECT_EQ(std::string(ref.name), g.name);
    EXPECT_EQ(ref.grade, grade_of_code(g.grade_code));
    EXPECT_EQ(ref.level, g.level);
    EXPECT_EQ(ref.stamp, group_stamp(g));
  }
}

TEST_F(DatasetFiles, AShareOfNewEntriesIsLeftOutOfTheList) {
  plan_.new_share = 0.2;
  std::string message;
  ASSERT_EQ(dataset_write(".", plan_, &message), 0) << message;
  const std::string list = read("list.lst");
  int new_items = 0, new_groups = 0;
  for (int n = 1; n <= plan_.items; ++n) {
    const bool listed = list.find(dataset_item_list_line(dataset_item(plan_, n))) != std::string::npos;
    // Each item must be either in the list or new, never both and never neither.
    EXPECT_NE(listed, dataset_is_new(plan_, false, n)) << n;
    new_items += !listed;
  }
  for (int n = 1; n <= plan_.groups; ++n) new_groups += dataset_is_new(plan_, true, n);
  // The choice of new entries only approximates the share, so a margin is allowed: with 300 items,
  // 60 give or take 18. The groups are ten times as many and get a narrower relative margin.
  EXPECT_NEAR(new_items, 0.2 * plan_.items, 0.06 * plan_.items);
  EXPECT_NEAR(new_groups, 0.2 * plan_.groups, 0.03 * plan_.groups);
  const int group_lines =
      count_lines(list, [](const std::string& l) { return l.find("h)\r") != std::string::npos; });
  EXPECT_EQ(group_lines, plan_.groups - new_groups);
}

TEST_F(DatasetFiles, TheFullSizeHasTheLargestCountsTheFormatsAllow) {
  DatasetPlan full{};
  ASSERT_EQ(dataset_plan_of_size("full", &full), 0);
  std::string message;
  ASSERT_EQ(dataset_write(".", full, &message), 0) << message;
  // Takes a line as numbered when its first and fourth characters are hexadecimal digits. The size
  // test must come first, and the casts keep negative char values away from isxdigit.
  auto numbered = [](const std::string& l) {
    return l.size() >= 4 && std::isxdigit(static_cast<unsigned char>(l[0])) &&
           std::isxdigit(static_cast<unsigned char>(l[3]));
  };
  EXPECT_EQ(count_lines(read("BASE.itm"), numbered), 65520);
  EXPECT_EQ(count_lines(read("BASE.grp"), numbered), 65535);
  const std::string list = read("list.lst");
  // Group lines are recognised by "h)" before the CR; excluding them here keeps a group line that
  // also holds " ; (" out of the item count.
  EXPECT_EQ(count_lines(list,
                        [](const std::string& l) {
                          return l.find(" ; (") != std::string::npos &&
                                 l.find("h)\r") == std::string::npos;
                        }),
            4095);
  EXPECT_EQ(count_lines(list, [](const std::string& l) { return l.find("h)\r") != std::string::npos; }),
            65535);
  // Every reference file stays below what a slot of the index can address.
  EXPECT_LT(std::filesystem::file_size("BASE.itm"), 0xFFFFFFu);
  EXPECT_LT(std::filesystem::file_size("BASE.grp"), 0xFFFFFFu);
}

// Fractions of an entry go up in these cases: 0.1 of 4095 is 409.5 and gives 410, a quarter is
// 1023.75 and gives 1024. A tiny fraction still leaves one entry of each kind.
TEST(DatasetSize, WordsAndFractions) {
  const struct {
    const char* word;
    int result, items, groups;
  } cases[] = {
      {"full", 0, 4095, 65535}, {"half", 0, 2048, 32768}, {"quarter", 0, 1024, 16384},
      {"0.1", 0, 410, 6554},    {"0.00001", 0, 1, 1},     {"0", 1, 0, 0},
      {"1.5", 1, 0, 0},         {"big", 1, 0, 0},         {"", 1, 0, 0},
      {"0.5x", 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    DatasetPlan plan{};
    ASSERT_EQ(dataset_plan_of_size(c.word, &plan), c.result);
    // For a refused word only the result counts; the zeros in its row are fillers.
    if (c.result != 0) continue;
    EXPECT_EQ(plan.items, c.items);
    EXPECT_EQ(plan.groups, c.groups);
  }
}

}  // namespace
