// Keeping tags through appends, changes and deletes: the walk must always equal the
// records sorted by (key, record number), and the index must check clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "platform/dbf/Collation.h"
#include "platform/dbf/Key.h"
#include "tests/platform/dbf/PeerSupport.h"
#include "tests/platform/dbf/mdx_support.h"

using namespace mdxtest;
using dbf::RecNo;

namespace {

// ASSETNO C(10), TYPE C(10), PRICE N(12,2), INDATE D, NOTE C(90)
dbf::TableShape AssetShape() {
  // The widths fix the byte offsets that the tests patch by hand: the deletion flag is byte 0,
  // ASSETNO starts at 1, TYPE at 11, PRICE at 21, INDATE at 33 and NOTE at 41, 131 bytes in all. A
  // change of width or order here means changing each replace(1, 10, ...) and replace(11, 10, ...)
  // below, and Image as well.
  return Shape({{"ASSETNO", 'C', 10, 0},
                {"TYPE", 'C', 10, 0},
                {"PRICE", 'N', 12, 2},
                {"INDATE", 'D', 8, 0},
                {"NOTE", 'C', 90, 0}});
}

// Only seven values, so hundreds of records share a key and the record number has to settle their
// order. The blank and the two spellings that differ only in case are there to try the collation.
// Some tests use just the first three entries, by index.
const char* kTypes[] = {"\xbc\xc6\xcb\xe3\xbb\xfa",
                        "\xb4\xf2\xd3\xa1\xbb\xfa",
                        "PC",
                        "pc",
                        "",
                        "\xcf\xd4\xca\xbe\xc6\xf7",
                        "Z"};

// Cuts to n before filling, so n - v.size() cannot wrap below zero. Pad("PC", 10) gives PC and
// eight spaces; with right set the spaces come first, as a number field has them.
std::string Pad(const std::string& s, std::size_t n, bool right = false) {
  std::string v = s.substr(0, n);
  return right ? std::string(n - v.size(), ' ') + v : v + std::string(n - v.size(), ' ');
}

// Builds a raw record: the flag byte, then the fields in the order of AssetShape, each at its full
// width. The index calls take such images, old and new, and work out the keys from them.
std::string Image(std::mt19937& rng, bool deleted = false) {
  char price[32];
  // The cast comes before the subtraction, so that it is done in signed numbers. The range is
  // -1000000 to 1000000 cents, and the longest text, "-10000.00", fits the field of 12.
  int cents = static_cast<int>(rng() % 2000001) - 1000000;
  std::snprintf(price, sizeof price, "%.2f", cents / 100.0);
  char date[16];
  // Days stop at 28, so the date exists in every month, February included.
  std::snprintf(date, sizeof date, "%04d%02d%02d", 1990 + static_cast<int>(rng() % 40),
                1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
  std::string img = deleted ? "*" : " ";
  img += Pad("A" + std::to_string(rng() % 5000), 10);
  img += Pad(kTypes[rng() % std::size(kTypes)], 10);
  // About one price in ten is blank, and so is one date in ten below, so that keys made from empty
  // fields are walked too.
  img += rng() % 10 == 0 ? std::string(12, ' ') : Pad(price, 12, true);
  img += rng() % 10 == 0 ? std::string(8, ' ') : std::string(date);
  // One letter repeated 1 to 40 times: many notes are prefixes of one another and differ only in
  // where the padding begins, which makes the long keys hard to tell apart early.
  img += Pad(std::string(1 + rng() % 40, static_cast<char>('a' + rng() % 26)), 90);
  return img;
}

// The members are name, expression, FOR condition, descending and unique. Tests pick entries by
// position (0, 2, 3 and the last), so new ones must go in before CHEAP and after DAY.
const std::vector<dbf::CreateTagOptions> kTags = {
    {"TYPE", "TYPE", "", false, false},
    {"ASSETNO", "ASSETNO", "", false, true},
    {"PRICE", "PRICE", "", true, false},
    {"DAY", "DTOS(INDATE)", "", false, false},
    {"TYPENO", "TYPE+ASSETNO", "", false, false},
    {"UPNO", "UPPER(ASSETNO)", "", false, false},
    {"NOTE", "NOTE", "", false, false},  // 90-byte keys: 10 a page, deep trees soon
    {"CHEAP", "TYPE", "PRICE < 100 .AND. .NOT. DELETED()", false, false},
};

// The order a tag must have: records sorted by key, equal keys by record number.
std::vector<RecNo> Expected(const dbf::TableShape& shape, const dbf::CreateTagOptions& o,
                            const std::vector<std::string>& recs) {
  // Works out the order without the index: it parses the same expression, takes the key of every
  // record, filters, sorts and drops duplicates. Only the key and compare functions are shared
  // with the engine, so a fault in the tree's pages cannot hide here.
  auto expr = dbf::Expression::Parse(o.expression, shape);
  dbf::Expression cond;
  if (!o.forCondition.empty()) cond = dbf::Expression::Parse(o.forCondition, shape);
  const auto& coll = dbf::Collation::ForLanguage(shape.languageDriver);
  std::vector<std::pair<std::string, RecNo>> keys;
  for (RecNo r = 1; r <= recs.size(); ++r) {
    // An empty condition lets every record in. Records marked deleted stay in as well, unless the
    // tag's own condition leaves them out.
    if (!cond.empty() && !cond.Holds(recs[r - 1])) continue;
    // KeyOf is handed a bare pointer, so the string must already have the full key length.
    std::string k(expr.length(), ' ');
    expr.KeyOf(recs[r - 1], k.data());
    keys.push_back({k, r});
  }
  auto cmp = [&](const std::string& a, const std::string& b) {
    // Numeric keys have their own compare function; text and date keys go through the table's
    // collation, not plain byte order.
    int c = expr.type() == 'N' ? dbf::CompareNumericKeys(a.data(), b.data())
                               : coll.Compare(a.data(), b.data(), a.size());
    // Descending turns round the key comparison only. Records with equal keys still come in rising
    // record number.
    return o.descending ? -c : c;
  };
  // The keys were gathered in record order, so a stable sort is enough to keep equal keys by
  // record number; a plain std::sort could mix them.
  std::stable_sort(keys.begin(), keys.end(),
                   [&](const auto& a, const auto& b) { return cmp(a.first, b.first) < 0; });
  std::vector<RecNo> out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Keeps the first of each run of equal keys, which is the lowest record number. The comparison
    // is with the neighbour in the full list, so a run of three leaves one entry.
    if (o.unique && i > 0 && cmp(keys[i - 1].first, keys[i].first) == 0) continue;
    out.push_back(keys[i].second);
  }
  return out;
}

// Checks the index in two ways: its own Check against the records, then a walk of each tag that
// isn't unique in both directions. It expects all of kTags to be present, so a tag dropped earlier
// must be created again first.
void ExpectConsistent(dbf::ProductionIndex& ix, const dbf::TableShape& shape,
                      const std::vector<std::string>& recs, const std::string& when) {
  Records src(recs);
  EXPECT_EQ(ix.Check(src), std::vector<std::string>{}) << when;
  for (const auto& o : kTags) {
    if (o.unique) continue;  // which record a unique key keeps depends on the history
    auto w = ix.Walk(o.name, {});
    auto want = Expected(shape, o, recs);
    EXPECT_EQ(WalkAll(*w), want) << o.name << " " << when;
    // Going back must be the exact mirror, so within a run of equal keys the record numbers fall.
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(WalkBack(*w), want) << o.name << " " << when;
  }
}

// The peer's check, when the build gives us the peer.
bool peerMissingSaid = false;
// Without the peer it returns and lets the calling test go on, since the checks around it do not
// need the peer. The flag keeps the message to once per run of the program.
void PeerCheck(const std::string& dbfPath) {
  std::string peer = dbftest::PeerOrSkip();
  if (peer.empty()) {
    if (!peerMissingSaid) std::printf("%s: the peer's check is left out\n", dbftest::kNoPeer);
    peerMissingSaid = true;
    return;
  }
  auto [rc, out] = dbftest::Run(peer + " check '" + dbfPath + "'");
  EXPECT_EQ(rc, 0) << out;
}

// Keeps recs as the model of the table and applies each change to it and to the index alike, so
// that Expected can be worked out afresh at any point. The fixed seed gives the same sequence of
// steps on every run.
TEST(MdxWrite, RandomAppendsChangesAndDeletesStayConsistent) {
  auto& fs = dbf::FileSystem::Default();
  dbftest::ScratchDir scratch;
  std::string dir = scratch.path();
  auto shape = AssetShape();
  shape.tableName = "ASSET";
  std::mt19937 rng(7);
  std::vector<std::string> recs;
  for (int i = 0; i < 50; ++i) recs.push_back(Image(rng));
  Records src(recs);
  auto ix = dbf::ProductionIndex::Create(fs, dir + "/ASSET.mdx", shape, kTags, src);
  ExpectConsistent(*ix, shape, recs, "after create");
  for (int step = 1; step <= 3000; ++step) {
    // Out of ten draws, 0 to 4 append, 5 to 8 replace a whole record and 9 turns the deletion
    // flag, so the table keeps growing while it is changed.
    int op = static_cast<int>(rng() % 10);
    if (op < 5 || recs.empty()) {
      recs.push_back(Image(rng));
      // The record is added to the model first, so recs.size() is already its number, counted from
      // 1.
      ix->Insert(static_cast<RecNo>(recs.size()), recs.back());
    } else if (op < 9) {
      RecNo r = 1 + rng() % recs.size();
      // A quarter of the replacements are marked deleted, so a record can enter or leave the CHEAP
      // tag by its flag as well as by its price.
      std::string now = Image(rng, rng() % 4 == 0);
      // The index needs the old image to find the entries it must move, so the model may be
      // overwritten only after the call.
      ix->Update(r, recs[r - 1], now);
      recs[r - 1] = now;
    } else {
      RecNo r = 1 + rng() % recs.size();  // deleting: the flag only
      std::string now = recs[r - 1];
      // Turns the flag both ways, so records are recalled too. No key changes: only CHEAP, whose
      // condition asks for DELETED(), may gain or lose an entry.
      now[0] = now[0] == '*' ? ' ' : '*';
      ix->Update(r, recs[r - 1], now);
      recs[r - 1] = now;
    }
    if (step % 500 == 0) ExpectConsistent(*ix, shape, recs, "after step " + std::to_string(step));
  }
  ix->DropTag("CHEAP");
  {
    Table t{shape, recs};
    // The peer reads the table along with its index, so the records are written out next to
    // ASSET.mdx first.
    WriteDbf(dir + "/ASSET.dbf", t);
    PeerCheck(dir + "/ASSET.dbf");
  }
  // Builds the tag from the records as they are now. It has to be back before the next
  // ExpectConsistent, which walks it by name.
  ix->CreateTag(kTags.back(), src);
  ix->Sync();
  // Reopened from the file, it reads the same.
  ix.reset();
  // The old handle is gone by now, so what is read here comes from the file. The last argument is
  // false because Rebuild below has to write.
  ix = dbf::ProductionIndex::Open(fs, dir + "/ASSET.mdx", shape, false);
  ExpectConsistent(*ix, shape, recs, "after reopening");
  Table t{shape, recs};
  WriteDbf(dir + "/ASSET.dbf", t);
  ix->Rebuild(src);
  ExpectConsistent(*ix, shape, recs, "after rebuilding");
  // The peer knows no FOR conditions.
  ix->DropTag("CHEAP");
  PeerCheck(dir + "/ASSET.dbf");
}

TEST(MdxKey, UpperLeavesChineseCharactersAlone) {
  auto shape = AssetShape();
  auto e = dbf::Expression::Parse("UPPER(TYPE)", shape);
  std::string img(shape.recordSize, ' ');
  // TYPE begins at byte 11, after the flag and the ten bytes of ASSETNO. The literal is split
  // because a hex escape takes in every hex digit after it: "\xa1" directly followed by "ab" would
  // be read as one number.
  img.replace(11, 10,
              "\xb4\xf2\xd3\xa1"
              "ab\xbb"
              "ax ");  // 打印ab, then a character whose trail is a
  std::string k(10, ' ');
  e.KeyOf(img, k.data());
  // Single letters are raised, but the "a" after \xbb stays, since it is the second byte of a
  // character. Raising byte by byte would turn it into another character.
  EXPECT_EQ(k,
            "\xb4\xf2\xd3\xa1"
            "AB\xbb"
            "aX ");
}

// Fills an empty index with 600 records and removes them in random order, so that pages run empty
// all over the tree and not only at one end.
TEST(MdxWrite, RemoveEmptiesPagesAndTheTreeShrinks) {
  auto& fs = dbf::FileSystem::Default();
  dbftest::ScratchDir scratch;
  std::string dir = scratch.path();
  auto shape = AssetShape();
  std::mt19937 rng(11);
  std::vector<std::string> recs;
  Records src(recs);
  auto ix = dbf::ProductionIndex::Create(fs, dir + "/T.mdx", shape, kTags, src);
  for (int i = 0; i < 600; ++i) {
    recs.push_back(Image(rng));
    ix->Insert(static_cast<RecNo>(recs.size()), recs.back());
  }
  std::vector<RecNo> order(recs.size());
  for (RecNo r = 1; r <= recs.size(); ++r) order[r - 1] = r;
  std::shuffle(order.begin(), order.end(), rng);
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Removed records stay in recs: their images are needed for the keys, and the numbers of the
    // others must not shift.
    ix->Remove(order[i], recs[order[i] - 1]);
    // Checks after 150, 300, 450 and 600 removals; doing it at each step would walk every tag 600
    // times.
    if (i % 150 == 149 || i + 1 == order.size()) {
      for (const auto& o : kTags) {
        auto w = ix->Walk(o.name, {});
        auto got = WalkAll(*w);
        for (std::size_t j = 0; j <= i; ++j)
          EXPECT_EQ(std::count(got.begin(), got.end(), order[j]), 0) << o.name;
        // The count is known only for tags that hold every record: 450 are left after the first
        // 150 removals. A unique tag holds one entry per key, and CHEAP only the records that meet
        // its condition.
        if (!o.unique && o.forCondition.empty()) {
          EXPECT_EQ(got.size(), recs.size() - i - 1) << o.name;
        }
      }
    }
  }
  auto w = ix->Walk("TYPE", {});
  // Record number 0 means there is no entry. The same walker must then find the entry put into the
  // emptied tree, without being opened again.
  EXPECT_EQ(w->First(), 0u);
  recs.push_back(Image(rng));
  ix->Insert(601, recs.back());
  EXPECT_EQ(w->First(), 601u);
}

