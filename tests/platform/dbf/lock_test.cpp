// Locks between handles of one process and between processes: record locks for editing,
// the header lock for appends and index changes, and what a dying process leaves behind.
// The processes are forked children that open their own handles after the fork.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "platform/dbf/Engine.h"
#include "platform/dbf/FileSystem.h"
#include "platform/dbf/MemoryFileSystem.h"
#include "tests/platform/dbf/TestSupport.h"

namespace {

using dbf::Level;
using dbf::RecNo;
using dbf::Table;
using dbf::Value;
using dbftest::ScratchDir;

// A child process that runs fn and exits with its result (99 when it throws).
pid_t Spawn(const std::function<int()>& fn) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int rc = 99;
    try {
      rc = fn();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
    }
    _exit(rc);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One byte through a pipe: how the two sides take turns.
struct Signal {
  int fd[2];
  Signal() { EXPECT_EQ(pipe(fd), 0); }
  ~Signal() {
    close(fd[0]);
    close(fd[1]);
  }
  void Send() { EXPECT_EQ(write(fd[1], "x", 1), 1); }
  bool Receive() {
    char c;
    return read(fd[0], &c, 1) == 1;
  }
};

// Both children start their work together, so that their writes interleave.
struct Start {
  Signal go;
  void Wait() { go.Receive(); }
  void Release(int children) {
    for (int i = 0; i < children; ++i) go.Send();
  }
};

std::string Text(const dbf::Record& r, int i) {
  auto* s = std::get_if<std::string>(&r.values[static_cast<std::size_t>(i)]);
  return s ? *s : std::string();
}

TEST(Locks, AnotherProcessIsRefusedWhileTheRecordIsLockedAndFreeOnceItIsNot) {
  ScratchDir dir;
  const std::string path = dir / "ASSET.dbf";
  Table::Create(path, Level::IV, {{"ASSETNO", 'C', 10, 0}})->Append({std::string("A0001")});
  Signal locked, release;
  pid_t child = Spawn([&] {
    auto t = Table::Open(path);
    t->LockRecord(1);
    t->Update(1, {std::string("CHILD")});
    locked.Send();
    release.Receive();
    t->UnlockRecord(1);
    locked.Send();
    release.Receive();
    return 0;
  });
  ASSERT_TRUE(locked.Receive());
  auto t = Table::Open(path);
  try {
    t->LockRecord(1);
    ADD_FAILURE() << "a second lock was granted";
  } catch (const dbf::LockError& e) {
    EXPECT_EQ(std::string(e.what()), path + ": record 1 is locked by another user");
  }
  EXPECT_THROW(t->Update(1, {std::string("PARENT")}), dbf::LockError);
  EXPECT_THROW(t->Delete(1), dbf::LockError);
  EXPECT_EQ(Text(t->Read(1), 0), "CHILD");  // reading needs no lock
  release.Send();
  ASSERT_TRUE(locked.Receive());
  t->LockRecord(1);
  t->Update(1, {std::string("PARENT")});
  t->UnlockRecord(1);
  release.Send();
  EXPECT_EQ(Wait(child), 0);
  EXPECT_EQ(Text(Table::Open(path)->Read(1), 0), "PARENT");
}

TEST(Locks, AProcessThatDiesReleasesItsLocks) {
  ScratchDir dir;
  const std::string path = dir / "ASSET.dbf";
  Table::Create(path, Level::IV, {{"ASSETNO", 'C', 10, 0}}, 0x4D,
                {{"ASSETNO", "ASSETNO", "", false, false}})
      ->Append({std::string("A0001")});
  Signal locked;
  pid_t child = Spawn([&] {
    auto t = Table::Open(path);
    t->LockRecord(1);
    auto file = dbf::FileSystem::Default().Open(path, dbf::FileMode::ReadWrite);
    file->TryLock(0xEFFFFFFEull, 1, true);  // the header lock, as an append holds it
    locked.Send();
    pause();  // killed here, holding both
    return 0;
  });
  ASSERT_TRUE(locked.Receive());
  auto t = Table::Open(path);
  EXPECT_THROW(t->LockRecord(1), dbf::LockError);
  kill(child, SIGKILL);
  EXPECT_EQ(Wait(child), 128 + SIGKILL);
  t->LockRecord(1);
  t->Update(1, {std::string("A0002")});
  t->Append({std::string("A0003")});
  EXPECT_EQ(t->Check(), std::vector<std::string>{});
}

// File locks that belong to the whole process (as on some shares) refuse nothing between
// its own handles; the process's lock table must.
class ProcessWideLocks : public dbf::MemoryFileSystem {
  class Wrapped : public dbf::File {
   public:
    explicit Wrapped(std::unique_ptr<dbf::File> f) : f_(std::move(f)) {}
    const std::string& path() const override { return f_->path(); }
    std::string Identity() const override { return f_->Identity(); }
    std::size_t ReadAt(std::uint64_t o, void* b, std::size_t n) override {
      return f_->ReadAt(o, b, n);
    }
    void WriteAt(std::uint64_t o, const void* b, std::size_t n) override { f_->WriteAt(o, b, n); }
    std::uint64_t Size() override { return f_->Size(); }
    void Truncate(std::uint64_t s) override { f_->Truncate(s); }
    void Sync() override { f_->Sync(); }
    bool TryLock(std::uint64_t, std::uint64_t, bool) override { return true; }
    void Unlock(std::uint64_t, std::uint64_t) override {}

