// Writing tables at each level: create, append, change, delete, memos, pack, and what
// another handle sees.
#include <gtest/gtest.h>

#include "platform/dbf/Engine.h"
#include "platform/dbf/FileSystem.h"
#include "tests/platform/dbf/TestSupport.h"

namespace {

using dbf::Date;
using dbf::FieldDef;
using dbf::Level;
using dbf::Record;
using dbf::Table;
using dbf::Value;
using dbftest::ReadAll;
using dbftest::ScratchDir;

// One field of each type that levels III, IV and VII share. The widths sum to 41, and the delete
// flag makes each record 42 bytes, a figure the file size checks below rely on, so a change here
// must be carried over to them.
std::vector<FieldDef> CommonFields() {
  return {{"NAME", 'C', 10, 0},
          {"PRICE", 'N', 12, 2},
          {"WHEN", 'D', 8, 0},
          {"OK", 'L', 1, 0},
          {"NOTE", 'M', 10, 0}};
}

// An empty name becomes a null Value, not an empty string, so a row can be null in every field.
std::vector<Value> Row(const std::string& name, Value price, Value when, Value ok, Value note) {
  return {name.empty() ? Value() : Value(name), price, when, ok, note};
}

// Each TEST_P of this suite runs once per level listed in the instantiation below, and GetParam()
// gives that level.
class Levels : public ::testing::TestWithParam<Level> {};

TEST_P(Levels, AppendedRecordsReadBackAfterReopening) {
  ScratchDir dir;
  std::string path = dir / "T.dbf";
  // Far longer than the 10 bytes NOTE takes in the record, so the text has to come back from memo
  // storage outside it.
  std::string longMemo(1500, 'x');
  {
    // The inner block closes the writing handle, so what is read afterwards comes from the files
    // and not from its state.
    auto t = Table::Create(path, GetParam(), CommonFields());
    // Append returns the new record's number, counted from 1. The name is two double-byte
    // characters, four bytes of the ten.
    EXPECT_EQ(
        t->Append(Row("\xD7\xCA\xB2\xFA", 1234.56, Date{2024, 2, 29}, true, std::string("short"))),
        1u);
    EXPECT_EQ(t->Append(Row("", Value(), Value(), Value(), Value())), 2u);
    EXPECT_EQ(t->Append(Row("neg", -0.5, Date{1900, 1, 1}, false, longMemo)), 3u);
  }
  // Open is not told the level; it has to work it out from the file itself.
  auto t = Table::Open(path);
  EXPECT_EQ(t->level(), GetParam());
  EXPECT_EQ(t->languageDriver(), 0x4D);
  ASSERT_EQ(t->RecordCount(), 3u);
  Record r1 = t->Read(1);
  EXPECT_EQ(std::get<std::string>(r1.values[0]), "\xD7\xCA\xB2\xFA");
  EXPECT_DOUBLE_EQ(std::get<double>(r1.values[1]), 1234.56);
  EXPECT_EQ(std::get<Date>(r1.values[2]), (Date{2024, 2, 29}));
  EXPECT_EQ(std::get<bool>(r1.values[3]), true);
  EXPECT_EQ(std::get<std::string>(r1.values[4]), "short");
  Record r2 = t->Read(2);
  // Null has to survive in all five types, and must not come back as 0, false or an empty string.
  for (const Value& v : r2.values) EXPECT_TRUE(dbf::IsNull(v));
  Record r3 = t->Read(3);
  EXPECT_EQ(std::get<std::string>(r3.values[4]), longMemo);
  EXPECT_EQ(std::get<bool>(r3.values[3]), false);

  // The bytes as the format has them.
  std::string bytes = ReadAll(path);
  EXPECT_EQ(bytes.back(), '\x1A');
  // Level VII leaves this byte 0 although languageDriver() still reports 0x4D, so at that level
  // the driver is found elsewhere in the header.
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[29]), GetParam() == Level::VII ? 0 : 0x4D);
  // A fixed part, one descriptor for each of the five fields, and one closing byte: 309 bytes at
  // level VII, 193 at the others.
  std::size_t header = GetParam() == Level::VII ? 68 + 48 * 5 + 1 : 32 + 32 * 5 + 1;
  // The first 1 in the sum is the delete flag, the last one the end mark 0x1A: 193 + 3 * 42 + 1 =
  // 320 bytes, or 436 at level VII.
  EXPECT_EQ(bytes.size(), header + 3 * (1 + 10 + 12 + 8 + 1 + 10) + 1);
  // Offset 11 skips the delete flag and the ten bytes of NAME. Numbers are stored as text set to
  // the right: seven characters after five blanks.
  EXPECT_EQ(bytes.substr(header + 11, 12), "     1234.56");
}

