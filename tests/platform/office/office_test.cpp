// The office layer against the real office: connecting to a running one or starting one,
// documents, cells written and read back through the same connection, the end of the run,
// and every way the connection can fail.
#include <gtest/gtest.h>

#include <memory>

#include "platform/office/ExcelApplication.h"
#include "platform/office/ExcelWorkbook.h"
#include "tests/platform/office/TestOffice.h"
#include "tests/support/ScopedEnv.h"

namespace {

using ldtest::TestOffice;

AnsiString U(const char* utf8) { return AnsiString::FromUtf8(utf8); }
using Rows = std::vector<std::vector<AnsiString>>;

using testsupport::ScopedEnv;

class OfficeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LD_SKIP_WITHOUT_OFFICE();
    office_ = std::make_unique<TestOffice>();
    app_ = std::make_unique<TExcelApplication>(nullptr);
    app_->PipeName = office_->Pipe();
    app_->AutoQuit = false;
  }
  void TearDown() override {
    app_.reset();
    office_.reset();
  }

  // The export's sequence up to the first worksheet.
  _WorksheetPtr NewSheet() {
    app_->Connect();
    app_->set_Visible(true);
    app_->set_Caption("Excel Application");
    _WorkbookPtr book = app_->Workbooks().Add(Variant::Null());
    books_.push_back(book);
    return book->Worksheets().get_Item(1);
  }

  std::unique_ptr<TestOffice> office_;
  std::unique_ptr<TExcelApplication> app_;
  std::vector<_WorkbookPtr> books_;
};

TEST_F(OfficeTest, ConnectsToTheRunningOfficeAndWritesTextsThatReadBack) {
  ExcelRange cells = NewSheet()->Cells();
  EXPECT_TRUE(app_->Connected());
  EXPECT_EQ(app_->StartedProcess(), 0) << "a running office needs no new one";

  // Texts go as texts: a formula-like text, a number-like text, Chinese, an empty text.
  const std::vector<AnsiString> row = {U("台式机"), "A0001", "=1+1", "0012", "", U("北京 办公室")};
  cells.SetRow(1, 1, row);
  cells.set_Item(2, 3, Variant(U("=SUM(A1:B1)")));
  cells.set_Item(2, 1, Variant(U("联想")));

  auto back = cells.Texts(1, 1, 2, 6);
  EXPECT_EQ(back[0], row);
  EXPECT_EQ(back[1][0], U("联想"));
  EXPECT_EQ(back[1][2], U("=SUM(A1:B1)"));
  EXPECT_EQ(cells.Kind(1, 3), "text");
  EXPECT_EQ(cells.Kind(1, 4), "text");
  EXPECT_EQ(cells.Kind(1, 5), "empty");
  EXPECT_EQ(cells.Kind(2, 3), "text");
  EXPECT_EQ(cells.Kind(3, 1), "empty");
  EXPECT_EQ(books_[0]->Caption(), "Excel Application");
}

TEST_F(OfficeTest, RowsLandWhereAskedInAnyOrderAndWidth) {
  ExcelRange cells = NewSheet()->Cells();
  cells.BeginWrites();
  cells.SetRow(5, 1, {"a5", "b5"});
  cells.SetRow(6, 1, {"a6", "b6"});        // the next row
  cells.SetRow(6, 2, {"B6"});              // the same row, another column
  cells.SetRow(2, 1, {"a2", "b2", "c2"});  // back up, wider
  cells.SetRow(3, 1, {"a3"});              // narrower
  cells.SetRow(3, 1, {});                  // nothing
  cells.EndWrites();
  Rows want = {{"", "", ""},     {"a2", "b2", "c2"}, {"a3", "", ""}, {"", "", ""},
               {"a5", "b5", ""}, {"a6", "B6", ""},   {"", "", ""}};
  EXPECT_EQ(cells.Texts(1, 1, 7, 3), want);
}

TEST_F(OfficeTest, EachAddIsANewDocumentAndConnectIsReused) {
  _WorksheetPtr first = NewSheet();
  _WorksheetPtr second = NewSheet();  // connects again: a no-op on a held connection
  first->Cells().set_Item(1, 1, "first");
  second->Cells().set_Item(1, 1, "second");
  EXPECT_EQ(first->Cells().Text(1, 1), "first");
  EXPECT_EQ(second->Cells().Text(1, 1), "second");
  EXPECT_GE(books_[1]->Worksheets().Count(), 1);
  // A new document holds nothing.
  EXPECT_EQ(NewSheet()->Cells().Kind(1, 1), "empty");
}