// Three keys over 5000 records give runs of about 1667 entries, far longer than a page, so the key
// alone cannot tell the tree where an entry belongs: the record number has to decide.
TEST(MdxWrite, LongRunsOfEqualKeysKeepRecordOrder) {
  auto& fs = dbf::FileSystem::Default();
  dbftest::ScratchDir scratch;
  std::string dir = scratch.path();
  auto shape = AssetShape();
  std::vector<std::string> recs;
  Records src(recs);
  std::vector<dbf::CreateTagOptions> tags = {{"TYPE", "TYPE", "", false, false}};
  auto ix = dbf::ProductionIndex::Create(fs, dir + "/T.mdx", shape, tags, src);
  std::mt19937 rng(3);
  for (int i = 0; i < 5000; ++i) {
    std::string img = Image(rng);
    img.replace(11, 10, Pad(kTypes[i % 3], 10));
    recs.push_back(img);
    ix->Insert(static_cast<RecNo>(recs.size()), img);
  }
  // Move records into the middle of other runs.
  for (int i = 0; i < 300; ++i) {
    RecNo r = 1 + rng() % recs.size();
    std::string now = recs[r - 1];
    // About a third of these draws give the value the record already has, so updates that leave
    // the key as it was are covered too.
    now.replace(11, 10, Pad(kTypes[rng() % 3], 10));
    ix->Update(r, recs[r - 1], now);
    recs[r - 1] = now;
  }
  EXPECT_EQ(WalkAll(*ix->Walk("TYPE", {})), Expected(shape, tags[0], recs));
  auto run = ix->Walk("TYPE", {dbf::Range::Kind::Exact, kTypes[2]});
  auto got = WalkAll(*run);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  // The run began with 1666 records, for i = 2, 5, up to 4997. The moves out and in nearly cancel
  // out, so 1500 leaves room and still shows that the run is long.
  EXPECT_GT(got.size(), 1500u);
  // GoTo lands on the record itself inside its run.
  RecNo mid = got[got.size() / 2];
  // GoTo gets the image for the key and the number to choose among the equal keys. Landing on the
  // first entry of the run would fail here, and the steps after it show that the walker really
  // stands in the middle.
  EXPECT_EQ(run->GoTo(mid, recs[mid - 1]), mid);
  EXPECT_EQ(run->Next(), got[got.size() / 2 + 1]);
  EXPECT_EQ(run->Prior(), mid);
  Records check(recs);
  EXPECT_EQ(ix->Check(check), std::vector<std::string>{});
}

