// Micro benchmarks of the pieces that a run repeats for every line: line
// reading through the stream and by handle, the formatter, the readers and
// writers of both entry-line forms, and reference_load through the entry
// index. The files live in a scratch folder that is also the current folder
// (the index file has a fixed name).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/entry_text.h"
#include "app/list_syntax.h"
#include "app/refdb.h"
#include "app/run_files.h"
#include "app/run_state.h"
#include "runtime/format.h"
#include "runtime/print.h"
#include "system/file.h"
#include "tools/dataset.h"

namespace {

namespace fs = std::filesystem;

// A tenth of the full dataset: 410 items (6,560 database lines), 6,554
// groups, written once for all benchmarks.
struct Fixture {
  fs::path dir;
  fs::path old;
  DatasetPlan plan{};
  std::string item_line;   // a list line of each form, without CR LF
  std::string group_line;
  Fixture() {
    std_handles_init();
    month_names_fill();
    notations_reset();
    dataset_plan_of_size("0.1", &plan);
    plan.seed = 1;
    dir = fs::temp_directory_path() / ("listsync_micro_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    old = fs::current_path();
    fs::current_path(dir);
    std::string message;
    if (dataset_write(".", plan, &message) != 0) std::fprintf(stderr, "%s\n", message.c_str());
    item_line = dataset_item_list_line(dataset_item(plan, 77));
    item_line.resize(item_line.size() - 2);
    for (int n = 1; group_line.empty(); ++n) {
      DatasetGroup g = dataset_group(plan, n);
      if (g.member_count == kDatasetMaxMembers) {
        group_line = dataset_group_list_line(g);
        group_line.resize(group_line.size() - 2);
      }
    }
  }
  ~Fixture() {
    fs::current_path(old);
    fs::remove_all(dir);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_StreamReadLine(benchmark::State& state) {
  fixture();
  static FileStream stream;
  static char line[kListLineSize];
  Handle h = kInvalidHandle;
  file_open("list.lst", 0, &h);
  int64_t bytes = 0;
  for (auto _ : state) {
    file_seek(h, 0);
    stream_attach(&stream, h);
    while (stream_read_line(&stream, line, kListLineSize) >= 0) benchmark::DoNotOptimize(line);
    bytes += static_cast<int64_t>(stream.position);
  }
  state.SetBytesProcessed(bytes);
  file_close(h);
}
BENCHMARK(BM_StreamReadLine);

// By handle, for the short reads without a stream: each line costs a read
// of a block and a seek back behind the line.
void BM_FileReadLine(benchmark::State& state) {
  fixture();
  char line[kListLineSize];
  Handle h = kInvalidHandle;
  file_open("list.lst", 0, &h);
  file_seek(h, 0);
  int64_t lines = 0;
  for (auto _ : state) {
    if (file_read_line(h, line, kListLineSize) < 0) file_seek(h, 0);
    ++lines;
  }
  state.SetItemsProcessed(lines);
  file_close(h);
}
BENCHMARK(BM_FileReadLine);

void BM_Formatter(benchmark::State& state) {
  char out[kListLineSize];
  for (auto _ : state) {
    int n = fmt_text(out, "%s \"%s\" %3i %3i %3S, %s, %s %10i", "FA3", "Galvanised hex bolt M8 x 60",
                     204, 115, "LDA", "CO35", "26-May-1999 05:19", 25331762);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Formatter);

void BM_SimpleLineRead(benchmark::State& state) {
  const std::string& text = fixture().item_line;
  char line[kListLineSize];
  char name[kNameBufferSize];
  for (auto _ : state) {
    std::snprintf(line, sizeof line, "%s", text.c_str());
    SimpleEntry e{};
    ReadError error;
    benchmark::DoNotOptimize(simple_line_read(line, &e, name, &error));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimpleLineRead);

void BM_SimpleLineWrite(benchmark::State& state) {
  char line[kListLineSize];
  char name[kNameBufferSize];
  std::snprintf(line, sizeof line, "%s", fixture().item_line.c_str());
  SimpleEntry e{};
  ReadError error;
  simple_line_read(line, &e, name, &error);
  for (auto _ : state) {
    simple_line_write(line, &e, name);
    benchmark::DoNotOptimize(line);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimpleLineWrite);

void BM_GroupLineRead(benchmark::State& state) {
  const std::string& text = fixture().group_line;
  char line[kListLineSize];
  char name[kNameBufferSize];
  static GroupMember members[kMemberSlots];
  for (auto _ : state) {
    std::snprintf(line, sizeof line, "%s", text.c_str());
    GroupEntry g{};
    ReadError error;
    benchmark::DoNotOptimize(group_line_read(line, &g, members, name, &error));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GroupLineRead);

void BM_GroupLineWrite(benchmark::State& state) {
  char line[kListLineSize];
  char name[kNameBufferSize];
  static GroupMember members[kMemberSlots];
  std::snprintf(line, sizeof line, "%s", fixture().group_line.c_str());
  GroupEntry g{};
  ReadError error;
  group_line_read(line, &g, members, name, &error);
  for (auto _ : state) {
    benchmark::DoNotOptimize(group_line_write(line, &g, name, members, &error));
    benchmark::DoNotOptimize(line);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GroupLineWrite);

// Loads the items in entry order, as the update pass does, round after round.
void BM_ReferenceLoad(benchmark::State& state) {
  const Fixture& f = fixture();
  group_pass = false;
  file_open("BASE.itm", 0, &run_files.simple_ref);
  file_open("BASE.grp", 0, &run_files.group_ref);
  index_build();
  EntryNumber n = 1;
  for (auto _ : state) {
    ReferenceEntry e{};
    reference_load(n, &e);
    benchmark::DoNotOptimize(e);
    n = static_cast<EntryNumber>(n == f.plan.items ? 1 : n + 1);
  }
  state.SetItemsProcessed(state.iterations());
  for (Handle* h : {&run_files.simple_ref, &run_files.group_ref, &run_files.index}) {
    file_close(*h);
    *h = kNoHandle;
  }
}
BENCHMARK(BM_ReferenceLoad);

void BM_IndexBuild(benchmark::State& state) {
  fixture();
  group_pass = true;
  file_open("BASE.grp", 0, &run_files.group_ref);
  for (auto _ : state) {
    index_build();
    file_close(run_files.index);
  }
  state.SetItemsProcessed(state.iterations() * fixture().plan.groups);
  file_close(run_files.group_ref);
  run_files.group_ref = kNoHandle;
  run_files.index = kNoHandle;
  group_pass = false;
}
BENCHMARK(BM_IndexBuild);

}  // namespace

BENCHMARK_MAIN();
