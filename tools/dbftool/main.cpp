// dbftool: the storage engine's command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dbf/Engine.h"
#include "platform/dbf/FieldCodec.h"
#include "platform/rtl/CodePage.h"
#include "tools/dbftool/AssetTables.h"

namespace {

// Goes to stderr, so that redirected output holds only results. Status 2 sets a wrong call apart
// from status 1, a fault or an engine error.
int Usage() {
  std::fputs(
      "usage: dbftool dump FILE.dbf [--tag TAG]   records as UTF-8 JSON lines\n"
      "       dbftool check FILE.dbf...           every invariant and every tag (exit 1 on a "
      "fault)\n"
      "       dbftool reindex FILE.dbf            rebuild every tag\n"
      "       dbftool gen N DIR                   the eight tables with N synthetic assets\n"
      "       dbftool sample DIR                  the sample database\n",
      stderr);
  return 2;
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  // The bytes must be unsigned: as signed chars, those of multi-byte characters would be negative
  // and fall into the control character branch.
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Chooses the JSON form by the type the value holds, not by the field's declared type. Text is
// converted from code page 936, numbers and booleans stay unquoted, and whatever remains, such as
// a date, is quoted in its text form.
std::string JsonValue(const dbf::FieldDef& f, const dbf::Value& v) {
  if (dbf::IsNull(v)) return "null";
  if (auto s = std::get_if<std::string>(&v)) return JsonString(rtl::Cp936ToUtf8(*s));
  if (auto b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (std::holds_alternative<double>(v) || std::holds_alternative<std::int64_t>(v))
    return dbf::ValueText(f, v);
  return JsonString(dbf::ValueText(f, v));
}

// line is the caller's buffer, overwritten for each record so that its memory is reused over a
// long dump. r.values must run parallel to the table's fields.
void PrintRecord(dbf::Table& t, const dbf::Record& r, std::string& line) {
  line.assign("{\"recno\":").append(std::to_string(r.recno)).append(",\"deleted\":");
  line.append(r.deleted ? "true" : "false");
  const auto& fields = t.fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    line.append(",").append(JsonString(fields[i].name)).append(":");
    line.append(JsonValue(fields[i], r.values[i]));
  }
  line.append("}\n");
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// Without a tag, records come in record number order, starting at 1; with one, in the order of the
// tag's cursor. Nothing is filtered on the deleted flag here, it is only printed.
int Dump(const std::string& path, const std::string& tag) {
  auto t = dbf::Table::Open(path, dbf::OpenMode::ReadOnly);
  dbf::Record r;
  std::string line;
  if (tag.empty()) {
    dbf::RecNo n = t->RecordCount();
    for (dbf::RecNo i = 1; i <= n; ++i) {
      t->ReadInto(i, r);
      PrintRecord(*t, r, line);
    }
    return 0;
  }
  auto c = t->OpenCursor(tag);
  // Record number 0 from the cursor marks the end, which is why no valid record may have it.
  for (dbf::RecNo i = c->First(); i; i = c->Next()) {
    t->ReadInto(i, r);
    PrintRecord(*t, r, line);
  }
  return 0;
}

int Check(const std::vector<std::string>& files) {
  int status = 0;
  for (const std::string& f : files) {
    // The try sits inside the loop, so a file that cannot be opened counts as a problem and the
    // remaining files are still checked.
    try {
      auto t = dbf::Table::Open(f, dbf::OpenMode::ReadOnly);
      // Notices go to stderr and leave the status alone; only problems make it 1.
      for (const std::string& n : t->Notices()) std::fprintf(stderr, "%s\n", n.c_str());
      auto problems = t->Check();
      if (problems.empty()) {
        std::printf("%s: ok (%u records, %zu tags)\n", f.c_str(), t->RecordCount(),
                    t->Tags().size());
      } else {
        status = 1;
        for (const std::string& p : problems) std::printf("PROBLEM: %s\n", p.c_str());
      }
    } catch (const dbf::Error& e) {
      status = 1;
      std::printf("PROBLEM: %s\n", e.what());
    }
  }
  return status;
}

// An engine error is not caught here but in main, which prints it and returns 1.
int Reindex(const std::string& path) {
  auto t = dbf::Table::Open(path);
  for (const std::string& n : t->Notices()) std::fprintf(stderr, "%s\n", n.c_str());
  t->Reindex();
  std::printf("%s: %zu tags rebuilt\n", path.c_str(), t->Tags().size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  try {
    const std::string& cmd = args[0];
    // Each command tests its exact argument count, so "dump FILE --tag" without a tag name matches
    // nothing and ends at the usage text.
    if (cmd == "dump" && (args.size() == 2 || (args.size() == 4 && args[2] == "--tag")))
      return Dump(args[1], args.size() == 4 ? args[3] : std::string());
    if (cmd == "check" && args.size() >= 2)
      return Check(std::vector<std::string>(args.begin() + 1, args.end()));
    if (cmd == "reindex" && args.size() == 2) return Reindex(args[1]);
    if (cmd == "gen" && args.size() == 3) {
      char* end = nullptr;
      long n = std::strtol(args[1].c_str(), &end, 10);
      // A character left after the digits, as in "10x", or a negative count is refused before any
      // table is written.
      if (*end || n < 0) return Usage();
      return dbftool::Gen(n, args[2]);
    }
    if (cmd == "sample" && args.size() == 2) return dbftool::Sample(args[1]);
  } catch (const dbf::Error& e) {
    std::fprintf(stderr, "dbftool: %s\n", e.what());
    return 1;
  }
  return Usage();
}