TEST_P(Levels, UpdateDeleteUndeleteAndPack) {
  ScratchDir dir;
  std::string path = dir / "T.dbf";
  auto t = Table::Create(path, GetParam(), CommonFields());
  for (int i = 1; i <= 5; ++i)
    t->Append(Row("R" + std::to_string(i), i * 1.0, Value(), Value(),
                  std::string("memo ") + std::to_string(i)));
  // Record 2 is given the memo text it already had and record 3 a new one, so both ways of
  // updating a memo are covered.
  t->Update(2, Row("TWO", 22.0, Date{2000, 1, 1}, true, std::string("memo 2")));
  t->Update(3, Row("THREE", 33.0, Value(), Value(), std::string("changed memo")));
  // After these four calls records 1 and 5 are marked deleted and 4 is live again. Deleting only
  // sets the mark; the record stays readable until Pack.
  t->Delete(1);
  t->Delete(4);
  t->Undelete(4);
  t->Delete(5);
  EXPECT_TRUE(t->Read(1).deleted);
  EXPECT_FALSE(t->Read(4).deleted);

  // Opened while t is still open: the updates must be visible without closing the writer.
  auto other = Table::Open(path, dbf::OpenMode::ReadOnly);
  EXPECT_EQ(std::get<std::string>(other->Read(2).values[0]), "TWO");
  EXPECT_EQ(std::get<std::string>(other->Read(3).values[4]), "changed memo");
  // Pack needs the table to itself and raises a LockError while another handle has it open, so
  // this one must go first.
  other.reset();

  // Pack drops records 1 and 5 and closes the gaps in order: 2, 3 and 4 become 1, 2 and 3.
  t->Pack();
  ASSERT_EQ(t->RecordCount(), 3u);
  std::vector<std::string> names;
  for (dbf::RecNo r = 1; r <= 3; ++r) {
    Record rec = t->Read(r);
    EXPECT_FALSE(rec.deleted);
    names.push_back(std::get<std::string>(rec.values[0]));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"TWO", "THREE", "R4"}));
  // The former record 4 must keep its own memo under its new number.
  EXPECT_EQ(std::get<std::string>(t->Read(3).values[4]), "memo 4");
  EXPECT_TRUE(t->Check().empty());
  auto again = Table::Open(path);
  EXPECT_EQ(again->RecordCount(), 3u);
  // The file must shrink as well, to three records: 320 bytes, or 436 at level VII.
  EXPECT_EQ(ReadAll(path).size(),
            (GetParam() == Level::VII ? 68 + 48 * 5 + 1 : 32 + 32 * 5 + 1) + 3 * 42 + 1u);
}

INSTANTIATE_TEST_SUITE_P(AllLevels, Levels, ::testing::Values(Level::III, Level::IV, Level::VII),
                         [](const auto& info) {
                           // The suffix is the enum's underlying number; googletest needs it to be
                           // unique and made of plain name characters.
                           return "Level" + std::to_string(static_cast<int>(info.param));
                         });

