// Generated datasets: entry values from a seeded hash, database and list
// lines in their file layouts, and the four files of a dataset.
#include "tools/dataset.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Every value of an entry comes from a hash of the seed, the family, the
// entry number and the field, so that an entry's values do not depend on
// which other entries a dataset holds (a half-size dataset is the first half
// of the full one).
uint64_t mix(uint64_t x) {
  // One step of SplitMix64. A change to a constant or a shift changes the datasets of every seed.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// One stream of numbers for an entry. Each draw advances the state, so a draw added or removed in
// dataset_item() or dataset_group() changes the values drawn after it.
struct Draw {
  uint64_t state;
  // The seed fills both halves of the word (seed 1 gives 0x100000001). Entry numbers stay below
  // 70000, so the families do not overlap: item 1 adds 70001, group 1 adds 140001.
  Draw(uint32_t seed, int family, int n) : state(mix(seed * 0x100000001ull + family * 70000u + n)) {}
  // A value from 0 to bound - 1.
  int below(int bound) {
    state = mix(state);
    return static_cast<int>(state % static_cast<uint64_t>(bound));
  }
  template <size_t N>
  const char* pick(const char* const (&words)[N]) {
    return words[below(static_cast<int>(N))];
  }
};

constexpr int kItemFamily = 1;
constexpr int kGroupFamily = 2;
// dataset_is_new() uses this value plus 1 for groups, so 4 is taken as well.
constexpr int kNewFamily = 3;
constexpr size_t kNameMax = 70;

const char* const kMonths[13] = {"---", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const char* const kItemKinds[] = {
    "Galvanised", "Stainless", "Heavy-duty", "Brass", "Zinc-plated", "Hardened",
    "Cordless", "Compact", "Precision", "Insulated", "Long-reach", "Adjustable",
    "Self-tapping", "Countersunk", "Chrome vanadium", "Fine-cut", "Oak-handled", "Nylon"};
const char* const kItemThings[] = {
    "hex bolt", "wood screw", "claw hammer", "spirit level", "drill bit", "wall plug",
    "butt hinge", "padlock", "bevel chisel", "flat file", "saw blade", "G-clamp",
    "washer", "lock nut", "pop rivet", "cable tie", "socket set", "ring spanner",
    "tape measure", "combination pliers", "screwdriver", "hole saw", "wire brush",
    "masonry nail", "angle bracket", "hand drill"};
const char* const kItemSizes[] = {"M6 x 40", "M8 x 60", "4 x 40 mm", "12 mm", "300 mm",
                                  "1/4 in", "set of 6", "10 pcs", "5 m", "250 g", "No. 8"};
const char* const kItemRemarks[] = {"", "", "", ", pack of 100", " (grey)", ", DIN 933",
                                    " for masonry", ", boxed", " - spare"};
// dataset_item_db_line() takes its index modulo 6, so a shorter list would be read past its end.
const char* const kUnits[] = {"box", "bag", "pcs", "set", "roll", "pack"};

const char* const kPlaces[] = {"Workshop", "Garage", "Site", "Kitchen", "Garden",
                               "Roof", "Plumbing", "Electrical", "Bathroom", "Service van",
                               "Joinery", "Boiler room"};
const char* const kGroupKinds[] = {"starter kit", "repair set", "fixing kit", "tool case",
                                   "spares box", "maintenance pack", "fitting set"};

// The longest item name the present words can form has 57 characters, so the limit matters once
// longer words are added. Blanks are dropped after the cut, which may leave one at the end.
std::string cut_name(std::string name) {
  if (name.size() > kNameMax) name.resize(kNameMax);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// Days stop at 28 so that they exist in every month; years run from 1980 to 2010.
void draw_stamp(Draw& d, int* year, int* month, int* day, int* hours, int* minutes) {
  *year = 1980 + d.below(31);
  *month = 1 + d.below(12);
  *day = 1 + d.below(28);
  *hours = d.below(24);
  *minutes = d.below(60);
}

// Database word 2 holds a code of 0 to 63; the entry's grade is its low four
// bits plus 100 when bit 4 is set.
int grade_of_code(int code) { return (code & 15) + ((code & 16) ? 100 : 0); }

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[1024];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  if (n < 0) return std::string();
  // vsnprintf returns the full length even when the text did not fit; the result is then the first
  // 1023 characters.
  return std::string(buf, static_cast<size_t>(n) < sizeof buf ? n : sizeof buf - 1);
}

// Three fields of two bits, where a zero entry shows no letter: 0x25 has the fields 1, 1 and 2 and
// gives LNa. In the first two fields 3 looks like 0, which is why dataset_item() draws 0 to 2
// there.
std::string attributes_text(unsigned a) {
  static const char kGroup1[] = {0, 'L', 'P', 0};
  static const char kGroup2[] = {0, 'N', 'D', 0};
  static const char kGroup3[] = {0, 'T', 'a', 'A'};
  std::string t;
  if (char c = kGroup1[a & 3]) t += c;
  if (char c = kGroup2[(a >> 2) & 3]) t += c;
  if (char c = kGroup3[(a >> 4) & 3]) t += c;
  return t;
}

// Bits 0 to 25 give A to Z and bits 26 to 31 give 1 to 6: 0x04000005 becomes AC1.
std::string letters_text(uint32_t letters) {
  std::string t;
  for (int k = 0; k < 32; ++k)
    if (letters & (1u << k)) t += static_cast<char>(k < 26 ? 'A' + k : '1' + (k - 26));
  return t;
}

std::string stamp_text(int year, int month, int day, int hours, int minutes) {
  return format("%2d-%s-%d %02d:%02d", day, kMonths[month], year, hours, minutes);
}

bool write_file(const std::string& path, const std::string& text, std::string* message) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered bytes may be written out as late as the close, so its failure counts too.
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (!ok && message) *message = "cannot write " + path;
  return ok;
}

}  // namespace

