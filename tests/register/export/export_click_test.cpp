// The "转Excel" command end to end: the main window over the sample database, its menu
// item, and a real office started headless by the test; the cells are read back through
// the same connection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Field.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/office/ExcelApplication.h"
#include "platform/office/ExcelWorkbook.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TreeView.h"
#include "register/AssetMain.h"
#include "tests/platform/office/TestOffice.h"
#include "tests/platform/vcl/ModalAnswer.h"
#include "tests/register/SampleAlias.h"
#include "tests/support/ScopedEnv.h"

namespace {

AnsiString U(const char* utf8) { return AnsiString::FromUtf8(utf8); }
using Rows = std::vector<std::vector<AnsiString>>;
constexpr int kColumns = 11;

// One application object for the whole test process.
void MakeApplication() {
  static const bool made = [] {
    new TApplication();
    Application->SetTitle("Zentavo Computer Asset Management System");
    return true;
  }();
  (void)made;
}

// Skips the test (not only the helper) where there is no office to test against.
#define USE_TEST_OFFICE()     \
  do {                        \
    LD_SKIP_WITHOUT_OFFICE(); \
    StartTestOffice();        \
  } while (0)

class ExportClickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(registertest::FreshSample(), 0);
    MakeApplication();
    form_ = registertest::CreateMainForm();
    Table1 = form_->Table1;
    app_ = form_->ExcelApplication1;
  }
  void TearDown() override {
    delete form_;
    mainForm = nullptr;
    office_.reset();
  }

  // A headless office of the test's own for the window's application component.
  void StartTestOffice() {
    office_ = std::make_unique<ldtest::TestOffice>();
    app_->PipeName = office_->Pipe();
  }
  // What the grid shows from the current record to the end, without moving the table.
  Rows GridRows() {
    Rows rows;
    TBookmark here = Table1->GetBookmark();
    for (; !Table1->Eof(); Table1->Next()) {
      auto& row = rows.emplace_back();
      for (int c = 0; c < form_->DBGrid1->FieldCount(); ++c)
        row.push_back(form_->DBGrid1->Fields(c)->DisplayText());
    }
    Table1->GotoBookmark(here);
    return rows;
  }
  ExcelRange Cells() { return form_->ExcelWorksheet1->Cells(); }
  // The sheet's rows up to the first empty one, one column more than the grid has.
  Rows Sheet() {
    Rows rows;
    for (int r = 1; Cells().Kind(r, 1) != "empty"; ++r)
      rows.push_back(Cells().Texts(r, 1, 1, kColumns + 1)[0]);
    return rows;
  }
  static Rows WithEmptyColumn(Rows rows) {
    for (auto& r : rows) r.push_back("");
    return rows;
  }

  TmainForm* form_ = nullptr;
  TTable* Table1 = nullptr;
  TExcelApplication* app_ = nullptr;
  std::unique_ptr<ldtest::TestOffice> office_;
};

TEST_F(ExportClickTest, FillsANewWorkbookWithTheGridFromTheCurrentRecordAndAgainAnEmptyOne) {
  USE_TEST_OFFICE();
  ASSERT_EQ(form_->DBGrid1->FieldCount(), kColumns);
  Table1->First();
  const Rows want = GridRows();
  ASSERT_EQ(want.size(), 36u);
  ModalAnswer boxes;
  form_->Excel1->Click();
  EXPECT_EQ(boxes.Seen().count, 0) << boxes.Seen().text;
  EXPECT_TRUE(Table1->Eof());
  const Rows got = Sheet();
  EXPECT_EQ(got, WithEmptyColumn(want)) << "no header row, the grid's columns, nothing more";
  // A1 the type, B1 the asset number, K1 the price, all as the grid shows them, as texts.
  EXPECT_EQ(got[0][0], U("笔记本"));
  EXPECT_EQ(got[0][1], "A0006");
  EXPECT_EQ(got[0][10], "9999");
  EXPECT_EQ(Cells().Kind(1, 11), "text");
  _WorkbookPtr first = form_->ExcelWorkbook1->DefaultInterface();
  EXPECT_EQ(first->Caption(), "Excel Application");

  // The table stands at its end: the next export adds a workbook and writes nothing.
  form_->Excel1->Click();
  EXPECT_NE(form_->ExcelWorkbook1->DefaultInterface(), first);
  EXPECT_EQ(Cells().Kind(1, 1), "empty");
  EXPECT_EQ(first->Worksheets().get_Item(1)->Cells().Text(36, 2), want[35][1]);
  EXPECT_EQ(boxes.Seen().count, 0);
}

