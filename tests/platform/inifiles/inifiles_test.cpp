// The profile reader and TIniFile against small files written by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/inifiles/IniFiles.h"
#include "platform/inifiles/Profile.h"

namespace fs = std::filesystem;

namespace {
class Ini : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ld_ini_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string p = (dir_ / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path dir_;
};

std::string Read(const std::string& path, const char* section, const char* key,
                 const char* def = "asset", DWORD size = 2048) {
  std::string buf(size, 'x');
  DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, path.c_str());
  EXPECT_EQ(buf[n], '\0');
  return buf.substr(0, n);
}
}  // namespace

TEST_F(Ini, ValuesByTheProfileRules) {
  std::string p = Write("a.INI",
                        "; a comment line\r\n"
                        "[Session]\r\n"
                        "  Alias =  other  \r\n"
                        "alias=second\r\n"
                        "quoted=\"with blanks \"\r\n"
                        "single='x'\r\n"
                        "mixed='x\"\r\n"
                        "onequote=\"\r\n"
                        "empty=\r\n"
                        "noequals\r\n"
                        "[session]\r\n"
                        "later=never\r\n"
                        "[other]\n"
                        "alias=elsewhere\n");
  struct Case {
    const char* section;
    const char* key;
    std::string want;
  } cases[] = {
      {"session", "alias", "other"},  // case of section and key; blanks trimmed; first wins
      {"SESSION", "ALIAS", "other"},
      {"session", "quoted", "with blanks "},  // quotes go, the blanks inside them stay
      {"session", "single", "x"},
      {"session", "mixed", "'x\""},  // unmatched quotes stay
      {"session", "onequote", "\""},
      {"session", "empty", ""},          // present but empty: no default
      {"session", "noequals", "asset"},  // a line without "=" holds no value
      {"session", "later", "asset"},     // only the first section of a name counts
      {"session", "missing", "asset"},
      {"nosuch", "alias", "asset"},
      {"other", "alias", "elsewhere"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Read(p, c.section, c.key), c.want) << c.section << "/" << c.key;
}

TEST_F(Ini, DefaultWhenTheFileIsMissingAndItsTrailingBlanksGo) {
  std::string p = (dir_ / "none.INI").string();
  Write("nonex.ini", "[session]\nalias=other\n");  // a longer name is another file
  EXPECT_EQ(Read(p, "session", "alias"), "asset");
  EXPECT_EQ(Read(p, "session", "alias", "asset   "), "asset");
  EXPECT_EQ(Read(p, "session", "alias", nullptr), "");
}

TEST_F(Ini, ValueIsCutToTheBuffer) {
  std::string longValue(3000, 'a');
  longValue[2046] = 'b';
  longValue[2047] = 'c';
  std::string p = Write("long.INI", "[session]\nalias=" + longValue + "\n");
  std::string got = Read(p, "session", "alias");
  EXPECT_EQ(got.size(), 2047u);
  EXPECT_EQ(got.back(), 'b');
  EXPECT_EQ(Read(p, "session", "alias", "asset", 4), "aaa");
  EXPECT_EQ(TIniFile(p).ReadString("session", "alias", "asset").Length(), 2047);
}

TEST_F(Ini, SectionAndKeyLists) {
  std::string p = Write("l.INI", "[one]\na=1\nb=2\n[two]\n");
  char buf[64];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, p.c_str());
  EXPECT_EQ(std::string(buf, n), std::string("one\0two\0", 8));
  n = GetPrivateProfileStringA("ONE", nullptr, "", buf, sizeof buf, p.c_str());
  EXPECT_EQ(std::string(buf, n), std::string("a\0b\0", 4));
  EXPECT_EQ(buf[n], '\0');
}

