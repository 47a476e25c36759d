#include "platform/dbf/Locks.h"

#include <chrono>
#include <thread>

namespace dbf {

namespace {
constexpr std::uint64_t kOpenByte = LockSet::kBase + 1;
// Posts hold the header lock for a few writes; a writer that waits longer than this
// meets a table that someone keeps locked.
constexpr auto kWaitLimit = std::chrono::seconds(10);
}  // namespace

LockSet::~LockSet() = default;  // closing the file releases every lock of the handle

void LockSet::Open(bool readOnly) {
  readOnly_ = readOnly;
  if (!file_.TryLock(kOpenByte, 1, false))
    throw LockError(table_ + ": the table is opened exclusively by another user");
  open_ = true;
}

bool LockSet::TryExclusive() {
  if (readOnly_) return false;
  return file_.TryLock(kOpenByte, 1, true);
}

void LockSet::EndExclusive() {
  if (readOnly_) return;
  // Converting back to shared keeps the byte locked throughout.
  file_.TryLock(kOpenByte, 1, false);
}

bool LockSet::TryLock(RecNo recno) { return file_.TryLock(Offset(recno), 1, true); }

void LockSet::Lock(RecNo recno) {
  auto start = std::chrono::steady_clock::now();
  auto pause = std::chrono::microseconds(50);
  while (!TryLock(recno)) {
    if (std::chrono::steady_clock::now() - start > kWaitLimit) {
      if (recno == kHeader)
        throw LockError(table_ + ": the table is locked by another user");
      throw LockError(table_ + ": record " + std::to_string(recno) +
                      " is locked by another user");
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(5)) pause *= 2;
  }
}

void LockSet::Unlock(RecNo recno) { file_.Unlock(Offset(recno), 1); }

LockSet::Hold::Hold(LockSet& set, RecNo recno, Mode mode) : set_(set), recno_(recno) {
  switch (mode) {
    case Mode::None: return;
    case Mode::Try: held_ = set.TryLock(recno); return;
    case Mode::Throw:
      if (!set.TryLock(recno))
        throw LockError(set.table_ + ": record " + std::to_string(recno) +
                        " is locked by another user");
      held_ = true;
      return;
    case Mode::Wait: set.Lock(recno); held_ = true; return;
  }
}

LockSet::Hold::~Hold() {
  if (held_) set_.Unlock(recno_);
}

}  // namespace dbf
