// The maintenance history window: its layout's tables open while it is made, and its
// creation handler narrows the list to the asset number in the first record of param.dbf.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRect>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <string>
#include <vector>

#include "history/AssetHistory.h"
#include "platform/db/Table.h"
#include "tests/platform/vcl/ModalAnswer.h"
#include "tests/support/WindowTest.h"

using assetfiles::AddRecord;
using Rows = std::vector<std::string>;

namespace {

// Maintenance records in file order: (asset number, what was done, date).
void WriteHistory() {
  AddRecord("assethistory.dbf", {"A0003", "更换硒鼓", "20200311"});
  AddRecord("assethistory.dbf", {"A0001", "内存升级", "20210815"});
  AddRecord("assethistory.dbf", {"A'7", "quote", "20220101"});
  AddRecord("assethistory.dbf", {"A*", "star", "20220102"});
  AddRecord("assethistory.dbf", {"A0003", "主板故障", "20231020"});
  AddRecord("assethistory.dbf", {"", "no number", "20240101"});
}
const Rows kEveryRecord = {"A0003", "A0001", "A'7", "A*", "A0003", ""};

class HistoryWindow : public WindowTest {
 protected:
  ThistoryForm* Make() { return CreateWindow<ThistoryForm>(app_.get()); }
};

TEST_F(HistoryWindow, OpensHiddenWithBothTablesActiveAndListsEveryRecordWhileParamIsEmpty) {
  WriteHistory();
  ModalAnswer boxes;
  ThistoryForm* w = Make();
  EXPECT_EQ(boxes.Seen().count, 0);
  EXPECT_FALSE(w->Widget()->isVisible());
  EXPECT_EQ(w->Caption().ToUtf8(), "维护记录");
  EXPECT_TRUE(w->Table1->Active());
  EXPECT_TRUE(w->Table2->Active());
  EXPECT_FALSE(w->Table1->Filtered());
  EXPECT_EQ(w->DBGrid1->DataSource(), w->DataSource1);
  EXPECT_EQ(w->DataSource1->DataSet(), w->Table1);
  EXPECT_EQ(ColumnTitles(w->DBGrid1), (Rows{"资产号", "维护内容", "日期"}));
  EXPECT_EQ(w->Table1CDATE->EditMask().ToUtf8(), "!99/99/00;1;_");
  EXPECT_EQ(ColumnTexts(w->DBGrid1, 0), kEveryRecord);
  // The grid fills the client area above the panel along the bottom, which holds the
  // navigator.
  const QRect client = w->ClientRect();
  const int panel = w->Panel1->Height();
  EXPECT_EQ(w->Panel1->BoundsRect(), QRect(0, client.height() - panel, client.width(), panel));
  EXPECT_EQ(w->DBGrid1->BoundsRect(), QRect(0, 0, client.width(), client.height() - panel));
  EXPECT_EQ(w->DBNavigator1->Parent(), w->Panel1);
  EXPECT_EQ(w->DBNavigator1->DataSource(), w->DataSource1);
}

// Only the first record of param.dbf counts, and its number is compared exactly as it
// stands: quotes and a trailing "*" in it are part of the number, never filter syntax.
TEST_F(HistoryWindow, ListsTheRecordsOfTheNumberInTheFirstParamRecordExactly) {
  struct Case {
    Rows params;
    Rows listed;
  } cases[] = {
      {{"A0003"}, {"A0003", "A0003"}},
      {{"A0001", "A0003"}, {"A0001"}},
      {{"A'7"}, {"A'7"}},
      {{"A*"}, {"A*"}},
      {{"A0003'"}, {}},
      {{"x'='x"}, {}},
      {{"A0009"}, {}},
      {{""}, {""}},  // a blank number: the records without one, and no error box
  };
  for (const Case& c : cases) {
    Restart();
    WriteHistory();
    for (const std::string& p : c.params) AddRecord("param.dbf", {p});
    ModalAnswer boxes;
    ThistoryForm* w = Make();
    const std::string what = "param " + c.params.front();
    EXPECT_EQ(boxes.Seen().count, 0) << what << ": " << boxes.Seen().text;
    EXPECT_TRUE(w->Table1->Filtered()) << what;
    EXPECT_EQ(ColumnTexts(w->DBGrid1, 0), c.listed) << what;
    EXPECT_EQ(w->Table1->RecordCount(), static_cast<int>(c.listed.size())) << what;
  }
}

TEST_F(HistoryWindow, KeepsItsFilterAndShowsRecordsAddedThroughTheTableLayer) {
  WriteHistory();
  AddRecord("param.dbf", {"A0003"});
  ThistoryForm* first = Make();

  // A record entered in the window itself shows at once.
  first->Table1->Append();
  first->Table1ASSETNO->SetAsString("A0003");
  first->Table1CHANGE->SetAsString(AnsiString::FromUtf8("清洁"));
  first->Table1->Post();
  EXPECT_EQ(ColumnTexts(first->DBGrid1, 0), (Rows{"A0003", "A0003", "A0003"}));
  EXPECT_EQ(ColumnTexts(first->DBGrid1, 1), (Rows{"更换硒鼓", "主板故障", "清洁"}));

  // Another hand-off: param.dbf now names A0001, and a record for each number is posted
  // through another component. The open window keeps its asset; a new one shows A0001.
  TTable param(nullptr), history(nullptr);
  param.SetDatabaseName("asset");
  param.SetTableName("param.dbf");
  param.Open();
  param.Edit();
  param.FieldByName("param")->SetAsString("A0001");
  param.Post();
  history.SetDatabaseName("asset");
  history.SetTableName("assethistory.dbf");
  history.Open();
  for (const char* no : {"A0001", "A0003"}) {
    history.Append();
    history.FieldByName("ASSETNO")->SetAsString(no);
    history.Post();
  }
  first->DBNavigator1->BtnClick(nbRefresh);  // keeps the filter
  EXPECT_EQ(ColumnTexts(first->DBGrid1, 0), (Rows{"A0003", "A0003", "A0003", "A0003"}));
  ThistoryForm* second = Make();
  EXPECT_EQ(ColumnTexts(second->DBGrid1, 0), (Rows{"A0001", "A0001"}));
}

// An asset without maintenance records: an empty grid, and the navigator inserts the first
// one, which gets nothing from the window: the user types the number too.
TEST_F(HistoryWindow, AnAssetWithoutRecordsShowsAnEmptyGridWhereTheNavigatorInserts) {
  WriteHistory();
  AddRecord("param.dbf", {"A0009"});
  ThistoryForm* w = Make();
  EXPECT_EQ(ColumnTexts(w->DBGrid1, 0), Rows{});
  EXPECT_EQ(ColumnTitles(w->DBGrid1), (Rows{"资产号", "维护内容", "日期"}));
  for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast, nbDelete, nbPost, nbCancel})
    EXPECT_FALSE(w->DBNavigator1->ButtonEnabled(b)) << b;
  for (TNavigateBtn b : {nbInsert, nbEdit, nbRefresh})
    EXPECT_TRUE(w->DBNavigator1->ButtonEnabled(b)) << b;

  w->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w->Widget()->window()));
  w->DBGrid1->SetFocus();
  QTest::mouseClick(w->DBNavigator1->Button(nbInsert), Qt::LeftButton);
  EXPECT_EQ(w->Table1->State(), dsInsert);
  EXPECT_EQ(ColumnTexts(w->DBGrid1, 0), Rows{""});
  auto type = [w](const char* text) {
    for (const char* p = text; *p; ++p) {
      QWidget* f = QApplication::focusWidget();
      QWidget* g = w->DBGrid1->Widget();
      QTest::keyClick(f && g->isAncestorOf(f) ? f : g, *p);
    }
  };
  type("A0009");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  type("fan");
  QTest::mouseClick(w->DBNavigator1->Button(nbPost), Qt::LeftButton);
  EXPECT_EQ(w->Table1->State(), dsBrowse);
  EXPECT_EQ(ColumnTexts(w->DBGrid1, 0), Rows{"A0009"});
  EXPECT_EQ(ColumnTexts(w->DBGrid1, 1), Rows{"fan"});
  EXPECT_TRUE(w->DBNavigator1->ButtonEnabled(nbDelete));
  w->DBNavigator1->BtnClick(nbRefresh);  // as the file holds it, under the filter
  EXPECT_EQ(ColumnTexts(w->DBGrid1, 0), Rows{"A0009"});
  EXPECT_EQ(w->Table1->RecordCount(), 1);
}

