// Filter texts: the parser, and the view they give in file order and on a tag whose key
// is the filter's field (where the cursor walks only the matching keys).
#include <gtest/gtest.h>

#include <random>

#include "platform/db/Filter.h"
#include "tests/platform/db/DbTestSupport.h"

using namespace dbtest;

TEST(Filter, ParsesTheOneFormAndRejectsEveryOther) {
  struct Case {
    const char* text;
    const char* field;
    std::string value;
    bool prefix;
  } good[] = {
      {"type='PC'", "type", "PC", false},
      {"assetno='A''7'", "assetno", "A'7", false},
      {"type='PC*'", "type", "PC", true},
      {"type='*'", "type", "*", false},  // "*" alone is an ordinary literal
      {"type=''", "type", "", false},
      {" TYPE = 'a b' ", "TYPE", "a b", false},
      {"type=''''", "type", "'", false},
  };
  for (const Case& c : good) {
    auto f = ParseFilter(c.text);
    ASSERT_TRUE(f.has_value()) << c.text;
    EXPECT_EQ(f->fieldName, c.field) << c.text;
    EXPECT_EQ(f->value, c.value) << c.text;
    EXPECT_EQ(f->prefix, c.prefix) << c.text;
  }
  EXPECT_FALSE(ParseFilter("").has_value());
  EXPECT_FALSE(ParseFilter("   ").has_value());
  auto exact = ParseFilter("type='PC*'", /*partialCompare=*/false);
  EXPECT_EQ(exact->value, "PC*");
  EXPECT_FALSE(exact->prefix);
  for (const char* bad : {"type", "type=PC", "type='PC", "type='a'b'", "type<>'PC'",
                          "type='PC' and x='y'", "='PC'", "type=\"PC\""}) {
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ParseFilter(bad); }),
              std::string("Invalid filter expression: '") + bad + "'")
        << bad;
  }
}

namespace {
// A table with these TYPE values, with or without a tag TYPE on it.
AnsiString TypesTable(bool tagged) {
  AnsiString db = EmptyDatabase();
  std::vector<dbf::CreateTagOptions> tags;
  if (tagged) tags.push_back({"TYPE", "TYPE", "", false, false});
  auto t = dbf::Table::Create(DirectoryOf(db) + "T.dbf", dbf::Level::IV,
                              {{"TYPE", 'C', 10, 0}, {"N", 'N', 4, 0}}, 0x4D, tags);
  int n = 0;
  for (const char* v : {"PC", "pc", "PC1", "Other", "a'b", "PC", "PCX", "P", "", "PC*"})
    t->Append({*v ? dbf::Value(std::string(v)) : dbf::Value(), static_cast<double>(++n)});
  return db;
}

std::string View(TTable& t) {
  std::string out;
  for (t.First(); !t.Eof(); t.Next())
    out += IntToStr(t.FieldByName("N")->AsInteger()).bytes() + " ";
  return out;
}
}  // namespace

class FilterView : public ::testing::TestWithParam<bool> {};

TEST_P(FilterView, ExactCaseSensitiveAndTheStarPrefix) {
  bool tagged = GetParam();
  TTable t(nullptr);
  t.SetName("Table1");
  t.SetDatabaseName(TypesTable(tagged));
  t.SetTableName("T.dbf");
  if (tagged) t.SetIndexName("TYPE");
  t.Open();
  struct Case {
    const char* filter;
    const char* file;    // record numbers passing, in file order
    const char* tagged;  // in TYPE order
  } cases[] = {
      {"type='PC'", "1 6 ", "1 6 "},
      {"type='pc'", "2 ", "2 "},
      {"type='PC1'", "3 ", "3 "},
      {"type='PC*'", "1 3 6 7 10 ", "1 6 10 3 7 "},
      {"type='a''b'", "5 ", "5 "},
      {"type='P'", "8 ", "8 "},
      {"type='*'", "", ""},
      {"type='Q*'", "", ""},
      {"", "1 2 3 4 5 6 7 8 9 10 ", nullptr},
  };
  t.SetFiltered(true);
  for (const Case& c : cases) {
    t.SetFilter(c.filter);
    if (c.tagged || !tagged) {
      EXPECT_EQ(View(t), tagged ? c.tagged : c.file) << c.filter;
    }
  }
  // Without partial comparison the "*" is part of the value; switching back widens again.
  t.SetFilter("type='PC*'");
  t.SetFilterOptions(foNoPartialCompare);
  EXPECT_EQ(View(t), "10 ");
  t.SetFilterOptions(0);
  EXPECT_EQ(View(t), tagged ? "1 6 10 3 7 " : "1 3 6 7 10 ");
  t.SetFilter("type='PC1'");
  EXPECT_EQ(t.RecordCount(), 1);
  t.SetFiltered(false);
  EXPECT_EQ(t.RecordCount(), 10);
  // A bad text is refused and leaves the filter in force.
  t.SetFiltered(true);
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { t.SetFilter("type like 'PC'"); }),
            "Table1: Invalid filter expression: 'type like 'PC''");
  EXPECT_EQ(t.Filter(), "type='PC1'");
  EXPECT_EQ(View(t), "3 ");
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { t.SetFilter("nosuch='x'"); }),
            "Table1: Field 'nosuch' not found");
}

