// The hand-off outlives the program: param.dbf is a file, so a history window made in the
// next run lists the asset handed over in the run before, the hidden one of start-up too.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/SampleDatabase.h"

namespace {

std::string RunProgram(const std::string& config, const QStringList& args) {
  return testsupport::RunProgram(LD_HISTORY_PROBE, args, config).out;
}

TEST(SecondRun, AHistoryWindowFromTheMenuListsTheAssetHandedOverInTheRunBefore) {
  testsupport::TempFolder sample(true);  // param.dbf names A0001
  const std::string config = testsupport::WriteEngineConfig(sample.Path(), sample.Path());

  const std::string first = RunProgram(config, {"handoff", "A0005"});
  EXPECT_EQ(first, "START A0001\nOPENED A0005 A0005\nEXIT 0\n");

  const std::string second = RunProgram(config, {"menu"});
  EXPECT_EQ(second, "START A0005 A0005\nOPENED A0005 A0005\nEXIT 0\n");
}

}  // namespace
