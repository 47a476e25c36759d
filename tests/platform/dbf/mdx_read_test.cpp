// Reading the production index that another engine (TDbf) wrote: every tag of the
// fixtures walks in the order that engine gives, both ways, and checks clean.
#include <gtest/gtest.h>

#include "platform/dbf/Collation.h"
#include "platform/dbf/Key.h"
#include "tests/platform/dbf/mdx_support.h"

using namespace mdxtest;
using dbf::RecNo;

namespace {

// Relative names start at the tdbf fixture folder of the source tree, so the tests do not depend
// on the directory they run from.
std::string Fixture(const std::string& rel) {
  return std::string(LD_SOURCE_DIR) + "/tests/fixtures/tdbf/" + rel;
}

// Keeps the index together with the table it was opened against: the index supplies the walks,
// while GoTo and Check also need the record images.
struct Opened {
  Table table;
  std::unique_ptr<dbf::ProductionIndex> index;
};

Opened OpenFixture(dbf::FileSystem& fs, const std::string& base) {
  Opened o;
  o.table = ReadDbf(Fixture(base + ".dbf"));
  // The last argument is true wherever a test only reads and false where it calls Insert, so the
  // shared fixtures are opened with true.
  o.index = dbf::ProductionIndex::Open(fs, Fixture(base + ".mdx"), o.table.shape, true);
  return o;
}

struct OrderCase {
  const char* base;
  const char* tag;
  // Record numbers count from 1 and follow key order; an empty list means that the tag yields no
  // record at all.
  std::vector<RecNo> order;  // as `dbfpeer dump --tag` gives it
};

class FixtureOrder : public ::testing::TestWithParam<OrderCase> {};

// One walker serves both directions: WalkAll leaves it past the end, and WalkBack starts again
// with Last. The expected backward order is the forward one reversed, so records with equal keys
// must reverse as well. Check then compares the tags with the record images, and an empty list
// means that it found nothing wrong.
TEST_P(FixtureOrder, WalksAsThePeerDoesBothWays) {
  auto& fs = dbf::FileSystem::Default();
  const OrderCase& c = GetParam();
  Opened o = OpenFixture(fs, c.base);
  auto w = o.index->Walk(c.tag, {});
  EXPECT_EQ(WalkAll(*w), c.order);
  std::vector<RecNo> back(c.order.rbegin(), c.order.rend());
  EXPECT_EQ(WalkBack(*w), back);
  Records recs(o.table.records);
  EXPECT_EQ(o.index->Check(recs), std::vector<std::string>{});
}

// Two rows show rules that are easy to break. QTYDESC is not simply QTY reversed: records 1 and 5
// have the same quantity and stay in the order 1, 5 in both tags. UTYPE is a unique tag, so it
// lists only 2, 1 and 4, while TYPE over the same table lists 2, 5, 1, 3, 4.
INSTANTIATE_TEST_SUITE_P(
    Tags, FixtureOrder,
    ::testing::Values(
        OrderCase{"asset-level4/ASSET", "TYPE", {6,  10, 19, 3,  11, 5,  15, 1, 7,  14,
                                                 17, 8,  9,  18, 4,  12, 20, 2, 13, 16}},
        OrderCase{"asset-level7/ASSET", "type", {6,  10, 19, 3,  11, 5,  15, 1, 7,  14,
                                                 17, 8,  9,  18, 4,  12, 20, 2, 13, 16}},
        OrderCase{"edge/deleted", "CODE", {4, 1, 2, 3, 5}}, OrderCase{"edge/empty", "PARAM", {}},
        OrderCase{"edge/numbers", "PRICE", {2, 6, 1, 5, 4, 8, 7, 3}},
        OrderCase{"edge/numbers", "QTY", {2, 6, 1, 5, 4, 8, 3, 7}},
        OrderCase{"edge/numbers", "QTYDESC", {7, 3, 8, 4, 1, 5, 6, 2}},
        OrderCase{"edge/datetag", "DKEY", {2, 3, 1, 5, 4}},
        OrderCase{"edge/unique", "UTYPE", {2, 1, 4}},
        OrderCase{"edge/unique", "TYPE", {2, 5, 1, 3, 4}},
        OrderCase{"edge/exprtag", "TYPENO", {2, 3, 1, 4}},
        OrderCase{"edge/exprtag", "UPNO", {2, 3, 1, 4}},
        OrderCase{"edge/fullwidth", "NAME", {1, 4, 5, 2, 3}},
        OrderCase{"edge/level7types", "NUM", {2, 3, 1}}));

TEST(MdxRead, TagDescriptions) {
  auto& fs = dbf::FileSystem::Default();
  // The lambda returns by value, so the descriptions remain usable after the temporary Opened and
  // its index are gone.
  auto tagsOf = [&](const char* base) { return OpenFixture(fs, base).index->Tags(); };
  auto n = tagsOf("edge/numbers");
  // An assertion rather than an expectation, because the lines below index up to n[2].
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0].name, "PRICE");
  EXPECT_EQ(n[0].keyType, 'N');
  EXPECT_FALSE(n[0].descending);
  EXPECT_TRUE(n[2].descending);
  auto u = tagsOf("edge/unique");
  EXPECT_TRUE(u[0].unique);
  EXPECT_FALSE(u[1].unique);
  auto e = tagsOf("edge/exprtag");
  EXPECT_EQ(e[0].expression, "TYPE+ASSETNO");
  EXPECT_EQ(e[1].expression, "UPPER(ASSETNO)");
  EXPECT_EQ(tagsOf("edge/datetag")[0].expression, "DTOS(D)");
  EXPECT_EQ(tagsOf("edge/level7types")[0].keyType, 'N');
}

