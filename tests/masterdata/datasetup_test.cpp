// The master data editor: five pages, each a grid and a navigator over one master table of
// the asset database, all open while the window is made.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <string>
#include <vector>

#include "masterdata/DataSetup.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "tests/platform/vcl/ModalAnswer.h"
#include "tests/support/WindowTest.h"

using assetfiles::AddRecord;
using Rows = std::vector<std::string>;

namespace {

class SetupWindow : public WindowTest {
 protected:
  TsetupForm* Make() { return CreateWindow<TsetupForm>(app_.get()); }
};

// The user's hands on a grid: its window shown and active, the keys going to the grid or
// to its cell editor while that is open.
void Activate(TForm* w, TDBGrid* grid) {
  w->Show();
  w->Widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w->Widget()->window()));
  grid->SetFocus();
  QApplication::processEvents();
}
QWidget* KeyTarget(TDBGrid* grid) {
  QWidget* f = QApplication::focusWidget();
  QWidget* g = grid->Widget();
  return f && (f == g || g->isAncestorOf(f)) ? f : g;
}
void Press(TDBGrid* grid, Qt::Key key) { QTest::keyClick(KeyTarget(grid), key); }
void Type(TDBGrid* grid, const char* text) {
  for (const char* p = text; *p; ++p) QTest::keyClick(KeyTarget(grid), *p);
}

// The departments that the employee page's department column offers.
Rows Offered(TsetupForm* w) {
  Rows offered;
  for (const auto& item : w->Tableempdepart->LookupItems()) offered.push_back(item.second.ToUtf8());
  return offered;
}

// A field of every record of a file, read afresh, in file order.
Rows FileColumn(const char* file, const char* field) {
  TTable t(nullptr);
  t.SetDatabaseName("asset");
  t.SetTableName(file);
  t.Open();
  Rows out;
  for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName(field)->AsString().ToUtf8());
  return out;
}

void WriteMasters() {
  AddRecord("assettype.DBF", {"计算机"});
  AddRecord("assettype.DBF", {"打印机"});
  AddRecord("depart.dbf", {"财务部"});
  AddRecord("depart.dbf", {"DEPT-12345"});  // ten bytes
  AddRecord("employee.dbf", {"E0001", "王伟", "财务部", "20150301", "在职", "19850612"});
  AddRecord("employee.dbf", {"E0002", "李娜", "DEPT-12345"});
  AddRecord("employee.dbf", {"E0003", "张强", "销售部"});  // no such department
  AddRecord("VENDOR.dbf", {"V001", "联想集团", "010-58868888"});
  AddRecord("state.dbf", {"在用"});
  AddRecord("state.dbf", {"闲置"});
}

TEST_F(SetupWindow, OpensHiddenOnTheEmployeePageWithItsFiveTablesOpenInTheDefaultSession) {
  WriteMasters();
  TsetupForm* w = Make();
  EXPECT_FALSE(w->Widget()->isVisible());
  EXPECT_EQ(w->Caption().ToUtf8(), "基本数据设置");
  EXPECT_EQ(w->PageControl1->ActivePage(), w->TabSheet3);
  Rows tabs;
  for (int i = 0; i < w->PageControl1->PageCount(); ++i)
    tabs.push_back(w->PageControl1->Pages(i)->Caption().ToUtf8());
  EXPECT_EQ(tabs, (Rows{"资产类型", "部门", "员工", "供应商", "状态"}));
  for (TTable* t : {w->Tabletype, w->Tabledepart, w->Tableemp, w->Tablevendor, w->Tablestate}) {
    EXPECT_TRUE(t->Active()) << t->Name().ToUtf8();
    EXPECT_EQ(t->Database()->Session(), &DefaultSession()) << t->Name().ToUtf8();
    EXPECT_FALSE(t->Filtered()) << t->Name().ToUtf8();
  }
}

