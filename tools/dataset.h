// Generated datasets for benchmarks and tests: a reference database (BASE.inf,
// BASE.itm, BASE.grp) and a list file (list.lst) that matches it.
//
// The list's entry lines are written in the layout of listsync's own line
// writers, with CR LF line ends, and carry the database's values (name,
// grade, level, stamp, amount), so that a run without a dialog leaves every
// entry line byte for byte as it is, with any options. The layout is built
// here with the C library's formatting on purpose: the generator is an
// independent witness of the writers' layout, not a second use of them.
//
// At full size the database holds 4,095 items (16 lines each: 65,520 lines)
// and 65,535 groups; the list names all of them, each group with up to 8
// members. A share of new entries leaves that share of the database's items
// and groups out of the list, so that the run adds them through the dialog.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kDatasetFullItems = 4095;
inline constexpr int kDatasetFullGroups = 65535;
inline constexpr int kDatasetLinesPerItem = 16;  // the item file's numbers are n * 16 + k
inline constexpr int kDatasetMaxMembers = 8;

struct DatasetPlan {
  int items;          // 1 to 4,095
  int groups;         // 1 to 65,535
  double new_share;   // 0 to 1: share of database entries left out of the list
  uint32_t seed;
};

// The plan of a size word: "full", "half", "quarter", or a fraction above 0
// and at most 1 ("0.1"). Result 0, or 1 for a word that is none of these.
int dataset_plan_of_size(const char* size, DatasetPlan* plan);

// One item of the database and its list line.
struct DatasetItem {
  int number;            // 1 to 4,095
  std::string name;      // at most 70 characters, no double quote
  int grade_code;        // database word 2: 0 to 63
  int level;             // 0 to 255
  unsigned attributes;   // bits 0-5
  uint32_t letters;
  int year, month, day, hours, minutes;
  int32_t amount;        // 0 to 100,000,000
};

struct DatasetGroup {
  int number;  // 1 to 65,535
  std::string name;
  int grade_code;
  int level;
  int year, month, day, hours, minutes;
  int member_count;                        // 0 to 8
  int member_numbers[kDatasetMaxMembers];  // distinct items
  int member_counts[kDatasetMaxMembers];
};

// The values of item n and group n of a dataset (deterministic in the seed).
DatasetItem dataset_item(const DatasetPlan& plan, int n);
DatasetGroup dataset_group(const DatasetPlan& plan, int n);
// True when entry n of the family is left out of the list (a new entry).
bool dataset_is_new(const DatasetPlan& plan, bool group, int n);

// Database lines with CR LF: item line k (0 to 15) of item n, group line.
std::string dataset_item_db_line(const DatasetItem& item, int k);
std::string dataset_group_db_line(const DatasetGroup& group);
// List lines in the writers' layout, with CR LF.
std::string dataset_item_list_line(const DatasetItem& item);
std::string dataset_group_list_line(const DatasetGroup& group);

// Writes the four files into dir (which must exist). Result 0, or 1 when a
// file cannot be written; *message then names it.
int dataset_write(const std::string& dir, const DatasetPlan& plan, std::string* message);
