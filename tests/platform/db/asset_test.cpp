// The asset table of the main window over the TDbf-written fixtures: its tag TYPE, its
// declared fields and four lookups, widths, names and blank values.
#include <gtest/gtest.h>

#include "tests/platform/db/DbTestSupport.h"

using namespace dbtest;

TEST(AssetTable, OpensOnTheTypeTagWithItsLookupsOpenedFirst) {
  MainTables m(FixtureDatabase());
  m.Table1->Open();
  for (TTable* t : {m.Table3, m.Tabledepart, m.Tableemp, m.Table2}) EXPECT_TRUE(t->Active());
  EXPECT_FALSE(m.Tableparam->Active());
  ASSERT_EQ(m.Table1->FieldCount(), 15);
  EXPECT_EQ(m.Table1->Fields(1)->FieldName(), "ASSETNO");
  EXPECT_EQ(m.Table1->FieldByName("NAME")->Size(), 20);  // declared without a width
  EXPECT_EQ(m.Table1->FieldByName("PRICE")->DisplayWidth(), 10);
  EXPECT_EQ(m.Table1->FieldByName("SPEC")->DisplayWidth(), 30);

  // In TYPE order the notebooks (笔记本, GBK B1CA) come first, in record order.
  EXPECT_EQ(Text(m.Table1, "ASSETNO"), "A0006");
  EXPECT_EQ(Text(m.Table1, "assettype"), "笔记本");
  EXPECT_EQ(Text(m.Table1, "depart"), "销售部");
  EXPECT_EQ(Text(m.Table1, "empname"), "张强");
  EXPECT_EQ(Text(m.Table1, "vendorname"), "联想集团");
  EXPECT_EQ(Text(m.Table1, "INDATE"), "2020-1-10");
  EXPECT_EQ(Text(m.Table1, "PRICE"), "9999");
  EXPECT_EQ(m.Table1->RecordCount(), 20);

  std::vector<std::string> order;
  for (m.Table1->First(); !m.Table1->Eof(); m.Table1->Next())
    order.push_back(Text(m.Table1, "TYPE"));
  ASSERT_EQ(order.size(), 20u);
  EXPECT_TRUE(
      std::is_sorted(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
        return AnsiString::FromUtf8(a).bytes() < AnsiString::FromUtf8(b).bytes();
      }));
  // The remaining tables open as they are: undeclared ones get the file's fields.
  for (TTable* t : {m.Table2, m.Table3, m.Tabledepart, m.Tableemp}) t->Open();
  EXPECT_EQ(m.Tableemp->FieldCount(), 9);
  EXPECT_EQ(m.Tableemp->Fields(3)->ClassName(), std::string("TDateField"));
  EXPECT_EQ(m.Tableemp->Fields(0)->Size(), 10);
}

TEST(AssetTable, LookupsThatFindNothingAndMasterChangesShowAtOnce) {
  AnsiString db = FixtureDatabase();
  MainTables m(db);
  m.Table1->Open();
  // A0016 has a blank EMPNO: its employee column is empty.
  m.Table1->SetFilter("ASSETNO='A0016'");
  m.Table1->SetFiltered(true);
  EXPECT_EQ(Text(m.Table1, "ASSETNO"), "A0016");
  EXPECT_TRUE(m.Table1->FieldByName("empname")->IsNull());
  EXPECT_EQ(Text(m.Table1, "empname"), "");
  EXPECT_EQ(Text(m.Table1, "vendorname"), "戴尔中国");

  // Another component renames vendor V002: the next read shows no vendor.
  TTable other(nullptr);
  other.SetName("other");
  other.SetDatabaseName(db);
  other.SetTableName("VENDOR.dbf");
  other.Open();
  other.SetFilter("VENDORNO='V002'");
  other.SetFiltered(true);
  other.Edit();
  other.FieldByName("VENDORNO")->SetAsString("V902");
  other.Post();
  EXPECT_EQ(Text(m.Table1, "vendorname"), "");
  // A closed lookup table gives blank values.
  m.Tabledepart->Close();
  EXPECT_TRUE(m.Table1->FieldByName("depart")->IsNull());
}

