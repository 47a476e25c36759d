// The end of the program, both ways it comes: closing the main window and the exit
// command. Every window goes (those of the application and those the main window opened),
// their tables close with them, and a record still in editing is not posted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/db/Register.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Register.h"

namespace fs = std::filesystem;

namespace {

int g_destroyed = 0;

class TEndForm : public TForm {
 public:
  explicit TEndForm(TComponent* owner) : TForm(owner) {
    Layout(":/layouts/end-test.dfm");
    Member("Table1", Table1);
  }
  ~TEndForm() override { ++g_destroyed; }
  TTable* Table1 = nullptr;
};

// A window over one table of the database, opened while the window is built.
void UseLayout(const char* table, bool visible) {
  OverrideLayoutResource(":/layouts/end-test.dfm",
                         std::string("object endForm: TEndForm\n  Visible = ") +
                             (visible ? "True" : "False") +
                             "\n  object Table1: TTable\n    DatabaseName = 'endtest'\n"
                             "    TableName = '" +
                             table + "'\n    Active = True\n  end\nend\n");
}

// Puts the table's first record into editing with a new value in its first field.
void EditFirstRecord(TEndForm* w) {
  w->Table1->First();
  w->Table1->Edit();
  w->Table1->Fields(0)->SetAsString("CHANGED");
  ASSERT_EQ(w->Table1->State(), dsEdit);
}

std::string FirstValue(const char* table) {
  TTable t(nullptr);
  t.SetDatabaseName("endtest");
  t.SetTableName(table);
  t.Open();
  return t.Fields(0)->AsString().ToUtf8();
}

class ProgramEnd : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    const fs::path dir = fs::temp_directory_path() / ("ld_end_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("LEDGERDESK_ENGINE_CONFIG", (dir / "engine.cfg").c_str(), 1);
    for (const char* f : {"param.dbf", "state.dbf"})
      fs::copy_file(fs::path(LD_SOURCE_DIR) / "tests/fixtures/tdbf/asset-level4" / f, dir / f);
    RegisterVclComponents();
    RegisterDbComponents();
    DefaultSession().AddStandardAlias("endtest", dir.string() + "/", "dbase");
    dir_ = dir;
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static inline fs::path dir_;
};

TEST_P(ProgramEnd, DestroysEveryWindowAndDiscardsTheRecordInEditing) {
  const std::string ending = GetParam();
  g_destroyed = 0;
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  int code = -1;
  {
    TProgram program(argc, argv);
    code = program.Run([&] {
      TEndForm *main = nullptr, *hidden = nullptr;
      UseLayout("param.dbf", true);
      Application->CreateForm(main);
      UseLayout("state.dbf", false);
      Application->CreateForm(hidden);
      // A window the main window opened, closed by the user with its record in editing.
      UseLayout("param.dbf", false);
      TEndForm* opened = CreateWindow<TEndForm>(main);
      opened->Show();
      EditFirstRecord(opened);
      opened->Widget()->close();
      EditFirstRecord(hidden);
      QTimer::singleShot(20, [&] {
        if (ending == "close")
          main->Widget()->close();
        else
          Halt(0);
      });
      Application->Run();
      // Nothing is destroyed before the program block ends.
      EXPECT_EQ(g_destroyed, 0);
      EXPECT_EQ(opened->Owner(), main);
    });
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(g_destroyed, 3);
  EXPECT_EQ(FirstValue("param.dbf"), "A0003");
  EXPECT_EQ(FirstValue("state.dbf"), "在用");
}

INSTANTIATE_TEST_SUITE_P(Endings, ProgramEnd, ::testing::Values("close", "exit"));

}  // namespace