TEST(MdxWrite, WalkerSeesChangesMadeWhileItStands) {
  auto& fs = dbf::FileSystem::Default();
  dbftest::ScratchDir scratch;
  std::string dir = scratch.path();
  auto shape = AssetShape();
  std::vector<std::string> recs;
  Records src(recs);
  std::vector<dbf::CreateTagOptions> tags = {{"NO", "ASSETNO", "", false, false}};
  auto ix = dbf::ProductionIndex::Create(fs, dir + "/T.mdx", shape, tags, src);
  std::mt19937 rng(5);
  auto add = [&](const std::string& no) {
    std::string img = Image(rng);
    img.replace(1, 10, Pad(no, 10));
    recs.push_back(img);
    ix->Insert(static_cast<RecNo>(recs.size()), img);
  };
  // Record numbers follow the order of adding and not the keys: B is 1, D is 2, F is 3, and C
  // below becomes 4.
  add("B");
  add("D");
  add("F");
  auto w = ix->Walk("NO", {});
  EXPECT_EQ(w->First(), 1u);  // on B
  add("C");
  EXPECT_EQ(w->Next(), 4u);  // C came in after B
  ix->Remove(2, recs[1]);    // D goes while we stand on C
  EXPECT_EQ(w->Next(), 3u);
  // D is gone, so one step back from F lands on C.
  EXPECT_EQ(w->Prior(), 4u);
  ix->Remove(4, recs[3]);  // our own entry goes: the next step is from where it stood
  EXPECT_EQ(w->Next(), 3u);
}