// In the whole tag the four 计算机 records 1, 7, 14 and 17 stand between record 15 and record 8. A
// range must therefore stop on both sides of that run, and a seek must be able to land on its
// first entry.
TEST(MdxRead, RangesAndSeekOnACharacterTag) {
  auto& fs = dbf::FileSystem::Default();
  Opened o = OpenFixture(fs, "asset-level4/ASSET");
  const std::string computer = "\xbc\xc6\xcb\xe3\xbb\xfa";  // 计算机
  auto exact = o.index->Walk("TYPE", {dbf::Range::Kind::Exact, computer});
  EXPECT_EQ(WalkAll(*exact), (std::vector<RecNo>{1, 7, 14, 17}));
  EXPECT_EQ(WalkBack(*exact), (std::vector<RecNo>{17, 14, 7, 1}));
  // 计 alone is a prefix of 计算机 only.
  auto prefix = o.index->Walk("TYPE", {dbf::Range::Kind::Prefix, computer.substr(0, 2)});
  EXPECT_EQ(WalkAll(*prefix), (std::vector<RecNo>{1, 7, 14, 17}));
  auto none = o.index->Walk("TYPE", {dbf::Range::Kind::Exact, "nothing"});
  // Zero stands for no record, which works because record numbers begin at 1. An empty range gives
  // it from either end.
  EXPECT_EQ(none->First(), 0u);
  EXPECT_EQ(none->Last(), 0u);

  auto all = o.index->Walk("TYPE", {});
  // Seek returns the first entry whose key is not below the text and leaves the walker there, so
  // Next carries on to 7, the second record with this key.
  EXPECT_EQ(all->Seek(computer), 1u);
  EXPECT_EQ(all->Next(), 7u);
  EXPECT_EQ(all->Seek("\xc9"), 8u);  // the first key from 扫描仪 on
  EXPECT_EQ(all->Seek("\xff"), 0u);
  EXPECT_EQ(all->Prior(), 16u);        // from past the end back onto the last key
  EXPECT_EQ(exact->Seek("\xb0"), 1u);  // before the range: its first key
  // GoTo takes the record number together with its image; record 14 is element 13 of the vector.
  // From there Next gives 17 and then 0, since the range ends, although the tag itself goes on
  // with record 8.
  EXPECT_EQ(exact->GoTo(14, o.table.records[13]), 14u);
  EXPECT_EQ(exact->Next(), 17u);
  EXPECT_EQ(exact->Next(), 0u);
  EXPECT_EQ(exact->GoTo(2, o.table.records[1]), 0u);  // not a 计算机
}

