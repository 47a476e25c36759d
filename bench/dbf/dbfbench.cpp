// Timings of the storage engine on a table that `dbfpeer gen` (or `dbftool gen`) wrote:
//   dbfbench walk FILE.dbf [TAG]       every record, every field as text (TAG "" = physical)
//   dbfbench first FILE.dbf TAG N      open on the tag and read the first N records
//   dbfbench range FILE.dbf TAG KEY    the records of one key (KEY in the table's bytes)
//   dbfbench append FILE.dbf N         append N records (with every tag kept)
//   dbfbench update FILE.dbf N         change N records, each on a new key of every tag
// append and update take --sync: the setting that syncs each post.
//   dbfbench view FILE.dbf [TAG]       the record numbers of a whole view, and their memory
// --values reads each field as a decoded value formatted as text instead of its stored text.
// Each prints one JSON line with its figures in milliseconds.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dbf/Engine.h"
#include "platform/dbf/FieldCodec.h"

namespace {

using Clock = std::chrono::steady_clock;
using RecNo = dbf::RecNo;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The process's own memory, without the file pages it maps (they are the page cache).
long AnonKb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "RssAnon: %ld", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

bool gValues = false;  // --values: decode each field to a value, then format it

// Reads every field of the record as text: its stored text, or (--values) the decoded
// value formatted again.
std::size_t ReadAsText(dbf::Table& t, dbf::RecNo r, dbf::Record& rec, std::string& text) {
  if (!gValues) {
    std::string_view raw = t.RawRecord(r);
    const auto& fields = t.fields();
    const auto& offsets = t.FieldOffsets();
    std::size_t n = 0;
    for (std::size_t i = 0; i < fields.size(); ++i)
      n +=
          dbf::StoredText(fields[i], reinterpret_cast<const std::uint8_t*>(raw.data()) + offsets[i])
              .size();
    return n;
  }
  t.ReadInto(r, rec);
  std::size_t n = 0;
  const auto& fields = t.fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    dbf::AppendValueText(fields[i], rec.values[i], text);
    n += text.size();
    text.clear();
  }
  return n;
}

int Walk(const std::string& path, const std::string& tag) {
  auto t0 = Clock::now();
  auto t = dbf::Table::Open(path, dbf::OpenMode::ReadOnly);
  auto c = t->OpenCursor(tag);
  double open = Ms(t0);
  auto t1 = Clock::now();
  dbf::Record rec;
  std::string text;
  std::size_t bytes = 0, n = 0;
  for (dbf::RecNo r = c->First(); r; r = c->Next(), ++n) bytes += ReadAsText(*t, r, rec, text);
  std::printf(
      "{\"walk\":\"%s\",\"records\":%zu,\"text_bytes\":%zu,\"open_ms\":%.1f,\"walk_ms\":%.1f}\n",
      tag.c_str(), n, bytes, open, Ms(t1));
  return 0;
}

int First(const std::string& path, const std::string& tag, int n) {
  auto t0 = Clock::now();
  auto t = dbf::Table::Open(path, dbf::OpenMode::ReadOnly);
  auto c = t->OpenCursor(tag);
  dbf::Record rec;
  std::string text;
  int got = 0;
  for (dbf::RecNo r = c->First(); r && got < n; r = c->Next(), ++got) ReadAsText(*t, r, rec, text);
  std::printf("{\"first\":%d,\"tag\":\"%s\",\"records_in_table\":%u,\"ms\":%.3f}\n", got,
              tag.c_str(), t->RecordCount(), Ms(t0));
  return 0;
}

int RangeWalk(const std::string& path, const std::string& tag, const std::string& key) {
  auto t = dbf::Table::Open(path, dbf::OpenMode::ReadOnly);
  auto t0 = Clock::now();
  auto c = t->OpenCursor(tag, {dbf::Range::Kind::Exact, key});
  dbf::Record rec;
  std::string text;
  std::size_t n = 0;
  for (dbf::RecNo r = c->First(); r; r = c->Next(), ++n) ReadAsText(*t, r, rec, text);
  std::printf("{\"range\":\"%s\",\"matches\":%zu,\"records_in_table\":%u,\"ms\":%.2f}\n",
              tag.c_str(), n, t->RecordCount(), Ms(t0));
  return 0;
}

