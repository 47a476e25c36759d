// The production index alone: walking, seeking, key ranges and appending on tags of the
// shape the asset table has (TYPE: 50 values, long runs of equal keys; ASSETNO: unique).
// Run by hand:  build/bench/mdx/mdx_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/dbf/FileSystem.h"
#include "platform/dbf/Mdx.h"

namespace {

// ASSETNO C(10), TYPE C(10), NAME C(20)
dbf::TableShape Shape() {
  // Byte 0 of a record is the dBase deletion flag, so the fields start at 1, 11 and 21 and the
  // size is 1 + 10 + 10 + 20 = 41. Image() lays out its bytes by these numbers; change both
  // together.
  dbf::TableShape s;
  s.level = dbf::Level::IV;
  s.languageDriver = 0x4D;
  s.fields = {{"ASSETNO", 'C', 10, 0}, {"TYPE", 'C', 10, 0}, {"NAME", 'C', 20, 0}};
  s.offsets = {1, 11, 21};
  s.recordSize = 41;
  s.tableName = "ASSET";
  return s;
}

// Formats a record as stored: a blank flag, A and nine digits for ASSETNO, four bytes, two digits
// and four blanks for TYPE, then NAME padded to 20.
std::string Image(std::uint32_t i, std::mt19937& rng) {
  char buf[64];
  // 50 types of two Chinese characters and a number; asset numbers in random order.
  std::snprintf(buf, sizeof buf, " A%09u\xc0\xe0\xd0\xcd%02u    %-20s",
                static_cast<unsigned>(rng() % 1000000000u), static_cast<unsigned>(rng() % 50),
                ("name" + std::to_string(i)).c_str());
  return std::string(buf, 41);
}

class Images : public dbf::RecordSource {
 public:
  std::vector<std::string> recs;
  dbf::RecNo Count() override { return static_cast<dbf::RecNo>(recs.size()); }
  // Record 1 is recs[0]; r must lie between 1 and Count(), as nothing checks it here.
  std::string Image(dbf::RecNo r) override { return recs[r - 1]; }
};

// The benchmarks walk these tags by name, so a rename here must be repeated there.
const std::vector<dbf::CreateTagOptions> kTags = {{"TYPE", "TYPE", "", false, false},
                                                  {"ASSETNO", "ASSETNO", "", false, false}};

// The process id in the name keeps simultaneous runs apart; main() removes the directory.
std::string Dir() {
  static std::string dir = [] {
    auto p = std::filesystem::temp_directory_path() / ("ld_mdx_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return dir;
}

// An index over n records, built once per size.
struct Built {
  Images images;
  std::string path;
};

// The generator is seeded with n, so a size gets the same records whenever it is built. Callers
// ask for the index before their timing loop, which keeps this build out of their figures. The map
// holds pointers and drops none, so the returned reference stays valid.
Built& IndexOf(std::uint32_t n) {
  static std::map<std::uint32_t, std::unique_ptr<Built>> made;
  auto& b = made[n];
  if (!b) {
    b = std::make_unique<Built>();
    std::mt19937 rng(n);
    for (std::uint32_t i = 1; i <= n; ++i) b->images.recs.push_back(Image(i, rng));
    b->path = Dir() + "/ASSET" + std::to_string(n) + ".mdx";
    std::filesystem::remove(b->path);
    dbf::ProductionIndex::Create(dbf::FileSystem::Default(), b->path, Shape(), kTags, b->images);
  }
  return *b;
}

void BM_Build(benchmark::State& state) {
  auto n = static_cast<std::uint32_t>(state.range(0));
  Built& b = IndexOf(n);
  // A path of its own: writing to b.path would replace the index that other benchmarks open.
  std::string path = Dir() + "/build.mdx";
  for (auto _ : state) {
    std::filesystem::remove(path);
    dbf::ProductionIndex::Create(dbf::FileSystem::Default(), path, Shape(), kTags, b.images);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Walk(benchmark::State& state, const char* tag) {
  auto n = static_cast<std::uint32_t>(state.range(0));
  Built& b = IndexOf(n);
  auto ix = dbf::ProductionIndex::Open(dbf::FileSystem::Default(), b.path, Shape(), true);
  for (auto _ : state) {
    // An empty range covers the whole tag, so the count must come out as n; otherwise the
    // benchmark reports an error.
    auto w = ix->Walk(tag, {});
    std::uint64_t sum = 0, count = 0;
    for (dbf::RecNo r = w->First(); r; r = w->Next()) sum += r, ++count;
    benchmark::DoNotOptimize(sum);
    if (count != n) state.SkipWithError("walk lost keys");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Seek(benchmark::State& state) {
  auto n = static_cast<std::uint32_t>(state.range(0));
  Built& b = IndexOf(n);
  auto ix = dbf::ProductionIndex::Open(dbf::FileSystem::Default(), b.path, Shape(), true);
  auto w = ix->Walk("ASSETNO", {});
  std::mt19937 rng(1);
  for (auto _ : state) {
    // The key is cut from a stored record (bytes 1 to 10), so each seek is for a key that exists.
    const std::string& img = b.images.recs[rng() % n];
    benchmark::DoNotOptimize(w->Seek(img.substr(1, 10)));
  }
}

// One type of 50: the cost follows the matches, not the table.
void BM_RangeOneType(benchmark::State& state) {
  auto n = static_cast<std::uint32_t>(state.range(0));
  Built& b = IndexOf(n);
  auto ix = dbf::ProductionIndex::Open(dbf::FileSystem::Default(), b.path, Shape(), true);
  // Bytes 11 to 20 are TYPE with its padding blanks, the full key width. With 50 types, 1,000,000
  // records give about 20,000 matches.
  std::string type = b.images.recs[0].substr(11, 10);
  std::uint64_t matches = 0;
  for (auto _ : state) {
    auto w = ix->Walk("TYPE", {dbf::Range::Kind::Exact, type});
    matches = 0;
    for (dbf::RecNo r = w->First(); r; r = w->Next()) ++matches;
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetItemsProcessed(state.iterations() * matches);
}

// Opening on a tag and reading the first 50 keys.
void BM_OpenFirst50(benchmark::State& state) {
  auto n = static_cast<std::uint32_t>(state.range(0));
  Built& b = IndexOf(n);
  for (auto _ : state) {
    auto ix = dbf::ProductionIndex::Open(dbf::FileSystem::Default(), b.path, Shape(), true);
    auto w = ix->Walk("TYPE", {});
    dbf::RecNo r = w->First();
    // First() gives the first key and the loop at most 49 more; a 0 ends it early.
    for (int i = 1; i < 50 && r; ++i) r = w->Next();
    benchmark::DoNotOptimize(r);
  }
}

// Appending records one by one with both tags kept, onto an empty index.
void BM_Append(benchmark::State& state) {
  auto n = static_cast<std::uint32_t>(state.range(0));
  Images src;
  std::mt19937 rng(5);
  for (std::uint32_t i = 1; i <= n; ++i) src.recs.push_back(Image(i, rng));
  Images none;
  std::string path = Dir() + "/append.mdx";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    // The empty source gives an index without keys. Creating it is not timed, but its destruction
    // at the end of the pass is.
    auto ix = dbf::ProductionIndex::Create(dbf::FileSystem::Default(), path, Shape(), kTags, none);
    state.ResumeTiming();
    for (std::uint32_t i = 1; i <= n; ++i) ix->Insert(i, src.recs[i - 1]);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_Build)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Walk, TYPE, "TYPE")->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Walk, ASSETNO, "ASSETNO")->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeOneType)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFirst50)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Append)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // This must wait until the benchmarks have run, since IndexOf() keeps reusing the files in this
  // directory.
  std::filesystem::remove_all(Dir());
  return 0;
}
