// The table with its production index: cursors in tag order, ranges, seeks, and every
// write keeping the tags right (checked by the engine and by TDbf).
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/dbf/Engine.h"
#include "platform/dbf/FileSystem.h"
#include "platform/rtl/CodePage.h"
#include "tests/platform/dbf/PeerSupport.h"
#include "tests/platform/dbf/TestSupport.h"

namespace {

using dbf::Level;
using dbf::RecNo;
using dbf::Value;
using dbftest::FixtureDir;
using dbftest::ScratchDir;

// Relies on record numbers starting at 1: the 0 that First and Next give at the end stops the
// loop.
std::vector<RecNo> Walk(dbf::Cursor& c) {
  std::vector<RecNo> out;
  for (RecNo r = c.First(); r; r = c.Next()) out.push_back(r);
  return out;
}

// Null becomes an empty string. The field must be a text field, as std::get throws for any other
// type.
std::string Text(dbf::Table& t, RecNo r, int field) {
  dbf::Value v = t.Read(r).values[field];
  return dbf::IsNull(v) ? std::string() : rtl::Cp936ToUtf8(std::get<std::string>(v));
}

// Returns quietly without the peer, so the engine's own checks in the calling test still count.
void ExpectPeerAccepts(const std::string& path) {
  std::string peer = dbftest::PeerOrSkip();
  if (peer.empty()) return;
  auto [status, out] = dbftest::Run(peer + " check " + path);
  EXPECT_EQ(status, 0) << out;
}

TEST(TableIndex, TypeOrderOfTheAssetFixtureGroupsTypesInCodePageOrder) {
  auto t = dbf::Table::Open(FixtureDir("asset-level4") + "ASSET.dbf", dbf::OpenMode::ReadOnly);
  ASSERT_TRUE(t->HasTag("type"));
  auto c = t->OpenCursor("TYPE");
  std::vector<RecNo> order = Walk(*c);
  // Every record must be in the walk. Cursors skip deleted records, so this also shows that the
  // fixture has none, and the plain scan for printers below need not look at the flag.
  ASSERT_EQ(order.size(), t->RecordCount());
  // Listed in the order of their cp936 bytes, which is the order the tag must give.
  const char* groups[] = {"笔记本", "打印机", "服务器",   "计算机",
                          "扫描仪", "投影仪", "网络设备", "显示器"};
  std::size_t g = 0;
  RecNo last = 0;
  for (RecNo r : order) {
    std::string type = Text(*t, r, 2);
    // The group only moves forward. A type that comes back after its group has ended, or one not
    // in the list, runs g up to 8 and fails the assertion. The last record number starts again
    // with each group.
    while (g < 8 && type != groups[g]) {
      ++g;
      last = 0;
    }
    ASSERT_LT(g, 8u) << "type " << type << " out of order";
    EXPECT_GT(r, last) << "equal types keep record order";
    last = r;
  }
  // A key range reads only the matching keys; a seek finds the first key at or after it.
  auto printers = t->OpenCursor("TYPE", {dbf::Range::Kind::Exact, rtl::Utf8ToCp936("打印机")});
  std::vector<RecNo> want;
  for (RecNo r = 1; r <= t->RecordCount(); ++r)
    if (Text(*t, r, 2) == "打印机") want.push_back(r);
  EXPECT_EQ(Walk(*printers), want);
  auto prefix = t->OpenCursor("TYPE", {dbf::Range::Kind::Prefix, rtl::Utf8ToCp936("网")});
  // Without this the loop below would pass on an empty range.
  EXPECT_FALSE(Walk(*prefix).empty());
  for (RecNo r : Walk(*prefix)) EXPECT_EQ(Text(*t, r, 2), "网络设备");
  auto all = t->OpenCursor("TYPE");
  RecNo s = all->Seek(rtl::Utf8ToCp936("服务器"));
  // Stops here when nothing is found, as 0 is no record that could be read.
  ASSERT_NE(s, 0u);
  EXPECT_EQ(Text(*t, s, 2), "服务器");
  EXPECT_THROW(t->OpenCursor("NOSUCHTAG"), dbf::Error);
}

TEST(TableIndex, TagCursorSkipsDeletedRecords) {
  auto t = dbf::Table::Open(FixtureDir("edge") + "deleted.dbf", dbf::OpenMode::ReadOnly);
  auto c = t->OpenCursor("CODE");
  // Records 2 and 4 are marked deleted, and the cursor steps over them.
  EXPECT_EQ(Walk(*c), (std::vector<RecNo>{1, 3, 5}));
  // Going to a deleted record gives 0 and not its neighbour. The step to 5 further down passes
  // over record 4 in the same way.
  EXPECT_EQ(c->GoTo(4), 0u);
  EXPECT_EQ(c->GoTo(3), 3u);
  EXPECT_EQ(c->Next(), 5u);
  EXPECT_EQ(c->Prior(), 3u);
}

// Asking for a tag is allowed and says no; only opening a cursor on it throws.
TEST(TableIndex, LevelIIITablesHaveNoTags) {
  auto t = dbf::Table::Open(FixtureDir("asset-level3") + "ASSET.dbf", dbf::OpenMode::ReadOnly);
  EXPECT_FALSE(t->HasTag("TYPE"));
  EXPECT_THROW(t->OpenCursor("TYPE"), dbf::Error);
}

class IndexedLevels : public ::testing::TestWithParam<Level> {};

// Appends, changes and deletes on a table that has had two tags from the start, checked before and
// after Pack. Level III is not among the levels, as it takes no tags.
TEST_P(IndexedLevels, EveryWriteKeepsTheTagsAndPackRebuildsThem) {
  ScratchDir dir;
  std::string path = dir / "ASSET.dbf";
  auto t = dbf::Table::Create(
      path, GetParam(), {{"ASSETNO", 'C', 10, 0}, {"TYPE", 'C', 10, 0}, {"PRICE", 'N', 12, 2}},
      0x4D, {{"TYPE", "TYPE", "", false, false}, {"ASSETNO", "ASSETNO", "", false, false}});
  const char* types[] = {"计算机", "打印机", "显示器", "PC", "服务器"};
  for (int i = 1; i <= 300; ++i) {
    char no[16];
    std::snprintf(no, sizeof no, "A%04d", i);
    t->Append({std::string(no), rtl::Utf8ToCp936(types[i % 5]), i * 1.5});
  }
  // Changes records 1, 8, 15 up to 295, 43 in all. Both of their keys change, so they move in both
  // tags.
  for (RecNo r = 1; r <= 300; r += 7)
    t->Update(r, {std::string("B") + std::to_string(r), rtl::Utf8ToCp936("扫描仪"), 1.0});
  // Deletes 60 records: 2, 7, 12 up to 297. Eight of them, such as 22 and 57, were changed just
  // before, so they have a scanner key but must not appear in the range.
  for (RecNo r = 2; r <= 300; r += 5) t->Delete(r);
  EXPECT_EQ(t->Check(), std::vector<std::string>{});
  ExpectPeerAccepts(path);

  auto scanners = t->OpenCursor("TYPE", {dbf::Range::Kind::Exact, rtl::Utf8ToCp936("扫描仪")});
  std::vector<RecNo> s = Walk(*scanners);
  for (RecNo r : s) {
    EXPECT_EQ(Text(*t, r, 1), "扫描仪");
    EXPECT_FALSE(t->Read(r).deleted);
  }
  std::vector<RecNo> want;
  for (RecNo r = 1; r <= 300; ++r)
    if (r % 7 == 1 && r % 5 != 2) want.push_back(r);
  EXPECT_EQ(s, want);

  t->Pack();
  // Pack takes the deleted records out and numbers the rest anew, so the earlier record numbers no
  // longer hold and the order is read again.
  EXPECT_EQ(t->RecordCount(), 300u - 60u);
  EXPECT_EQ(t->Check(), std::vector<std::string>{});
  ExpectPeerAccepts(path);
  auto byNo = t->OpenCursor("ASSETNO");
  std::vector<RecNo> order = Walk(*byNo);
  ASSERT_EQ(order.size(), 240u);
  std::string prev;
  for (RecNo r : order) {
    std::string no = Text(*t, r, 0);
    // Strictly rising, since no two asset numbers are the same: a key given twice would fail as
    // well as one out of order.
    EXPECT_LT(prev, no);
    prev = no;
  }
  // A handle opened afterwards walks the same keys.
  auto again = dbf::Table::Open(path, dbf::OpenMode::ReadOnly);
  auto c2 = again->OpenCursor("ASSETNO");
  EXPECT_EQ(Walk(*c2), order);
}

INSTANTIATE_TEST_SUITE_P(Levels, IndexedLevels, ::testing::Values(Level::IV, Level::VII),
                         [](const auto& info) {
                           return "Level" + std::to_string(static_cast<int>(info.param));
                         });

TEST(TableIndex, CreateTagMarksTheHeaderAndDropTagRemovesIt) {
  ScratchDir dir;
  std::string path = dir / "T.dbf";
  auto t = dbf::Table::Create(path, Level::IV, {{"NAME", 'C', 10, 0}});
  t->Append({std::string("b")});
  t->Append({std::string("a")});
  // Byte 28 of the table header says whether there is a production index. It must be 0 until the
  // first tag is made, as otherwise a reader would look for an .mdx that is not there.
  EXPECT_EQ(dbftest::ReadAll(path)[28], 0);
  t->CreateTag({"NAME", "UPPER(NAME)", "", false, false});
  EXPECT_EQ(dbftest::ReadAll(path)[28], 1);
  EXPECT_TRUE(dbf::FileSystem::Default().Exists(dir / "T.mdx"));
  auto c = t->OpenCursor("NAME");
  // The key is UPPER(NAME), so "a" in record 2 comes before "b" in record 1.
  EXPECT_EQ(Walk(*c), (std::vector<RecNo>{2, 1}));
  t->Append({std::string("c")});
  EXPECT_EQ(Walk(*c), (std::vector<RecNo>{2, 1, 3}));  // the cursor sees the append
  ExpectPeerAccepts(path);
  t->CreateTag({"DESC", "NAME", "", true, false});
  // The first handle is still open, so the second finds both tags in the files themselves.
  auto reopened = dbf::Table::Open(path);
  EXPECT_EQ(reopened->Tags().size(), 2u);
  reopened->DropTag("desc");
  EXPECT_FALSE(reopened->HasTag("DESC"));
  EXPECT_TRUE(reopened->HasTag("NAME"));
  // Rebuilds with only NAME left, after one tag has been dropped.
  reopened->Reindex();
  EXPECT_EQ(reopened->Check(), std::vector<std::string>{});
}

// Tags are refused both when they are given to Create and when they are added to a level III table
// that already exists.
TEST(TableIndex, LevelIIIRefusesTags) {
  ScratchDir dir;
  EXPECT_THROW(dbf::Table::Create(dir / "T.dbf", Level::III, {{"N", 'C', 4, 0}}, 0,
                                  {{"N", "N", "", false, false}}),
               dbf::Error);
  auto t = dbf::Table::Create(dir / "U.dbf", Level::III, {{"N", 'C', 4, 0}});
  EXPECT_THROW(t->CreateTag({"N", "N", "", false, false}), dbf::Error);
}

}  // namespace

