// Helpers of the index tests: a small reader and writer of .dbf
// images (only what the index tests need), and the records as a RecordSource.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dbf/Engine.h"
#include "platform/dbf/FileSystem.h"
#include "platform/dbf/Mdx.h"
#include "tests/platform/dbf/TestSupport.h"

namespace mdxtest {

struct Table {
  dbf::TableShape shape;
  std::vector<std::string> records;  // full images, delete flag first
};

// The casts to unsigned char stop bytes from 0x80 up being sign-extended. The top byte is widened
// first, as shifting it by 24 as an int could overflow.
inline std::uint32_t U32(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8) |
         (static_cast<unsigned char>(s[at + 2]) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24);
}
inline std::uint16_t U16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                    (static_cast<unsigned char>(s[at + 1]) << 8));
}

// Reads the header, then field descriptors up to the carriage return, then cuts out the records.
// It does no bounds checks and expects a complete file. Deleted records are kept, so record r is
// always element r - 1.
inline Table ReadDbf(const std::string& path) {
  std::string d = dbftest::ReadAll(path);
  Table t;
  bool l7 = (static_cast<unsigned char>(d[0]) & 7) == 4;
  t.shape.level = l7 ? dbf::Level::VII : dbf::Level::IV;
  t.shape.languageDriver = static_cast<std::uint8_t>(d[29]);
  // A level 7 table names its language as text; this one name is mapped to the code page 936
  // driver, and others keep byte 29.
  if (l7 && d.compare(32, 8, "DB936CN0") == 0) t.shape.languageDriver = 0x4D;
  std::uint32_t count = U32(d, 4);
  std::uint16_t headerSize = U16(d, 8);
  t.shape.recordSize = U16(d, 10);
  std::size_t at = l7 ? 68 : 32, step = l7 ? 48 : 32;
  // Fields start at offset 1, after the delete flag.
  std::uint16_t off = 1;
  while (d[at] != '\r') {
    dbf::FieldDef f;
    // A name that fills its whole slot has no terminating zero, so the length is capped.
    f.name = std::string(d.c_str() + at, strnlen(d.c_str() + at, l7 ? 32 : 11));
    f.type = d[at + (l7 ? 32 : 11)];
    f.length = static_cast<unsigned char>(d[at + (l7 ? 33 : 16)]);
    f.decimals = static_cast<unsigned char>(d[at + (l7 ? 34 : 17)]);
    t.shape.fields.push_back(f);
    t.shape.offsets.push_back(off);
    off = static_cast<std::uint16_t>(off + f.length);
    at += step;
  }
  for (std::uint32_t r = 0; r < count; ++r)
    t.records.push_back(d.substr(headerSize + static_cast<std::size_t>(r) * t.shape.recordSize,
                                 t.shape.recordSize));
  return t;
}

// A level-4 table in code page 936 with the production index flag set.
inline void WriteDbf(const std::string& path, const Table& t) {
  std::string h(32, '\0');
  h[0] = 0x03;
  h[1] = 126;
  h[2] = 12;
  h[3] = 19;
  std::uint32_t n = static_cast<std::uint32_t>(t.records.size());
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>(n >> (8 * i));
  // The fixed part, 32 bytes per field and the terminator: three fields give 32 + 96 + 1 = 129.
  std::uint16_t hs = static_cast<std::uint16_t>(32 + 32 * t.shape.fields.size() + 1);
  h[8] = static_cast<char>(hs);
  h[9] = static_cast<char>(hs >> 8);
  h[10] = static_cast<char>(t.shape.recordSize);
  h[11] = static_cast<char>(t.shape.recordSize >> 8);
  h[28] = 1;
  // Taken from the shape, so the file is in code page 936 when the shape carries 0x4D, the default
  // in Shape.
  h[29] = static_cast<char>(t.shape.languageDriver);
  for (const auto& f : t.shape.fields) {
    std::string e(32, '\0');
    // The name must fit in 11 bytes, as the type follows at byte 11.
    std::memcpy(e.data(), f.name.data(), f.name.size());
    e[11] = f.type;
    e[16] = static_cast<char>(f.length);
    e[17] = static_cast<char>(f.decimals);
    h += e;
  }
  h += '\r';
  // Images are written as they are, so each must already be recordSize bytes long.
  for (const auto& r : t.records) h += r;
  h += '\x1a';
  dbftest::WriteAll(path, h);
}

inline dbf::TableShape Shape(const std::vector<dbf::FieldDef>& fields, std::uint8_t lang = 0x4D) {
  dbf::TableShape s;
  s.level = dbf::Level::IV;
  s.languageDriver = lang;
  s.fields = fields;
  std::uint16_t off = 1;
  for (const auto& f : fields) {
    s.offsets.push_back(off);
    off = static_cast<std::uint16_t>(off + f.length);
  }
  // After the loop the running offset is the record size, flag included: lengths 10 and 8 give
  // offsets 1 and 11 and size 19.
  s.recordSize = off;
  return s;
}

class Records : public dbf::RecordSource {
 public:
  explicit Records(const std::vector<std::string>& r) : r_(r) {}
  dbf::RecNo Count() override { return static_cast<dbf::RecNo>(r_.size()); }
  // Record numbers start at 1; zero or a number past the end makes at() throw.
  std::string Image(dbf::RecNo n) override { return r_.at(n - 1); }

 private:
  // A reference, not a copy: the vector must outlive this object, and later changes to it are
  // seen.
  const std::vector<std::string>& r_;
};

// Starts with First, so the walker's earlier position does not matter; it ends past the last
// entry.
inline std::vector<dbf::RecNo> WalkAll(dbf::TagWalker& w) {
  std::vector<dbf::RecNo> out;
  for (dbf::RecNo r = w.First(); r != 0; r = w.Next()) out.push_back(r);
  return out;
}

inline std::vector<dbf::RecNo> WalkBack(dbf::TagWalker& w) {
  std::vector<dbf::RecNo> out;
  for (dbf::RecNo r = w.Last(); r != 0; r = w.Prior()) out.push_back(r);
  return out;
}

}  // namespace mdxtest