// Each page holds its grid and navigator, both on the page's data source and table; the
// grid's columns are the table's visible fields and its rows the file's records.
TEST_F(SetupWindow, EachPageListsItsTable) {
  WriteMasters();
  TsetupForm* w = Make();
  struct Page {
    TTabSheet* sheet;
    TDBGrid* grid;
    TDBNavigator* navigator;
    TDataSource* source;
    TTable* table;
    Rows titles;
    Rows firstColumn;
  } pages[] = {
      {w->TabSheet1,
       w->DBGrid1,
       w->DBNavigator1,
       w->DataSource1,
       w->Tabletype,
       {"资产类型"},
       {"计算机", "打印机"}},
      {w->TabSheet2,
       w->DBGrid2,
       w->DBNavigator2,
       w->DataSource2,
       w->Tabledepart,
       {"部门"},
       {"财务部", "DEPT-12345"}},
      {w->TabSheet3,
       w->DBGrid3,
       w->DBNavigator3,
       w->DataSource3,
       w->Tableemp,
       {"员工号", "姓名", "部门", "加入日期", "在职状况", "生日", "身份证号", "电话", "地址"},
       {"E0001", "E0002", "E0003"}},
      {w->TabSheet4,
       w->DBGrid4,
       w->DBNavigator4,
       w->DataSource4,
       w->Tablevendor,
       {"供应商号", "名字", "电话", "传真", "电子邮件", "联系人", "地址"},
       {"V001"}},
      {w->TabSheet5,
       w->DBGrid5,
       w->DBNavigator5,
       w->DataSource5,
       w->Tablestate,
       {"STATE"},
       {"在用", "闲置"}},
  };
  for (const Page& p : pages) {
    const std::string name = p.grid->Name().ToUtf8();
    EXPECT_EQ(p.grid->Parent(), p.sheet) << name;
    EXPECT_EQ(p.navigator->Parent(), p.sheet) << name;
    EXPECT_EQ(p.grid->DataSource(), p.source) << name;
    EXPECT_EQ(p.navigator->DataSource(), p.source) << name;
    EXPECT_EQ(p.source->DataSet(), p.table) << name;
    EXPECT_EQ(ColumnTitles(p.grid), p.titles) << name;
    EXPECT_EQ(ColumnTexts(p.grid, 0), p.firstColumn) << name;
  }
  // The employee page's department column looks up in this window's department table and
  // shows at most 8 bytes of the number; a number without a department shows nothing.
  EXPECT_EQ(w->Tableempdepart->LookupDataSet(), w->Tabledepart);
  EXPECT_EQ(ColumnTexts(w->DBGrid3, 2), (Rows{"财务部", "DEPT-123", ""}));
  EXPECT_EQ(w->TableempBIRTHDAY->EditMask().ToUtf8(), "!99/99/00;1;_");
  EXPECT_EQ(ColumnTexts(w->DBGrid3, 5)[1], "");  // a blank birthday
}

TEST_F(SetupWindow, RecordsAddedThroughTheTableLayerShowInTheGrids) {
  WriteMasters();
  TsetupForm* w = Make();
  // Posted on this window's department table: listed on its page and offered at once by
  // the employee page's department column.
  w->Tabledepart->Append();
  w->TabledepartDEPARTNO->SetAsString(AnsiString::FromUtf8("销售部"));
  w->Tabledepart->Post();
  EXPECT_EQ(ColumnTexts(w->DBGrid2, 0), (Rows{"财务部", "DEPT-12345", "销售部"}));
  EXPECT_EQ(Offered(w), (Rows{"财务部", "DEPT-123", "销售部"}));
  w->Tableemp->Refresh();
  EXPECT_EQ(ColumnTexts(w->DBGrid3, 2), (Rows{"财务部", "DEPT-123", "销售部"}));

  // Posted through another component on the same file: listed once the table re-reads it.
  TTable other(nullptr);
  other.SetDatabaseName("asset");
  other.SetTableName("VENDOR.dbf");
  other.Open();
  other.Append();
  other.FieldByName("VENDORNO")->SetAsString("V002");
  other.Post();
  EXPECT_EQ(ColumnTexts(w->DBGrid4, 0), (Rows{"V001"}));
  w->Tablevendor->Refresh();
  EXPECT_EQ(ColumnTexts(w->DBGrid4, 0), (Rows{"V001", "V002"}));
}

// Grids and navigators stand where the layout puts them (in the window's scale) and keep
// their places and sizes when the window grows; only the page control follows it.
TEST_F(SetupWindow, GridsAndNavigatorsKeepTheirPlacesWhenTheWindowIsResized) {
  WriteMasters();
  TsetupForm* w = Make();
  auto scaled = [w](int l, int t, int width, int height) {
    auto s = [w](int v) {
      return static_cast<int>(std::lround(double(v) * w->ScaleM() / w->ScaleD()));
    };
    return QRect(s(l), s(t), s(l + width) - s(l), s(t + height) - s(t));
  };
  struct Placed {
    TControl* control;
    QRect bounds;
  } placed[] = {
      {w->DBGrid1, scaled(104, 64, 257, 120)}, {w->DBNavigator1, scaled(112, 224, 240, 25)},
      {w->DBGrid2, scaled(104, 64, 249, 112)}, {w->DBNavigator2, scaled(112, 208, 240, 25)},
      {w->DBGrid3, scaled(40, 64, 449, 168)},  {w->DBNavigator3, scaled(112, 256, 240, 25)},
      {w->DBGrid4, scaled(16, 40, 465, 185)},  {w->DBNavigator4, scaled(104, 256, 240, 25)},
      {w->DBGrid5, scaled(128, 80, 249, 120)}, {w->DBNavigator5, scaled(136, 240, 240, 25)},
  };
  for (const Placed& p : placed)
    EXPECT_EQ(p.control->BoundsRect(), p.bounds) << p.control->Name().ToUtf8();
  w->SetBounds(w->Left(), w->Top(), w->Width() + 200, w->Height() + 100);
  for (const Placed& p : placed)
    EXPECT_EQ(p.control->BoundsRect(), p.bounds) << p.control->Name().ToUtf8();
  EXPECT_EQ(w->PageControl1->BoundsRect(), w->ClientRect());
}