namespace {

// A rebuild by one handle puts a new .mdx in place; another handle's next post must go
// into that file, not the one it had open.
// A walk hands out the entries of a page it took in one call: a change made between two
// steps, on that page ahead of it, is still seen at the next step, and so is a step back.
TEST(TableIndex, ChangesAheadOnThePageAreSeenAtTheNextStep) {
  dbftest::ScratchDir dir;
  auto t = dbf::Table::Create(dir / "ASSET.dbf", dbf::Level::IV, {{"ASSETNO", 'C', 10, 0}}, 0x4D,
                              {{"ASSETNO", "ASSETNO", "", false, false}});
  char no[16];
  for (int i = 1; i <= 20; ++i) {
    std::snprintf(no, sizeof no, "K%02d", i);
    t->Append({std::string(no)});
  }
  auto c = t->OpenCursor("ASSETNO");
  std::vector<RecNo> seen;
  // The limit of 100 ends a walk that goes round in circles, so the test fails and does not hang.
  for (RecNo r = c->First(); r && seen.size() < 100; r = c->Next()) {
    seen.push_back(r);
    if (r == 3) t->Update(6, {std::string("A")});     // goes before the walk
    if (r == 4) t->Append({std::string("K045")});     // comes in right after K04
    if (r == 7) t->Update(9, {std::string("K071")});  // moves to right after K07
    if (r == 8) t->Delete(10);
    if (r == 12) {
      // One step back and one forward bring the cursor to 12 again, so the loop goes on as if
      // nothing had happened.
      EXPECT_EQ(c->Prior(), 11u);
      EXPECT_EQ(c->Next(), 12u);
    }
  }
  // Record 6 moved behind the walk and 10 was deleted, so both are absent. Record 21 (K045)
  // follows 4, and 9 (K071) comes between 7 and 8.
  EXPECT_EQ(seen, (std::vector<RecNo>{1, 2, 3, 4, 21, 5, 7, 9, 8, 11, 12, 13, 14, 15, 16, 17, 18,
                                      19, 20}));
}

TEST(TableIndex, PostsOfAnotherHandleReachTheIndexAfterARebuild) {
  dbftest::ScratchDir dir;
  const std::string path = dir / "ASSET.dbf";
  auto a = dbf::Table::Create(path, dbf::Level::IV, {{"ASSETNO", 'C', 10, 0}}, 0x4D,
                              {{"ASSETNO", "ASSETNO", "", false, false}});
  a->Append({std::string("A1")});
  auto b = dbf::Table::Open(path);
  // Opens the index through this handle and makes record 2, so the handle already has the old file
  // when the other one rebuilds it.
  b->Append({std::string("B1")});
  auto walking = a->OpenCursor("ASSETNO");
  EXPECT_EQ(walking->First(), 1u);
  a->Reindex();
  EXPECT_EQ(walking->Next(), 2u);  // a cursor goes on in the rebuilt file
  EXPECT_EQ(walking->Next(), 0u);
  b->Append({std::string("B2")});
  // Record 1 was put in by the other handle, and its entry A1 must be found and moved in the
  // rebuilt file.
  b->Update(1, {std::string("A9")});
  a->Append({std::string("A2")});
  // A third handle has nothing left over from before the rebuild, so it shows what is really in
  // the files.
  auto c = dbf::Table::Open(path);
  EXPECT_EQ(c->Check(), std::vector<std::string>{});
  std::vector<std::string> order;
  auto cur = c->OpenCursor("ASSETNO");
  for (dbf::RecNo r = cur->First(); r; r = cur->Next())
    order.push_back(std::get<std::string>(c->Read(r).values[0]));
  // By key these are records 4, 1, 2 and 3. An entry written to the replaced file would be missing
  // here.
  EXPECT_EQ(order, (std::vector<std::string>{"A2", "A9", "B1", "B2"}));
}

}  // namespace
