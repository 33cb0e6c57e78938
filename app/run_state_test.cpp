// Tests of the run's base: the creation of the output and side files, the
// exit path and the fatal reports, on real files in a folder of their own.
#include "app/run_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "runtime/print.h"
#include "system/file.h"
#include "system/process.h"
#include "test/files.h"
#include "test/launch.h"
#include "test/std_handles.h"
#include "test/channel.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using test_files::write_file;

// A folder of its own for one test, the same in a death test's child (which
// runs the test body again), distinct per build.
fs::path test_dir(const char* name) {
  std::string tag = std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY));
  fs::path dir = fs::temp_directory_path() / ("listsync_run_state_" + tag) / name;
  fs::create_directories(dir);
  return dir;
}

// ---- output and side file ---------------------------------------------------------

// The run's files are made new: the output under its temporary name (a
// leftover there is cleared), the side file under the first free name. A
// file the run did not make, and a link, keep what they are and hold.
TEST(RunOutputCreate, MakesItsFilesNewAndTouchesNoFileItDidNotMake) {
  const struct {
    const char* label;
    std::vector<const char*> taken;  // side file names in use: files, or "@" links
    const char* side;                // the name the side file takes
  } cases[] = {
      {"nothing in the way", {}, "listsync.tmp"},
      {"a user's listsync.tmp", {"listsync.tmp"}, "listsync.tmp.1"},
      {"a link under listsync.tmp", {"@listsync.tmp"}, "listsync.tmp.1"},
      {"two names taken", {"listsync.tmp", "@listsync.tmp.1"}, "listsync.tmp.2"},
  };
  // Links only where the file system makes them (not under wine).
  const fs::path probe = test_dir("run_output_create_probe");
  std::error_code no_links;
  fs::create_symlink(probe / "nowhere", probe / "link", no_links);
  fs::remove_all(probe);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const bool links = std::any_of(c.taken.begin(), c.taken.end(),
                                   [](const char* name) { return name[0] == '@'; });
    if (links && no_links) continue;
    EXPECT_EXIT(
        {
          fs::path dir = test_dir("run_output_create");
          fs::remove_all(dir);
          fs::create_directories(dir);
          fs::current_path(dir);
          write_file(dir / "target", "the user's file\n");
          write_file(dir / "listsync.out", "an old output\n");
          write_file(dir / "listsync.out.part", "left by a killed run\n");
          for (const char* name : c.taken) {
            if (name[0] == '@') {
              fs::create_symlink(dir / "target", dir / (name + 1));
            } else {
              write_file(dir / name, "the user's\n");
            }
          }
          run_output_create();
          write_stream_text(&side_stream, "set aside\n");
          write_stream_text(&output_stream, "new output\n");
          // Closed before they are read: the run holds its files without
          // sharing.
          write_stream_detach(&side_stream);
          write_stream_detach(&output_stream);
          file_close(run_files.side);
          file_close(run_files.output);
          bool ok = side_file_name() == std::string(c.side) &&
                    test_files::read_file(dir / c.side) == "set aside\r\n" &&
                    test_files::read_file(dir / "listsync.out.part") == "new output\r\n" &&
                    test_files::read_file(dir / "listsync.out") == "an old output\n" &&
                    test_files::read_file(dir / "target") == "the user's file\n";
          for (const char* name : c.taken) {
            const fs::path path = dir / (name[0] == '@' ? name + 1 : name);
            ok = ok && (name[0] == '@' ? fs::is_symlink(path)
                                       : test_files::read_file(path) == "the user's\n");
          }
          os_exit(ok ? 7 : 1);
        },
        testing::ExitedWithCode(7), "");
  }
  fs::remove_all(test_dir("run_output_create"));
}

// ---- exit path and fatal reports ------------------------------------------------

// The exit path deletes the side file only when this run created it: one
// that an earlier run left (or a file of the user's under that name) stays,
// and the run's own took another name.
TEST(RunExitDeathTest, DeletesOnlyItsOwnSideFileWaitsAndExitsWithTheCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::path dir = test_dir("run_exit");
  fs::path old = fs::current_path();
  fs::current_path(dir);
  for (bool created : {false, true}) {
    SCOPED_TRACE(created ? "created by the run" : "left by an earlier run");
    { std::ofstream(dir / "listsync.tmp") << "left by an earlier run\n"; }
    EXPECT_EXIT(
        {
          con_use_virtual();
          con_virtual_input("xy", 2);  // keys typed during the run, then the end of input
          run_files.side = kNoHandle;
          if (created) run_output_create();
          run_exit(3);
        },
        testing::ExitedWithCode(3), HasSubstr("Press a key to end listsync."));
    EXPECT_EQ(test_files::read_file(dir / "listsync.tmp"), "left by an earlier run\n");
    EXPECT_FALSE(fs::exists(dir / "listsync.tmp.1"));
  }
  fs::current_path(old);
  fs::remove_all(dir);
}

