/*
 * Gives each window test a fresh set of asset tables in a folder belonging to this process.
 * Folder() sets up the folder, the engine configuration and the alias once, on first use, and
 * every other function goes through it. A test calls FreshTables() first, then fills tables with
 * AddRecord() or takes one away to provoke a failed open.
 */
#include "tests/support/AssetFiles.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/db/Session.h"
#include "platform/dbf/Engine.h"
#include "platform/rtl/CodePage.h"
#include "tools/dbftool/AssetTables.h"

namespace fs = std::filesystem;

namespace assetfiles {
namespace {

std::string Folder() {
  static const std::string folder = [] {
    // The process id keeps test programs running side by side apart; remove_all clears what an
    // earlier process with the same id may have left.
    const fs::path base = fs::temp_directory_path() / ("ld_windows_" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "asset");
    // The engine reads its configuration on first use: a file of this run's own, so that no
    // alias of the machine's configuration is seen and nothing is written there.
    ::setenv("LEDGERDESK_ENGINE_CONFIG", (base / "engine.cfg").c_str(), 1);
    // atexit takes a plain function pointer, so the lambda cannot capture base and builds the path
    // again.
    std::atexit([] {
      fs::remove_all(fs::temp_directory_path() / ("ld_windows_" + std::to_string(::getpid())));
    });
    std::string dir = (base / "asset").string() + "/";
    DefaultSession().AddStandardAlias("asset", dir, "dbase");
    return dir;
  }();
  return folder;
}

}  // namespace

std::string FreshTables() {
  std::string dir = Folder();
  for (const dbftool::TableDef& t : dbftool::AssetTables()) {
    const std::string stem = fs::path(t.file).stem().string();
    fs::remove(dir + t.file);
    // Both spellings go, since on a case-sensitive file system they are different files.
    fs::remove(dir + stem + ".mdx");
    fs::remove(dir + stem + ".MDX");
    std::vector<dbf::CreateTagOptions> tags;
    if (std::string(t.file) == "ASSET.dbf") tags.push_back({"TYPE", "TYPE", "", false, false});
    dbf::Table::Create(dir + t.file, dbf::Level::IV, t.fields, 0x4D, tags);
  }
  return dir;
}

void AddRecord(const char* file, const std::vector<std::string>& values) {
  const dbftool::TableDef& def = dbftool::AssetTable(file);
  std::vector<dbf::Value> row;
  for (std::size_t i = 0; i < def.fields.size(); ++i) {
    // Values beyond the given ones count as empty: two values for ASSET.dbf still make a row of
    // eleven, nine of them blank.
    const std::string v = i < values.size() ? values[i] : std::string();
    if (v.empty())
      row.emplace_back();
    else if (def.fields[i].type == 'N')
      row.emplace_back(std::stod(v));
    else if (def.fields[i].type == 'D')
      row.emplace_back(v);
    else
      row.emplace_back(rtl::Utf8ToCp936(v));
  }
  auto table = dbf::Table::Open(Folder() + file, dbf::OpenMode::ReadWrite);
  table->Append(row);
}

void RemoveTable(const char* file) { fs::remove(Folder() + file); }

void HideTable(const char* file) { fs::rename(Folder() + file, Folder() + file + ".aside"); }

void RestoreTable(const char* file) { fs::rename(Folder() + file + ".aside", Folder() + file); }

}  // namespace assetfiles
