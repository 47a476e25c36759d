// dbftool: the sample database, the generator, dump and check, run as the program itself.
#include <gtest/gtest.h>

#include <set>

#include "platform/dbf/Engine.h"
#include "platform/rtl/CodePage.h"
#include "tests/platform/dbf/PeerSupport.h"
#include "tests/platform/dbf/TestSupport.h"

namespace {

using dbftest::ScratchDir;

// Names are spelled exactly as the tool writes them, mixed case included, since a file system may
// tell the cases apart.
const char* const kTables[] = {"ASSET.dbf",    "VENDOR.dbf", "assettype.DBF",    "depart.dbf",
                               "employee.dbf", "state.dbf",  "assethistory.dbf", "param.dbf"};

// LD_DBFTOOL must expand to a string with the tool's command; arguments are appended after a
// blank.
std::string Tool() { return LD_DBFTOOL; }

// Collects the distinct values of a text field over all records, deleted ones included. Duplicates
// merge, so the size of the set counts different values, not records. A null becomes an empty
// string.
std::set<std::string> Column(const std::string& path, const std::string& field) {
  auto t = dbf::Table::Open(path, dbf::OpenMode::ReadOnly);
  int f = t->FieldIndex(field);
  EXPECT_GE(f, 0) << path << " " << field;
  std::set<std::string> out;
  for (dbf::RecNo r = 1; r <= t->RecordCount(); ++r) {
    dbf::Value v = t->Read(r).values[f];
    out.insert(dbf::IsNull(v) ? std::string() : std::get<std::string>(v));
  }
  return out;
}

TEST(Tool, SampleIsARealisticDatabaseThatTheLookupsFind) {
  ScratchDir dir;
  auto [status, out] = dbftest::Run(Tool() + " sample " + dir.path());
  // Fatal, because every later check reads the files this run creates.
  ASSERT_EQ(status, 0) << out;
  std::string files;
  // Each path brings its own leading blank, so the list can follow "check" directly.
  for (const char* f : kTables) files.append(" ").append(dir / f);
  auto [cstatus, cout] = dbftest::Run(Tool() + " check" + files);
  EXPECT_EQ(cstatus, 0) << cout;
  // With a peer program at hand, the same files must also pass its check, so the tool is not
  // judged by its own engine alone.
  if (std::string peer = dbftest::PeerOrSkip(); !peer.empty()) {
    auto [pstatus, pout] = dbftest::Run(peer + " check" + files);
    EXPECT_EQ(pstatus, 0) << pout;
  }

  auto asset = dbf::Table::Open(dir / "ASSET.dbf", dbf::OpenMode::ReadOnly);
  EXPECT_EQ(asset->level(), dbf::Level::IV);
  EXPECT_EQ(asset->languageDriver(), 0x4D);
  EXPECT_TRUE(asset->HasTag("TYPE"));
  EXPECT_GE(asset->RecordCount(), 24u);
  EXPECT_LE(asset->RecordCount(), 60u);
  std::set<std::string> types = Column(dir / "assettype.DBF", "TYPE");
  std::set<std::string> assetTypes = Column(dir / "ASSET.dbf", "TYPE");
  // Counts the types in use among the assets, not the rows of the type table.
  EXPECT_GE(assetTypes.size(), 8u);
  EXPECT_LE(assetTypes.size(), 12u);
  // One foreign key: the field in ASSET.dbf, then the table and field where its values must exist.
  struct Lookup {
    const char* key;
    const char* table;
    const char* field;
  };
  // Both field names are needed because they can differ: VENDERNO in ASSET.dbf matches VENDORNO in
  // VENDOR.dbf.
  for (Lookup l :
       {Lookup{"TYPE", "assettype.DBF", "TYPE"}, Lookup{"DEPARTNO", "depart.dbf", "DEPARTNO"},
        Lookup{"EMPNO", "employee.dbf", "EMPNO"}, Lookup{"VENDERNO", "VENDOR.dbf", "VENDORNO"}}) {
    std::set<std::string> master = Column(dir / l.table, l.field);
    // A null key arrives as an empty string, so an asset without a key fails too unless the master
    // table holds a blank one. The key is turned into UTF-8 only for the message.
    for (const std::string& k : Column(dir / "ASSET.dbf", l.key))
      EXPECT_TRUE(master.count(k)) << l.key << " " << rtl::Cp936ToUtf8(k) << " not in " << l.table;
  }
  std::set<std::string> assetNos = Column(dir / "ASSET.dbf", "ASSETNO");
  std::set<std::string> history = Column(dir / "assethistory.dbf", "ASSETNO");
  EXPECT_GE(history.size(), 5u);
  // History may refer only to assets that exist, and the check above wants at least five different
  // ones.
  for (const std::string& a : history) EXPECT_TRUE(assetNos.count(a)) << a;
  auto param = dbf::Table::Open(dir / "param.dbf", dbf::OpenMode::ReadOnly);
  // Fatal, since the value of record 1 is read below; it must be the number of an existing asset.
  ASSERT_EQ(param->RecordCount(), 1u);
  EXPECT_EQ(param->fields()[0].name, "PARAM");
  EXPECT_EQ(param->fields()[0].length, 10);
  EXPECT_TRUE(assetNos.count(std::get<std::string>(param->Read(1).values[0])));
  EXPECT_FALSE(Column(dir / "state.dbf", "STATE").empty());

  // Never over an existing database.
  auto [again, aout] = dbftest::Run(Tool() + " sample " + dir.path());
  // The directory is already filled by the first run, so the second must refuse with status 1.
  EXPECT_EQ(again, 1) << aout;
}

TEST(Tool, GenWritesTablesThePeerAccepts) {
  ScratchDir dir;
  auto [status, out] = dbftest::Run(Tool() + " gen 3000 " + dir.path());
  ASSERT_EQ(status, 0) << out;
  auto t = dbf::Table::Open(dir / "ASSET.dbf", dbf::OpenMode::ReadOnly);
  // The count on the command line is the number of assets; the type table has 50 distinct types in
  // this run.
  EXPECT_EQ(t->RecordCount(), 3000u);
  EXPECT_TRUE(t->HasTag("TYPE"));
  EXPECT_TRUE(t->HasTag("ASSETNO"));
  EXPECT_EQ(Column(dir / "assettype.DBF", "TYPE").size(), 50u);
  if (std::string peer = dbftest::PeerOrSkip(); !peer.empty()) {
    // The / binds tighter than +, so the path is joined before it is added to the command.
    auto [pstatus, pout] = dbftest::Run(peer + " check " + dir / "ASSET.dbf");
    EXPECT_EQ(pstatus, 0) << pout;
  }
}

TEST(Tool, DumpPrintsUtf8LinesInPhysicalOrTagOrder) {
  std::string fx = dbftest::FixtureDir("edge");
  auto [status, out] = dbftest::Run(Tool() + " dump " + fx + "deleted.dbf");
  ASSERT_EQ(status, 0);
  // The whole first line is compared, which fixes the order of the keys and shows the text coming
  // out as UTF-8.
  EXPECT_EQ(out.substr(0, out.find('\n')),
            "{\"recno\":1,\"deleted\":false,\"CODE\":\"K01\",\"NAME\":\"第一条\"}");
  EXPECT_NE(out.find("{\"recno\":2,\"deleted\":true"), std::string::npos);
  auto [tstatus, tagged] = dbftest::Run(Tool() + " dump " + fx + "deleted.dbf --tag CODE");
  ASSERT_EQ(tstatus, 0);
  // Physical order lists deleted records with their mark, as record 2 above; tag order leaves them
  // out.
  EXPECT_EQ(tagged.find("\"deleted\":true"), std::string::npos);
  EXPECT_LT(tagged.find("K01"), tagged.find("K03"));
  auto [nstatus, numbers] = dbftest::Run(Tool() + " dump " + fx + "numbers.dbf");
  // Numbers are printed bare, without quotes, and an empty one as null.
  EXPECT_NE(numbers.find("\"PRICE\":-1234.56"), std::string::npos) << numbers;
  EXPECT_NE(numbers.find("\"PRICE\":null"), std::string::npos);
}

TEST(Tool, CheckTellsByItsExitStatus) {
  ScratchDir dir;
  // Works on a copy, because the test damages the table and the fixtures are shared.
  dbftest::CopyFixtures("edge", dir.path());
  auto [ok, out] = dbftest::Run(Tool() + " check " + dir / "deleted.dbf");
  EXPECT_EQ(ok, 0) << out;
  std::string bytes = dbftest::ReadAll(dir / "deleted.dbf");
  // The last byte is the end mark, so size - 2 is the last byte of the last record. Sixteen bytes
  // of fields lie after the flag, which makes size - 18 the flag itself.
  bytes[bytes.size() - 2 - 16] = '#';  // a delete flag that is neither space nor *
  dbftest::WriteAll(dir / "deleted.dbf", bytes);
  auto [bad, bout] = dbftest::Run(Tool() + " check " + dir / "deleted.dbf");
  EXPECT_EQ(bad, 1) << bout;
  EXPECT_NE(bout.find("PROBLEM"), std::string::npos);
  // An unknown command gives 2, which keeps wrong usage apart from a table with problems, which
  // gives 1.
  auto [usage, uout] = dbftest::Run(Tool() + " frobnicate");
  EXPECT_EQ(usage, 2);
}

}  // namespace
