// The engine's one door to the operating system: every byte the engine reads or writes
// goes through File, and every file it opens through FileSystem. Tests put a faulty file
// system under the engine (one that stops after the N-th write, or tears it) without
// touching the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace dbf {

// A read-only mapping of a file's first size() bytes. It shows every later write through
// any handle of the file; bytes past size() are reached by reading instead.
class FileView {
 public:
  virtual ~FileView() = default;
  virtual const std::uint8_t* data() const = 0;
  virtual std::size_t size() const = 0;
  // Says that these bytes are about to be read, so that they are mapped in one go rather
  // than a fault at a time. A hint only.
  virtual void WillRead(std::size_t offset, std::size_t length) const {
    (void)offset;
    (void)length;
  }
};

class File {
 public:
  virtual ~File() = default;
  virtual const std::string& path() const = 0;
  // What stays the same for every handle of this file, whatever path opened it (and
  // across a rename): the in-process lock table keys on it.
  virtual std::string Identity() const { return path(); }
  // Reads up to n bytes at offset; returns how many were read (short only at the end).
  virtual std::size_t ReadAt(std::uint64_t offset, void* buf, std::size_t n) = 0;
  // Writes all n bytes at offset or raises dbf::Error naming the file.
  virtual void WriteAt(std::uint64_t offset, const void* buf, std::size_t n) = 0;
  virtual std::uint64_t Size() = 0;
  virtual void Truncate(std::uint64_t size) = 0;
  virtual void Sync() = 0;
  // Byte-range locks (advisory, across processes). TryLock returns false when another
  // holder has the range.
  virtual bool TryLock(std::uint64_t offset, std::uint64_t length, bool exclusive) = 0;
  virtual void Unlock(std::uint64_t offset, std::uint64_t length) = 0;
  // Maps the first length bytes (at most the file's size) for reading, or gives nothing
  // when this file cannot be mapped; callers then read through ReadAt.
  virtual std::unique_ptr<FileView> Map(std::size_t length) {
    (void)length;
    return nullptr;
  }
};

enum class FileMode { Read, ReadWrite, CreateNew };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The real file system.
  static FileSystem& Default();

  // Raises dbf::Error naming the path when the file cannot be opened.
  virtual std::unique_ptr<File> Open(const std::string& path, FileMode mode) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // The path of a file beside `path` whose name equals `name` without regard to case
  // (e.g. the .mdx or .dbt of a table), or nothing.
  virtual std::optional<std::string> FindSibling(const std::string& path,
                                                 const std::string& name) = 0;
  virtual void Remove(const std::string& path) = 0;
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // The identity (as File::Identity gives it) of the file now at path, or nothing.
  virtual std::optional<std::string> IdentityOf(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
};

}  // namespace dbf