int Append(const std::string& path, long n, bool sync) {
  auto t = dbf::Table::Open(path);
  t->SetSyncEachPost(sync);
  RecNo base = t->RecordCount();
  dbf::Record sample = t->Read(1);
  auto t0 = Clock::now();
  char no[32];
  int assetNo = t->FieldIndex("ASSETNO");
  for (long i = 0; i < n; ++i) {
    if (assetNo >= 0) {
      std::snprintf(no, sizeof no, "B%09ld", base + i + 1);
      sample.values[assetNo] = std::string(no);
    }
    t->Append(sample.values);
  }
  double ms = Ms(t0);
  std::printf("{\"append\":%ld,\"sync\":%s,\"tags\":%zu,\"ms\":%.0f,\"us_each\":%.1f}\n", n,
              sync ? "true" : "false", t->Tags().size(), ms, ms * 1000.0 / n);
  return 0;
}

int Update(const std::string& path, long n, bool sync) {
  auto t = dbf::Table::Open(path);
  t->SetSyncEachPost(sync);
  RecNo count = t->RecordCount();
  auto t0 = Clock::now();
  char no[32];
  for (long i = 0; i < n; ++i) {
    RecNo r = static_cast<RecNo>(1 + i % count);
    dbf::Record rec = t->Read(r);
    for (std::size_t f = 0; f < rec.values.size(); ++f) {
      if (t->fields()[f].type != 'C') continue;
      std::snprintf(no, sizeof no, "U%07ld", i);
      rec.values[f] = std::string(no);
    }
    t->Update(r, rec.values);
  }
  double ms = Ms(t0);
  std::printf("{\"update\":%ld,\"sync\":%s,\"tags\":%zu,\"ms\":%.0f,\"us_each\":%.1f}\n", n,
              sync ? "true" : "false", t->Tags().size(), ms, ms * 1000.0 / n);
  return 0;
}

int View(const std::string& path, const std::string& tag) {
  auto t = dbf::Table::Open(path, dbf::OpenMode::ReadOnly);
  auto c = t->OpenCursor(tag);
  long before = PeakKb(), anonBefore = AnonKb();
  auto t0 = Clock::now();
  std::vector<dbf::RecNo> view;
  for (dbf::RecNo r = c->First(); r; r = c->Next()) view.push_back(r);
  view.shrink_to_fit();
  double ms = Ms(t0);
  // anon_growth: what the view costs beyond the mapped file's pages, per record.
  long anon = AnonKb() - anonBefore;
  std::printf(
      "{\"view\":\"%s\",\"records\":%zu,\"bytes_each\":%.2f,\"peak_growth_kb\":%ld,"
      "\"anon_growth_kb\":%ld,\"anon_bytes_each\":%.2f,\"ms\":%.0f}\n",
      tag.c_str(), view.size(), double(view.capacity() * sizeof(dbf::RecNo)) / view.size(),
      PeakKb() - before, anon, anon * 1024.0 / std::max<std::size_t>(view.size(), 1), ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--values")
      gValues = true;
    else
      a.push_back(argv[i]);
  }
  try {
    if (a.size() >= 2 && a[0] == "walk") return Walk(a[1], a.size() > 2 ? a[2] : "");
    if (a.size() == 4 && a[0] == "first") return First(a[1], a[2], std::atoi(a[3].c_str()));
    if (a.size() == 4 && a[0] == "range") return RangeWalk(a[1], a[2], a[3]);
    if (a.size() >= 3 && a[0] == "append")
      return Append(a[1], std::atol(a[2].c_str()), a.size() > 3 && a[3] == "--sync");
    if (a.size() >= 3 && a[0] == "update")
      return Update(a[1], std::atol(a[2].c_str()), a.size() > 3 && a[3] == "--sync");
    if (a.size() >= 2 && a[0] == "view") return View(a[1], a.size() > 2 ? a[2] : "");
  } catch (const dbf::Error& e) {
    std::fprintf(stderr, "dbfbench: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: dbfbench walk|first|range|append|update|view FILE.dbf ...\n");
  return 2;
}