TEST(Table, Level7TypesRoundTrip) {
  ScratchDir dir;
  std::string path = dir / "L7.dbf";
  // A length of 0 leaves the width to the type. The offsets checked below show 4 bytes for '+' and
  // 'I', and 8 for 'O'.
  std::vector<FieldDef> fields = {{"ID", '+', 0, 0},
                                  {"NUM", 'I', 0, 0},
                                  {"DBL", 'O', 0, 0},
                                  {"STAMP", '@', 0, 0},
                                  {"LONGFIELDNAME_OVER_TEN", 'C', 12, 0}};
  {
    auto t = Table::Create(path, Level::VII, fields);
    // ID is passed as null and the table fills it in, counting 1, 2, 3 as records are added.
    t->Append(
        {Value(), std::int64_t{1}, 1.5, dbf::Timestamp{{2024, 1, 1}, 43200000}, std::string("a")});
    t->Append({Value(), std::int64_t{-2}, -2.25, Value(), std::string("b")});
    t->Append({Value(), std::int64_t{0}, 0.0, Value(), Value()});
  }
  auto t = Table::Open(path);
  EXPECT_EQ(t->fields()[4].name, "LONGFIELDNAME_OVER_TEN");
  Record r1 = t->Read(1), r2 = t->Read(2), r3 = t->Read(3);
  EXPECT_EQ(std::get<std::int64_t>(r1.values[0]), 1);
  EXPECT_EQ(std::get<std::int64_t>(r3.values[0]), 3);
  EXPECT_EQ(std::get<std::int64_t>(r2.values[1]), -2);
  // A stored zero is a value, and must not be taken for null.
  EXPECT_EQ(std::get<std::int64_t>(r3.values[1]), 0);
  EXPECT_DOUBLE_EQ(std::get<double>(r2.values[2]), -2.25);
  EXPECT_EQ(std::get<dbf::Timestamp>(r1.values[3]), (dbf::Timestamp{{2024, 1, 1}, 43200000}));
  EXPECT_TRUE(dbf::IsNull(r2.values[3]));
  // The stored bytes: big-endian, sign flipped, as other engines write them.
  std::string bytes = ReadAll(path);
  std::size_t rec1 = 68 + 48 * 5 + 1;
  // Offset 5 skips the delete flag and the four bytes of ID. The number 1 is 00 00 00 01, and
  // flipping the top bit makes the first byte 80.
  EXPECT_EQ(bytes.substr(rec1 + 5, 4), std::string("\x80\x00\x00\x01", 4));
  // 1.5 is 3F F8 and six zero bytes as a double; with the top bit flipped, 3F becomes BF.
  EXPECT_EQ(bytes.substr(rec1 + 9, 8), std::string("\xBF\xF8\x00\x00\x00\x00\x00\x00", 8));
  // The stamp keeps its top bit as it is: a plain big-endian double of milliseconds, 738886 days
  // of 86400000 plus the 43200000 of noon.
  EXPECT_EQ(bytes.substr(rec1 + 17, 8), std::string("\x42\xCD\x07\xEE\x1C\x2B\x00\x00", 8));
  EXPECT_EQ(bytes.substr(32, 8), "DB936CN0");
}

TEST(Table, WritesThatCannotBeStoredRaiseNamingTheField) {
  ScratchDir dir;
  auto t = Table::Create(dir / "T.dbf", Level::IV, {{"N", 'N', 5, 2}, {"D", 'D', 8, 0}});
  try {
    // With two decimals 12345 needs eight characters and the field has five.
    t->Append({12345.0, Value()});
    // FAIL() records the failure and returns from the test; it throws nothing, so the handler
    // below does not swallow it.
    FAIL() << "no error";
  } catch (const dbf::Error& e) {
    EXPECT_NE(std::string(e.what()).find("field N"), std::string::npos) << e.what();
  }
  EXPECT_THROW(t->Append({Value(), std::string("2024-13-01")}), dbf::Error);
  EXPECT_THROW(t->Append({std::string("abc"), Value()}), dbf::Error);
  EXPECT_EQ(t->RecordCount(), 0u);  // nothing half written
  // Text that reads as a number or a date is converted to the field's type. The result 1 shows
  // that the refused appends used up no record number.
  EXPECT_EQ(t->Append({std::string(" 1.5"), std::string("20240101")}), 1u);
  EXPECT_DOUBLE_EQ(std::get<double>(t->Read(1).values[0]), 1.5);
}

TEST(Table, TextIsCutToTheWidthWithoutHalvingACharacter) {
  ScratchDir dir;
  auto t = Table::Create(dir / "T.dbf", Level::IV, {{"C", 'C', 5, 0}});
  // The width counts bytes. The text has six, and a cut at five would keep the first half of the
  // last character, so the cut moves back to four.
  t->Append({std::string("AB\xD7\xCA\xB2\xFA")});  // A B 资 产: 资 ends at byte 4
  EXPECT_EQ(std::get<std::string>(t->Read(1).values[0]), "AB\xD7\xCA");
  t->Append({std::string("ABCDEFG")});
  EXPECT_EQ(std::get<std::string>(t->Read(2).values[0]), "ABCDE");
}

TEST(Table, CreateRefusesBadDefinitionsAndExistingFiles) {
  ScratchDir dir;
  EXPECT_THROW(Table::Create(dir / "A.dbf", Level::III, {{"F", 'F', 10, 2}}), dbf::Error);
  EXPECT_THROW(Table::Create(dir / "A.dbf", Level::IV, {{"I", 'I', 4, 0}}), dbf::Error);
  EXPECT_THROW(Table::Create(dir / "A.dbf", Level::IV, {{"TOOLONGNAME", 'C', 4, 0}}), dbf::Error);
  // Field names are compared without regard to case, so X and x clash.
  EXPECT_THROW(Table::Create(dir / "A.dbf", Level::IV, {{"X", 'C', 4, 0}, {"x", 'C', 4, 0}}),
               dbf::Error);
  EXPECT_THROW(Table::Create(dir / "A.dbf", Level::IV, {}), dbf::Error);
  // A refused definition must leave no file behind, or the valid Create below would fail.
  EXPECT_FALSE(dbf::FileSystem::Default().Exists(dir / "A.dbf"));
  // The returned handle is dropped at once, so the next Create is refused because the file exists,
  // not because it is open.
  Table::Create(dir / "A.dbf", Level::IV, {{"X", 'C', 4, 0}});
  EXPECT_THROW(Table::Create(dir / "A.dbf", Level::IV, {{"X", 'C', 4, 0}}), dbf::Error);
  try {
    Table::Open(dir / "missing.dbf");
    FAIL();
  } catch (const dbf::Error& e) {
    EXPECT_NE(std::string(e.what()).find("missing.dbf"), std::string::npos);
  }
}