// Sets items and groups alone; new_share and seed are left to the caller. A refused word leaves
// the plan untouched.
int dataset_plan_of_size(const char* size, DatasetPlan* plan) {
  double fraction = 0;
  if (std::strcmp(size, "full") == 0) {
    fraction = 1;
  } else if (std::strcmp(size, "half") == 0) {
    fraction = 0.5;
  } else if (std::strcmp(size, "quarter") == 0) {
    fraction = 0.25;
  } else {
    char* end = nullptr;
    fraction = std::strtod(size, &end);
    // The range is tested as a negation so that NaN, which fails the comparison, is refused as
    // well.
    if (end == size || *end != 0 || !(fraction > 0 && fraction <= 1)) return 1;
  }
  // Adding 0.5 rounds to the nearest number: half gives 2048 items and 32768 groups. A tiny
  // fraction such as 0.0001 comes to 0 items, which the minimum below raises to 1.
  plan->items = static_cast<int>(kDatasetFullItems * fraction + 0.5);
  plan->groups = static_cast<int>(kDatasetFullGroups * fraction + 0.5);
  if (plan->items < 1) plan->items = 1;
  if (plan->groups < 1) plan->groups = 1;
  return 0;
}

bool dataset_is_new(const DatasetPlan& plan, bool group, int n) {
  if (plan.new_share <= 0) return false;
  // A separate stream keeps this choice apart from the entry's values. The draw is compared with a
  // threshold, so an entry that is new at share 0.1 is also new at 0.2, and share 1 takes every
  // entry.
  Draw d(plan.seed, kNewFamily + (group ? 1 : 0), n);
  return d.below(1000000) < static_cast<int>(plan.new_share * 1000000);
}

DatasetItem dataset_item(const DatasetPlan& plan, int n) {
  Draw d(plan.seed, kItemFamily, n);
  DatasetItem it{};
  it.number = n;
  it.name = cut_name(std::string(d.pick(kItemKinds)) + " " + d.pick(kItemThings) + " " +
                     d.pick(kItemSizes) + d.pick(kItemRemarks));
  // Kept as the raw code, which the database line prints; the list line converts it, so code 19
  // shows there as grade 103.
  it.grade_code = d.below(64);
  it.level = d.below(256);
  // Only codes that show a letter, so that the attribute text reads back
  // to the same word.
  it.attributes = static_cast<unsigned>(d.below(3) | d.below(3) << 2 | d.below(4) << 4);
  // Draws up to four bits; a bit drawn twice counts once.
  for (int k = d.below(5); k > 0; --k) it.letters |= 1u << d.below(32);
  draw_stamp(d, &it.year, &it.month, &it.day, &it.hours, &it.minutes);
  // About a quarter of the items get 0 outright; the bound of the other draw makes 100,000,000
  // itself possible.
  it.amount = d.below(4) == 0 ? 0 : d.below(100000001);
  return it;
}

DatasetGroup dataset_group(const DatasetPlan& plan, int n) {
  Draw d(plan.seed, kGroupFamily, n);
  DatasetGroup g{};
  g.number = n;
  g.name = cut_name(std::string(d.pick(kPlaces)) + " " + d.pick(kGroupKinds) + " no. " +
                    std::to_string(1 + d.below(9999)));
  g.grade_code = d.below(64);
  g.level = d.below(256);
  draw_stamp(d, &g.year, &g.month, &g.day, &g.hours, &g.minutes);
  const int want = d.below(kDatasetMaxMembers + 1);
  // A repeated number uses up its turn, so a group can end with fewer members than wanted.
  for (int i = 0; i < want && g.member_count < plan.items; ++i) {
    // Drawn within the plan's items, so that each member exists in the database; a group's members
    // therefore depend on plan.items too.
    int member = 1 + d.below(plan.items);
    bool seen = false;
    for (int j = 0; j < g.member_count; ++j) seen = seen || g.member_numbers[j] == member;
    if (seen) continue;
    g.member_numbers[g.member_count] = member;
    g.member_counts[g.member_count] = 1 + d.below(500);
    ++g.member_count;
  }
  return g;
}