TEST(MdxWrite, CreateAndDropTags) {
  auto& fs = dbf::FileSystem::Default();
  dbftest::ScratchDir scratch;
  std::string dir = scratch.path();
  auto shape = AssetShape();
  std::mt19937 rng(9);
  std::vector<std::string> recs;
  for (int i = 0; i < 300; ++i) recs.push_back(Image(rng));
  Records src(recs);
  auto ix = dbf::ProductionIndex::Create(fs, dir + "/T.mdx", shape, {kTags[0]}, src);
  ix->CreateTag(kTags[2], src);
  ix->CreateTag(kTags[3], src);
  // Tag names are matched without regard to case. With TYPE gone, the tags left keep their order
  // of creation and PRICE moves up to position 0.
  ix->DropTag("type");
  ASSERT_EQ(ix->Tags().size(), 2u);
  EXPECT_EQ(ix->Tags()[0].name, "PRICE");
  EXPECT_TRUE(ix->Tags()[0].descending);
  EXPECT_EQ(WalkAll(*ix->Walk("DAY", {})), Expected(shape, kTags[3], recs));
  EXPECT_THROW(ix->Walk("TYPE", {}), dbf::Error);
  // Four refusals, one cause each: a name already in use, an unknown field, UPPER on a number, and
  // a name of twelve characters. The file opened again below still has two tags, so a refused tag
  // leaves nothing behind.
  EXPECT_THROW(ix->CreateTag({"PRICE", "TYPE", "", false, false}, src), dbf::Error);
  EXPECT_THROW(ix->CreateTag({"BAD", "NOSUCH", "", false, false}, src), dbf::Error);
  EXPECT_THROW(ix->CreateTag({"BAD", "UPPER(PRICE)", "", false, false}, src), dbf::Error);
  EXPECT_THROW(ix->CreateTag({"TOOLONGNAME1", "TYPE", "", false, false}, src), dbf::Error);
  ix.reset();
  ix = dbf::ProductionIndex::Open(fs, dir + "/T.mdx", shape, true);
  ASSERT_EQ(ix->Tags().size(), 2u);
  EXPECT_EQ(ix->Tags()[1].expression, "DTOS(INDATE)");
  EXPECT_EQ(WalkAll(*ix->Walk("PRICE", {})), Expected(shape, kTags[2], recs));
  // Number and image would both do for a new record, so the refusal can only come from how the
  // file was opened.
  EXPECT_THROW(ix->Insert(301, recs[0]), dbf::Error);  // read-only
}

}  // namespace