TEST_F(SetupWindow, AnEmptyStateFileShowsItsFieldTitlesAndEditStartsANewRecord) {
  TsetupForm* w = Make();
  EXPECT_EQ(ColumnTitles(w->DBGrid5), (Rows{"STATE"}));
  EXPECT_EQ(ColumnTexts(w->DBGrid5, 0), Rows{});
  for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast, nbDelete})
    EXPECT_FALSE(w->DBNavigator5->ButtonEnabled(b)) << b;
  for (TNavigateBtn b : {nbInsert, nbEdit, nbRefresh})
    EXPECT_TRUE(w->DBNavigator5->ButtonEnabled(b)) << b;
  w->DBNavigator5->BtnClick(nbEdit);
  EXPECT_EQ(w->Tablestate->State(), dsInsert);
}

// Each editor has its own five tables over the same files and its own page; what one
// posts reaches another once that one re-reads the file.
TEST_F(SetupWindow, EveryNewEditorOpensOnTheEmployeePageWithTablesOfItsOwn) {
  WriteMasters();
  TsetupForm* a = Make();
  a->PageControl1->SetActivePage(a->TabSheet2);
  TsetupForm* b = Make();
  EXPECT_EQ(b->PageControl1->ActivePage(), b->TabSheet3);
  EXPECT_EQ(a->PageControl1->ActivePage(), a->TabSheet2);
  for (TTable* t : {b->Tabletype, b->Tabledepart, b->Tableemp, b->Tablevendor, b->Tablestate})
    EXPECT_EQ(t->Owner(), b) << t->Name().ToUtf8();
  EXPECT_EQ(b->Tableempdepart->LookupDataSet(), b->Tabledepart);

  // A department posted in one editor is offered in the other once the other's department
  // page is refreshed (the list reads the file, so it may be offered before), and in an
  // editor made after it.
  a->Tabledepart->Append();
  a->TabledepartDEPARTNO->SetAsString("NEW-1");
  a->Tabledepart->Post();
  EXPECT_EQ(Offered(a), (Rows{"财务部", "DEPT-123", "NEW-1"}));
  b->DBNavigator2->BtnClick(nbRefresh);
  EXPECT_EQ(ColumnTexts(b->DBGrid2, 0), (Rows{"财务部", "DEPT-12345", "NEW-1"}));
  EXPECT_EQ(Offered(b), (Rows{"财务部", "DEPT-123", "NEW-1"}));
  EXPECT_EQ(Offered(Make()), (Rows{"财务部", "DEPT-123", "NEW-1"}));

  // Closing one hides that one; its tables stay open.
  a->Show();
  b->Show();
  a->Close();
  EXPECT_FALSE(a->Widget()->isVisible());
  EXPECT_TRUE(b->Widget()->isVisible());
  EXPECT_TRUE(a->Tableemp->Active());
}

