/*
 * Runs a program as a separate run and judges it by its exit code and printed output. The probe's
 * SHOWN, BOX and EXIT lines are searched as plain text, so a caption or message has to match
 * exactly. Where order matters, the tests compare the positions of the matches. Each check streams
 * the output, so a failure shows the whole run.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/SampleDatabase.h"

namespace {

using Outcome = testsupport::ProgramRun;

// The sample database, reached through an alias "asset" of the run's own configuration.
const std::string& EngineConfig() {
  // Both are static, so runs on the default configuration share one folder, which has to exist
  // before the configuration that uses its path. A test that changes the tables needs a folder of
  // its own.
  static testsupport::TempFolder sample(true);
  static const std::string config = testsupport::WriteEngineConfig(sample.Path(), sample.Path());
  return config;
}

Outcome RunProgram(const char* program, const QStringList& args, const char* show = nullptr,
                   int timeoutMs = 30000, const std::string& config = EngineConfig()) {
  return testsupport::RunProgram(QString::fromUtf8(program), args, config, show, timeoutMs);
}

TEST(Startup, ANormalStartShowsOnlyTheMainWindowAndClosingItEndsWithCodeZero) {
  const Outcome r = RunProgram(LD_PROBE, {"close"});
  EXPECT_EQ(r.code, 0) << r.out;
  // The newline straight after the caption also rules out a maximised or minimised window, because
  // the probe would put a suffix there.
  EXPECT_NE(r.out.find("SHOWN Zentavo资产管理系统\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SHOWN 基本数据设置"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SHOWN 维护记录"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SHOWN 关于"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("BOX "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("EXIT 0\n"), std::string::npos) << r.out;
}

TEST(Startup, AWindowThatCannotBeBuiltGivesTheApplicationErrorAndCodeOne) {
  const Outcome r = RunProgram(LD_PROBE, {"break", ":/layouts/assethistory.dfm"});
  EXPECT_EQ(r.code, 1) << r.out;
  // The text stops after "at " and the rest is matched from that position on, so what is printed
  // between them stays unchecked.
  const std::string head =
      "BOX Application Error|Exception EClassNotFound in module startup_probe at ";
  const auto at = r.out.find(head);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(".\nClass TNoSuchClass not found.|[OK]\n", at), std::string::npos) << r.out;
  // The main window was on the screen before the failure.
  EXPECT_LT(r.out.find("SHOWN Zentavo资产管理系统\n"), at) << r.out;
  EXPECT_NE(r.out.find("EXIT 1\n"), std::string::npos) << r.out;
}

// A table of the master data editor or of the history window, opened while that window is
// built, that is missing: start-up fails there, after the main window has shown.
TEST(Startup, AMissingTableOfAHiddenWindowGivesTheApplicationErrorAndCodeOne) {
  for (const char* file : {"state.dbf", "assethistory.dbf"}) {
    // A fresh folder for each pass keeps the other table present, so only one file is missing at a
    // time.
    testsupport::TempFolder sample(true);
    std::filesystem::remove(sample.Path() + file);
    const Outcome r = RunProgram(LD_PROBE, {"close"}, nullptr, 30000,
                                 testsupport::WriteEngineConfig(sample.Path(), sample.Path()));
    EXPECT_EQ(r.code, 1) << file << "\n" << r.out;
    const auto at =
        r.out.find("BOX Application Error|Exception EDBEngineError in module startup_probe at ");
    ASSERT_NE(at, std::string::npos) << file << "\n" << r.out;
    // Bounds the message box: the text before it is examined below, and the searches from here on
    // prove that no second box follows and that the exit comes last.
    const auto end = r.out.find("|[OK]\n", at);
    ASSERT_NE(end, std::string::npos) << r.out;
    // The second line is the engine's message, naming the file.
    const std::string text = r.out.substr(at, end - at);
    EXPECT_NE(text.find(".\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(file) + ": "), std::string::npos) << text;
    // If the window never showed, find gives npos, the largest value, and this check fails too.
    EXPECT_LT(r.out.find("SHOWN Zentavo资产管理系统\n"), at) << r.out;
    EXPECT_EQ(r.out.find("BOX ", end), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("SHOWN 基本数据设置"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("EXIT 1\n", end), std::string::npos) << r.out;
  }
}

TEST(Startup, ARequestToStartMaximisedMaximisesTheMainWindow) {
  const Outcome r = RunProgram(LD_PROBE, {"close"}, "maximized");
  EXPECT_EQ(r.code, 0) << r.out;
  // The probe reports a window once, in the state it first sees it, so a later maximising would
  // not satisfy this.
  EXPECT_NE(r.out.find("SHOWN Zentavo资产管理系统 (maximised)\n"), std::string::npos) << r.out;
}

}  // namespace