// Search text for a numeric tag is compared by value, not by character. QTY runs 2, 6, 1, 5, 4, 8,
// 3, 7, and record 3 holds 42. Seeking 42 finds it exactly, and 41.5, which no record holds, lands
// on it as the next larger value.
TEST(MdxRead, SeekOnNumericAndDateKeys) {
  auto& fs = dbf::FileSystem::Default();
  Opened n = OpenFixture(fs, "edge/numbers");
  auto qty = n.index->Walk("QTY", {});
  EXPECT_EQ(qty->Seek("0"), 1u);
  EXPECT_EQ(qty->Seek("42"), 3u);
  EXPECT_EQ(qty->Seek("41.5"), 3u);
  auto exact = n.index->Walk("QTY", {dbf::Range::Kind::Exact, "0"});
  EXPECT_EQ(WalkAll(*exact), (std::vector<RecNo>{1, 5}));
  auto desc = n.index->Walk("QTYDESC", {});
  // In a descending tag the same value is found, but Next moves to a smaller quantity: record 8
  // here, where the ascending QTY tag would go on to record 7.
  EXPECT_EQ(desc->Seek("42"), 3u);
  EXPECT_EQ(desc->Next(), 8u);
}

TEST(Collation, CodePage936PutsChineseBeforeSpacesAndLatin) {
  const auto& c = dbf::Collation::ForLanguage(0x4D);
  EXPECT_LT(c.Compare("\xd7\xca", "  ", 2), 0);
  // The first eight bytes are equal, so the Chinese character in the last two bytes decides
  // against the letters IJ.
  EXPECT_LT(c.Compare("ABCDEFGH\xd7\xca", "ABCDEFGHIJ", 10), 0);
  EXPECT_LT(c.Compare("\xb1\xca", "\xb4\xf2", 2), 0);  // GBK byte order among characters
  // A single byte 0x80 is no Chinese character, so it keeps its place after the ASCII range.
  EXPECT_LT(c.Compare("\x7f", "\x80", 1), 0);
  EXPECT_LT(c.Compare("A", "B", 1), 0);
  // Language 0 falls back to plain unsigned byte order, where 0xD7 comes after the space: the
  // reverse of the first comparison above.
  const auto& b = dbf::Collation::ForLanguage(0);
  EXPECT_TRUE(b.binary());
  EXPECT_GT(b.Compare("\xd7", " ", 1), 0);
}