TEST(Table, ATableOpenedAfterAPostReadsTheRecord) {
  ScratchDir dir;
  std::string path = dir / "param.dbf";
  auto writer = Table::Create(path, Level::IV, {{"PARAM", 'C', 10, 0}});
  // Opened while the table is still empty, so whatever it sees later was written after it opened.
  auto early = Table::Open(path);
  writer->Append({std::string("A0003")});
  auto late = Table::Open(path);
  EXPECT_EQ(std::get<std::string>(late->Read(1).values[0]), "A0003");
  EXPECT_EQ(early->RecordCount(), 1u);  // an open handle sees the count at once
  writer->Update(1, {std::string("A0004")});
  EXPECT_EQ(std::get<std::string>(early->Read(1).values[0]), "A0004");
  auto c = early->OpenCursor();
  EXPECT_EQ(c->First(), 1u);
  writer->Append({std::string("A0005")});
  EXPECT_EQ(c->Next(), 2u);  // a cursor sees appends at its next step
}

TEST(Table, ReadOnlyTablesRefuseWrites) {
  ScratchDir dir;
  // The writing handle ends with this statement, before the table is opened read-only.
  Table::Create(dir / "T.dbf", Level::IV, {{"X", 'C', 4, 0}})->Append({std::string("a")});
  auto t = Table::Open(dir / "T.dbf", dbf::OpenMode::ReadOnly);
  EXPECT_TRUE(t->readOnly());
  EXPECT_THROW(t->Append({std::string("b")}), dbf::Error);
  EXPECT_THROW(t->Update(1, {std::string("b")}), dbf::Error);
  EXPECT_THROW(t->Delete(1), dbf::Error);
}

// Both handles belong to one process, so a lock has to be held by the handle and not by the
// process.
TEST(Table, RecordLocksExcludeOtherHandles) {
  ScratchDir dir;
  std::string path = dir / "T.dbf";
  auto a = Table::Create(path, Level::IV, {{"X", 'C', 4, 0}});
  a->Append({std::string("a")});
  a->Append({std::string("b")});
  auto b = Table::Open(path);
  a->LockRecord(1);
  try {
    b->LockRecord(1);
    FAIL() << "second lock granted";
  } catch (const dbf::LockError& e) {
    EXPECT_EQ(std::string(e.what()), path + ": record 1 is locked by another user");
  }
  // Update respects another handle's lock even when the caller has taken none itself.
  EXPECT_THROW(b->Update(1, {std::string("z")}), dbf::LockError);
  b->LockRecord(2);  // another record is free
  b->Update(2, {std::string("B")});
  a->Update(1, {std::string("A")});  // the holder writes
  a->UnlockRecord(1);
  // Once the lock is released, b can write without calling LockRecord first.
  b->Update(1, {std::string("Z")});
  EXPECT_EQ(std::get<std::string>(a->Read(1).values[0]), "Z");
  EXPECT_THROW(a->Pack(), dbf::LockError);  // b has the table open
  // b never unlocked record 2; closing the handle has to be enough for Pack to go ahead.
  b.reset();
  a->Pack();
}

TEST(Table, ReadOutsideTheTableRaises) {
  ScratchDir dir;
  auto t = Table::Create(dir / "T.dbf", Level::IV, {{"X", 'C', 4, 0}});
  // Valid numbers run from 1 to RecordCount(), so an empty table has none. A cursor does not raise
  // here: it returns 0 for no record.
  EXPECT_THROW(t->Read(1), dbf::Error);
  EXPECT_THROW(t->Read(0), dbf::Error);
  auto c = t->OpenCursor();
  EXPECT_EQ(c->First(), 0u);
  EXPECT_EQ(c->Last(), 0u);
  EXPECT_EQ(c->Next(), 0u);
}

}  // namespace
