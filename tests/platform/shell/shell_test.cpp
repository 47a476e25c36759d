// ShellExecuteA: which requests reach the opener, and the desktop opener getting the link as
// one argument (a stand-in xdg-open on PATH writes down what it was given).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/shell/ShellApi.h"

namespace fs = std::filesystem;

namespace {

// While the recorder lives it takes the place of the desktop opener, so the request is kept for
// inspection and no browser or mail program starts.
TEST(ShellExecute, DefaultVerbHandsTheLinkOverOnce) {
  shell::RecordingOpener rec;
  // A made-up handle; the test compares its value and does not use it as a window.
  auto* owner = reinterpret_cast<HWND>(0x1234);
  // ShellExecute reports success with a value above 32; smaller values are error codes.
  EXPECT_GT(
      ShellExecuteA(owner, nullptr, "mailto:author@example.org", nullptr, nullptr, SW_SHOWNORMAL),
      32);
  // An assertion that stops the test, because the lines below index the first request.
  ASSERT_EQ(rec.Requests().size(), 1u);
  EXPECT_EQ(rec.Requests()[0].owner, owner);
  EXPECT_EQ(rec.Requests()[0].file, AnsiString("mailto:author@example.org"));
  EXPECT_EQ(rec.Requests()[0].showCmd, SW_SHOWNORMAL);
  EXPECT_TRUE(rec.Requests()[0].directory.IsEmpty());

  // Every call is a request of its own.
  ShellExecuteA(owner, "open", "https://www.example.com", nullptr, nullptr, SW_SHOWNORMAL);
  ASSERT_EQ(rec.Requests().size(), 2u);
  EXPECT_EQ(rec.Requests()[1].file, AnsiString("https://www.example.com"));
}

// A verb other than open, extra parameters, and a null or empty file are each turned down with
// their own code before the opener is asked.
TEST(ShellExecute, RefusedRequestsNeverReachTheOpener) {
  struct Case {
    const char* operation;
    const char* file;
    const char* parameters;
    HINSTANCE result;
  };
  const Case cases[] = {
      {"print", "https://www.example.com", nullptr, SE_ERR_NOASSOC},
      {"runas", "https://www.example.com", nullptr, SE_ERR_NOASSOC},
      {nullptr, "https://www.example.com", "--new-window", SE_ERR_NOASSOC},
      {nullptr, nullptr, nullptr, SE_ERR_FNF},
      {nullptr, "", nullptr, SE_ERR_FNF},
  };
  // One recorder spans the whole table, so the single check after the loop covers each case.
  shell::RecordingOpener rec;
  for (const Case& c : cases) {
    EXPECT_EQ(ShellExecuteA(nullptr, c.operation, c.file, c.parameters, nullptr, SW_SHOWNORMAL),
              c.result)
        << (c.operation ? c.operation : "(null)") << " " << (c.file ? c.file : "(null)");
  }
  EXPECT_TRUE(rec.Requests().empty());
}

// Here the opener is asked and says no, so the request is recorded even though the caller gets an
// error. A request refused earlier would leave the count at 0.
TEST(ShellExecute, ReportsWhenTheOpenerCannotTakeTheLink) {
  shell::RecordingOpener rec(/*accept=*/false);
  EXPECT_EQ(
      ShellExecuteA(nullptr, nullptr, "mailto:a@example.org", nullptr, nullptr, SW_SHOWNORMAL),
      SE_ERR_NOASSOC);
  EXPECT_EQ(rec.Requests().size(), 1u);
}

// Recorders nest like a stack. The outer one ends with one request, not two, which shows both that
// the inner one kept its call to itself and that its end put the outer one back.
TEST(ShellExecute, RecorderRestoresThePreviousOpener) {
  shell::RecordingOpener outer;
  {
    shell::RecordingOpener inner;
    ShellExecuteA(nullptr, nullptr, "https://www.example.com", nullptr, nullptr, SW_SHOWNORMAL);
    EXPECT_EQ(inner.Requests().size(), 1u);
  }
  ShellExecuteA(nullptr, nullptr, "https://www.example.com", nullptr, nullptr, SW_SHOWNORMAL);
  EXPECT_EQ(outer.Requests().size(), 1u);
}

// Puts a directory of our own first on PATH for the life of the fixture.
class DesktopOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name make the directory distinct, so tests running in parallel
    // do not read each other's files.
    dir_ = fs::temp_directory_path() /
           ("ld_shell_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run may have left; an old "args" file would end the wait at once with
    // stale text.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const char* path = std::getenv("PATH");
    // Copied into a string, since the pointer from getenv may not stay valid after setenv changes
    // the variable.
    oldPath_ = path ? path : "";
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // With this as the whole PATH, an opener installed on the machine cannot be found.
  void UseOnlyOurDirectory() { setenv("PATH", dir_.c_str(), 1); }

  // A stand-in opener that writes its argument count and each argument on a line.
  void InstallFakeOpener() {
    const fs::path script = dir_ / "xdg-open";
    // The script writes to args.tmp and then renames it to args. A rename within one directory
    // shows the finished file in one step, so the waiting test cannot read half of it. The stream
    // is a temporary and closes at the end of the statement, before the script can be run.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '"
                          << (dir_ / "args.tmp").string() << "'\n"
                          << "mv '" << (dir_ / "args.tmp").string() << "' '"
                          << (dir_ / "args").string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    // Our directory comes first and so wins over a real xdg-open; the system directories stay
    // because the script needs mv.
    setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1);
  }

  // The opener is a separate process and may finish after ShellExecuteA has returned, so this
  // polls for up to 500 times 10 ms, about five seconds. On a timeout it returns an empty text,
  // and the caller's comparison fails.
  std::string WaitForArgs() {
    const fs::path out = dir_ / "args";
    for (int i = 0; i < 500 && !fs::exists(out); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  std::string oldPath_;
};

// The link is full of characters a shell would act on: a space, a semicolon, quotes and two forms
// of command substitution. It must arrive unchanged with an argument count of 1.
TEST_F(DesktopOpenerTest, LinkIsOneArgumentNeverACommandLine) {
  InstallFakeOpener();
  const std::string link =
      "https://www.example.com/a b;touch '" + (dir_ / "pwned").string() + "' $(id) `id` \"q\"";
  EXPECT_EQ(ShellExecuteA(nullptr, nullptr, link.c_str(), nullptr, nullptr, SW_SHOWNORMAL), SE_OK);
  EXPECT_EQ(WaitForArgs(), "1\n" + link + "\n");
  // Had a shell parsed the link, its touch command would have created this file.
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(DesktopOpenerTest, ChineseTextReachesTheOpenerAsUtf8) {
  InstallFakeOpener();
  // The string holds code page 936 bytes and goes in that way through c_str(); the script must
  // receive the same text as UTF-8.
  const AnsiString link = AnsiString::FromUtf8("mailto:作者@example.org");
  EXPECT_EQ(ShellExecuteA(nullptr, nullptr, link.c_str(), nullptr, nullptr, SW_SHOWNORMAL), SE_OK);
  EXPECT_EQ(WaitForArgs(), "1\nmailto:作者@example.org\n");
}

// No script is installed here, so the directory on PATH is empty and the search for an opener
// fails.
TEST_F(DesktopOpenerTest, MissingOpenerReportsNoAssociation) {
  UseOnlyOurDirectory();
  EXPECT_EQ(
      ShellExecuteA(nullptr, nullptr, "https://www.example.com", nullptr, nullptr, SW_SHOWNORMAL),
      SE_ERR_NOASSOC);
}

}  // namespace
