// The production index reader and writer on hostile bytes: any input is either read or
// refused with dbf::Error; it never crashes, hangs or reads out of bounds.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dbf/FileSystem.h"
#include "platform/dbf/Mdx.h"

namespace {

// Hands the input to the index code as the whole contents of an index file held in memory, then
// walks every tag it lists, checks it, edits it and rebuilds it. MemFs owns the bytes and each
// MemFile refers to them, so writes are seen by later reads and the file system must outlive the
// index. A dbf::Error counts as a refusal and is swallowed; another exception ends the run as a
// finding.
class MemFile : public dbf::File {
 public:
  MemFile(std::string path, std::string& bytes) : path_(std::move(path)), b_(bytes) {}
  const std::string& path() const override { return path_; }
  std::size_t ReadAt(std::uint64_t off, void* buf, std::size_t n) override {
    // This test also keeps the subtraction below from wrapping. With 100 bytes, a read of 512 at
    // 90 returns 10.
    if (off >= b_.size()) return 0;
    std::size_t k = std::min<std::uint64_t>(n, b_.size() - off);
    std::memcpy(buf, b_.data() + off, k);
    return k;
  }
  void WriteAt(std::uint64_t off, const void* buf, std::size_t n) override {
    // A damaged block number could ask for a huge offset; the limit of 64 MiB turns that into a
    // refusal instead of a vast allocation.
    if (off + n > (64u << 20)) throw dbf::Error(path_ + ": file too large");
    // A write past the end fills the gap with zero bytes.
    if (b_.size() < off + n) b_.resize(off + n);
    std::memcpy(b_.data() + off, buf, n);
  }
  std::uint64_t Size() override { return b_.size(); }
  void Truncate(std::uint64_t size) override { b_.resize(size); }
  void Sync() override {}
  bool TryLock(std::uint64_t, std::uint64_t, bool) override { return true; }
  void Unlock(std::uint64_t, std::uint64_t) override {}

 private:
  std::string path_;
  std::string& b_;
};

class MemFs : public dbf::FileSystem {
 public:
  std::string bytes;
  std::unique_ptr<dbf::File> Open(const std::string& path, dbf::FileMode) override {
    return std::make_unique<MemFile>(path, bytes);
  }
  bool Exists(const std::string&) override { return true; }
  std::optional<std::string> FindSibling(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  void Remove(const std::string&) override {}
  void Rename(const std::string&, const std::string&) override {}
};

// The fields the fixtures' tags name: TYPE, ASSETNO, CODE, PARAM, NAME, PRICE, QTY, D, NUM.
dbf::TableShape Shape() {
  dbf::TableShape s;
  s.level = dbf::Level::IV;
  s.languageDriver = 0x4D;
  s.fields = {{"ASSETNO", 'C', 10, 0}, {"TYPE", 'C', 10, 0}, {"CODE", 'C', 10, 0},
              {"PARAM", 'C', 10, 0},   {"NAME", 'C', 10, 0}, {"PRICE", 'N', 12, 2},
              {"QTY", 'N', 6, 0},      {"D", 'D', 8, 0},     {"NUM", 'N', 11, 0}};
  // Fields start after the record's first byte, the deletion mark: ASSETNO at 1, TYPE at 11, CODE
  // at 21.
  std::uint16_t off = 1;
  for (const auto& f : s.fields) {
    s.offsets.push_back(off);
    off = static_cast<std::uint16_t>(off + f.length);
  }
  s.recordSize = off;
  return s;
}

class Recs : public dbf::RecordSource {
 public:
  std::vector<std::string> r;
  dbf::RecNo Count() override { return static_cast<dbf::RecNo>(r.size()); }
  // Record numbers count from 1. A number past the end throws std::out_of_range, which the
  // dbf::Error handlers let through.
  std::string Image(dbf::RecNo n) override { return r.at(n - 1); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemFs fs;
  fs.bytes.assign(reinterpret_cast<const char*>(data), size);
  dbf::TableShape shape = Shape();
  Recs recs;
  for (int i = 0; i < 30; ++i) {
    std::string img(shape.recordSize, ' ');
    // Distinct numbers out of order: i = 2 gives A1074, i = 3 gives A1010.
    img.replace(1, 5, "A" + std::to_string(1000 + i * 37 % 101));
    // Five letters over thirty records give every key six duplicates, each with a byte outside
    // ASCII.
    img.replace(11, 2, std::string(1, static_cast<char>('A' + i % 5)) + "\xb4");
    img.replace(61, 5, std::to_string(i * 13 % 40));
    img.replace(79, 8, "20200101");
    recs.r.push_back(img);
  }
  try {
    auto ix = dbf::ProductionIndex::Open(fs, "F.mdx", shape, false);
    for (const auto& tag : ix->Tags()) {
      // Caught per tag, so one broken tag does not keep the others from being walked.
      try {
        auto w = ix->Walk(tag.name, {});
        int steps = 0;
        // Damaged links can form a ring, so the walks are bounded. The counter runs on through all
        // three loops: after 30 steps forward, 199970 remain for the way back.
        for (dbf::RecNo r = w->First(); r && steps < 100000; r = w->Next()) ++steps;
        for (dbf::RecNo r = w->Last(); r && steps < 200000; r = w->Prior()) ++steps;
        w->Seek("B");
        auto range = ix->Walk(tag.name, {dbf::Range::Kind::Prefix, "A"});
        for (dbf::RecNo r = range->First(); r && steps < 300000; r = range->Next()) ++steps;
        range->GoTo(3, recs.r[2]);
      } catch (const dbf::Error&) {
      }
    }
    // A refusal here goes to the outermost handler and skips the edits and the rebuild.
    ix->Check(recs);
    try {
      // 31 is the first number after the thirty records; its image is borrowed from record 5, so
      // its keys are duplicates.
      ix->Insert(31, recs.r[4]);
      ix->Update(2, recs.r[1], recs.r[7]);
      ix->Remove(1, recs.r[0]);
    } catch (const dbf::Error&) {
    }
    try {
      // Tried even when an edit was refused. recs never took those edits, so the rebuild starts
      // from the thirty records.
      ix->Rebuild(recs);
      ix->Check(recs);
    } catch (const dbf::Error&) {
    }
  } catch (const dbf::Error&) {
  }
  return 0;
}