// A stop signal that comes while a stop puts the files in place (a hang-up
// behind the end of the keys, as the terminal closes) waits until the stop
// is done: every end step runs, listsync.out ends with its note, the stop
// line is printed, and the signal then ends the process with its code.
void signal_now(bool) { raise(SIGTERM); }
void last_step_done(bool) { write_file("last step", "done"); }

TEST(RunStopDeathTest, AStopSignalDuringTheStopWaitsUntilTheFilesAreInPlace) {
  if (!test_launch::has_signals()) GTEST_SKIP() << "POSIX signals";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::path dir = test_dir("run_stop_signal");
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path old = fs::current_path();
  fs::current_path(dir);
  EXPECT_EXIT(
      {
        os_catch_stop_signals();
        run_stop_install();
        run_output_create();
        write_stream_text(&output_stream, "a line\n");
        run_add_end_step(signal_now);
        run_add_end_step(last_step_done);
        list_line_number = 5;
        run_stop(run_stop_keys_ran_out);
        os_exit(0);
      },
      testing::ExitedWithCode(128 + SIGTERM), HasSubstr("listsync: stopped at list line 5"));
  EXPECT_EQ(test_files::read_file(dir / "last step"), "done");
  EXPECT_THAT(test_files::read_file(dir / "listsync.out"),
              HasSubstr("a line\r\n\r\n; *** listsync stopped at list line 5"));
  EXPECT_FALSE(fs::exists(dir / "listsync.out.part"));
  fs::current_path(old);
  fs::remove_all(dir);
}

// The trailer says only what is true: before the output file exists that
// no file was written; after, that listsync.out is incomplete, and the file
// then ends with the stop note naming the line and the reason.
TEST(FatalDeathTest, ListReportHasHeadingMessageAndTrailerThenTheKeyWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::path dir = test_dir("fatal_trailer");
  fs::path old = fs::current_path();
  fs::current_path(dir);
  const struct {
    bool output;
    const char* trailer;
    const char* file;
  } cases[] = {
      {false, "The run has stopped before it wrote any file.", nullptr},
      {true,
       "listsync: stopped at list line 42 (an error in the list file); listsync.out is "
       "incomplete; continue with: listsync --resume BASE 'my list.lst'",
       "\r\n; *** listsync stopped at list line 42 (an error in the list file): this file is "
       "incomplete ***\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trailer);
    fs::remove(dir / "listsync.out");
    EXPECT_EXIT(
        {
          con_use_virtual();
          run_files.output = kNoHandle;
          run_set_resume_command("listsync --resume BASE 'my list.lst'");
          if (c.output) run_output_create();
          list_line_number = 42;
          fatal_list(TXT("%s (line %u)"), TXT("the entry number is missing"), list_line_number);
        },
        testing::ExitedWithCode(1),
        AllOf(HasSubstr(test_channel::lines("\nlistsync: error in the list file ")),
              HasSubstr(test_channel::lines("\nthe entry number is missing (line 42)\n" +
                                            std::string(c.trailer) + "\n\nPress a key"))));
    EXPECT_EQ(fs::exists(dir / "listsync.out"), c.output);
    if (c.file != nullptr) {
      EXPECT_EQ(test_files::read_file(dir / "listsync.out"), c.file);
    }
  }
  fs::current_path(old);
  fs::remove_all(dir);
}

TEST(FatalDeathTest, ListFixedReportCarriesNoValues) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        con_use_virtual();
        ReadError error{};
        read_refuse(&error, list_number_range);
        fatal_read(error);
      },
      testing::ExitedWithCode(1),
      HasSubstr(test_channel::lines("\nnumber ranges not allowed\nThe run has stopped")));
}

TEST(FatalDeathTest, ListMessageIsCutTo255Characters) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string long_text(400, 'm');
  EXPECT_EXIT(
      {
        con_use_virtual();
        fatal_list(TXT("%s"), long_text.c_str());
      },
      testing::ExitedWithCode(1),
      AllOf(HasSubstr(std::string(255, 'm') + test_channel::lines("\nThe run has stopped")),
            Not(HasSubstr(std::string(256, 'm')))));
}

TEST(FatalDeathTest, ReferenceReportNamesTheFamilyAndTheEntry) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const bool passes[] = {false, true};
  for (bool second : passes) {
    SCOPED_TRACE(second);
    EXPECT_EXIT(
        {
          con_use_virtual();
          group_pass = second;
          reference_number = 0x1A2;
          fatal_reference(TXT("the grade %i is out of range"), 300);
        },
        testing::ExitedWithCode(1),
        HasSubstr(test_channel::lines(std::string("\nlistsync: error in the ") +
                                      (second ? "groups" : "items") +
                                      " reference file at entry 01A2\nthe grade 300 is out of "
                                      "range\nThe run has stopped")));
  }
}

