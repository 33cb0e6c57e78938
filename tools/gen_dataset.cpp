// listsync_gen_dataset SIZE DIR [--new SHARE] [--seed N]
//
// Writes a generated reference database (DIR/BASE.inf, BASE.itm, BASE.grp)
// and a matching list file (DIR/list.lst). SIZE is full, half, quarter or a
// fraction (0.1); SHARE (0 to 1, default 0) is the share of database entries
// left out of the list, which a run then offers as new entries.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/dataset.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: listsync_gen_dataset SIZE DIR [--new SHARE] [--seed N]\n"
               "  SIZE   full, half, quarter, or a fraction from 0 to 1 (0.1)\n"
               "  DIR    existing folder that receives BASE.inf, BASE.itm, BASE.grp, list.lst\n"
               "  SHARE  share of database entries missing from the list (default 0)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  DatasetPlan plan{};
  plan.seed = 1;
  if (dataset_plan_of_size(argv[1], &plan) != 0) {
    std::fprintf(stderr, "listsync_gen_dataset: unknown size \"%s\"\n", argv[1]);
    return usage();
  }
  for (int i = 3; i < argc; ++i) {
    char* end = nullptr;
    if (std::strcmp(argv[i], "--new") == 0 && i + 1 < argc) {
      plan.new_share = std::strtod(argv[++i], &end);
      if (*end != 0 || plan.new_share < 0 || plan.new_share > 1) return usage();
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      plan.seed = static_cast<uint32_t>(std::strtoul(argv[++i], &end, 10));
      if (*end != 0) return usage();
    } else {
      return usage();
    }
  }
  std::string message;
  if (dataset_write(argv[2], plan, &message) != 0) {
    std::fprintf(stderr, "listsync_gen_dataset: %s\n", message.c_str());
    return 1;
  }
  std::printf("%d items (%d database lines), %d groups, share of new entries %.3f, in %s\n",
              plan.items, plan.items * kDatasetLinesPerItem, plan.groups, plan.new_share, argv[2]);
  return 0;
}