TEST_F(ExportClickTest, AfterATypeIsChosenFromTheRecordClickedInTheColumnsAsMoved) {
  USE_TEST_OFFICE();
  TTreeNode* laptops = nullptr;
  for (TTreeNode* n = form_->TreeView1->Items()->GetFirstNode()->getFirstChild(); n;
       n = n->getNextSibling())
    if (n->Text() == U("笔记本")) laptops = n;
  ASSERT_NE(laptops, nullptr);
  form_->TreeView1->SetSelected(laptops);
  ASSERT_EQ(Table1->RecordCount(), 5);
  Table1->MoveBy(2);  // the third laptop is current
  form_->Table1PRICE->SetIndex(0);
  const Rows want = GridRows();
  ASSERT_EQ(want.size(), 3u);
  form_->Excel1->Click();
  const Rows got = Sheet();
  EXPECT_EQ(got, WithEmptyColumn(want));
  // Index order within the type is file order: the third laptop, A0016, and the two after it.
  ASSERT_EQ(got.size(), 3u);
  const char* const prices[] = {"4999", "21999", "4699"};
  const char* const numbers[] = {"A0016", "A0027", "A0033"};
  for (std::size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(got[r][0], prices[r]) << "the price moved to the front";
    EXPECT_EQ(got[r][1], U("笔记本"));
    EXPECT_EQ(got[r][2], numbers[r]);
  }
}

using testsupport::ScopedEnv;

TEST_F(ExportClickTest, WithoutAnOfficeEachClickShowsTheBoxAndNothingMoves) {
  ScopedEnv path("PATH", "/nonexistent");
  ScopedEnv program("LEDGERDESK_SOFFICE", "");
  app_->PipeName = ldtest::UniqueName("none");
  // The window stands aside, so that a box centred on it would not be centred on the screen.
  form_->Widget()->setGeometry(0, 0, 400, 300);
  form_->Widget()->activateWindow();
  QApplication::processEvents();
  Table1->MoveBy(4);
  const int at = Table1->RecNo();
  for (int click = 1; click <= 2; ++click) {
    ModalAnswer answer;
    form_->Excel1->Click();
    EXPECT_EQ(answer.Seen().count, 1);
    EXPECT_EQ(answer.Seen().caption, "Error");
    EXPECT_EQ(answer.Seen().text, "Excel may not be installed");
    EXPECT_EQ(answer.Seen().icon, QMessageBox::Critical);
    EXPECT_EQ(answer.Seen().buttons, std::vector<std::string>{"OK"});
    const QPoint off = answer.Seen().frame.center() -
                       QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE(off.manhattanLength(), 2) << "centred on the screen";
    EXPECT_EQ(Table1->RecNo(), at);
    EXPECT_FALSE(app_->Connected());
    EXPECT_EQ(form_->ExcelWorkbook1->DefaultInterface(), nullptr);
  }
}

TEST_F(ExportClickTest, AnOfficeThatWentAwayIsAnErrorInTheApplicationsBoxNotTheOfficeBox) {
  USE_TEST_OFFICE();
  form_->Excel1->Click();
  ldtest::EndGroup(office_->Pid());
  Table1->First();
  ModalAnswer answer;
  form_->Excel1->Click();
  EXPECT_EQ(answer.Seen().count, 1);
  EXPECT_EQ(answer.Seen().caption, "Zentavo Computer Asset Management System");
  EXPECT_NE(answer.Seen().text, "Excel may not be installed");
  EXPECT_FALSE(answer.Seen().text.empty());
  EXPECT_FALSE(Table1->Eof()) << "the table stays where the export ended";
}

TEST_F(ExportClickTest, TheEndOfTheRunAsksTheOfficeToQuit) {
  USE_TEST_OFFICE();
  EXPECT_TRUE(app_->AutoQuit);
  form_->Excel1->Click();
  ASSERT_TRUE(app_->Connected());
  delete form_;  // as the end of the run destroys it
  form_ = nullptr;
  mainForm = nullptr;
  EXPECT_TRUE(ldtest::WaitFor([&] { return !ldtest::Answers(office_->Pipe()); }, 30));
}

}  // namespace