namespace {

// A built tree has its leaves one after the other, and a walk reads those ahead of it
// with the one it needs: another handle's change to them must still be seen.
TEST(MdxWrite, AWalkSeesAnotherHandlesChangesToTheLeavesAhead) {
  auto& fs = dbf::FileSystem::Default();
  dbftest::ScratchDir scratch;
  std::string dir = scratch.path();
  auto shape = AssetShape();
  std::mt19937 rng(21);
  std::vector<std::string> recs;
  auto numbered = [&](const std::string& no) {
    std::string img = Image(rng);
    img.replace(1, 10, Pad(no, 10));
    return img;
  };
  char no[16];
  for (int i = 1; i <= 3000; ++i) {
    // The numbers run from K10001 to K13000, all of one width, so key order is record order and
    // record n is the nth entry.
    std::snprintf(no, sizeof no, "K%d", 10000 + i);
    recs.push_back(numbered(no));
  }
  Records src(recs);
  std::vector<dbf::CreateTagOptions> tags = {{"NO", "ASSETNO", "", false, false}};
  // The records are there before Create, so the tree is built in one go and not entry by entry.
  // The second handle only reads, and the walk is made through it.
  auto a = dbf::ProductionIndex::Create(fs, dir + "/T.mdx", shape, tags, src);
  auto b = dbf::ProductionIndex::Open(fs, dir + "/T.mdx", shape, true);
  auto w = b->Walk("NO", {});
  RecNo at = w->First();
  for (int i = 0; i < 199; ++i) at = w->Next();
  ASSERT_EQ(at, 200u);
  std::string moved = numbered("A1");  // record 600 goes before the walk
  // Record 600 stood ahead of the walk at K10600. Its new key sorts before every K, so the walk
  // must not return it any more.
  a->Update(600, recs[599], moved);
  recs[599] = moved;
  // Sorts between K10450 and K10451, so record 3001 must come right after record 450.
  recs.push_back(numbered("K10450X"));  // one comes in ahead of it
  a->Insert(static_cast<RecNo>(recs.size()), recs.back());
  std::vector<RecNo> rest;
  for (RecNo r = w->Next(); r; r = w->Next()) rest.push_back(r);
  auto want = Expected(shape, tags[0], recs);
  // Cuts the list up to and including record 200, where the walk stood. What is left is 2800
  // records: neither 600 nor anything already passed.
  want.erase(want.begin(), std::find(want.begin(), want.end(), 200u) + 1);
  EXPECT_EQ(rest, want);
}

TEST(MdxWrite, TwoHandlesOnOneFileSeeEachOthersWrites) {
  auto& fs = dbf::FileSystem::Default();
  dbftest::ScratchDir scratch;
  std::string dir = scratch.path();
  auto shape = AssetShape();
  std::vector<std::string> recs;
  Records src(recs);
  std::vector<dbf::CreateTagOptions> tags = {kTags[0], kTags.back()};
  auto a = dbf::ProductionIndex::Create(fs, dir + "/T.mdx", shape, tags, src);
  auto b = dbf::ProductionIndex::Open(fs, dir + "/T.mdx", shape, false);
  // Opened while the index is still empty, and read only after 400 inserts through both handles,
  // so it must not hold on to anything it saw at the start.
  auto seen = b->Walk("TYPE", {});
  std::mt19937 rng(13);
  for (int i = 0; i < 400; ++i) {
    recs.push_back(Image(rng));
    (i % 2 ? a : b)->Insert(static_cast<RecNo>(recs.size()), recs.back());
    // Every seventh step also changes a record, which may have been put in by the other handle.
    // The handle for it is chosen by i % 3, so inserts and changes do not always come from the
    // same one.
    if (i % 7 == 0) {
      RecNo r = 1 + rng() % recs.size();
      std::string now = Image(rng);
      (i % 3 ? b : a)->Update(r, recs[r - 1], now);
      recs[r - 1] = now;
    }
  }
  EXPECT_EQ(WalkAll(*seen), Expected(shape, tags[0], recs));
  EXPECT_EQ(a->Check(src), std::vector<std::string>{});
  b->DropTag("CHEAP");
  a->Refresh();
  EXPECT_EQ(a->Tags().size(), 1u) << "the other handle's drop is seen";
}

}  // namespace