TEST_F(HistoryWindow, ATableFileThatCannotBeOpenedLeavesNoWindow) {
  for (const char* file : {"assethistory.dbf", "param.dbf"}) {
    Restart();
    assetfiles::RemoveTable(file);
    try {
      Make();
      ADD_FAILURE() << file << ": made";
    } catch (const EDBEngineError& e) {
      EXPECT_NE(e.Message().ToUtf8().find(file), std::string::npos) << e.Message().ToUtf8();
    }
    EXPECT_EQ(app_->ComponentCount(), 0) << file;
  }
}

// A hand-off that another component holds in editing locks the param record: the window
// reads past the lock and lists the number the file holds until that change is posted.
TEST_F(HistoryWindow, AParamRecordLockedElsewhereIsReadAsTheFileHoldsIt) {
  WriteHistory();
  AddRecord("param.dbf", {"A0001"});
  TTable param(nullptr);
  param.SetDatabaseName("asset");
  param.SetTableName("param.dbf");
  param.Open();
  param.Edit();
  param.FieldByName("param")->SetAsString("A0003");
  ThistoryForm* during = Make();
  EXPECT_EQ(ColumnTexts(during->DBGrid1, 0), (Rows{"A0001"}));
  param.Post();
  EXPECT_EQ(ColumnTexts(Make()->DBGrid1, 0), (Rows{"A0003", "A0003"}));
}

