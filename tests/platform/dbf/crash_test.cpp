// Crash safety: the file layer stops after the N-th write (tearing that write in half), for
// every N over a run of appends, changes and deletes; the table is then opened again the
// way the next program start would, and every invariant must hold.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "platform/dbf/Engine.h"
#include "platform/dbf/MemoryFileSystem.h"

namespace {

using dbf::MemoryFileSystem;
using dbf::RecNo;
using dbf::Value;

const std::string kPath = "/db/ASSET.dbf";

struct Op {
  enum Kind { Append, Update, Delete, Undelete } kind;
  RecNo recno = 0;
  std::vector<Value> values;
};

struct Row {
  bool deleted = false;
  std::vector<Value> values;
  friend bool operator==(const Row&, const Row&) = default;
};
using State = std::vector<Row>;

std::vector<Op> MakeOps(int n) {
  std::mt19937 rnd(7);
  const char* types[] = {"\xBC\xC6\xCB\xE3\xBB\xFA", "\xB4\xF2\xD3\xA1\xBB\xFA", "PC", "SERVER"};
  std::vector<Op> ops;
  RecNo count = 0;
  for (int i = 0; i < n; ++i) {
    int pick = count < 3 ? 0 : static_cast<int>(rnd() % 10);
    Op op;
    auto values = [&] {
      std::vector<Value> v = {std::string("A").append(std::to_string(1000 + i)),
                              std::string(types[rnd() % 4]),
                              static_cast<double>(rnd() % 100000) / 4.0, Value()};
      if (rnd() % 3 == 0) v[3] = std::string(20 + rnd() % 900, static_cast<char>('a' + i % 26));
      return v;
    };
    if (pick < 4) {
      op.kind = Op::Append;
      op.values = values();
      ++count;
    } else if (pick < 7) {
      op.kind = Op::Update;
      op.recno = 1 + rnd() % count;
      op.values = values();
    } else if (pick < 9) {
      op.kind = Op::Delete;
      op.recno = 1 + rnd() % count;
    } else {
      op.kind = Op::Undelete;
      op.recno = 1 + rnd() % count;
    }
    ops.push_back(op);
  }
  return ops;
}

void Apply(State& s, const Op& op) {
  switch (op.kind) {
    case Op::Append:
      s.push_back({false, op.values});
      break;
    case Op::Update:
      s[op.recno - 1].values = op.values;
      break;
    case Op::Delete:
      s[op.recno - 1].deleted = true;
      break;
    case Op::Undelete:
      s[op.recno - 1].deleted = false;
      break;
  }
}

void RunOp(dbf::Table& t, const Op& op) {
  switch (op.kind) {
    case Op::Append:
      t.Append(op.values);
      break;
    case Op::Update:
      t.Update(op.recno, op.values);
      break;
    case Op::Delete:
      t.Delete(op.recno);
      break;
    case Op::Undelete:
      t.Undelete(op.recno);
      break;
  }
}

std::unique_ptr<MemoryFileSystem> Fresh() {
  auto fs = std::make_unique<MemoryFileSystem>();
  dbf::Table::Create(
      kPath, dbf::Level::IV,
      {{"ASSETNO", 'C', 10, 0}, {"TYPE", 'C', 10, 0}, {"PRICE", 'N', 12, 2}, {"NOTE", 'M', 10, 0}},
      0x4D, {{"TYPE", "TYPE", "", false, false}, {"ASSETNO", "ASSETNO", "", false, false}},
      fs.get());
  return fs;
}

Row ReadRow(dbf::Table& t, RecNo r) {
  dbf::Record rec = t.Read(r);
  return {rec.deleted, rec.values};
}

// Opens the files as the next start would and checks every invariant: the count and
// every record as posted or as the cut write meant, every tag against the records, and
// room for the next post.
void ExpectSound(const std::map<std::string, std::string>& files, const State& posted,
                 const State& inFlight, int& recovered) {
  MemoryFileSystem after;
  for (const auto& [p, bytes] : files) after.Put(p, bytes);
  std::unique_ptr<dbf::Table> t;
  try {
    t = dbf::Table::Open(kPath, dbf::OpenMode::ReadWrite, &after);
  } catch (const dbf::Error& e) {
    FAIL() << "the table does not open: " << e.what();
  }
  if (!t->Notices().empty()) ++recovered;
  RecNo count = t->RecordCount();
  ASSERT_TRUE(count == posted.size() || count == inFlight.size())
      << "count " << count << ", posted " << posted.size();
  for (RecNo r = 1; r <= count; ++r) {
    Row row = ReadRow(*t, r);
    bool ok = (r <= posted.size() && row == posted[r - 1]) ||
              (r <= inFlight.size() && row == inFlight[r - 1]);
    ASSERT_TRUE(ok) << "record " << r << " is neither as posted nor as the cut write meant";
  }
  ASSERT_EQ(t->Check(), std::vector<std::string>{});
  t->Append({std::string("NEXT"), std::string("PC"), 1.0, Value()});
  ASSERT_EQ(t->Check(), std::vector<std::string>{});
}

TEST(CrashSafety, EveryCutLeavesEveryPostedRecordAndSoundFiles) {
  const std::vector<Op> ops = MakeOps(220);
  std::vector<State> states(1);
  for (const Op& op : ops) {
    states.push_back(states.back());
    Apply(states.back(), op);
  }
  // A clean run: how many writes the whole sequence makes.
  long total;
  {
    auto fs = Fresh();
    auto t = dbf::Table::Open(kPath, dbf::OpenMode::ReadWrite, fs.get());
    long before = fs->writesDone();
    for (const Op& op : ops) RunOp(*t, op);
    total = fs->writesDone() - before;
    ASSERT_EQ(t->Check(), std::vector<std::string>{});
  }
  ASSERT_GT(total, 400);

  int recovered = 0;
  for (long n = 0; n <= total; ++n) {
    SCOPED_TRACE(testing::Message() << "cut after " << n << " of " << total << " writes");
    auto fs = Fresh();
    std::size_t done = 0;
    {
      auto t = dbf::Table::Open(kPath, dbf::OpenMode::ReadWrite, fs.get());
      fs->StopAfterWrites(n);
      try {
        for (; done < ops.size(); ++done) RunOp(*t, ops[done]);
      } catch (const dbf::SimulatedCrash&) {
      }
    }
    // The next start: the same bytes, no process holding anything.
    ExpectSound(fs->Snapshot(), states[done], states[std::min(done + 1, ops.size())], recovered);
    if (HasFatalFailure()) return;
  }
  std::printf("[ crash    ] %zu operations, %ld cuts enumerated, %d opens mended a cut write\n",
              ops.size(), total + 1, recovered);
}

// With the setting that syncs each post, a power cut at any moment keeps every post that
// returned and leaves files that open: each page of each file keeps any first few of the
// writes since its file's last sync.
TEST(CrashSafety, WithSyncEachPostAPowerCutKeepsEveryReturnedPost) {
  const std::vector<Op> ops = MakeOps(60);
  std::vector<State> states(1);
  for (const Op& op : ops) {
    states.push_back(states.back());
    Apply(states.back(), op);
  }
  auto onDisk = [] {
    auto made = Fresh();
    auto fs = std::make_unique<MemoryFileSystem>();
    for (const auto& [p, bytes] : made->Snapshot()) fs->Put(p, bytes);
    return fs;
  };
  long total;
  {
    auto fs = onDisk();
    auto t = dbf::Table::Open(kPath, dbf::OpenMode::ReadWrite, fs.get());
    t->SetSyncEachPost(true);
    for (const Op& op : ops) RunOp(*t, op);
    total = fs->writesDone();
  }
  std::mt19937 rnd(11);
  int recovered = 0;
  long cuts = 0;
  for (long n = 0; n <= total; ++n) {
    SCOPED_TRACE(testing::Message() << "power cut after " << n << " of " << total << " writes");
    auto fs = onDisk();
    std::size_t done = 0;
    {
      auto t = dbf::Table::Open(kPath, dbf::OpenMode::ReadWrite, fs.get());
      t->SetSyncEachPost(true);
      fs->StopAfterWrites(n);
      try {
        for (; done < ops.size(); ++done) RunOp(*t, ops[done]);
      } catch (const dbf::SimulatedCrash&) {
      }
    }
    // Every way the dirty pages can stand, or a sample of them where they are many.
    const auto dirty = fs->DirtyPages();
    std::uint64_t ways = 1;
    for (const auto& d : dirty) ways = std::min<std::uint64_t>(ways * (d.writes + 1), 1u << 20);
    const std::uint64_t tries = std::min<std::uint64_t>(ways, 64);
    for (std::uint64_t k = 0; k < tries; ++k) {
      std::map<std::pair<std::string, std::uint64_t>, std::size_t> reached;
      std::uint64_t code = tries == ways ? k : rnd();
      for (const auto& d : dirty) {
        reached[{d.path, d.page}] = code % (d.writes + 1);
        code /= d.writes + 1;
      }
      auto files = fs->AfterPowerCut([&](const MemoryFileSystem::DirtyPage& d) {
        return reached[{d.path, d.page}];
      });
      ExpectSound(files, states[done], states[std::min(done + 1, ops.size())], recovered);
      if (HasFatalFailure()) return;
      ++cuts;
    }
  }
  std::printf("[ power    ] %zu operations, %ld writes, %ld power cuts tried, %d opens mended\n",
              ops.size(), total, cuts, recovered);
}

// A writer that dies in a post while another handle has the table open: the other
// handle's next post finds the mark under the header lock and mends first.
TEST(CrashSafety, TheNextWriterMendsADeadWritersCut) {
  const std::vector<Op> ops = MakeOps(12);
  const Op dying[] = {{Op::Append, 0, {std::string("DEAD"), std::string("PC"), 2.0, Value()}},
                      {Op::Update, 2, {std::string("DEAD"), std::string("SERVER"), 3.0, Value()}},
                      {Op::Delete, 3, {}}};
  int mended = 0;
  for (const Op& op : dying) {
    for (long n = 0; n < 24; ++n) {
      SCOPED_TRACE(testing::Message() << "op " << op.kind << ", cut after " << n << " writes");
      auto before = Fresh();
      {
        auto t = dbf::Table::Open(kPath, dbf::OpenMode::ReadWrite, before.get());
        for (const Op& o : ops) RunOp(*t, o);
      }
      // The dying writer works on a copy of the same files; its cut bytes are then laid
      // over the files under the living handle, as a shared folder would show them.
      MemoryFileSystem dead;
      for (const auto& [p, bytes] : before->Snapshot()) dead.Put(p, bytes);
      {
        auto t = dbf::Table::Open(kPath, dbf::OpenMode::ReadWrite, &dead);
        dead.StopAfterWrites(n);
        try {
          RunOp(*t, op);
        } catch (const dbf::SimulatedCrash&) {
        }
      }
      auto living = dbf::Table::Open(kPath, dbf::OpenMode::ReadWrite, before.get());
      for (const auto& [p, bytes] : dead.Snapshot()) {
        if (!before->Exists(p)) {
          before->Put(p, bytes);
          continue;
        }
        auto f = before->Open(p, dbf::FileMode::ReadWrite);
        f->WriteAt(0, bytes.data(), bytes.size());
        f->Truncate(bytes.size());
      }
      living->Append({std::string("LIVE"), std::string("PC"), 1.0, Value()});
      if (!living->Notices().empty()) ++mended;
      ASSERT_EQ(living->Check(), std::vector<std::string>{});
      dbf::Record last = living->Read(living->RecordCount());
      ASSERT_EQ(last.values[0], Value(std::string("LIVE")));
    }
  }
  EXPECT_GT(mended, 0);
}

}  // namespace