TEST(AssetTable, WidthsCutWhatIsWrittenNeverWhatIsRead) {
  MainTables m(FixtureDatabase());
  m.Table1->Open();
  m.Table1->SetFilter("ASSETNO='A0001'");
  m.Table1->SetFiltered(true);
  m.Table1->Edit();
  struct Case {
    const char* field;
    std::string written;
    std::string stored;  // code page 936 bytes
  } cases[] = {
      // Default width 20: the 21st byte is dropped.
      {"NAME", std::string(21, 'n'), std::string(20, 'n')},
      // 19 bytes and a Chinese character: the straddling character goes whole.
      {"NAME", std::string(19, 'n') + "\xD7\xCA", std::string(19, 'n')},
      // An employee number of 10 bytes keeps its first 8 in the asset table.
      {"EMPNO", "E000000001", "E0000000"},
      {"LOCATION", "\xD7\xCA\xB2\xFA\xB9\xDC\xC0\xED", "\xD7\xCA\xB2\xFA\xB9\xDC\xC0\xED"},
  };
  for (const Case& c : cases) {
    m.Table1->FieldByName(c.field)->SetAsString(AnsiString(c.written));
    EXPECT_EQ(m.Table1->FieldByName(c.field)->AsString().bytes(), c.stored) << c.field;
  }
  m.Table1->FieldByName("EMPNO")->SetAsString("E000000001");
  EXPECT_EQ(Text(m.Table1, "empname"), "");  // no employee has the cut number
  m.Table1->FieldByName("EMPNO")->SetAsString("E0002");
  EXPECT_EQ(Text(m.Table1, "empname"), "李娜");  // a new key shows its text at once
  m.Table1->Post();
  m.Table1->Refresh();
  EXPECT_EQ(m.Table1->FieldByName("NAME")->AsString().bytes(), std::string(19, 'n'));
  EXPECT_EQ(Text(m.Table1, "EMPNO"), "E0002");

  // Reading gives what the file holds, whatever the declared width: declare LOCATION 4.
  TComponent root(nullptr);
  TTable t(&root);
  t.SetName("t");
  t.SetDatabaseName(m.Table1->DatabaseName());
  t.SetTableName("ASSET.dbf");
  AddString(&root, &t, "tLOCATION", "location", 4);
  t.Open();
  // Record 1 (A0001) now holds the 8 bytes written above: read whole through width 4.
  EXPECT_EQ(t.FieldByName("LOCATION")->AsString().bytes(), "\xD7\xCA\xB2\xFA\xB9\xDC\xC0\xED");
  t.SetFilter("location='" + U("会议室").bytes() + "'");
  t.SetFiltered(true);
  EXPECT_EQ(t.FieldByName("LOCATION")->AsString(), U("会议室"));  // 6 bytes read through width 4
}

TEST(AssetTable, FieldsByNameWithoutRegardToCaseAndBlankValues) {
  MainTables m(FixtureDatabase());
  m.Table3->Open();
  EXPECT_EQ(m.Table3->FieldByName("type"), m.Table3->FieldByName("TYPE"));
  m.Tableparam->Open();
  EXPECT_EQ(Text(m.Tableparam, "param"), "A0003");  // the file spells it PARAM
  EXPECT_EQ(m.Tableparam->FindField("nosuch"), nullptr);
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { m.Tableparam->FieldByName("nosuch"); }),
            "Tableparam: Field 'nosuch' not found");

  m.Table1->Open();
  m.Table1->SetFilter("ASSETNO='A0011'");  // blank INDATE
  m.Table1->SetFiltered(true);
  TField* indate = m.Table1->FieldByName("indate");
  EXPECT_TRUE(indate->Value().IsNull());
  EXPECT_EQ(indate->AsString(), "");
  EXPECT_EQ(indate->DisplayText(), "");
  EXPECT_EQ(MessageOf<EVariantTypeCastError>([&] { (void)indate->Value().AsString(); }),
            "Could not convert variant of type (Null) into type (String)");
}

TEST(AssetTable, ALookupColumnsChoicesAndWritingThroughIt) {
  MainTables m(FixtureDatabase());
  m.Table1->Open();
  TField* emp = m.Table1->FieldByName("empname");
  auto items = emp->LookupItems();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].first.AsString(), "E0001");
  EXPECT_EQ(items[0].second, U("王伟"));
  m.Tableemp->Next();
  EXPECT_EQ(emp->LookupItems().size(), 6u);
  EXPECT_EQ(m.Tableemp->FieldByName("EMPNO")->AsString(), "E0002");  // not moved
  // Writing the lookup field stores the key of the record with that result.
  m.Table1->Edit();
  emp->SetAsString(U("刘芳"));
  EXPECT_EQ(Text(m.Table1, "EMPNO"), "E0004");
  EXPECT_EQ(Text(m.Table1, "empname"), "刘芳");
  m.Table1->Cancel();
}

// In file order: TDbf's level-7 tag table is its own (see the fixtures' README).
TEST(AssetTable, TheLevel7TablesOpenTheSameWay) {
  MainTables m(FixtureDatabase("asset-level7"));
  m.Table1->SetIndexName("");
  m.Table1->Open();
  EXPECT_EQ(Text(m.Table1, "ASSETNO"), "A0001");
  EXPECT_EQ(Text(m.Table1, "empname"), "王伟");
  EXPECT_EQ(Text(m.Table1, "INDATE"), "2019-3-15");
  EXPECT_EQ(m.Table1->RecordCount(), 20);
  m.Table1->SetFilter(AnsiString("type=") + U("打印机").QuotedStr());
  m.Table1->SetFiltered(true);
  EXPECT_EQ(m.Table1->RecordCount(), 2);
}

TEST(AssetTable, ADeletedMasterRecordEmptiesTheColumnAndTheFirstMatchCounts) {
  AnsiString db = FixtureDatabase();
  MainTables m(db);
  m.Table1->Open();
  m.Table1->SetFilter("ASSETNO='A0001'");
  m.Table1->SetFiltered(true);
  EXPECT_EQ(Text(m.Table1, "empname"), "王伟");
  TTable emp(nullptr);
  emp.SetDatabaseName(db);
  emp.SetTableName("employee.dbf");
  emp.Open();
  emp.Append();  // a second E0001 after the first
  emp.FieldByName("EMPNO")->SetAsString("E0001");
  emp.FieldByName("NAME")->SetAsString("second");
  emp.Post();
  EXPECT_EQ(Text(m.Table1, "empname"), "王伟");
  emp.First();
  emp.Delete();  // the first goes: the later one answers
  EXPECT_EQ(Text(m.Table1, "empname"), "second");
  emp.Last();
  emp.Delete();
  EXPECT_EQ(Text(m.Table1, "empname"), "");
}