TEST_F(OfficeTest, AWorkbookClosedInTheOfficeIsLeftOutOfLaterShowsAndCaptions) {
  NewSheet();
  books_[0]->Close();  // as the office's user closes the window of an earlier export
  ExcelRange cells = NewSheet()->Cells();
  cells.set_Item(1, 1, "next");
  EXPECT_EQ(cells.Text(1, 1), "next");
  try {
    books_[0]->Worksheets();  // the closed workbook itself refuses calls
    books_[0]->Worksheets().Count();
    ADD_FAILURE() << "no error";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message().ToUtf8().find(".cxx"), std::string::npos) << e.Message().ToUtf8();
  }
  EXPECT_NO_THROW(app_->set_Caption("Excel Application"));
  EXPECT_EQ(books_[1]->Caption(), "Excel Application");
}

TEST_F(OfficeTest, ComponentsHoldWhatTheyWereAttachedTo) {
  app_->Connect();
  TExcelWorkbook workbook(nullptr);
  TExcelWorksheet worksheet(nullptr);
  EXPECT_THROW(workbook.Worksheets(), EOleException);
  EXPECT_THROW(worksheet.Cells(), EOleException);
  workbook.ConnectTo(app_->Workbooks().Add(Variant::Null()));
  worksheet.ConnectTo(workbook.Worksheets().get_Item(1));
  worksheet.Cells().set_Item(1, 2, "B1");
  EXPECT_EQ(worksheet.Cells().Text(1, 2), "B1");
  EXPECT_THROW(workbook.Worksheets().get_Item(0), EOleException);
  EXPECT_THROW(workbook.Worksheets().get_Item(1000), EOleException);
  EXPECT_THROW(worksheet.Cells().set_Item(0, 1, "x"), EOleException);
  // A cell the office refuses (past its last column) is an error with the office's text.
  EXPECT_THROW(worksheet.Cells().set_Item(1, 100000, "x"), EOleException);
  workbook.DefaultInterface()->Close();
}

TEST_F(OfficeTest, AnOfficeThatDiedMakesLaterCallsFail) {
  ExcelRange cells = NewSheet()->Cells();
  cells.set_Item(1, 1, "before");
  ldtest::EndGroup(office_->Pid());
  try {
    cells.set_Item(1, 2, "after");
    ADD_FAILURE() << "no error";
  } catch (const EOleException& e) {
    // The office's text for the user, without the office's own source places.
    const std::string text = e.Message().ToUtf8();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find(".cxx"), std::string::npos) << text;
  }
  // The connection is not tested again: it stays, and the next call fails too.
  EXPECT_NO_THROW(app_->Connect());
  EXPECT_THROW(app_->Workbooks().Add(Variant::Null()), EOleException);
}

TEST(OfficeStart, StartsAnOfficeWhenNoneRunsAndAsksItToQuitAtTheEnd) {
  LD_SKIP_WITHOUT_OFFICE();
  // A profile of its own through HOME, and no display: the office runs headless.
  auto home = ldtest::MakeTempDir();
  ScopedEnv h("HOME", home.c_str());
  ScopedEnv d("DISPLAY", nullptr);
  ScopedEnv w("WAYLAND_DISPLAY", nullptr);
  std::string pipe = ldtest::UniqueName("start");
  pid_t pid = 0;
  {
    TExcelApplication app(nullptr);
    app.PipeName = pipe;
    ASSERT_FALSE(ldtest::Answers(pipe));
    app.Connect();
    pid = app.StartedProcess();
    EXPECT_GT(pid, 0);
    _WorkbookPtr book = app.Workbooks().Add(Variant::Null());
    book->Worksheets().get_Item(1)->Cells().set_Item(1, 1, "unsaved");
  }  // AutoQuit: the office is asked to quit
  EXPECT_TRUE(ldtest::WaitFor([&] { return !ldtest::Answers(pipe); }, 30));
  ldtest::EndGroup(pid);
  std::filesystem::remove_all(home);
}

