/*
 * Checks how the engine finds its configuration file and what it takes from it. One test asks only
 * for the path; the others write a file into a scratch folder, point LEDGERDESK_ENGINE_CONFIG at
 * it and query Instance(). They unset the variable as soon as Instance() returns, so the file must
 * have been located by then.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dbf/Engine.h"
#include "tests/platform/dbf/TestSupport.h"

namespace {

TEST(Configuration, PathFollowsTheEnvironment) {
  setenv("LEDGERDESK_ENGINE_CONFIG", "/x/engine.cfg", 1);
  EXPECT_EQ(dbf::Configuration::ConfigPath(), "/x/engine.cfg");
  // Each variable is removed before the next is tried, or it could still decide the path.
  unsetenv("LEDGERDESK_ENGINE_CONFIG");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(dbf::Configuration::ConfigPath(), "/cfg/ledgerdesk/engine.cfg");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(dbf::Configuration::ConfigPath(), "/home/u/.config/ledgerdesk/engine.cfg");
}

TEST(Configuration, ReadsAliasesAndNeverWritesTheFile) {
  dbftest::ScratchDir dir;
  std::string file = dir / "engine.cfg";
  const std::string text =
      "; aliases\n[asset]\nPATH=/data/assets\n\n[Other]\nTYPE = STANDARD\npath = /o/\n"
      "driver=dbase\n# end\n";
  dbftest::WriteAll(file, text);
  setenv("LEDGERDESK_ENGINE_CONFIG", file.c_str(), 1);
  auto& c = dbf::Configuration::Instance();
  unsetenv("LEDGERDESK_ENGINE_CONFIG");
  ASSERT_TRUE(c.HasAlias("ASSET"));
  auto a = c.FindAlias("Asset");
  ASSERT_TRUE(a);
  // Lookup ignores case, but the name keeps the file's spelling. [asset] gives only PATH, so the
  // type and driver below are defaults, and the path gains its closing slash.
  EXPECT_EQ(a->name, "asset");
  EXPECT_EQ(a->path, "/data/assets/");
  EXPECT_EQ(a->type, "STANDARD");
  EXPECT_EQ(a->driver, "dbase");
  EXPECT_EQ(c.FindAlias("other")->path, "/o/");
  EXPECT_FALSE(c.HasAlias("none"));

  c.AddAlias({"session", "STANDARD", "/s", "dbase"});
  EXPECT_EQ(c.FindAlias("SESSION")->path, "/s/");
  // ASSET collides with asset because names ignore case. Neither refused alias may leave a trace:
  // the count of 3 is asset, Other and session.
  EXPECT_THROW(c.AddAlias({"ASSET", "STANDARD", "/y/", "dbase"}), dbf::Error);
  EXPECT_THROW(c.AddAlias({"", "STANDARD", "/y/", "dbase"}), dbf::Error);
  EXPECT_EQ(c.Aliases().size(), 3u);
  EXPECT_EQ(dbftest::ReadAll(file), text);
}

// The engine-wide sync setting comes before the first section; a key of that name inside
// an alias is the alias's own.
TEST(Configuration, SyncEachPostIsOffUnlessTheFileTurnsItOn) {
  dbftest::ScratchDir dir;
  std::string file = dir / "engine.cfg";
  // The two values disagree on purpose: a reader that ignored sections would let the later FALSE
  // win.
  dbftest::WriteAll(file,
                    "; engine\nSync Each Post = on\n[asset]\nPATH=/a\nSYNC EACH POST=FALSE\n");
  setenv("LEDGERDESK_ENGINE_CONFIG", file.c_str(), 1);
  auto& c = dbf::Configuration::Instance();
  unsetenv("LEDGERDESK_ENGINE_CONFIG");
  EXPECT_TRUE(c.SyncEachPost());
  EXPECT_EQ(c.FindAlias("asset")->path, "/a/");
}

}  // namespace
