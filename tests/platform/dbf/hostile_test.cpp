// Hostile tables: a sound table with a memo and two tags, damaged one way per case, then
// opened for writing as the program opens it, read through and checked. Each case either
// fails with an error that names the damaged file and the fault, or reads what is sound;
// none crashes, hangs or writes a byte.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/dbf/Engine.h"
#include "platform/dbf/MemoryFileSystem.h"

namespace {

using dbf::RecNo;
using dbf::Value;
using Files = std::map<std::string, std::string>;

const std::string kDbf = "/db/ASSET.dbf", kDbt = "/db/ASSET.dbt", kMdx = "/db/ASSET.mdx";

std::uint32_t Get32(const std::string& s, std::size_t at) {
  auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
void Put16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}

Files SoundTable() {
  dbf::MemoryFileSystem fs;
  auto t = dbf::Table::Create(
      kDbf, dbf::Level::IV, {{"ASSETNO", 'C', 10, 0}, {"TYPE", 'C', 10, 0}, {"NOTE", 'M', 10, 0}},
      0x4D, {{"TYPE", "TYPE", "", false, false}, {"ASSETNO", "ASSETNO", "", false, false}}, &fs);
  for (int i = 1; i <= 3; ++i)
    t->Append({std::string("A000").append(std::to_string(i)),
               std::string(i % 2 ? "PC" : "\xB4\xF2\xD3\xA1\xBB\xFA"),
               std::string("note ").append(std::to_string(i))});
  t.reset();
  return fs.Snapshot();
}

// Where a record's memo field sits: header (32 + 3 x 32 + 1), then flag and two C fields.
constexpr std::size_t kHeader = 129, kRecord = 31;
std::size_t MemoField(RecNo r) { return kHeader + (r - 1) * kRecord + 21; }
std::uint32_t RootPage(const Files& f, int tag) {
  return Get32(f.at(kMdx), Get32(f.at(kMdx), 544 + 32 * tag) * 512);
}

struct Case {
  const char* name;
  std::function<void(Files&)> damage;
  std::string file;   // the file an error must name; empty: everything reads
  std::string fault;  // words the error must hold
};

// Opens, reads every record, walks both tags and checks; collects the errors.
std::vector<std::string> ReadThrough(dbf::MemoryFileSystem& fs, std::size_t& recordsRead) {
  std::vector<std::string> errors;
  auto note = [&](const std::function<void()>& step) {
    try {
      step();
    } catch (const dbf::Error& e) {
      errors.push_back(e.what());
    }
  };
  std::unique_ptr<dbf::Table> t;
  note([&] { t = dbf::Table::Open(kDbf, dbf::OpenMode::ReadWrite, &fs); });
  if (!t) return errors;
  for (RecNo r = 1; r <= t->RecordCount(); ++r)
    note([&] {
      t->Read(r);
      ++recordsRead;
    });
  for (const char* tag : {"TYPE", "ASSETNO"})
    note([&] {
      auto c = t->OpenCursor(tag);
      for (RecNo r = c->First(); r; r = c->Next()) {
      }
      for (RecNo r = c->Last(); r; r = c->Prior()) {
      }
      c->Seek("A");
    });
  note([&] {
    for (std::string& p : t->Check()) errors.push_back(std::move(p));
  });
  return errors;
}

class HostileTable : public ::testing::TestWithParam<Case> {};

TEST_P(HostileTable, FailsNamingTheFileOrReadsWhatIsSoundAndNeverWrites) {
  const Case& c = GetParam();
  Files files = SoundTable();
  c.damage(files);
  dbf::MemoryFileSystem fs;
  for (const auto& [path, bytes] : files) fs.Put(path, bytes);
  std::size_t read = 0;
  std::vector<std::string> errors = ReadThrough(fs, read);
  EXPECT_EQ(fs.Snapshot(), files) << "the files were written";
  if (c.file.empty()) {
    EXPECT_EQ(errors, std::vector<std::string>{});
    return;
  }
  ASSERT_FALSE(errors.empty()) << "the damage went unnoticed";
  for (const std::string& e : errors) EXPECT_EQ(e.rfind(c.file + ": ", 0), 0u) << e;
  EXPECT_NE(errors[0].find(c.fault), std::string::npos) << errors[0];
}

INSTANTIATE_TEST_SUITE_P(
    Damage, HostileTable,
    ::testing::Values(Case{"Sound", [](Files&) {}, "", ""},
                      Case{"CountPastTheFile", [](Files& f) { Put32(f[kDbf], 4, 100); }, kDbf,
                           "claims 100 records but the file holds 3"},
                      Case{"HeaderSizePastTheFile", [](Files& f) { Put16(f[kDbf], 8, 60000); },
                           kDbf, "the header claims 60000 bytes"},
                      Case{"RecordSizeBelowTheFields", [](Files& f) { Put16(f[kDbf], 10, 20); },
                           kDbf, "record size 20 is smaller"},
                      Case{"FieldListWithoutTerminator",
                           [](Files& f) { f[kDbf][kHeader - 1] = 'X'; }, kDbf, "no terminator"},
                      Case{"UnknownFieldType", [](Files& f) { f[kDbf][32 + 32 + 11] = 'Q'; }, kDbf,
                           "unknown type"},
                      Case{"MemoPastTheEndOfTheDbt",
                           [](Files& f) { f[kDbf].replace(MemoField(2), 10, "0000009999"); }, kDbt,
                           "memo block 9999 lies past the end"},
                      Case{"MemoLengthPastTheEndOfTheDbt",
                           [](Files& f) { Put32(f[kDbt], 512 + 4, 0x7FFFFFF0); }, kDbt,
                           "past the end of the file"},
                      Case{"IndexPageOutsideTheFile",
                           [](Files& f) { Put32(f[kMdx], Get32(f[kMdx], 544) * 512, 99999); }, kMdx,
                           "page 99999 lies outside the file"},
                      Case{"IndexPagesInACycle",
                           [](Files& f) {
                             // The root becomes an inner node whose two children are the root
                             // again.
                             std::uint32_t root = RootPage(f, 0);
                             std::string& m = f[kMdx];
                             std::size_t at = root * 512;
                             Put32(m, at, 1);
                             Put32(m, at + 8, root);
                             m.replace(at + 12, 10, "PC        ");
                             Put32(m, at + 8 + 16, root);
                           },
                           kMdx, "pages form a cycle"},
                      Case{"TagTableOverlapsItself",
                           [](Files& f) { Put32(f[kMdx], 544 + 32, Get32(f[kMdx], 544)); }, kMdx,
                           "share their pages"},
                      Case{"TagEntriesOfAWrongSize",
                           [](Files& f) { f[kMdx][26] = static_cast<char>(0xF0); }, kMdx,
                           "tag #1: header page 0 lies outside the file"}),
    [](const auto& info) { return std::string(info.param.name); });

// The widest tables the format allows read and write like any other.
TEST(HostileTable, TwoHundredFiftyFiveFieldsAndRecordsOf65535Bytes) {
  dbf::MemoryFileSystem fs;
  std::vector<dbf::FieldDef> fields;
  for (int i = 0; i < 255; ++i)
    fields.push_back({std::string("F").append(std::to_string(i)), 'C', 254, 0});
  std::vector<Value> values;
  for (int i = 0; i < 255; ++i) values.push_back(std::string(254, static_cast<char>('a' + i % 26)));
  {
    auto t = dbf::Table::Create("/db/WIDE.dbf", dbf::Level::IV, fields, 0x4D, {}, &fs);
    t->Append(values);
  }
  auto t = dbf::Table::Open("/db/WIDE.dbf", dbf::OpenMode::ReadWrite, &fs);
  ASSERT_EQ(t->fields().size(), 255u);
  EXPECT_EQ(t->Read(1).values, values);
  EXPECT_EQ(t->Check(), std::vector<std::string>{});

  // A header that claims records of 65,535 bytes, more than its fields use: the fields
  // read from where they start, the rest of each record is left alone.
  dbf::MemoryFileSystem big;
  {
    auto s = dbf::Table::Create("/db/BIG.dbf", dbf::Level::IV, {{"X", 'C', 10, 0}}, 0x4D, {}, &big);
  }
  std::string bytes = big.Get("/db/BIG.dbf");
  const std::size_t header = 32 + 32 + 1;
  Put16(bytes, 10, 65535);
  Put32(bytes, 4, 2);
  bytes.resize(header);
  for (char c : {'a', 'b'}) bytes.append(" ").append(10, c).append(65535 - 11, '\x01');
  bytes += '\x1A';
  big.Put("/db/BIG.dbf", bytes);
  auto b = dbf::Table::Open("/db/BIG.dbf", dbf::OpenMode::ReadWrite, &big);
  EXPECT_EQ(b->Read(2).values[0], Value(std::string(10, 'b')));
  b->Update(1, {std::string("z")});
  EXPECT_EQ(b->Read(1).values[0], Value(std::string("z")));
  EXPECT_EQ(big.Get("/db/BIG.dbf").substr(header + 11, 65535 - 11),
            std::string(65535 - 11, '\x01'));
  EXPECT_EQ(b->Check(), std::vector<std::string>{});
}

}  // namespace

namespace {

// A memo header whose next free block lies far past the end: the next memo still goes at
// the end of the file.
TEST(HostileTable, AMemoHeaderPointingFarOutWritesAtTheEnd) {
  Files files = SoundTable();
  Put32(files[kDbt], 0, 0xFFFFFF00u);
  dbf::MemoryFileSystem fs;
  for (const auto& [path, bytes] : files) fs.Put(path, bytes);
  auto t = dbf::Table::Open(kDbf, dbf::OpenMode::ReadWrite, &fs);
  t->Update(2, {std::string("A0002"), std::string("PC"), std::string("a new note")});
  EXPECT_EQ(fs.Get(kDbt).size(), files[kDbt].size() + 512);
  EXPECT_EQ(t->Read(2).values[2], Value(std::string("a new note")));
  EXPECT_EQ(t->Check(), std::vector<std::string>{});
}

}  // namespace
