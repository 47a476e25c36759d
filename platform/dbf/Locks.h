// The locks of one table handle, as byte ranges of the .dbf far beyond its data, at the
// offsets of the dBASE convention: record n at 0xEFFFFFFE - n, the header (appends, index
// changes, memo allocation) at 0xEFFFFFFE itself, one byte above it that every open
// handle holds shared and packing needs alone, and the byte above that, which writers
// that wait for the header hold shared.
//
// Every lock goes both to the file and to a table of this process, keyed by the file's
// identity: the file lock keeps other processes out, the table keeps other handles of this
// process out even where the file system's locks belong to the whole process.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dbf/Engine.h"
#include "platform/dbf/FileSystem.h"

namespace dbf {

class LockSet {
 public:
  static constexpr RecNo kHeader = 0;
  static constexpr std::uint64_t kBase = 0xEFFFFFFEull;

  LockSet(File& file, std::string table);
  ~LockSet();
  LockSet(const LockSet&) = delete;
  LockSet& operator=(const LockSet&) = delete;

  // Takes the shared open lock (a table open elsewhere for packing refuses it).
  void Open(bool readOnly);
  // Turns the open lock exclusive while no other handle has the table open; back with
  // EndExclusive.
  bool TryExclusive();
  void EndExclusive();

  bool TryLock(RecNo recno);
  // Waits a bounded time for the lock, then raises LockError naming the table.
  void Lock(RecNo recno);
  // The header shared, as a reader that must see no change half done (a check): waits a
  // bounded time for a writer to finish its post, then raises LockError.
  void LockHeaderShared();
  // Whether another handle holds the header now (a writer is in a post).
  bool WriterAtWork();
  void Unlock(RecNo recno);

  enum class Mode { None, Try, Throw, Wait };
  class Hold {
   public:
    Hold(LockSet& set, RecNo recno, Mode mode);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    bool held() const { return held_; }

   private:
    LockSet& set_;
    RecNo recno_;
    bool held_ = false;
  };

 private:
  static std::uint64_t Offset(RecNo recno) { return kBase - recno; }
  bool TryByte(std::uint64_t offset, bool exclusive);
  void ReleaseByte(std::uint64_t offset);
  File& file_;
  std::string identity_;
  std::string table_;
  bool open_ = false;
  bool readOnly_ = false;
};

}  // namespace dbf