namespace {

// Key ranges on a prefix and seeks, on ascending and descending tags of a deep tree,
// against the records sorted by hand.
TEST(MdxWrite, RangesAndSeeksAgreeWithTheSortedKeys) {
  auto& fs = dbf::FileSystem::Default();
  dbftest::ScratchDir scratch;
  auto shape = AssetShape();
  std::mt19937 rng(17);
  std::vector<std::string> recs;
  for (int i = 0; i < 1000; ++i) recs.push_back(Image(rng));
  Records src(recs);
  std::vector<dbf::CreateTagOptions> tags = {{"TYPE", "TYPE", "", false, false},
                                             {"TYPED", "TYPE", "", true, false},
                                             {"NOTE", "NOTE", "", true, false}};
  auto ix = dbf::ProductionIndex::Create(fs, scratch / "T.mdx", shape, tags, src);
  // Half of the records were there when the tree was built and half come in one at a time, so
  // ranges are tried on a tree that has seen both.
  for (int i = 0; i < 1000; ++i) {
    recs.push_back(Image(rng));
    ix->Insert(static_cast<RecNo>(recs.size()), recs.back());
  }
  const auto& coll = dbf::Collation::ForLanguage(shape.languageDriver);
  for (const auto& o : tags) {
    auto expr = dbf::Expression::Parse(o.expression, shape);
    auto order = Expected(shape, o, recs);
    auto keyOf = [&](RecNo r) {
      std::string k(expr.length(), ' ');
      expr.KeyOf(recs[r - 1], k.data());
      return k;
    };
    // Compares only as many bytes as the probe has, so 0 means that the key begins with the probe.
    // An empty probe equals every key and must give the whole tag.
    auto cmp = [&](const std::string& key, const std::string& probe) {
      int c = coll.Compare(key.data(), probe.data(), probe.size());
      return o.descending ? -c : c;
    };
    auto all = ix->Walk(o.name, {});
    for (int i = 0; i < 150; ++i) {
      // Takes 0 to 3 bytes of a real key, which may cut a two-byte character in half. Every tenth
      // probe is instead any single byte, which may begin no key at all.
      std::string probe = keyOf(order[rng() % order.size()]).substr(0, rng() % 4);
      if (i % 10 == 0) probe = std::string(1, static_cast<char>(rng() % 256));
      std::vector<RecNo> want;
      for (RecNo r : order)
        if (cmp(keyOf(r), probe) == 0) want.push_back(r);
      auto range = ix->Walk(o.name, {dbf::Range::Kind::Prefix, probe});
      EXPECT_EQ(WalkAll(*range), want) << o.name << " prefix of " << probe.size();
      std::reverse(want.begin(), want.end());
      EXPECT_EQ(WalkBack(*range), want) << o.name;
      // The expected seek is the first entry in the tag's own order that does not come before the
      // probe, and 0 if there is none. On a descending tag that is the first key equal to or below
      // it.
      RecNo first = 0;
      for (RecNo r : order) {
        if (cmp(keyOf(r), probe) >= 0) {
          first = r;
          break;
        }
      }
      EXPECT_EQ(all->Seek(probe), first) << o.name << " seek of " << probe.size();
    }
  }
}

}  // namespace

