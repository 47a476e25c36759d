// The master data editor beside the main window: what is deleted or renamed here shows in
// the asset grid's lookup columns, and an editor that cannot be made leaves the program as
// it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "history/AssetHistory.h"
#include "masterdata/DataSetup.h"
#include "platform/db/Table.h"
#include "platform/office/ExcelWorkbook.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TreeView.h"
#include "register/AssetMain.h"
#include "tests/platform/vcl/ModalAnswer.h"
#include "tests/support/WindowTest.h"

using assetfiles::AddRecord;
using Rows = std::vector<std::string>;

namespace {

class EditorBesideMain : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterOfficeComponents();
  }
  void SetUp() override {
    WindowTest::SetUp();
    AddRecord("assettype.DBF", {"计算机"});
    AddRecord("depart.dbf", {"财务部"});
    AddRecord("employee.dbf", {"E0001", "王伟", "财务部"});
    AddRecord("VENDOR.dbf", {"V001", "联想集团"});
    // number, name, type, department, employee, location, bought, state, spec, vendor
    AddRecord("ASSET.dbf",
              {"A0001", "台式机", "计算机", "财务部", "E0001", "", "", "", "", "V001"});
    app_->CreateForm(mainForm);
  }
  void TearDown() override {
    WindowTest::TearDown();
    mainForm = nullptr;
    setupForm = nullptr;
    historyForm = nullptr;
  }
  // The texts of the type tree's nodes, root first.
  static Rows Tree() {
    Rows out;
    TTreeNodes* items = mainForm->TreeView1->Items();
    for (int i = 0; i < items->Count(); ++i) out.push_back(items->Item(i)->Text().ToUtf8());
    return out;
  }
  // The asset grid's type, department, employee and vendor columns of the first asset.
  Rows Lookups() {
    Rows out;
    for (int column : {0, 3, 4, 8}) out.push_back(ColumnTexts(mainForm->DBGrid1, column)[0]);
    return out;
  }
};

// Each master record that the asset carries is deleted or given another key in an editor
// opened from the menu; the asset keeps its keys and its lookup columns go empty.
TEST_F(EditorBesideMain, DeletingOrRenamingAMasterRecordEmptiesTheAssetsLookupColumn) {
  EXPECT_EQ(Lookups(), (Rows{"计算机", "财务部", "王伟", "联想集团"}));
  mainForm->setup->Click();
  TsetupForm* w = setupForm;
  ASSERT_NE(w, nullptr);
  {
    ModalAnswer ok("OK");
    w->DBNavigator1->BtnClick(nbDelete);  // the type
    w->DBNavigator3->BtnClick(nbDelete);  // the employee
    EXPECT_EQ(ok.Seen().count, 2);
  }
  w->DBNavigator2->BtnClick(nbEdit);
  w->TabledepartDEPARTNO->SetAsString(AnsiString::FromUtf8("审计部"));
  w->DBNavigator2->BtnClick(nbPost);
  w->DBNavigator4->BtnClick(nbEdit);
  w->TablevendorVENDORNO->SetAsString("V009");
  w->DBNavigator4->BtnClick(nbPost);

  mainForm->DBNavigator1->BtnClick(nbRefresh);
  EXPECT_EQ(Lookups(), (Rows{"", "", "", ""}));
  TTable asset(nullptr);
  asset.SetDatabaseName("asset");
  asset.SetTableName("ASSET.dbf");
  asset.Open();
  Rows keys;
  for (const char* f : {"TYPE", "DEPARTNO", "EMPNO", "VENDERNO"})
    keys.push_back(asset.FieldByName(f)->AsString().ToUtf8());
  EXPECT_EQ(keys, (Rows{"计算机", "财务部", "E0001", "V001"}));
}

// Posted in the editor: a vendor gives the asset's vendor column its text once the asset
// grid is refreshed; a type shows in the type tree of the main window made at the next start.
TEST_F(EditorBesideMain, WhatIsPostedInTheEditorShowsInTheAssetGridAndAtTheNextStartInTheTree) {
  mainForm->Table1->Edit();
  mainForm->Table1VENDERNO->SetAsString("V002");
  mainForm->Table1->Post();
  EXPECT_EQ(Lookups()[3], "");
  mainForm->setup->Click();
  TsetupForm* w = setupForm;
  w->Tablevendor->Append();
  w->TablevendorVENDORNO->SetAsString("V002");
  w->TablevendorNAME->SetAsString(AnsiString::FromUtf8("戴尔"));
  w->DBNavigator4->BtnClick(nbPost);
  w->Tabletype->Append();
  w->TabletypeTYPE->SetAsString(AnsiString::FromUtf8("打印机"));
  w->DBNavigator1->BtnClick(nbPost);
  mainForm->DBNavigator1->BtnClick(nbRefresh);
  EXPECT_EQ(Lookups()[3], "戴尔");
  EXPECT_EQ(Tree(), (Rows{"资产管理", "计算机"}));

  // The next start: a new application over the same files.
  app_.reset();
  app_ = std::make_unique<TApplication>();
  app_->CreateForm(mainForm);
  EXPECT_EQ(Tree(), (Rows{"资产管理", "计算机", "打印机"}));
}

// A table file missing when the editor is opened from the menu: one error box, no new
// window, the window variable as it was; the editor already open and the main window go
// on working, and the editor opens again once the file is back.
TEST_F(EditorBesideMain, AMissingTableFileFromTheMenuGivesOneMessageAndNoWindow) {
  mainForm->setup->Click();
  TsetupForm* before = setupForm;
  const int owned = mainForm->ComponentCount();
  const int shown = static_cast<int>(QApplication::topLevelWidgets().size());
  assetfiles::HideTable("employee.dbf");
  {
    ModalAnswer boxes;
    mainForm->setup->Click();
    EXPECT_EQ(boxes.Seen().count, 1);
    EXPECT_NE(boxes.Seen().text.find("employee.dbf"), std::string::npos) << boxes.Seen().text;
    EXPECT_EQ(boxes.Seen().caption, "Zentavo Computer Asset Management System");
  }
  EXPECT_EQ(setupForm, before);
  EXPECT_EQ(mainForm->ComponentCount(), owned);
  EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), shown);

  before->Tabledepart->Append();
  before->TabledepartDEPARTNO->SetAsString("NEW-1");
  before->DBNavigator2->BtnClick(nbPost);
  EXPECT_EQ(ColumnTexts(before->DBGrid2, 0), (Rows{"财务部", "NEW-1"}));
  mainForm->DBNavigator1->BtnClick(nbEdit);
  mainForm->Table1NAME->SetAsString("changed");
  mainForm->DBNavigator1->BtnClick(nbPost);
  EXPECT_EQ(ColumnTexts(mainForm->DBGrid1, 2), (Rows{"changed"}));

  assetfiles::RestoreTable("employee.dbf");
  mainForm->setup->Click();
  EXPECT_NE(setupForm, before);
  EXPECT_EQ(ColumnTexts(setupForm->DBGrid2, 0), (Rows{"财务部", "NEW-1"}));
  EXPECT_EQ(ColumnTexts(setupForm->DBGrid3, 0), (Rows{"E0001"}));
}

}  // namespace