// Two editors on one employee: the engine's record lock refuses the second edit with its
// message, and the second edit, once the first is posted, starts from what the first wrote.
TEST_F(SetupWindow, TwoEditorsOnOneRecordTheLockRefusesTheSecondAndNothingIsLost) {
  WriteMasters();
  TsetupForm* a = Make();
  TsetupForm* b = Make();
  Activate(a, a->DBGrid3);
  Press(a->DBGrid3, Qt::Key_Right);  // NAME of E0001
  Type(a->DBGrid3, "Wang");
  EXPECT_EQ(a->Tableemp->State(), dsEdit);

  Activate(b, b->DBGrid3);
  for (int i = 0; i < 7; ++i) Press(b->DBGrid3, Qt::Key_Right);  // TEL of E0001
  {
    ModalAnswer boxes;
    Type(b->DBGrid3, "1");
    EXPECT_EQ(boxes.Seen().count, 1);
    EXPECT_NE(boxes.Seen().text.find("employee.dbf: record 1 is locked by another user"),
              std::string::npos)
        << boxes.Seen().text;
    EXPECT_EQ(boxes.Seen().caption, "Zentavo Computer Asset Management System");
  }
  EXPECT_EQ(b->Tableemp->State(), dsBrowse);
  EXPECT_FALSE(b->DBGrid3->EditorMode());
  EXPECT_EQ(FileColumn("employee.dbf", "TEL")[0], "");
  {
    ModalAnswer ok("OK");
    b->DBNavigator3->BtnClick(nbDelete);  // refused the same way, after the question
    EXPECT_EQ(ok.Seen().count, 2);
    EXPECT_NE(ok.Seen().text.find("record 1 is locked by another user"), std::string::npos)
        << ok.Seen().text;
  }
  EXPECT_EQ(FileColumn("employee.dbf", "EMPNO"), (Rows{"E0001", "E0002", "E0003"}));

  Activate(a, a->DBGrid3);
  Press(a->DBGrid3, Qt::Key_Down);  // posts
  EXPECT_EQ(a->Tableemp->State(), dsBrowse);

  Activate(b, b->DBGrid3);
  {
    ModalAnswer boxes;
    Type(b->DBGrid3, "12");
    EXPECT_EQ(boxes.Seen().count, 0) << boxes.Seen().text;
  }
  EXPECT_EQ(b->Tableemp->State(), dsEdit);
  EXPECT_EQ(ColumnTexts(b->DBGrid3, 1)[0], "Wang");  // read afresh under the lock
  b->DBNavigator3->BtnClick(nbPost);
  EXPECT_EQ(b->Tableemp->State(), dsBrowse);
  EXPECT_EQ(FileColumn("employee.dbf", "NAME")[0], "Wang");
  EXPECT_EQ(FileColumn("employee.dbf", "TEL")[0], "12");
  EXPECT_EQ(FileColumn("employee.dbf", "EMPNO"), (Rows{"E0001", "E0002", "E0003"}));

  // F2 in a cell whose text another editor has changed since: the editing brings the new
  // text in, and the typed key goes after it.
  Activate(a, a->DBGrid3);
  Press(a->DBGrid3, Qt::Key_Up);
  Type(a->DBGrid3, "Li");
  Press(a->DBGrid3, Qt::Key_Down);
  Activate(b, b->DBGrid3);
  b->DBGrid3->SetSelectedIndex(1);
  Press(b->DBGrid3, Qt::Key_F2);
  EXPECT_EQ(b->DBGrid3->EditorText().ToUtf8(), "Wang");
  Type(b->DBGrid3, "x");
  EXPECT_EQ(b->DBGrid3->EditorText().ToUtf8(), "Lix");
}

// Deleting a department or changing its number touches no employee: the employee page's
// department column of the employees that carried it goes empty, their number stays.
TEST_F(SetupWindow, DeletingOrRenamingADepartmentEmptiesTheEmployeesDepartmentColumn) {
  WriteMasters();
  TsetupForm* w = Make();
  EXPECT_EQ(ColumnTexts(w->DBGrid3, 2), (Rows{"财务部", "DEPT-123", ""}));
  {
    ModalAnswer ok("OK");
    w->DBNavigator2->BtnClick(nbDelete);  // 财务部
    EXPECT_EQ(ok.Seen().text, "Delete record?");
  }
  w->Tabledepart->Edit();  // DEPT-12345, now the first
  w->TabledepartDEPARTNO->SetAsString("DEPT-9");
  w->DBNavigator2->BtnClick(nbPost);
  EXPECT_EQ(FileColumn("depart.dbf", "DEPARTNO"), (Rows{"DEPT-9"}));
  EXPECT_EQ(ColumnTexts(w->DBGrid3, 2), (Rows{"", "", ""}));
  w->DBNavigator3->BtnClick(nbRefresh);
  EXPECT_EQ(ColumnTexts(w->DBGrid3, 2), (Rows{"", "", ""}));
  EXPECT_EQ(FileColumn("employee.dbf", "DEPARTNO"), (Rows{"财务部", "DEPT-12345", "销售部"}));
}

TEST_F(SetupWindow, AStateFileThatCannotBeOpenedLeavesNoWindow) {
  assetfiles::RemoveTable("state.dbf");
  EXPECT_THROW(Make(), EDBEngineError);
  EXPECT_EQ(app_->ComponentCount(), 0);
}

}  // namespace