TEST_P(FilterView, FilteredOnWithAnEmptyTextMakesTheFirstRecordCurrent) {
  TTable t(nullptr);
  t.SetDatabaseName(TypesTable(GetParam()));
  t.SetTableName("T.dbf");
  t.SetFiltered(true);  // on a closed table: kept for the opening
  t.Open();
  t.Last();
  t.SetFiltered(true);
  EXPECT_EQ(t.FieldByName("N")->AsInteger(), 1);
  EXPECT_FALSE(t.Eof());
}

// Another component changes the current record so that it no longer passes: a refresh
// makes the next record current, or the previous one when there is no next.
TEST_P(FilterView, RefreshMovesOnWhenTheCurrentRecordLeavesTheFilter) {
  const bool tagged = GetParam();
  AnsiString db = TypesTable(tagged);
  TTable t(nullptr), other(nullptr);
  for (TTable* x : {&t, &other}) {
    x->SetDatabaseName(db);
    x->SetTableName("T.dbf");
    if (tagged) x->SetIndexName("TYPE");
  }
  t.SetFilter("type='PC*'");  // file order 1 3 6 7 10, TYPE order 1 6 10 3 7
  t.SetFiltered(true);
  t.Open();
  other.Open();
  auto retype = [&](int n) {
    other.SetFilter("N='" + IntToStr(n).bytes() + "'");
    other.SetFiltered(true);
    other.Edit();
    other.FieldByName("TYPE")->SetAsString("Q");
    other.Post();
  };
  auto current = [&] { return static_cast<int>(t.FieldByName("N")->AsInteger()); };
  t.Last();
  retype(current());
  t.Refresh();
  EXPECT_EQ(current(), tagged ? 3 : 7);
  EXPECT_FALSE(t.Eof());
  t.First();
  retype(current());
  t.Refresh();
  EXPECT_EQ(current(), tagged ? 6 : 3);
  EXPECT_EQ(View(t), tagged ? "6 10 3 " : "3 6 7 ");
  // Its own post takes the last record out (to a type before the filter's): the refresh
  // goes back from where the record stood, behind another of its old type, not from
  // where its new type would stand.
  other.SetFiltered(false);
  other.Append();
  other.FieldByName("TYPE")->SetAsString("PC1");
  other.FieldByName("N")->SetAsInteger(11);
  other.Post();
  t.Refresh();
  t.Last();
  ASSERT_EQ(current(), 11);
  t.Edit();
  t.FieldByName("TYPE")->SetAsString("A");
  t.Post();
  t.Refresh();
  ASSERT_FALSE(t.IsEmpty());
  EXPECT_EQ(current(), tagged ? 3 : 7);
  // The same after editing the record again and cancelling that: it still stood where
  // the window read it.
  t.Last();
  t.Edit();
  t.FieldByName("TYPE")->SetAsString("A");
  t.Post();
  t.Edit();
  t.Cancel();
  t.Refresh();
  ASSERT_FALSE(t.IsEmpty());
  EXPECT_EQ(current(), tagged ? 10 : 6);
}

INSTANTIATE_TEST_SUITE_P(FileOrderAndTag, FilterView, ::testing::Values(false, true));

// Any value quoted the way the handlers quote it reads back as itself; any other text
// is either a filter or the filter error, never anything else.
TEST(Filter, QuotedValuesRoundTripAndNoTextBreaksTheParser) {
  std::mt19937 rnd(7);
  const std::string alphabet = std::string("ab'* =\t\"PC") + "\xD7\xCA\x81\x40";
  for (int i = 0; i < 5000; ++i) {
    std::string value;
    for (int n = static_cast<int>(rnd() % 12); n > 0; --n)
      value += alphabet[rnd() % alphabet.size()];
    auto f = ParseFilter("type=" + AnsiString(value).QuotedStr().bytes());
    ASSERT_TRUE(f.has_value()) << value;
    bool prefix = value.size() >= 2 && value.back() == '*';
    EXPECT_EQ(f->prefix, prefix) << value;
    EXPECT_EQ(f->value, prefix ? value.substr(0, value.size() - 1) : value) << value;
    try {
      ParseFilter(AnsiString(value));
    } catch (const EDatabaseError&) {
    }
  }
}