// With a display, the office asks about the unsaved document before it quits, and its
// dialog waits for a user: the quit request must come back anyway.
TEST(OfficeQuit, DoesNotWaitForTheOfficesSaveDialog) {
  LD_SKIP_WITHOUT_OFFICE();
  ldtest::TestDisplay display;
  if (display.Name().empty()) GTEST_SKIP() << "Skipped: no Xvfb to show the office on";
  TestOffice office(display.Name());
  {
    TExcelApplication app(nullptr);
    app.PipeName = office.Pipe();
    app.QuitTimeout = 1000;
    app.Connect();
    app.set_Visible(true);
    _WorkbookPtr book = app.Workbooks().Add(Variant::Null());
    book->Worksheets().get_Item(1)->Cells().set_Item(1, 1, "unsaved");
  }  // AutoQuit
  // The office is still there, waiting for its user.
  EXPECT_TRUE(ldtest::Answers(office.Pipe()));
}

struct FailureCase {
  const char* name;
  const char* path;     // PATH while connecting
  const char* program;  // OfficeProgram
  const char* module;   // ModulePath
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ConnectFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConnectFailure, IsAnErrorAndLeavesNothingConnected) {
  const FailureCase& c = GetParam();
  if (!*c.module) LD_SKIP_WITHOUT_OFFICE();
  ScopedEnv p("PATH", c.path);
  TExcelApplication app(nullptr);
  app.PipeName = ldtest::UniqueName("none");
  app.OfficeProgram = c.program;
  app.ModulePath = c.module;
  app.ConnectTimeout = 2000;
  for (int attempt = 0; attempt < 2; ++attempt) {  // a failed connection holds nothing
    try {
      app.Connect();
      ADD_FAILURE() << "connected";
    } catch (const EOleSysError& e) {
      EXPECT_FALSE(e.Message().IsEmpty());
    }
    EXPECT_FALSE(app.Connected());
  }
  EXPECT_THROW(app.Workbooks().Add(Variant::Null()), EOleException);
}

INSTANTIATE_TEST_SUITE_P(
    Office, ConnectFailure,
    ::testing::Values(FailureCase{"EmptyPath", "", "", ""},
                      FailureCase{"MissingProgram", "/usr/bin:/bin", "/nonexistent/soffice", ""},
                      FailureCase{"NotAnOffice", "/usr/bin:/bin", "/bin/false", ""},
                      FailureCase{"ModuleMissing", "/usr/bin:/bin", "", "/nonexistent/module.so"},
                      FailureCase{"ModuleNotAModule", "/usr/bin:/bin", "", "/etc/passwd"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OfficeLauncher, FindsProgramsOnThePath) {
  EXPECT_EQ(ldoffice::FindProgram("sh", "/nonexistent:/bin"), "/bin/sh");
  EXPECT_EQ(ldoffice::FindProgram("sh", ""), "");
  EXPECT_EQ(ldoffice::FindProgram("sh", "::"), "");
  EXPECT_EQ(ldoffice::FindProgram("/bin/sh", ""), "/bin/sh");
  EXPECT_EQ(ldoffice::FindProgram("/etc/passwd", ""), "");
  EXPECT_EQ(ldoffice::FindProgram("", "/bin"), "");
}

TEST(OfficeComponents, TakeTheirLayoutProperties) {
  RegisterOfficeComponents();
  const TComponentFactory* f = FindComponentClass("TExcelApplication");
  ASSERT_NE(f, nullptr);
  std::unique_ptr<TComponent> c((*f)(nullptr));
  auto* app = dynamic_cast<TExcelApplication*>(c.get());
  ASSERT_NE(app, nullptr);
  TPropValue no;
  no.kind = TPropValue::Kind::Boolean;
  TPropValue kind;
  kind.kind = TPropValue::Kind::Ident;
  kind.text = "ckRunningInstance";
  EXPECT_TRUE(app->SetProperty("AutoConnect", no));
  EXPECT_TRUE(app->SetProperty("AutoQuit", no));
  EXPECT_TRUE(app->SetProperty("ConnectKind", kind));
  EXPECT_FALSE(app->AutoQuit);
  EXPECT_EQ(app->ConnectKind, ckRunningInstance);
  EXPECT_FALSE(app->SetProperty("Bogus", no));
  kind.text = "ckSomething";
  EXPECT_THROW(app->SetProperty("ConnectKind", kind), EPropertyError);
  for (const char* name : {"TExcelWorkbook", "TExcelWorksheet"}) {
    const TComponentFactory* g = FindComponentClass(name);
    ASSERT_NE(g, nullptr) << name;
    std::unique_ptr<TComponent> w((*g)(nullptr));
    EXPECT_STREQ(w->ClassName(), name);
    EXPECT_FALSE(w->SetProperty("AutoQuit", no)) << "only the application has AutoQuit";
  }
}

}  // namespace