namespace {

// Another handle rebuilds the file (new pages, a shorter file) under a standing walker.
TEST(MdxWrite, WalkerGoesOnAfterAnotherHandleRebuilds) {
  auto& fs = dbf::FileSystem::Default();
  dbftest::ScratchDir scratch;
  auto shape = AssetShape();
  std::mt19937 rng(21);
  std::vector<std::string> recs;
  Records src(recs);
  std::vector<dbf::CreateTagOptions> tags = {{"NOTE", "NOTE", "", false, false}};
  auto a = dbf::ProductionIndex::Create(fs, scratch / "T.mdx", shape, tags, src);
  for (int i = 0; i < 400; ++i) {
    recs.push_back(Image(rng));
    a->Insert(static_cast<RecNo>(recs.size()), recs.back());
  }
  auto want = Expected(shape, tags[0], recs);
  auto w = a->Walk("NOTE", {});
  // Takes 101 entries before the rebuild. The rest are added to the same list afterwards, so an
  // entry skipped or given twice at the change of files shows up in the comparison.
  std::vector<RecNo> got{w->First()};
  for (int i = 0; i < 100; ++i) got.push_back(w->Next());
  auto b = dbf::ProductionIndex::Open(fs, scratch / "T.mdx", shape, false);
  b->Rebuild(src);
  for (RecNo r = w->Next(); r; r = w->Next()) got.push_back(r);
  EXPECT_EQ(got, want);
}

}  // namespace
