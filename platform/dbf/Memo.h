// The memo file (.dbt) of a table: 512-byte blocks (level IV: the size its header gives),
// block 0 the header with the next free block. Level III memos end with 1A 1A; level IV
// memos start with FF FF 08 00 and a length that counts those 8 bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dbf/FileSystem.h"

namespace dbf {

class MemoFile {
 public:
  static std::unique_ptr<MemoFile> Open(FileSystem& fs, const std::string& path, bool levelIII,
                                        bool readOnly);
  static std::unique_ptr<MemoFile> Create(FileSystem& fs, const std::string& path, bool levelIII);

  const std::string& path() const { return file_->path(); }
  // The text of the memo at this block; Error naming the file when the block is not there.
  std::string Read(std::uint32_t block);
  // Writes a new memo at the end and returns its block (0 for an empty text).
  std::uint32_t Write(const std::string& text);
  std::uint32_t blockSize() const { return blockSize_; }
  void Sync() { file_->Sync(); }

 private:
  MemoFile(std::unique_ptr<File> file, bool levelIII)
      : file_(std::move(file)), levelIII_(levelIII) {}
  void ReadHeader();

  std::unique_ptr<File> file_;
  bool levelIII_;
  std::uint32_t blockSize_ = 512;
};

}  // namespace dbf
