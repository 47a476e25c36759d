// The table and memo readers on hostile bytes: any .dbf with its .dbt is either read or
// refused with dbf::Error; it never crashes, hangs or reads out of bounds. The input is
// the .dbf's length (4 bytes, little-endian), the .dbf, then the .dbt.
#include <cstdint>
#include <string>

#include "platform/dbf/Engine.h"
#include "platform/dbf/MemoryFileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::size_t dbfSize = data[0] | (data[1] << 8) | (data[2] << 16) | (std::size_t{data[3]} << 24);
  if (dbfSize > size - 4) dbfSize = size - 4;
  const char* p = reinterpret_cast<const char*>(data) + 4;
  dbf::MemoryFileSystem fs;
  fs.Put("/f/T.dbf", std::string(p, dbfSize));
  if (dbfSize < size - 4) fs.Put("/f/T.dbt", std::string(p + dbfSize, size - 4 - dbfSize));
  auto guarded = [](auto&& step) {
    try {
      step();
    } catch (const dbf::Error&) {
    }
  };
  guarded([&] {
    auto t = dbf::Table::Open("/f/T.dbf", dbf::OpenMode::ReadWrite, &fs);
    dbf::Record rec;
    for (dbf::RecNo r = 1; r <= t->RecordCount() && r <= 5000; ++r)
      guarded([&] {
        t->ReadInto(r, rec);
        t->RawRecord(r);
      });
    guarded([&] {
      auto c = t->OpenCursor();
      for (dbf::RecNo r = c->Last(); r; r = c->Prior()) {
      }
    });
    t->Check();
    std::vector<dbf::Value> values;
    for (const auto& f : t->fields()) {
      switch (f.type) {
        case 'C':
        case 'M':
          values.emplace_back(std::string("\xD7\xCA\xB2\xFA xyz"));
          break;
        case 'N':
        case 'F':
        case 'O':
          values.emplace_back(-12.5);
          break;
        case 'I':
        case '+':
          values.emplace_back(std::int64_t{7});
          break;
        case 'L':
          values.emplace_back(true);
          break;
        case 'D':
          values.emplace_back(dbf::Date{2024, 2, 29});
          break;
        default:
          values.emplace_back();
      }
    }
    guarded([&] { t->Update(1, values); });
    guarded([&] { t->Delete(t->Append(values)); });
    guarded([&] { t->Pack(); });
    t->Check();
  });
  return 0;
}
