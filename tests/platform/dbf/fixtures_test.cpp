// Every value of every table that TDbf wrote, against the description it was made from.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/dbf/Engine.h"
#include "platform/rtl/CodePage.h"
#include "tests/platform/dbf/Json.h"
#include "tests/platform/dbf/TestSupport.h"

namespace {

using dbftest::FixtureDir;
using testjson::Json;

// Used only in failure messages. Text is turned into UTF-8 to be readable; doubles print with six
// decimals, so two that differ by less can look alike.
std::string Describe(const dbf::Value& v) {
  if (dbf::IsNull(v)) return "null";
  if (auto s = std::get_if<std::string>(&v))
    return std::string(1, '\'').append(rtl::Cp936ToUtf8(*s)).append(1, '\'');
  if (auto d = std::get_if<double>(&v)) return std::to_string(*d);
  if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (auto b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (auto d = std::get_if<dbf::Date>(&v))
    return std::to_string(d->year) + "-" + std::to_string(d->month) + "-" + std::to_string(d->day);
  if (auto t = std::get_if<dbf::Timestamp>(&v))
    return std::to_string(t->date.year) + "-" + std::to_string(t->date.month) + "-" +
           std::to_string(t->date.day) + "+" + std::to_string(t->msecOfDay) + "ms";
  return "?";
}

// Takes YYYYMMDD from the first eight characters and ignores the rest, so the '@' case can pass
// its longer text. "20240131" gives 2024, 1, 31.
dbf::Date DateOf(const std::string& s) {
  return dbf::Date{std::stoi(s.substr(0, 4)), std::stoi(s.substr(4, 2)), std::stoi(s.substr(6, 2))};
}

// What the description's value must read back as, in the engine's terms.
dbf::Value Expected(const dbf::FieldDef& f, const Json& j, std::size_t index) {
  if (f.type == '+' && j.kind == Json::Null)
    return static_cast<std::int64_t>(index);  // TDbf numbers new records from 0
  if (j.kind == Json::Null) return {};
  if (j.kind == Json::Object) {  // raw bytes put in after TDbf wrote the file
    std::string raw = j["raw"].str;
    // Only the first byte counts for a logical field. Anything outside the two sets, including a
    // blank or an empty string, is expected as null.
    if (f.type == 'L') {
      char c = raw.empty() ? ' ' : raw[0];
      if (std::string("TtYy").find(c) != std::string::npos) return true;
      if (std::string("FfNn").find(c) != std::string::npos) return false;
      return {};
    }
    // For other types the raw bytes are expected back unchanged, with no code page conversion.
    return raw;
  }
  switch (f.type) {
    case 'C':
    case 'M':
      // Empty text is expected back as null, for character and memo fields alike.
      if (j.str.empty()) return {};
      return rtl::Utf8ToCp936(j.str);
    case 'D':
      return DateOf(j.str);
    case 'L':
      return j.kind == Json::Bool ? j.b : (j.str == "T");
    case 'I':
    case '+':
      return static_cast<std::int64_t>(j.num);
    case '@': {
      // The text is YYYYMMDDHHMMSS. "20240131123045" gives 12 * 3600 + 30 * 60 + 45 = 45045
      // seconds, so 45045000 ms.
      const std::string& s = j.str;
      int ms = (std::stoi(s.substr(8, 2)) * 3600 + std::stoi(s.substr(10, 2)) * 60 +
                std::stoi(s.substr(12, 2))) *
               1000;
      return dbf::Timestamp{DateOf(s), ms};
    }
    default:
      return j.num;
  }
}

// Doubles may differ by 1e-9 of b, or by 1e-9 outright when b is below 1 in size: for b = 1000000
// the slack is 0.001. Other pairs must match in type as well as value, so the integer 5 does not
// equal the double 5.0.
bool Same(const dbf::Value& a, const dbf::Value& b) {
  auto da = std::get_if<double>(&a);
  auto db = std::get_if<double>(&b);
  if (da && db) return std::fabs(*da - *db) <= 1e-9 * std::max(1.0, std::fabs(*db));
  return a == b;
}

struct Folder {
  const char* dir;
  const char* json;
};

// GoogleTest finds this by its name and argument type. Without it the parameter would be printed
// as raw bytes, here two pointers.
void PrintTo(const Folder& f, std::ostream* os) { *os << f.dir; }

class Fixtures : public ::testing::TestWithParam<Folder> {};

// Walks the folder's JSON description and holds each table listed there to it: first level and
// fields, then record by record.
TEST_P(Fixtures, EveryValueReadsAsDescribed) {
  const Folder folder = GetParam();
  Json desc = testjson::ParseJson(dbftest::ReadAll(FixtureDir(folder.dir) + folder.json));
  int tables = 0;
  for (const Json& t : desc["tables"].items) {
    std::string file = t["file"].str;
    SCOPED_TRACE(std::string(folder.dir) + "/" + file);
    auto table = dbf::Table::Open(FixtureDir(folder.dir) + file, dbf::OpenMode::ReadOnly);
    int level = static_cast<int>(t["level"].num);
    EXPECT_EQ(static_cast<int>(table->level()), level);
    // The language driver is not compared for level 3. For other levels a description without
    // langid means 0x4D.
    if (level != 3) {
      EXPECT_EQ(table->languageDriver(), t.Find("langid") ? t["langid"].num : 0x4D);
    }
    const auto& fields = table->fields();
    // This must stop the test on a mismatch, because the loop below indexes both lists with the
    // same i.
    ASSERT_EQ(fields.size(), t["fields"].items.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const Json& jf = t["fields"].items[i];
      EXPECT_EQ(fields[i].name, jf["name"].str);
      EXPECT_EQ(std::string(1, fields[i].type), jf["type"].str);
      if (jf.Find("size")) {
        EXPECT_EQ(fields[i].length, jf["size"].num) << fields[i].name;
      }
      if (jf.Find("dec")) {
        EXPECT_EQ(fields[i].decimals, jf["dec"].num) << fields[i].name;
      }
    }
    const auto& records = t["records"].items;
    // Deleted records count too: the description lists them in their physical place.
    ASSERT_EQ(table->RecordCount(), records.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
      const Json& jr = records[r];
      // A record is described either as a plain list of values or, when it needs a deleted flag,
      // as an object holding that list under "values".
      bool deleted = jr.kind == Json::Object && jr["deleted"].b;
      const Json& values = jr.kind == Json::Object ? jr["values"] : jr;
      // Record numbers start at 1 while r starts at 0. Expected gets the plain r, since the '+'
      // fields are numbered from 0.
      dbf::Record rec = table->Read(static_cast<dbf::RecNo>(r + 1));
      EXPECT_EQ(rec.recno, r + 1);
      EXPECT_EQ(rec.deleted, deleted) << "record " << r + 1;
      ASSERT_EQ(rec.values.size(), fields.size());
      for (std::size_t i = 0; i < fields.size(); ++i) {
        dbf::Value want = Expected(fields[i], values.items[i], r);
        EXPECT_TRUE(Same(rec.values[i], want))
            << "record " << r + 1 << " field " << fields[i].name << ": read "
            << Describe(rec.values[i]) << ", described " << Describe(want);
      }
    }
    ++tables;
  }
  // A description that lists no tables would otherwise pass without checking anything.
  EXPECT_GT(tables, 0);
}

INSTANTIATE_TEST_SUITE_P(Tdbf, Fixtures,
                         ::testing::Values(Folder{"asset-level3", "asset-level3.json"},
                                           Folder{"asset-level4", "asset-level4.json"},
                                           Folder{"asset-level7", "asset-level7.json"},
                                           Folder{"edge", "edge.json"}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so asset-level3 becomes asset_level3.
                           std::string n = info.param.dir;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

TEST(Fixtures, PhysicalCursorSkipsDeletedRecords) {
  auto t = dbf::Table::Open(FixtureDir("edge") + "deleted.dbf", dbf::OpenMode::ReadOnly);
  auto c = t->OpenCursor();
  std::vector<dbf::RecNo> seen;
  // 0 is no record number, so it ends the walk. Records 2 and 4 are passed over.
  for (dbf::RecNo r = c->First(); r; r = c->Next()) seen.push_back(r);
  EXPECT_EQ(seen, (std::vector<dbf::RecNo>{1, 3, 5}));
  EXPECT_EQ(c->Next(), 0u);  // stays after the last
  // After running off the end, one step back lands on the last live record, not on the one before
  // it.
  EXPECT_EQ(c->Prior(), 5u);
  EXPECT_EQ(c->Prior(), 3u);
  EXPECT_EQ(c->Last(), 5u);
  EXPECT_EQ(c->GoTo(2), 0u);  // deleted
  EXPECT_EQ(c->GoTo(3), 3u);
  EXPECT_EQ(c->Prior(), 1u);
  // Running off the front mirrors the end: the cursor stands before the first record, and Next
  // gives record 1 again.
  EXPECT_EQ(c->Prior(), 0u);
  EXPECT_EQ(c->Next(), 1u);
}

TEST(Fixtures, CodePage936BytesAreKeptAsStored) {
  auto t = dbf::Table::Open(FixtureDir("edge") + "cp936.dbf", dbf::OpenMode::ReadOnly);
  EXPECT_EQ(t->languageDriver(), 0x4D);
  // The expected strings are the stored code page bytes, not UTF-8: the engine hands text over
  // unconverted, and the single byte 0x80 must survive too.
  EXPECT_EQ(std::get<std::string>(t->Read(1).values[0]), "\xD7\xCA\xB2\xFA\xB9\xDC\xC0\xED");
  EXPECT_EQ(std::get<std::string>(t->Read(3).values[0]), "\x80 euro");
}

TEST(Fixtures, FieldIndexIgnoresCase) {
  auto t = dbf::Table::Open(FixtureDir("asset-level4") + "param.dbf", dbf::OpenMode::ReadOnly);
  // Field indexes start at 0, so a missing field is reported as -1.
  EXPECT_EQ(t->FieldIndex("param"), 0);
  EXPECT_EQ(t->FieldIndex("PaRaM"), 0);
  EXPECT_EQ(t->FieldIndex("nope"), -1);
}

}  // namespace
