// The database set-up and the exit command as a process meets them: the probe program is
// copied into a folder of its own (a folder whose name holds a "." while the program's name
// has none), beside the INI file of the case, under an engine configuration of the test's.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dbf/Engine.h"
#include "platform/rtl/CodePage.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SampleDatabase.h"

namespace {

using Outcome = testsupport::ProgramRun;

class ProbeFolder {
 public:
  // With tables, the sample database lies beside the program.
  explicit ProbeFolder(bool tables, const char* folder = "my.tools/") {
    dir_ = root_.Path() + folder;
    std::filesystem::create_directory(dir_);
    program_ = dir_ + "ledgerdesk";
    EXPECT_TRUE(QFile::copy(LD_MAINFORM_PROBE, QString::fromStdString(program_)));
    if (tables) {
      testsupport::TempFolder sample(true);
      for (const auto& e : std::filesystem::directory_iterator(sample.Path()))
        std::filesystem::copy(e.path(), dir_ + e.path().filename().string());
    }
  }
  const std::string& Dir() const { return dir_; }
  void WriteIni(const std::string& text) { std::ofstream(dir_ + "ledgerdesk.INI") << text; }

  // aliasPath: the folder that the configuration's alias "asset" names ("" for none).
  Outcome Start(const char* command, const std::string& aliasPath = "") {
    return testsupport::RunProgram(QString::fromStdString(program_), {command},
                                   testsupport::WriteEngineConfig(root_.Path(), aliasPath));
  }

 private:
  testsupport::TempFolder root_;
  std::string dir_, program_;
};

const char* kTree =
    "TREE 资产管理 计算机 显示器 打印机 笔记本 服务器 网络设备 扫描仪 投影仪 复印机 存储设备";
const char* kOpen = "OPEN Table1 Table2 Table3 Tabledepart Tableemp";

TEST(DatabaseSetup, WithoutAnAliasTheIniFileNamesTheAliasThatPointsAtTheProgramsFolder) {
  struct Case {
    const char* what;
    const char* ini;  // nullptr: no INI file
    std::string alias;
  };
  const Case cases[] = {
      {"no INI file", nullptr, "asset"},
      {"no section", "[other]\nalias=elsewhere\n", "asset"},
      {"no key", "[session]\nname=elsewhere\n", "asset"},
      {"the key", "[Session]\nALIAS=asset\n", "asset"},
  };
  for (const Case& c : cases) {
    ProbeFolder f(true);
    if (c.ini) f.WriteIni(c.ini);
    const Outcome r = f.Start("report");
    EXPECT_EQ(r.code, 0) << c.what << "\n" << r.out;
    EXPECT_TRUE(r.Has("ALIAS " + c.alias + " " + f.Dir() + " dbase")) << c.what << "\n" << r.out;
    EXPECT_TRUE(r.Has(kOpen)) << c.what << "\n" << r.out;
    EXPECT_TRUE(r.Has("RECORDS 36")) << c.what << "\n" << r.out;
    EXPECT_TRUE(r.Has(kTree)) << c.what << "\n" << r.out;
    EXPECT_EQ(r.out.find("BOX"), std::string::npos) << c.what << "\n" << r.out;
  }
}

// In UTF-8, the last byte of "资" reads as the lead byte of a double-byte character that
// would swallow the "/" after it, were the path taken as code page 936 bytes.
TEST(DatabaseSetup, AProgramInAChineseFolderFindsTheTablesBesideIt) {
  ProbeFolder f(true, "资/");
  const Outcome r = f.Start("report");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(r.Has(kOpen)) << r.out;
  EXPECT_TRUE(r.Has("RECORDS 36")) << r.out;
  EXPECT_EQ(r.out.find("BOX"), std::string::npos) << r.out;
}

TEST(DatabaseSetup, AnExistingAliasIsUsedAsItStandsAndTheIniFileIsNotRead) {
  testsupport::TempFolder elsewhere(true);
  ProbeFolder f(false);  // no tables beside the program
  f.WriteIni("[session]\nalias=other\n");
  const Outcome r = f.Start("report", elsewhere.Path());
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(r.Has("ALIAS asset " + elsewhere.Path() + " dbase")) << r.out;
  EXPECT_EQ(r.out.find("ALIAS other"), std::string::npos) << r.out;
  EXPECT_TRUE(r.Has(kOpen)) << r.out;
  EXPECT_TRUE(r.Has(kTree)) << r.out;
}

TEST(DatabaseSetup, AnotherNameFromTheIniFileLeavesTheTablesClosedAndTheTreeEmpty) {
  ProbeFolder f(true);
  f.WriteIni("[session]\nalias=other\n");
  const Outcome r = f.Start("report");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(r.Has("ALIAS other " + f.Dir() + " dbase")) << r.out;
  EXPECT_TRUE(r.Has("OPEN")) << r.out;
  EXPECT_TRUE(r.Has("TREE")) << r.out;
  // One error box, from the creation handler, with the application's title.
  const auto box = r.out.find("BOX Zentavo Computer Asset Management System|");
  EXPECT_NE(box, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("BOX", box + 1), std::string::npos) << r.out;
}

// The names of the assets as the file holds them.
std::string Names(const std::string& file) {
  auto t = dbf::Table::Open(file, dbf::OpenMode::ReadOnly);
  std::string names;
  const int name = t->FieldIndex("NAME");
  for (std::uint32_t i = 1; i <= t->RecordCount(); ++i) {
    const dbf::Record rec = t->Read(i);
    if (auto s = std::get_if<std::string>(&rec.values[static_cast<std::size_t>(name)]))
      names += rtl::Cp936ToUtf8(*s) + "|";
  }
  return names;
}

TEST(ExitCommand, EndsTheProgramWithCodeZeroAndPostsNoRecordInEditing) {
  struct Case {
    const char* command;
    bool posted;
  };
  for (const Case& c :
       {Case{"exit-editing", false}, Case{"close-editing", false}, Case{"post-editing", true}}) {
    ProbeFolder f(true);
    const std::string before = Names(f.Dir() + "ASSET.dbf");
    const Outcome r = f.Start(c.command);
    EXPECT_EQ(r.code, 0) << c.command << "\n" << r.out;
    EXPECT_TRUE(r.Has("EXIT 0")) << c.command << "\n" << r.out;
    const std::string after = Names(f.Dir() + "ASSET.dbf");
    EXPECT_EQ(after.find("changed|") != std::string::npos, c.posted) << c.command;
    if (!c.posted) {
      EXPECT_EQ(after, before) << c.command;
    }
  }
}

}  // namespace
