/*
 * Keeps texts in a file of equal-sized blocks and hands out the number of the block where each
 * text begins. Open and Create are the ways to get an object, and both leave blockSize_ ready for
 * the offset arithmetic in Read and Write. Write appends and does not reuse blocks, so a changed
 * text gets a new number and the old number still reads as before.
 */
#include "platform/dbf/Memo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dbf/Engine.h"

namespace dbf {

namespace {

// The top byte is widened before its shift, since a byte of 0x80 or more moved up 24 bits does not
// fit a signed int.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void PutLe32(std::uint32_t v, std::uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::unique_ptr<MemoFile> MemoFile::Open(FileSystem& fs, const std::string& path, bool levelIII,
                                         bool readOnly) {
  auto file = fs.Open(path, readOnly ? FileMode::Read : FileMode::ReadWrite);
  std::unique_ptr<MemoFile> m(new MemoFile(std::move(file), levelIII));
  m->ReadHeader();
  return m;
}

std::unique_ptr<MemoFile> MemoFile::Create(FileSystem& fs, const std::string& path, bool levelIII) {
  auto file = fs.Open(path, FileMode::CreateNew);
  std::uint8_t h[512] = {};
  PutLe32(1, h);
  if (levelIII) {
    h[16] = 0x03;
  } else {
    h[20] = 0x00;
    h[21] = 0x02;  // 512-byte blocks
  }
  file->WriteAt(0, h, sizeof h);
  return std::unique_ptr<MemoFile>(new MemoFile(std::move(file), levelIII));
}

void MemoFile::ReadHeader() {
  std::uint8_t h[24] = {};
  if (file_->ReadAt(0, h, sizeof h) < sizeof h)
    throw Error(path() + ": the memo file is shorter than its header");
  blockSize_ = 512;
  if (!levelIII_) {
    // A size of 0 keeps the default of 512. The bytes 00 04 give 1024, while a size of 100 is
    // refused as no multiple of 64.
    std::uint32_t bs = h[20] | (h[21] << 8);
    if (bs != 0) {
      if (bs < 64 || bs % 64 != 0)
        throw Error(path() + ": the memo header gives the block size " + std::to_string(bs));
      blockSize_ = bs;
    }
  }
}

std::string MemoFile::Read(std::uint32_t block) {
  const std::uint64_t size = file_->Size();
  const std::uint64_t offset = static_cast<std::uint64_t>(block) * blockSize_;
  if (block == 0 || offset >= size)
    throw Error(path() + ": memo block " + std::to_string(block) +
                " lies past the end of the file");
  if (!levelIII_) {
    std::uint8_t h[8];
    if (file_->ReadAt(offset, h, 8) == 8 && h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 &&
        h[3] == 0x00) {
      std::uint32_t len = Le32(h + 4);
      // The length counts its own 8-byte prefix, so a 5-byte text is stored as 13. A value under 8
      // would wrap round in len - 8 and ask for a huge string.
      if (len < 8 || offset + len > size)
        throw Error(path() + ": the memo at block " + std::to_string(block) + " claims " +
                    std::to_string(len) + " bytes, past the end of the file");
      std::string text(len - 8, '\0');
      if (file_->ReadAt(offset + 8, text.data(), text.size()) != text.size())
        throw Error(path() + ": the memo at block " + std::to_string(block) + " is cut short");
      return text;
    }
  }
  // Text ended by 1A (dBASE III style), or by the end of the file.
  std::string text;
  std::vector<char> chunk(blockSize_);
  for (std::uint64_t at = offset; at < size; at += chunk.size()) {
    std::size_t got = file_->ReadAt(at, chunk.data(), chunk.size());
    if (got == 0) break;
    const void* end = std::memchr(chunk.data(), 0x1A, got);
    if (end) {
      text.append(chunk.data(), static_cast<const char*>(end) - chunk.data());
      return text;
    }
    text.append(chunk.data(), got);
  }
  return text;
}

// The block number is the file size rounded up: with 512-byte blocks, sizes of 1200 and 1536 both
// give block 3. The minimum of 1 keeps a memo off the header.
std::uint32_t MemoFile::Write(const std::string& text) {
  if (text.empty()) return 0;
  // The next memo goes at the end of the file, whatever the header says: a cut write
  // leaves its blocks before the header counts them, and a header that points past the
  // end would make a write far out in the file.
  std::uint64_t next = std::max<std::uint64_t>((file_->Size() + blockSize_ - 1) / blockSize_, 1);
  std::string buf;
  if (levelIII_) {
    buf = text + "\x1A\x1A";
  } else {
    std::uint8_t mh[8] = {0xFF, 0xFF, 0x08, 0x00};
    PutLe32(static_cast<std::uint32_t>(text.size() + 8), mh + 4);
    buf.assign(reinterpret_cast<char*>(mh), 8);
    buf += text;
  }
  std::size_t blocks = (buf.size() + blockSize_ - 1) / blockSize_;
  if (next + blocks > 0xFFFFFFFFull) throw Error(path() + ": the memo file is full");
  buf.resize(blocks * blockSize_, levelIII_ ? '\0' : ' ');
  // The text goes in before the header's count, so a cut between the two writes leaves only a
  // stale count, which the next Write does not go by.
  file_->WriteAt(next * blockSize_, buf.data(), buf.size());
  std::uint8_t h[4];
  PutLe32(static_cast<std::uint32_t>(next + blocks), h);
  file_->WriteAt(0, h, 4);
  return static_cast<std::uint32_t>(next);
}

}  // namespace dbf