TEST(FatalDeathTest, IndexReportCarriesCodeAndNumberTwice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        con_use_virtual();
        os_set_sleep_hook([](int) {});
        test_std_handles::report_on_both_channels();
        fatal_index(3, 0x123);
      },
      testing::ExitedWithCode(1),
      HasSubstr(test_channel::lines("listsync: index error 3 at entry 0123 (291): the index file "
                                    "does not match the reference file\n\nPress a key")));
}

// ---- refusals and their reports ------------------------------------------------------

// A refusal as a reader makes it: the current line and entry, then the
// message's own values.
ReadError refusal(ReadFault fault, uint32_t value = 0, const char* word = "",
                  const char* number = "") {
  ReadError error{};
  EXPECT_EQ(read_refuse(&error, fault), read_refused);
  error.value = value;
  error.word = word;
  text_copy(error.number, number);
  return error;
}

// Every message with its values in place, and the stop that it causes.
TEST(ReadError, EveryFaultHasItsMessageAndItsStop) {
  list_line_number = 77;
  reference_number = 0x1A2;
  const RunStop list = run_stop_list_error, db = run_stop_database_error;
  const struct {
    ReadError error;
    RunStop stop;
    const char* message;
  } cases[] = {
      {refusal(list_number_range), list, "number ranges not allowed"},
      {refusal(list_item_number), list, "Item number unreadable (line 77)"},
      {refusal(list_group_number), list, "Group id (line 77)"},
      {refusal(list_no_quote), list, "No double quote behind number, line 77"},
      {refusal(list_name_unclosed), list, "Name has no closing double quote in line 77"},
      {refusal(list_level), list, "Level unusable (line 77)"},
      {refusal(list_grade), list, "Grade error (line 77)"},
      {refusal(list_stamp), list, "Date and time stamp not valid in line 77"},
      {refusal(list_amount), list, "Amount void (line 77)"},
      {refusal(list_too_many_members), list, "The group has more than 255 members in line 77"},
      {refusal(list_member_number, 0, "scaled x16"), list,
       "Member number is not a valid scaled x16 one, line 77"},
      {refusal(list_member_void), list, "Member is void (line 77)"},
      {refusal(list_member_twice, 0, "decimal", "4095"), list,
       "The decimal member number 4095 appears twice, line 77"},
      {refusal(list_group_too_long, 255), list,
       "Group line 77: its 255 members do not fit in one line"},
      {refusal(list_range_start), list, "Bad start of a range (line 77)"},
      {refusal(list_range_count), list, "Range count (line 77)"},
      {refusal(list_version), list,
       "line 1: the version line does not name a list version from 4.00 to 4.99"},
      {refusal(reference_too_large), db,
       "the reference file is too large: this entry's line starts beyond the 16 MiB that the "
       "entry index can address"},
      {refusal(reference_no_name), db, "the line has no name in double quotes"},
      {refusal(reference_grade), db, "the grade (word 2) is not a number from 0 to 63"},
      {refusal(reference_level), db, "the level (word 3) is not a 16-bit number"},
      {refusal(reference_amount), db, "the amount (word 5) is not a hexadecimal number"},
      {refusal(reference_date), db, "the date (word 9) is not month/day/year"},
      {refusal(reference_time), db, "the time (word 10) is not hours:minutes within 23:59"},
      {refusal(index_mismatch, 3), run_stop_index_error,
       "index error 3 at entry 01A2 (418): the index file does not match the reference file"},
  };
  std::set<int> faults;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    faults.insert(c.error.fault);
    EXPECT_EQ(c.error.line, 77u);
    EXPECT_EQ(c.error.entry, 0x1A2);
    char text[256];
    EXPECT_EQ(read_error_text(c.error, text, sizeof text), static_cast<int>(strlen(c.message)));
    EXPECT_STREQ(text, c.message);
    EXPECT_EQ(read_fault_stop(c.error.fault), c.stop);
  }
  // Every fault has its row.
  for (int fault = read_fault_none + 1; fault <= index_mismatch; ++fault) {
    EXPECT_EQ(faults.count(fault), 1u) << "fault " << fault;
  }
}

