#include "platform/dbf/Locks.h"

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace dbf {

namespace {
constexpr std::uint64_t kOpenByte = LockSet::kBase + 1;
constexpr std::uint64_t kWaitingByte = LockSet::kBase + 2;
// Posts hold the header lock for a few writes; a writer that waits longer than this
// meets a table that someone keeps locked.
constexpr auto kWaitLimit = std::chrono::seconds(10);

// Who in this process holds each lock byte of each file.
struct Holders {
  const LockSet* exclusive = nullptr;
  std::set<const LockSet*> shared;
};
struct LockTable {
  std::mutex mu;
  std::map<std::string, std::map<std::uint64_t, Holders>> files;
};
LockTable& Registry() {
  static LockTable* table = new LockTable;  // outlives every handle, even static ones
  return *table;
}
}  // namespace

LockSet::LockSet(File& file, std::string table)
    : file_(file), identity_(file.Identity()), table_(std::move(table)) {}

// Closing the file releases the handle's file locks; its entries in the table go here.
LockSet::~LockSet() {
  LockTable& t = Registry();
  std::lock_guard<std::mutex> g(t.mu);
  auto f = t.files.find(identity_);
  if (f == t.files.end()) return;
  for (auto it = f->second.begin(); it != f->second.end();) {
    if (it->second.exclusive == this) it->second.exclusive = nullptr;
    it->second.shared.erase(this);
    if (!it->second.exclusive && it->second.shared.empty())
      it = f->second.erase(it);
    else
      ++it;
  }
  if (f->second.empty()) t.files.erase(f);
}

bool LockSet::TryByte(std::uint64_t offset, bool exclusive) {
  LockTable& t = Registry();
  std::lock_guard<std::mutex> g(t.mu);
  Holders& h = t.files[identity_][offset];
  bool othersShare = h.shared.size() > (h.shared.count(this) ? 1u : 0u);
  bool refused = (h.exclusive && h.exclusive != this) || (exclusive && othersShare) ||
                 !file_.TryLock(offset, 1, exclusive);
  if (refused) {
    if (!h.exclusive && h.shared.empty()) {
      auto& bytes = t.files[identity_];
      bytes.erase(offset);
      if (bytes.empty()) t.files.erase(identity_);
    }
    return false;
  }
  // Like the file lock, taking the byte again turns it into the new kind.
  if (exclusive) {
    h.exclusive = this;
    h.shared.erase(this);
  } else {
    if (h.exclusive == this) h.exclusive = nullptr;
    h.shared.insert(this);
  }
  return true;
}

void LockSet::ReleaseByte(std::uint64_t offset) {
  file_.Unlock(offset, 1);
  LockTable& t = Registry();
  std::lock_guard<std::mutex> g(t.mu);
  auto f = t.files.find(identity_);
  if (f == t.files.end()) return;
  auto b = f->second.find(offset);
  if (b == f->second.end()) return;
  if (b->second.exclusive == this) b->second.exclusive = nullptr;
  b->second.shared.erase(this);
  if (!b->second.exclusive && b->second.shared.empty()) f->second.erase(b);
  if (f->second.empty()) t.files.erase(f);
}

void LockSet::Open(bool readOnly) {
  readOnly_ = readOnly;
  if (!TryByte(kOpenByte, false))
    throw LockError(table_ + ": the table is opened exclusively by another user");
  open_ = true;
}

bool LockSet::TryExclusive() {
  if (readOnly_) return false;
  return TryByte(kOpenByte, true);
}

void LockSet::EndExclusive() {
  if (readOnly_) return;
  // Converting back to shared keeps the byte locked throughout.
  TryByte(kOpenByte, false);
}

bool LockSet::TryLock(RecNo recno) { return TryByte(Offset(recno), true); }

// A writer that waits for the header holds the waiting byte shared while it waits. One
// that comes for the header and finds someone waiting steps back for a moment first, so
// the waiting writer gets its turn instead of waiting out a writer that posts without
// pause.
void LockSet::Lock(RecNo recno) {
  constexpr auto kStepBack = std::chrono::microseconds(200);
  auto start = std::chrono::steady_clock::now();
  auto pause = std::chrono::microseconds(20);
  bool waiting = false;
  if (recno == kHeader) {
    if (TryByte(kWaitingByte, true)) {
      ReleaseByte(kWaitingByte);
    } else {
      waiting = TryByte(kWaitingByte, false);  // a waiter too, from now on
      std::this_thread::sleep_for(kStepBack);
    }
  }
  while (!TryLock(recno)) {
    if (std::chrono::steady_clock::now() - start > kWaitLimit) {
      if (waiting) ReleaseByte(kWaitingByte);
      if (recno == kHeader) throw LockError(table_ + ": the table is locked by another user");
      throw LockError(table_ + ": record " + std::to_string(recno) + " is locked by another user");
    }
    if (recno == kHeader && !waiting) waiting = TryByte(kWaitingByte, false);
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::microseconds(100)) pause *= 2;
  }
  if (waiting) ReleaseByte(kWaitingByte);
}

void LockSet::LockHeaderShared() {
  auto start = std::chrono::steady_clock::now();
  auto pause = std::chrono::microseconds(20);
  while (!TryByte(Offset(kHeader), false)) {
    if (std::chrono::steady_clock::now() - start > kWaitLimit)
      throw LockError(table_ + ": the table is locked by another user");
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(1)) pause *= 2;
  }
}

bool LockSet::WriterAtWork() {
  if (!TryByte(Offset(kHeader), false)) return true;
  ReleaseByte(Offset(kHeader));
  return false;
}

void LockSet::Unlock(RecNo recno) { ReleaseByte(Offset(recno)); }

LockSet::Hold::Hold(LockSet& set, RecNo recno, Mode mode) : set_(set), recno_(recno) {
  switch (mode) {
    case Mode::None:
      return;
    case Mode::Try:
      held_ = set.TryLock(recno);
      return;
    case Mode::Throw:
      if (!set.TryLock(recno))
        throw LockError(set.table_ + ": record " + std::to_string(recno) +
                        " is locked by another user");
      held_ = true;
      return;
    case Mode::Wait:
      set.Lock(recno);
      held_ = true;
      return;
  }
}

LockSet::Hold::~Hold() {
  if (held_) set_.Unlock(recno_);
}

}  // namespace dbf