// Byte 0 is 0x34 plus the count of digits before the decimal point: 42 gives 0x36, 1234.56 gives
// 0x38, and 0.001 goes down to 0x32 for its two zeros after the point. The digits follow from byte
// 2 on, two to a byte, without leading or trailing zeros, so 100 is stored as 10.
TEST(NumericKey, DigitsAsWrittenAndOrderByValue) {
  struct Case {
    const char* text;
    const char* hex;  // bytes 0 and 2.. (byte 1 holds the sign and a digit count)
    bool negative;
  };
  const Case cases[] = {
      {"0", "34 00", false},     {"1", "35 10", false},
      {"42", "36 42", false},    {"-7", "35 70", true},
      {"100", "37 10", false},   {"  1234.56", "38 12 34 56", false},
      {"0.25", "34 25", false},  {"-0.001", "32 10", true},
      {"   ", "34 00", false},   {"999999999999999999", "46 99 99 99 99 99 99 99 99 99", false},
      {"1.5E+3", "38 15", false}};
  for (const Case& c : cases) {
    char k[12];
    dbf::NumericKeyFromText(c.text, k);
    std::string got;
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(k[0]));
    got += buf;
    // Trailing zero bytes are dropped from the printout, but byte 2 is kept, which is why zero
    // prints as "34 00".
    std::size_t last = 11;
    while (last > 2 && k[last] == 0) --last;
    for (std::size_t i = 2; i <= last; ++i) {
      std::snprintf(buf, sizeof buf, " %02x", static_cast<unsigned char>(k[i]));
      got += buf;
    }
    EXPECT_EQ(got, c.hex) << c.text;
    EXPECT_EQ((k[1] & 0x80) != 0, c.negative) << c.text;
  }
  // Kept in ascending order, because the loop compares each entry with its neighbour. The negative
  // values show why the keys need their own comparison: -7 begins with 0x35 and zero with 0x34, so
  // plain byte order would put -7 after zero.
  const char* ordered[] = {"-123456789012",
                           "-7",
                           "-0.5",
                           "-0.001",
                           "0",
                           "0.001",
                           "0.01",
                           "0.25",
                           "1",
                           "12.5",
                           "100",
                           "1234.56",
                           "999999999999999999"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    char a[12], b[12];
    dbf::NumericKeyFromText(ordered[i], a);
    dbf::NumericKeyFromText(ordered[i + 1], b);
    EXPECT_LT(dbf::CompareNumericKeys(a, b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(dbf::CompareNumericKeys(b, a), 0);
  }
  // The digit count byte as TDbf writes it for the same values.
  const std::pair<const char*, unsigned char> counts[] = {
      {"0", 0x01}, {"42", 0x09}, {"-7", 0x89}, {"12.50", 0x11}, {"100", 0x09}};
  // Each byte of digits adds 8 to a base of 0x01: none for 0, one for 42, and two for 12.50, whose
  // digits are stored as 12 50. A minus sign adds 0x80, so -7 gives 0x89.
  for (const auto& [text, byte1] : counts) {
    char k[12];
    dbf::NumericKeyFromText(text, k);
    EXPECT_EQ(static_cast<unsigned char>(k[1]), byte1) << text;
  }
  char z1[12], z2[12];
  // Zero has one key however it is written, and blank text counts as zero.
  dbf::NumericKeyFromText("0.00", z1);
  dbf::NumericKeyFromText("", z2);
  EXPECT_EQ(dbf::CompareNumericKeys(z1, z2), 0);
}

// Hostile files: each is an Error that names the file, never a crash or a hang.
struct Damage {
  const char* what;
  // The bytes overwrite the same number of bytes at this offset in a copy of ASSET.mdx, so the
  // file keeps its length.
  std::size_t offset;
  std::string bytes;
};

class HostileMdx : public ::testing::TestWithParam<Damage> {};

// Damage may surface in two ways: a call throws dbf::Error, or Check lists problems. Either
// satisfies the test, but each message must contain the path. The calls cover opening, both walk
// directions, a seek, a check and an insert, because different damage is met by different calls.
TEST_P(HostileMdx, IsAnErrorNamingTheFile) {
  auto& fs = dbf::FileSystem::Default();
  const Damage& d = GetParam();
  dbftest::ScratchDir scratch;
  std::string dir = scratch.path();
  std::string bytes = dbftest::ReadAll(Fixture("asset-level4/ASSET.mdx"));
  bytes.replace(d.offset, d.bytes.size(), d.bytes);
  std::string path = dir + "/ASSET.mdx";
  dbftest::WriteAll(path, bytes);
  Table t = ReadDbf(Fixture("asset-level4/ASSET.dbf"));
  Records recs(t.records);
  bool failed = false;
  try {
    auto ix = dbf::ProductionIndex::Open(fs, path, t.shape, false);
    auto w = ix->Walk("TYPE", {});
    WalkAll(*w);
    WalkBack(*w);
    w->Seek("A");
    auto problems = ix->Check(recs);
    // The table has 20 records, so 21 is the next number. Check runs first, so its list describes
    // the damaged file before any insert.
    ix->Insert(21, t.records[0]);
    failed = !problems.empty();
    for (const auto& p : problems) EXPECT_NE(p.find(path), std::string::npos) << p;
  } catch (const dbf::Error& e) {
    failed = true;
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_TRUE(failed) << d.what;
}

// Little-endian, as the index stores its numbers: 5000 becomes 88 13 00 00. Building from a list
// of characters keeps the zero bytes, which a C string would cut off.
std::string Le32(std::uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

// Page numbers count blocks of 512 bytes. Page 4 is thus offset 0x800, the tag header, so a 4
// written there makes the header its own root. Page 8 is offset 0x1000, the root node, so the
// cycle case writes a node whose children are both page 8, itself.
INSTANTIATE_TEST_SUITE_P(
    Faults, HostileMdx,
    ::testing::Values(Damage{"root page outside the file", 0x800, Le32(4000)},
                      Damage{"tag header outside the file", 0x220, Le32(99999)},
                      Damage{"key longer than a page", 0x80c, std::string("\xd0\x07", 2)},
                      Damage{"more keys than a page holds", 0x1000, Le32(5000)},
                      // The root made an inner node whose children point back at it.
                      Damage{"cycle of pages", 0x1000,
                             Le32(1) + Le32(0) + Le32(8) + std::string(12, 'k') + Le32(8)},
                      Damage{"not an index", 0, std::string("\x41", 1)},
                      Damage{"root is the tag's own header", 0x800, Le32(4)},
                      Damage{"block size", 22, std::string("\x00\x01", 2)},
                      Damage{"tag count", 28, std::string("\xff\x00", 2)}));

TEST(HostileMdx, ShortFileIsAnError) {
  auto& fs = dbf::FileSystem::Default();
  dbftest::ScratchDir scratch;
  std::string dir = scratch.path();
  std::string path = dir + "/ASSET.mdx";
  // 3000 bytes keep the tag header at 0x800 but not the root node at 0x1000.
  dbftest::WriteAll(path, dbftest::ReadAll(Fixture("asset-level4/ASSET.mdx")).substr(0, 3000));
  Table t = ReadDbf(Fixture("asset-level4/ASSET.dbf"));
  try {
    auto ix = dbf::ProductionIndex::Open(fs, path, t.shape, true);
    WalkAll(*ix->Walk("TYPE", {}));
    ADD_FAILURE() << "a cut file read as sound";
  } catch (const dbf::Error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
}

}  // namespace

namespace {

// A tag whose expression names a field the table lacks still walks; keeping or
// placing by a record's key is an error that names the tag.
TEST(MdxRead, TagOverAMissingFieldWalksButCannotBeKept) {
  auto& fs = dbf::FileSystem::Default();
  Table t = ReadDbf(Fixture("asset-level4/ASSET.dbf"));
  // Only the name in the shape changes; the index still says TYPE. A plain walk reads stored keys
  // and succeeds, while GoTo and Check must build keys from records and cannot find the field.
  for (auto& f : t.shape.fields)
    if (f.name == "TYPE") f.name = "KIND";
  auto ix = dbf::ProductionIndex::Open(fs, Fixture("asset-level4/ASSET.mdx"), t.shape, true);
  auto w = ix->Walk("TYPE", {});
  EXPECT_EQ(WalkAll(*w).size(), 20u);
  try {
    w->GoTo(1, t.records[0]);
    ADD_FAILURE() << "placed by a key it cannot make";
  } catch (const dbf::Error& e) {
    EXPECT_NE(std::string(e.what()).find("tag TYPE"), std::string::npos) << e.what();
  }
  Records recs(t.records);
  auto problems = ix->Check(recs);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("no field TYPE"), std::string::npos) << problems[0];
}

}  // namespace

namespace {

TEST(HostileMdx, TagsThatShareTheirPagesAreAnError) {
  auto& fs = dbf::FileSystem::Default();
  dbftest::ScratchDir scratch;
  std::string path = scratch / "numbers.mdx";
  std::string bytes = dbftest::ReadAll(Fixture("edge/numbers.mdx"));
  bytes.replace(0x240, 4, Le32(4));  // QTY's header is PRICE's
  dbftest::WriteAll(path, bytes);
  Table t = ReadDbf(Fixture("edge/numbers.dbf"));
  try {
    // The error must come from Open itself, before any tag is walked.
    dbf::ProductionIndex::Open(fs, path, t.shape, true);
    ADD_FAILURE() << "opened";
  } catch (const dbf::Error& e) {
    EXPECT_NE(std::string(e.what()).find("share their pages"), std::string::npos) << e.what();
  }
}

// A change that fails on one tag writes nothing to the others either.
TEST(HostileMdx, AChangeThatFailsHalfWayWritesNothing) {
  auto& fs = dbf::FileSystem::Default();
  dbftest::ScratchDir scratch;
  std::string path = scratch / "numbers.mdx";
  std::string bytes = dbftest::ReadAll(Fixture("edge/numbers.mdx"));
  bytes.replace(0x1c00, 4, Le32(5000));  // QTY's root claims too many keys; PRICE is sound
  dbftest::WriteAll(path, bytes);
  Table t = ReadDbf(Fixture("edge/numbers.dbf"));
  // Opening succeeds here, since the damage lies in a node and not in a header; it is met only
  // when Insert reaches QTY.
  auto ix = dbf::ProductionIndex::Open(fs, path, t.shape, false);
  EXPECT_THROW(ix->Insert(9, t.records[0]), dbf::Error);
  // The whole file is compared, so even a change to the sound PRICE tag would show. The walk below
  // then uses the same open index, to prove that no half-made insert remains in memory.
  EXPECT_EQ(dbftest::ReadAll(path), bytes);
  EXPECT_EQ(WalkAll(*ix->Walk("PRICE", {})), (std::vector<RecNo>{2, 6, 1, 5, 4, 8, 7, 3}));
}

}  // namespace