// The word at a refusal: behind the separators in front of it, up to the
// next one, a member whole; cut at kReadFoundMax bytes between characters;
// no control character of the file in it.
TEST(ReadError, TheWordAtTheRefusalIsKeptSafelyAndCut) {
  const std::string ae = "\xC3\xA4";  // UTF-8, two bytes
  const struct {
    std::string at;
    std::string found;
  } cases[] = {
      {"x 2 3", "x"},
      {" ,\t77,5", "77"},
      {"<12, 3> <4, 5>", "<12, 3>"},
      {"<12, 3", "<12, 3"},
      {"", ""},
      {"a\x1b[2Jb", "a?[2Jb"},
      {std::string(50, 'w'), std::string(kReadFoundMax, 'w')},
      {"w" + [&] {
         std::string t;
         for (int i = 0; i < 25; ++i) t += ae;
         return t;
       }(),
       "w" + [&] {
         std::string t;
         for (int i = 0; i < 19; ++i) t += ae;
         return t;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    ReadError error{};
    EXPECT_EQ(read_refuse_at(&error, list_level, c.at.c_str()), read_refused);
    EXPECT_EQ(error.fault, list_level);
    EXPECT_EQ(std::string(error.found), c.found);
  }
  ReadError none{};
  read_refuse_at(&none, list_level, nullptr);
  EXPECT_STREQ(none.found, "");
}

// The one-line form names the file as the command line gave it, the line,
// the message without its line and the word that failed; a database error
// the reference file of the pass and its own line; an index mismatch has
// none.
TEST(ReadError, EachDataErrorHasItsOneLineForm) {
  text_copy(list_given_name, "lists/my list.lst");
  text_copy(reference_given_name[0], "../ref/BASE.itm");
  text_copy(reference_given_name[1], "../ref/BASE.grp");
  list_line_number = 9;
  reference_number = 0x1A2;
  auto refused = [](ReadFault fault, const char* at, uint32_t file_line) {
    ReadError error{};
    read_refuse_at(&error, fault, at);
    if (file_line != 0) error.file_line = file_line;
    return error;
  };
  ReadError twice = refused(list_member_twice, "<7, 2>", 0);
  twice.word = "decimal";
  text_copy(twice.number, "7");
  ReadError too_long = refused(list_group_too_long, nullptr, 0);
  too_long.value = 300;
  const struct {
    bool group;
    ReadError error;
    const char* line;
  } cases[] = {
      {false, refused(list_level, "x 3", 0), "listsync: lists/my list.lst:9: Level unusable: \"x\""},
      {false, refused(list_stamp, "09:77", 0),
       "listsync: lists/my list.lst:9: Date and time stamp not valid: \"09:77\""},
      {false, refused(list_too_many_members, nullptr, 0),
       "listsync: lists/my list.lst:9: The group has more than 255 members"},
      {true, twice,
       "listsync: lists/my list.lst:9: The decimal member number 7 appears twice: \"<7, 2>\""},
      {true, too_long, "listsync: lists/my list.lst:9: The group's 300 members do not fit in one line"},
      {false, refused(list_version, "3.10", 1),
       "listsync: lists/my list.lst:1: the version line does not name a list version from 4.00 "
       "to 4.99: \"3.10\""},
      {false, refused(reference_grade, "77", 4),
       "listsync: ../ref/BASE.itm:4: the grade (word 2) is not a number from 0 to 63: \"77\""},
      {true, refused(reference_no_name, nullptr, 12),
       "listsync: ../ref/BASE.grp:12: the line has no name in double quotes"},
      {false, refused(index_mismatch, nullptr, 0), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    group_pass = c.group;
    char text[512];
    EXPECT_EQ(read_error_line(c.error, text, sizeof text), static_cast<int>(strlen(c.line)));
    EXPECT_STREQ(text, c.line);
  }
  group_pass = false;
  list_given_name[0] = 0;
}

TEST(ReadError, TheMessageIsCutToTheBuffer) {
  list_line_number = 123456;
  const ReadError error = refusal(list_grade);
  char text[12];
  std::memset(text, 'x', sizeof text);
  read_error_text(error, text, 8);
  EXPECT_STREQ(text, "Grade e");
  EXPECT_EQ(text[8], 'x');  // nothing written behind the size given
}

// A database refusal names the family of the pass and the entry of the
// refusal, an index refusal its code and entry.
TEST(FatalDeathTest, ReadReportsOfTheDatabaseAndTheIndex) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    ReadFault fault;
    const char* report;
  } cases[] = {
      {reference_amount,
       "\nlistsync: error in the groups reference file at entry 0BEE\nthe amount (word 5) "
       "is not a hexadecimal number\nThe run has stopped"},
      {index_mismatch,
       "\nlistsync: index error 2 at entry 0BEE (3054): the index file does not match the "
       "reference file\n\nPress a key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EXIT(
        {
          con_use_virtual();
          os_set_sleep_hook([](int) {});
          test_std_handles::report_on_both_channels();
          group_pass = true;
          reference_number = 0xBEE;
          ReadError error = refusal(c.fault, 2);
          reference_number = 0x1;  // the report names the entry of the refusal
          fatal_read(error);
        },
        testing::ExitedWithCode(1), HasSubstr(test_channel::lines(c.report)));
  }
}

}  // namespace