// Closing a window with a record in editing lets go of it: the change is dropped, not
// posted, and its lock goes with it, so another window edits and posts that record. A
// record in inserting goes the same way and adds nothing to the file.
TEST_F(HistoryWindow, ClosingTheWindowDropsItsPendingRecordAndItsLock) {
  WriteHistory();
  AddRecord("param.dbf", {"A0003"});
  auto activate = [](ThistoryForm* w) {
    w->Show();
    w->Widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->Widget()->window()));
    w->DBGrid1->SetFocus();
  };
  auto target = [](ThistoryForm* w) {
    QWidget* f = QApplication::focusWidget();
    QWidget* g = w->DBGrid1->Widget();
    return f && (f == g || g->isAncestorOf(f)) ? f : g;
  };
  auto key = [&](ThistoryForm* w, Qt::Key k) { QTest::keyClick(target(w), k); };
  auto type = [&](ThistoryForm* w, const char* text) {
    for (const char* p = text; *p; ++p) QTest::keyClick(target(w), *p);
  };
  auto changes = [] {
    TTable t(nullptr);
    t.SetDatabaseName("asset");
    t.SetTableName("assethistory.dbf");
    t.Open();
    Rows out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName("CHANGE")->AsString().ToUtf8());
    return out;
  };

  ThistoryForm* first = Make();
  activate(first);
  key(first, Qt::Key_Right);  // the first record's CHANGE
  type(first, "lost");
  ASSERT_EQ(first->Table1->State(), dsEdit);
  first->Widget()->close();  // the close box
  EXPECT_FALSE(first->Widget()->isVisible());
  EXPECT_TRUE(first->Table1->Active());
  EXPECT_EQ(first->Table1->State(), dsBrowse);

  ThistoryForm* second = Make();
  activate(second);
  key(second, Qt::Key_Right);
  {
    ModalAnswer boxes;
    type(second, "kept");
    EXPECT_EQ(boxes.Seen().count, 0) << boxes.Seen().text;
    ASSERT_EQ(second->Table1->State(), dsEdit);
    key(second, Qt::Key_Down);  // posts
    EXPECT_EQ(boxes.Seen().count, 0) << boxes.Seen().text;
  }
  EXPECT_EQ(second->Table1->State(), dsBrowse);
  const Rows kept = {"kept", "内存升级", "quote", "star", "主板故障", "no number"};
  EXPECT_EQ(changes(), kept);

  second->DBNavigator1->BtnClick(nbInsert);
  type(second, "A0003");
  ASSERT_EQ(second->Table1->State(), dsInsert);
  second->Close();
  EXPECT_EQ(second->Table1->State(), dsBrowse);
  EXPECT_EQ(changes(), kept);
  EXPECT_EQ(ColumnTexts(Make()->DBGrid1, 1), (Rows{"kept", "主板故障"}));
}

}  // namespace
