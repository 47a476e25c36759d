// The table operations in the order the window handlers use them: building the type
// tree, the type filter, the hand-off of an asset number through param.dbf to a history
// window in the default session, and the export's walk to the end.
#include <gtest/gtest.h>

#include "tests/platform/db/DbTestSupport.h"

using namespace dbtest;

namespace {
// The records from the current one to the end, as the export walks them.
std::vector<std::string> WalkToEnd(TTable* t, const char* field) {
  std::vector<std::string> out;
  while (!t->Eof()) {
    out.push_back(Text(t, field));
    t->Next();
  }
  return out;
}

// The history window: its history table and param table open while it is made, then it
// filters on the handed-over asset number.
struct HistoryWindow {
  explicit HistoryWindow(const AnsiString& db) {
    for (TTable* t : {&Table1, &Table2}) t->SetDatabaseName(db);
    Table1.SetName("Table1");
    Table1.SetTableName("assethistory.dbf");
    Table2.SetName("Table2");
    Table2.SetTableName("param.dbf");
    Table1.Open();
    Table2.Open();
    if (Table2.RecordCount() <= 0) return;
    Table2.First();
    AnsiString number = Table2.FieldByName("param")->Value();
    Table1.SetFilter("assetno=" + number.QuotedStr());
    Table1.SetFiltered(true);
  }
  TTable Table1{nullptr}, Table2{nullptr};
};

void HandOff(MainTables& m) {
  m.Tableparam->Open();
  if (m.Tableparam->RecordCount() > 0) {
    m.Tableparam->First();
    m.Tableparam->Edit();
  } else {
    m.Tableparam->Append();
  }
  m.Tableparam->FieldByName("param")->SetAsString(m.Table1->FieldByName("ASSETNO")->AsString());
  m.Tableparam->Post();
}
}  // namespace

TEST(Flows, TypeTreeTypeFilterHandOffAndExport) {
  AnsiString db = FixtureDatabase();
  MainTables m(db);
  auto* session = new TSession(m.root.get());
  session->SetAutoSessionName(true);
  session->SetActive(true);
  ASSERT_EQ(m.Table1->SessionName(), session->SessionName());
  for (TTable* t : {m.Table1, m.Table2, m.Table3, m.Tabledepart, m.Tableemp}) t->Open();

  // The type tree: one node per asset type record, in the table's own order.
  std::vector<std::string> nodes;
  ASSERT_GT(m.Table3->RecordCount(), 0);
  m.Table3->First();
  do {
    nodes.push_back(AnsiString(m.Table3->FieldByName("type")->Value()).ToUtf8());
    m.Table3->Next();
  } while (!m.Table3->Eof());
  EXPECT_EQ(nodes, (std::vector<std::string>{"计算机", "显示器", "打印机", "网络设备", "服务器",
                                             "笔记本", "扫描仪", "投影仪"}));

  // Selecting 打印机, then the root.
  m.Table1->SetFilter("type=" + U("打印机").QuotedStr());
  m.Table1->SetFiltered(true);
  m.Table1->Refresh();
  EXPECT_EQ(Text(m.Table1, "ASSETNO"), "A0003");
  m.Table1->Next();
  HandOff(m);  // the second printer, A0011
  EXPECT_EQ(WalkToEnd(m.Table1, "ASSETNO"), (std::vector<std::string>{"A0011"}));
  m.Table1->SetFiltered(false);
  m.Table1->Refresh();
  EXPECT_EQ(Text(m.Table1, "ASSETNO"), "A0006");
  EXPECT_EQ(WalkToEnd(m.Table1, "ASSETNO").size(), 20u);

  // The history window made after the post reads A0011 in the default session.
  HistoryWindow h(db);
  EXPECT_EQ(h.Table1.Filter(), "assetno='A0011'");
  EXPECT_TRUE(h.Table1.Eof());  // A0011 has no maintenance records
  m.Table1->First();
  HandOff(m);  // A0006
  HistoryWindow h2(db);
  EXPECT_EQ(h.Table1.Filter(), "assetno='A0011'");  // an open window keeps its filter
  EXPECT_EQ(h2.Table1.Filter(), "assetno='A0006'");
  EXPECT_EQ(m.Tableparam->RecordCount(), 1);  // overwritten, not appended
}

TEST(Flows, AnEmptyParamTableGetsOneRecordAndAQuoteTravelsUnchanged) {
  AnsiString db = FixtureDatabase();
  {
    TTable p(nullptr);
    p.SetDatabaseName(db);
    p.SetTableName("param.dbf");
    p.Open();
    p.Delete();
    EXPECT_EQ(p.RecordCount(), 0);
  }
  HistoryWindow before(db);  // no record: every maintenance record
  EXPECT_FALSE(before.Table1.Filtered());
  EXPECT_EQ(before.Table1.RecordCount(), 6);

  MainTables m(db);
  m.Table1->Open();
  m.Table1->Edit();
  m.Table1->FieldByName("ASSETNO")->SetAsString("A'3");
  HandOff(m);
  m.Table1->Cancel();
  EXPECT_EQ(m.Tableparam->RecordCount(), 1);
  {
    TTable h(nullptr);  // a maintenance record for that number
    h.SetDatabaseName(db);
    h.SetTableName("assethistory.dbf");
    h.Open();
    h.Append();
    h.FieldByName("ASSETNO")->SetAsString("A'3");
    h.Post();
  }
  HistoryWindow after(db);
  EXPECT_EQ(after.Table1.Filter(), "assetno='A''3'");
  EXPECT_EQ(WalkToEnd(&after.Table1, "ASSETNO"), (std::vector<std::string>{"A'3"}));
}
