// A file system held in memory, for tests and fuzzing: files are byte strings, locks follow
// the rules of the real one (each handle holds its own; a handle's locks end with it), and
// it can stop after the N-th write, tearing that write, the way a killed process or a
// power cut leaves files.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dbf/FileSystem.h"

namespace dbf {

// What a write past the stop raises: the process is "dead" from there on.
class SimulatedCrash : public std::runtime_error {
 public:
  SimulatedCrash() : std::runtime_error("simulated crash") {}
};

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();
  ~MemoryFileSystem() override;

  std::unique_ptr<File> Open(const std::string& path, FileMode mode) override;
  bool Exists(const std::string& path) override;
  std::optional<std::string> FindSibling(const std::string& path, const std::string& name) override;
  void Remove(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  std::optional<std::string> IdentityOf(const std::string& path) override;

  void Put(const std::string& path, std::string bytes);
  std::string Get(const std::string& path) const;
  std::map<std::string, std::string> Snapshot() const;

  // After `writes` more writes succeed, the next one writes only its first half and
  // raises SimulatedCrash, as does every write after it. -1 = never.
  void StopAfterWrites(long writes);
  long writesDone() const { return writes_; }

  // A power cut: the disk keeps each file as at its last sync, and of the writes since,
  // each 4 KiB page keeps the first few that touched it (the page was written out at some
  // moment, pages independently of each other).
  struct DirtyPage {
    std::string path;
    std::uint64_t page;
    std::size_t writes;  // how many writes since the last sync touched it
  };
  std::vector<DirtyPage> DirtyPages() const;
  // The files after a cut in which `reached` tells how many of each page's writes the
  // disk holds (called with writes = 0; answer from DirtyPages' count).
  std::map<std::string, std::string> AfterPowerCut(
      const std::function<std::size_t(const DirtyPage&)>& reached) const;
  bool crashed() const { return crashed_; }

  struct State;

 private:
  std::shared_ptr<State> state_;
  long writes_ = 0;
  long stopAt_ = -1;
  bool crashed_ = false;
  friend class MemoryFile;
};

}  // namespace dbf