TEST_F(Ini, FilesThatAreNotPlainText) {
  // UTF-8 with a byte order mark, UTF-16 LE: read as text in code page 936.
  std::string utf8 = Write("u8.INI", "\xEF\xBB\xBF[session]\nalias=\xE8\xB5\x84\xE4\xBA\xA7\n");
  EXPECT_EQ(Read(utf8, "session", "alias"), "\xD7\xCA\xB2\xFA");
  std::string u16 = std::string("\xFF\xFE", 2);
  for (char c : std::string("[session]\r\nalias=x1\r\n")) u16 += std::string{c, '\0'};
  EXPECT_EQ(Read(Write("u16.INI", u16), "session", "alias"), "x1");
  // Binary bytes: whatever lines it holds count; a zero ends a line's text.
  std::string bin("\x00\x01\x02\xFF\n[session]\nalias=ok\x00junk\n\x7F\x80\x81", 32);
  EXPECT_EQ(Read(Write("bin.INI", bin), "session", "alias"), "ok");
  EXPECT_EQ(Read(Write("bin2.INI", std::string("\x00\xFF\xFE\x12\x00", 5)), "session", "alias"),
            "asset");
}

// The name finds the file whatever the case of its letters, as on the classic platform.
TEST_F(Ini, TheFileNameDoesNotHeedCase) {
  Write("ledgerdesk.ini", "[session]\nalias=lower\n");
  EXPECT_EQ(Read((dir_ / "ledgerdesk.INI").string(), "session", "alias"), "lower");
  Write("LedgerDesk.INI", "[session]\nalias=exact\n");
  EXPECT_EQ(Read((dir_ / "LedgerDesk.INI").string(), "session", "alias"), "exact");
}

// The file name is text in code page 936, as the path helpers give it; on disk it is
// spelled in UTF-8.
TEST_F(Ini, AFileInAChineseDirectory) {
  fs::create_directories(dir_ / "资产");
  Write("资产/台账.INI", "[session]\nalias=cn\n");
  std::string text = AnsiString::FromUtf8((dir_ / "资产/台账.INI").string()).bytes();
  EXPECT_EQ(Read(text, "session", "alias"), "cn");
  EXPECT_EQ(TIniFile(AnsiString(text)).ReadString("session", "alias", "asset"), "cn");
  // A name in the file system's own spelling is taken as it stands.
  EXPECT_EQ(Read((dir_ / "资产/台账.INI").string(), "session", "alias"), "cn");
}

TEST(IniPath, ExtensionAndDirectoryRules) {
  struct Case {
    const char* exe;
    const char* ini;
    const char* dir;
  } cases[] = {
      {"/opt/tools/ledgerdesk.exe", "/opt/tools/ledgerdesk.INI", "/opt/tools/"},
      {"/opt/tools/ledgerdesk", "/opt/tools/ledgerdesk.INI", "/opt/tools/"},
      {"/opt/my.tools/ledgerdesk", "/opt/my.tools/ledgerdesk.INI", "/opt/my.tools/"},
      {"/opt/a.b.c", "/opt/a.b.INI", "/opt/"},
      {"ledgerdesk", "ledgerdesk.INI", ""},
      // A double-byte character in the directory name.
      {"/opt/\xD7\xCA.x/ledgerdesk", "/opt/\xD7\xCA.x/ledgerdesk.INI", "/opt/\xD7\xCA.x/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChangeFileExt(c.exe, ".INI"), AnsiString(c.ini)) << c.exe;
    EXPECT_EQ(ExtractFilePath(c.exe), AnsiString(c.dir)) << c.exe;
  }
}

// Whatever the file holds, the result fits the buffer, ends in a zero, and is the value
// of the first matching line or the default.
TEST_F(Ini, AnyBytesGiveAResultThatFitsTheBuffer) {
  std::mt19937 rnd(11);
  const std::string alphabet("[]=\r\n \t'\"sSaA;\x00\xFF\xFE\xEF\xBB\xBF\x00", 21);
  for (int i = 0; i < 2000; ++i) {
    std::string bytes;
    for (int n = static_cast<int>(rnd() % 64); n > 0; --n)
      bytes += alphabet[rnd() % alphabet.size()];
    std::string p = Write("r.INI", bytes);
    for (DWORD size : {1u, 2u, 5u, 64u}) {
      char buf[64];
      std::memset(buf, 'x', sizeof buf);
      DWORD n = GetPrivateProfileStringA("s", "a", "dflt", buf, size, p.c_str());
      ASSERT_LT(n, size);
      ASSERT_EQ(buf[n], '\0');
      n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, size, p.c_str());
      ASSERT_LE(n, size > 1 ? size - 1 : 0u);
    }
  }
}
