// Tables without declared fields get one field per file field, of the kind the file
// holds; each shows its value as the grid and the export read it. Fixtures: TDbf's
// edge tables.
#include <gtest/gtest.h>

#include "tests/platform/db/DbTestSupport.h"

using namespace dbtest;

namespace {
// Every row's display text of one field, in the table's order.
std::string Column(const AnsiString& db, const char* file, const char* field,
                   const char* index = "") {
  // The walk starts at the record that Open makes current and follows the index order, or file
  // order when the index name is empty.
  TTable t(nullptr);
  t.SetDatabaseName(db);
  t.SetTableName(file);
  t.SetIndexName(index);
  t.Open();
  std::string out;
  // The bar follows every row, so an empty value still counts: "2024-2-29||1900-1-1|" is three
  // rows, the second one blank.
  for (; !t.Eof(); t.Next()) out += t.FieldByName(field)->DisplayText().ToUtf8() + "|";
  return out;
}
}  // namespace

TEST(FieldKinds, EachFileKindShowsItsValues) {
  AnsiString db = FixtureDatabase("edge");
  struct Case {
    const char* file;
    const char* field;
    const char* kind;
    const char* index;
    std::string column;
  } cases[] = {
      {"numbers.dbf", "PRICE", "TFloatField", "", "0|-1234.56|98765.43|0.25||-0.25|100|12.5|"},
      {"numbers.dbf", "QTY", "TFloatField", "", "0|-7|42|1||-1|100|3|"},
      {"numbers.dbf", "RATE", "TFloatField", "", "0|-0.5|3.1416|0.0001||-0.0001|100|0.125|"},
      {"dates.dbf", "D", "TDateField", "", "2024-2-29||1900-1-1|2000-1-1|2099-12-31|"},
      {"logical.dbf", "FLAG", "TBooleanField", "", "True|False|||True|False|True|"},
      {"level7types.dbf", "NUM", "TIntegerField", "NUM", "-2|0|1|"},
      {"level7types.dbf", "DBL", "TFloatField", "", "1.5|-2.25|0|"},
      {"level7types.dbf", "STAMP", "TDateTimeField", "", "2024-1-1 12:00:00|1999-12-31 23:59:59||"},
      {"level7types.dbf", "LONGFIELDNAME_OVER_TEN", "TStringField", "", "长字段名|second||"},
      {"memo.dbf", "NOTE", "TMemoField", "", "(MEMO)|(memo)|(MEMO)|(MEMO)|"},
      {"deleted.dbf", "CODE", "TStringField", "", "K01|K03|K04|"},  // deleted ones skipped
      {"deleted.dbf", "CODE", "TStringField", "CODE", "K01|K03|K04|"},
      {"exprtag.dbf", "ASSETNO", "TStringField", "UPNO", "A0001|A0001|a0002|b0003|"},
  };
  for (const Case& c : cases) {
    // The index name is part of the trace because deleted.dbf with CODE occurs twice, once in file
    // order and once on its tag.
    SCOPED_TRACE(std::string(c.file) + " " + c.field + " " + c.index);
    EXPECT_EQ(Column(db, c.file, c.field, c.index), c.column);
    // Column has closed its own table by now, so the field's class is read from a second one.
    TTable t(nullptr);
    t.SetDatabaseName(db);
    t.SetTableName(c.file);
    t.Open();
    EXPECT_EQ(std::string(t.FieldByName(c.field)->ClassName()), c.kind);
  }
}

TEST(FieldKinds, MemoTextAndNumberCharacters) {
  AnsiString db = FixtureDatabase("edge");
  TTable t(nullptr);
  t.SetDatabaseName(db);
  t.SetTableName("memo.dbf");
  t.Open();
  // AsString gives the memo's content, while the display text checked above is just a marker such
  // as "(MEMO)".
  EXPECT_EQ(t.FieldByName("NOTE")->AsString(), U("短备注"));
  // These fields belong to no table: the character checks and default sizes must work without one.
  TFloatField f(nullptr);
  TIntegerField i(nullptr);
  TStringField s(nullptr);
  for (char c : std::string("0123456789+-eE.")) EXPECT_TRUE(f.IsValidChar(c)) << c;
  for (char c : std::string("a ,/x")) EXPECT_FALSE(f.IsValidChar(c)) << c;
  EXPECT_FALSE(i.IsValidChar('.'));
  EXPECT_TRUE(s.IsValidChar('x'));
  EXPECT_EQ(s.Size(), 20);
  EXPECT_EQ(s.DisplayWidth(), 20);
}

TEST(FieldKinds, TextWrittenToDatesAndNumbersIsReadInTheirFormats) {
  AnsiString db = FixtureDatabase();
  TTable t(nullptr);
  t.SetName("Table1");
  t.SetDatabaseName(db);
  t.SetTableName("assethistory.dbf");
  t.Open();
  // Field values can be set only while the record is being edited.
  t.Edit();
  TField* d = t.FieldByName("CDATE");
  d->SetText("2024-3-9");
  EXPECT_EQ(d->DisplayText(), "2024-3-9");
  // Empty text clears the date to null instead of failing as a malformed date would.
  d->SetText("");
  EXPECT_TRUE(d->IsNull());
  // February 2024 has 29 days, so this text has the right form but names no real day.
  EXPECT_THROW(d->SetText("2024-2-30"), EConvertError);
  // Drops the changes, so the fixture's record is not written.
  t.Cancel();
  TTable a(nullptr);
  a.SetDatabaseName(db);
  a.SetTableName("ASSET.dbf");
  a.Open();
  a.Edit();
  a.FieldByName("PRICE")->SetText("1234.5");
  EXPECT_EQ(a.FieldByName("PRICE")->AsFloat(), 1234.5);
  // Until the post, the field holds the full double and shows it with 15 digits; Post stores it in
  // the file's format, and from then on the field reads back 0.33.
  a.FieldByName("PRICE")->SetAsFloat(1.0 / 3);
  EXPECT_EQ(a.FieldByName("PRICE")->DisplayText(), "0.333333333333333");  // 15 digits
  a.Post();
  EXPECT_EQ(a.FieldByName("PRICE")->DisplayText(), "0.33");  // the file keeps 2 decimals
}