// Sixteen numbers belong to each item: item 1 has 0010 to 001F, and item 4095 ends at FFFF, the
// last value of four hex digits. The name is quoted because some remarks hold a comma.
std::string dataset_item_db_line(const DatasetItem& it, int k) {
  // The free fields (4, 6, 7, 8) vary from line to line; the last of the
  // sixteen lines is the one the run takes.
  return format("%04X,%d,%d,%s,%X,S%02d,-,r%d,%02d/%02d/%04d,%02d:%02d,\"%s\"\r\n",
                it.number * kDatasetLinesPerItem + k, it.grade_code, it.level,
                kUnits[(it.number + k) % 6], static_cast<unsigned>(it.amount), it.number % 97, k,
                it.month, it.day, it.year, it.hours, it.minutes, it.name.c_str());
}

std::string dataset_group_db_line(const DatasetGroup& g) {
  return format("%04X,%d,%d,kit,0,-,-,-,%02d/%02d/%04d,%02d:%02d,\"%s\"\r\n", g.number,
                g.grade_code, g.level, g.month, g.day, g.year, g.hours, g.minutes,
                g.name.c_str());
}

// Level stands before grade here, the reverse of the database line. The number leads in hex and
// closes in decimal: item 26 starts with 1A and ends with (26).
std::string dataset_item_list_line(const DatasetItem& it) {
  return format("%X \"%s\" %3d %3d %-3s, %s, %s %10d ; (%d)\r\n", it.number, it.name.c_str(),
                it.level, grade_of_code(it.grade_code), attributes_text(it.attributes).c_str(),
                letters_text(it.letters).c_str(),
                stamp_text(it.year, it.month, it.day, it.hours, it.minutes).c_str(), it.amount,
                it.number);
}

// The closing number is hex as well: group 26 ends with (1Ah). The mask leaves the grade as it is,
// since the largest is 115. Members are appended one by one, so a group without them shows none.
std::string dataset_group_list_line(const DatasetGroup& g) {
  std::string t = format("%X    \"%s\" %3d %3d  %s", g.number, g.name.c_str(), g.level,
                         grade_of_code(g.grade_code) & 127,
                         stamp_text(g.year, g.month, g.day, g.hours, g.minutes).c_str());
  for (int i = 0; i < g.member_count; ++i)
    t += format("  <%X, %d> ", g.member_numbers[i], g.member_counts[i]);
  t += format("  ; (%Xh)\r\n", g.number);
  return t;
}

// Builds the four texts in memory and writes them at the end. The database texts get every entry,
// the list those that dataset_is_new() does not pick.
int dataset_write(const std::string& dir, const DatasetPlan& plan, std::string* message) {
  std::string inf = "; Extra information file of a generated database: listsync only\r\n"
                    "; checks that it exists and can be read.\r\n";
  std::string itm = "; Items of a generated database, sixteen lines each:\r\n"
                    "; NUMBER x 16 + k (hex),GRADE,LEVEL,UNIT,AMOUNT (hex),SHELF,-,REV,"
                    "MM/DD/YYYY,HH:MM,\"Name\"\r\n";
  std::string grp = "; Groups of a generated database:\r\n"
                    "; NUMBER (hex),GRADE,LEVEL,F4,AMOUNT,F6,F7,F8,MM/DD/YYYY,HH:MM,\"Name\"\r\n";
  std::string list = "; generated entry list 4.20\r\n[Description]\r\n";
  list += format("Generated: %d items, %d groups, %.3f of them new, seed %u.\r\n", plan.items,
                 plan.groups, plan.new_share, plan.seed);
  list += ";;end of head\r\n[Items]\r\n";
  for (int n = 1; n <= plan.items; ++n) {
    const DatasetItem it = dataset_item(plan, n);
    for (int k = 0; k < kDatasetLinesPerItem; ++k) itm += dataset_item_db_line(it, k);
    // Comes before items 1, 257, 513 and so on as blocks 1, 2, 3, even when that item itself is
    // left out of the list.
    if (n % 256 == 1) list += format("; shelf block %d\r\n", n / 256 + 1);
    if (!dataset_is_new(plan, false, n)) list += dataset_item_list_line(it);
  }
  list += ";;end of item\r\n[Groups]\r\n";
  for (int n = 1; n <= plan.groups; ++n) {
    const DatasetGroup g = dataset_group(plan, n);
    grp += dataset_group_db_line(g);
    if (!dataset_is_new(plan, true, n)) list += dataset_group_list_line(g);
  }
  const std::string base = dir + "/BASE";
  // The first failure ends the chain: the message names that file, and the files written before it
  // stay.
  if (!write_file(base + ".inf", inf, message) || !write_file(base + ".itm", itm, message) ||
      !write_file(base + ".grp", grp, message) || !write_file(dir + "/list.lst", list, message)) {
    return 1;
  }
  return 0;
}