   private:
    std::unique_ptr<dbf::File> f_;
  };

 public:
  std::unique_ptr<dbf::File> Open(const std::string& path, dbf::FileMode mode) override {
    return std::make_unique<Wrapped>(MemoryFileSystem::Open(path, mode));
  }
};

TEST(Locks, HandlesOfOneProcessExcludeEachOtherWhereFileLocksDoNot) {
  ProcessWideLocks fs;
  const std::string path = "/db/T.dbf";
  auto a = Table::Create(path, Level::IV, {{"X", 'C', 4, 0}}, 0x4D, {}, &fs);
  a->Append({std::string("a")});
  a->Append({std::string("b")});
  auto b = Table::Open(path, dbf::OpenMode::ReadWrite, &fs);
  a->LockRecord(1);
  EXPECT_THROW(b->LockRecord(1), dbf::LockError);
  EXPECT_THROW(b->Update(1, {std::string("z")}), dbf::LockError);
  b->LockRecord(2);
  EXPECT_THROW(a->Update(2, {std::string("z")}), dbf::LockError);
  EXPECT_THROW(a->Pack(), dbf::LockError);  // b has it open
  b.reset();                                // closing a handle frees its locks
  a->LockRecord(2);
  a->UnlockRecord(1);
  auto c = Table::Open(path, dbf::OpenMode::ReadWrite, &fs);
  c->LockRecord(1);
  EXPECT_THROW(c->LockRecord(2), dbf::LockError);
}

// A user's pause between two posts, in which the other side gets its turn.
void Think() { std::this_thread::sleep_for(std::chrono::microseconds(100)); }

// Edits the way the table layer makes them: lock, read what the file holds now, write,
// unlock. A refused lock is tried again, as a user would.
void Increment(Table& t, RecNo r, int field) {
  for (;;) {
    try {
      t.LockRecord(r);
      break;
    } catch (const dbf::LockError&) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  dbf::Record rec = t.Read(r);
  auto& v = rec.values[static_cast<std::size_t>(field)];
  v = (dbf::IsNull(v) ? 0.0 : std::get<double>(v)) + 1;
  t.Update(r, rec.values);
  t.UnlockRecord(r);
}

TEST(Locks, TwoProcessesEditingTheSameRecordsLoseNoChange) {
  ScratchDir dir;
  const std::string path = dir / "ASSET.dbf";
  constexpr int kRecords = 10, kEdits = 1000;
  {
    // A tag on each side's count: every edit moves a key while the other side writes.
    auto t = Table::Create(path, Level::IV,
                           {{"ASSETNO", 'C', 10, 0}, {"A", 'N', 8, 0}, {"B", 'N', 8, 0}}, 0x4D,
                           {{"A", "A", "", false, false}, {"B", "B", "", false, false}});
    for (int i = 0; i < kRecords; ++i) t->Append({"A" + std::to_string(i), 0.0, 0.0});
  }
  Start start;
  auto side = [&](int field) {
    auto t = Table::Open(path);
    start.Wait();
    for (int i = 0; i < kEdits; ++i) {
      Increment(*t, 1 + i % kRecords, field);
      Think();
    }
    return 0;
  };
  pid_t a = Spawn([&] { return side(1); });
  pid_t b = Spawn([&] { return side(2); });
  start.Release(2);
  EXPECT_EQ(Wait(a), 0);
  EXPECT_EQ(Wait(b), 0);
  auto t = Table::Open(path);
  for (RecNo r = 1; r <= kRecords; ++r) {
    dbf::Record rec = t->Read(r);
    EXPECT_EQ(std::get<double>(rec.values[1]), kEdits / kRecords) << "record " << r;
    EXPECT_EQ(std::get<double>(rec.values[2]), kEdits / kRecords) << "record " << r;
  }
  EXPECT_EQ(t->Check(), std::vector<std::string>{});
}

TEST(Locks, TwoProcessesAppendingAtOnceKeepEveryRecordOnceAndTheIndexSound) {
  ScratchDir dir;
  const std::string path = dir / "ASSET.dbf";
  constexpr int kEach = 500;
  Table::Create(path, Level::IV,
                {{"ASSETNO", 'C', 10, 0}, {"TYPE", 'C', 10, 0}, {"NOTE", 'M', 10, 0}}, 0x4D,
                {{"ASSETNO", "ASSETNO", "", false, false}, {"TYPE", "TYPE", "", false, false}});
  Start start;
  auto side = [&](char prefix) {
    auto t = Table::Open(path);
    start.Wait();
    for (int i = 0; i < kEach; ++i) {
      std::string no(1, prefix);
      no += std::to_string(10000 + i);
      Think();
      t->Append({no, std::string(i % 2 ? "PC" : "\xB4\xF2\xD3\xA1\xBB\xFA"), "memo of " + no});
    }
    return 0;
  };
  pid_t a = Spawn([&] { return side('A'); });
  pid_t b = Spawn([&] { return side('B'); });
  start.Release(2);
  EXPECT_EQ(Wait(a), 0);
  EXPECT_EQ(Wait(b), 0);
  auto t = Table::Open(path);
  ASSERT_EQ(t->RecordCount(), 2u * kEach);
  std::set<std::string> seen;
  int turns = 0;  // how often the writer changed: the appends did meet
  for (RecNo r = 1; r <= t->RecordCount(); ++r) {
    dbf::Record rec = t->Read(r);
    if (r > 1 && Text(rec, 0)[0] != Text(t->Read(r - 1), 0)[0]) ++turns;
    EXPECT_EQ(Text(rec, 2), "memo of " + Text(rec, 0));
    EXPECT_TRUE(seen.insert(Text(rec, 0)).second) << Text(rec, 0) << " twice";
  }
  auto c = t->OpenCursor("ASSETNO");
  std::size_t walked = 0;
  for (RecNo r = c->First(); r; r = c->Next()) ++walked;
  EXPECT_EQ(walked, 2u * kEach);
  EXPECT_EQ(t->Check(), std::vector<std::string>{});
  std::printf("[ appends  ] the two writers took turns %d times\n", turns);
}

}  // namespace

namespace {

// A reader takes no lock: walks while another process appends see each walk in key order,
// never fewer records than the walk before, and no error.
TEST(Locks, AReaderWalksInOrderWhileAnotherProcessAppends) {
  ScratchDir dir;
  const std::string path = dir / "ASSET.dbf";
  Table::Create(path, Level::IV, {{"ASSETNO", 'C', 10, 0}, {"TYPE", 'C', 10, 0}}, 0x4D,
                {{"ASSETNO", "ASSETNO", "", false, false}, {"TYPE", "TYPE", "", false, false}});
  Signal started;
  pid_t writer = Spawn([&] {
    auto t = Table::Open(path);
    for (int i = 0; i < 3000; ++i) {
      std::string no("A");
      no += std::to_string(100000 + (i * 7919) % 100000);
      t->Append({no, std::string(i % 3 ? "PC" : "SERVER")});
      if (i == 0) started.Send();
    }
    return 0;
  });
  ASSERT_TRUE(started.Receive());
  auto t = Table::Open(path);
  int walks = 0, status = 0;
  std::size_t seen[2] = {0, 0};
  while (waitpid(writer, &status, WNOHANG) != writer) {
    int field = walks++ % 2;
    auto c = t->OpenCursor(field ? "TYPE" : "ASSETNO");
    std::string last;
    std::size_t n = 0;
    for (RecNo r = c->First(); r; r = c->Next(), ++n) {
      std::string key = Text(t->Read(r), field);
      ASSERT_LE(last, key) << "walk " << walks;
      last = key;
    }
    ASSERT_GE(n, seen[field]) << "walk " << walks;
    seen[field] = n;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::printf("[ readers  ] %d walks while the other process appended\n", walks);
}

// Two writers that post without a pause: the one that waits for the header gets its turn
// after the other's post (how often they took turns is printed: it depends on when the
// machine runs the two), and neither meets a refused lock.
TEST(Locks, WritersThatPostWithoutPauseTakeTurns) {
  ScratchDir dir;
  const std::string path = dir / "ASSET.dbf";
  constexpr int kEach = 1000;
  Table::Create(path, Level::IV, {{"ASSETNO", 'C', 10, 0}}, 0x4D,
                {{"ASSETNO", "ASSETNO", "", false, false}});
  Start start;
  auto side = [&](char prefix) {
    auto t = Table::Open(path);
    start.Wait();
    for (int i = 0; i < kEach; ++i) {
      std::string no(1, prefix);
      no += std::to_string(10000 + i);
      t->Append({no});
    }
    return 0;
  };
  pid_t a = Spawn([&] { return side('A'); });
  pid_t b = Spawn([&] { return side('B'); });
  start.Release(2);
  EXPECT_EQ(Wait(a), 0);
  EXPECT_EQ(Wait(b), 0);
  auto t = Table::Open(path);
  ASSERT_EQ(t->RecordCount(), 2u * kEach);
  int turns = 0;
  for (RecNo r = 2; r <= t->RecordCount(); ++r)
    if (Text(t->Read(r), 0)[0] != Text(t->Read(r - 1), 0)[0]) ++turns;
  EXPECT_EQ(t->Check(), std::vector<std::string>{});
  std::printf("[ turns    ] two writers without pause took turns %d times\n", turns);
}

// A check while another process is in a post waits for the post to end, so the post's
// own pending mark is not taken for an interrupted write.
TEST(Locks, ACheckWaitsForAPostUnderWay) {
  ScratchDir dir;
  const std::string path = dir / "ASSET.dbf";
  Table::Create(path, Level::IV, {{"ASSETNO", 'C', 10, 0}})->Append({std::string("A1")});
  Signal inPost;
  pid_t writer = Spawn([&] {
    // What a post does to the header: its lock, its mark, a pause, the mark cleared.
    auto f = dbf::FileSystem::Default().Open(path, dbf::FileMode::ReadWrite);
    if (!f->TryLock(0xEFFFFFFEull, 1, true)) return 1;
    const char set = 1, clear = 0;
    f->WriteAt(14, &set, 1);
    inPost.Send();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    f->WriteAt(14, &clear, 1);
    return 0;
  });
  ASSERT_TRUE(inPost.Receive());
  auto t = Table::Open(path, dbf::OpenMode::ReadOnly);
  EXPECT_EQ(t->Notices(), std::vector<std::string>{});  // the mark is the post's own
  EXPECT_EQ(t->Check(), std::vector<std::string>{});
  EXPECT_EQ(Wait(writer), 0);
}

}  // namespace
