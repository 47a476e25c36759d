// What ledgerdesk writes, read by two independent readers: TDbf (dbfpeer check) and
// Python's dbfread (value for value, code page included).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dbf/Engine.h"
#include "platform/dbf/FieldCodec.h"
#include "platform/rtl/CodePage.h"
#include "tests/platform/dbf/PeerSupport.h"
#include "tests/platform/dbf/TestSupport.h"

namespace {

using dbf::Date;
using dbf::Level;
using dbf::Value;
using dbftest::ScratchDir;

// Gives a value the same text as the dump script does: null is empty, text goes to UTF-8, logicals
// are T or F, and doubles have four decimals whatever the field's own, so 4599.0 becomes
// 4599.0000. Other types take the engine's text.
std::string Canon(const dbf::FieldDef& f, const Value& v) {
  if (dbf::IsNull(v)) return "";
  if (auto s = std::get_if<std::string>(&v)) return rtl::Cp936ToUtf8(*s);
  if (auto b = std::get_if<bool>(&v)) return *b ? "T" : "F";
  if (auto d = std::get_if<double>(&v)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", *d);
    return buf;
  }
  return dbf::ValueText(f, v);
}

// The lines dbfread_dump.py prints for the table's live records.
std::string OurLines(dbf::Table& t) {
  // The code page the reader found in the header is part of the comparison, so a wrong one fails
  // even where the values are plain ASCII.
  std::string out = "encoding cp936\n";
  for (dbf::RecNo r = 1; r <= t.RecordCount(); ++r) {
    dbf::Record rec = t.Read(r);
    if (rec.deleted) continue;
    for (std::size_t i = 0; i < rec.values.size(); ++i) {
      if (i) out += '|';
      out += Canon(t.fields()[i], rec.values[i]);
    }
    out += '\n';
  }
  return out;
}

// RATE must stay the last field: level III goes without it, and FillClassic fits its rows to that
// by dropping their last value.
std::vector<dbf::FieldDef> ClassicFields(Level level) {
  std::vector<dbf::FieldDef> f = {{"NAME", 'C', 20, 0}, {"PRICE", 'N', 12, 2},
                                  {"QTY", 'N', 6, 0},   {"WHEN", 'D', 8, 0},
                                  {"OK", 'L', 1, 0},    {"NOTE", 'M', 10, 0}};
  if (level != Level::III) f.push_back({"RATE", 'F', 10, 4});
  return f;
}

void FillClassic(dbf::Table& t) {
  bool f = t.level() != Level::III;
  // The row is taken by value, so dropping RATE for level III changes only the copy.
  auto row = [&](std::vector<Value> v) {
    if (!f) v.pop_back();
    return t.Append(v);
  };
  row({rtl::Utf8ToCp936("联想台式机"), 4599.0, std::int64_t{3}, Date{2019, 3, 15}, true,
       rtl::Utf8ToCp936("短备注"), 3.1416});
  // Record 2 starts with every field null and is filled in at the end, so its memo goes from none
  // to some text.
  row({Value(), Value(), Value(), Value(), Value(), Value(), Value()});
  // No euro sign here: Python's cp936 codec lacks the single byte 80 that Windows has.
  row({rtl::Utf8ToCp936("资产管理 ＧＢＫ"), -1234.56, std::int64_t{-7}, Date{1900, 1, 1}, false,
       rtl::Utf8ToCp936(std::string(300, 'x') + "较长的备注" + std::string(600, 'y')), -0.5});
  dbf::RecNo gone =
      row({std::string("gone"), 1.0, std::int64_t{1}, Value(), Value(), Value(), 0.0});
  // Eighteen letters and one two-byte character fill NAME's 20 bytes exactly, so nothing is left
  // for padding.
  row({std::string("ABCDEFGHIJKLMNOPQR\xD7\xCA"), 0.0, std::int64_t{0}, Date{2099, 12, 31}, true,
       std::string("ascii memo"), 100.0});
  t.Delete(gone);
  std::vector<Value> changed = {std::string("changed"),
                                12.5,
                                std::int64_t{42},
                                Date{2024, 2, 29},
                                false,
                                std::string("memo after the change"),
                                0.125};
  // This row does not go through the lambda above, so it has to drop RATE itself.
  if (!f) changed.pop_back();
  t.Update(2, changed);
}

class PeerLevels : public ::testing::TestWithParam<Level> {};

TEST_P(PeerLevels, TdbfChecksWhatWeWrite) {
  std::string peer = dbftest::PeerOrSkip();
  if (peer.empty()) GTEST_SKIP() << dbftest::kNoPeer;
  ScratchDir dir;
  std::string path = dir / "T.dbf";
  {
    // The inner block closes the table before the peer opens the file.
    auto t = dbf::Table::Create(path, GetParam(), ClassicFields(GetParam()));
    FillClassic(*t);
  }
  auto [status, out] = dbftest::Run(peer + " check " + path);
  EXPECT_EQ(status, 0) << out;
}

TEST_P(PeerLevels, DbfreadReadsEveryValueAndTheCodePage) {
  if (GetParam() == Level::VII) GTEST_SKIP() << "dbfread does not read level 7 headers";
  ScratchDir dir;
  std::string path = dir / "T.dbf";
  // Here the table stays open, since OurLines reads it later. The script therefore sees only what
  // has already reached the file.
  auto t = dbf::Table::Create(path, GetParam(), ClassicFields(GetParam()));
  FillClassic(*t);
  auto [status, out] = dbftest::Run(std::string("/usr/bin/python3 ") + LD_SOURCE_DIR +
                                    "/tests/platform/dbf/dbfread_dump.py " + path);
  // 127 is the shell's answer when a command is not found. Both codes skip the test; any other
  // failure is a real one and must not pass as a missing package.
  if (status == 3 || status == 127) GTEST_SKIP() << "python3-dbfread is not installed";
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, OurLines(*t));
}

INSTANTIATE_TEST_SUITE_P(AllLevels, PeerLevels,
                         ::testing::Values(Level::III, Level::IV, Level::VII),
                         [](const auto& info) {
                           // gtest allows only letters, digits and underscores in these names, so
                           // the level is given as a number.
                           return "Level" + std::to_string(static_cast<int>(info.param));
                         });

TEST(Peer, TdbfChecksTheLevel7Types) {
  std::string peer = dbftest::PeerOrSkip();
  if (peer.empty()) GTEST_SKIP() << dbftest::kNoPeer;
  ScratchDir dir;
  std::string path = dir / "L7.dbf";
  {
    // Uses the level 7 types, and a field name longer than the ten characters of the older levels.
    // ID is passed as null in both rows.
    auto t = dbf::Table::Create(path, Level::VII,
                                {{"ID", '+', 0, 0},
                                 {"NUM", 'I', 0, 0},
                                 {"DBL", 'O', 0, 0},
                                 {"STAMP", '@', 0, 0},
                                 {"LONGFIELDNAME_OVER_TEN", 'C', 12, 0}});
    t->Append(
        {Value(), std::int64_t{1}, 1.5, dbf::Timestamp{{2024, 1, 1}, 43200000}, std::string("a")});
    // Negative numbers, a null timestamp and text with the euro sign. The dump below is searched
    // for the number and the text, so that they are compared by value and not just accepted by the
    // check.
    t->Append({Value(), std::int64_t{-2}, -2.25, Value(), rtl::Utf8ToCp936("长字段名€")});
  }
  auto [status, out] = dbftest::Run(peer + " check " + path);
  EXPECT_EQ(status, 0) << out;
  auto [dstatus, dump] = dbftest::Run(peer + " dump " + path);
  EXPECT_NE(dump.find("\"NUM\":-2"), std::string::npos) << dump;
  EXPECT_NE(dump.find("长字段名€"), std::string::npos) << dump;
}

}  // namespace
