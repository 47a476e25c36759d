// The table layer on large asset databases: opening the asset table on its tag TYPE with
// its four lookups, the type filter with a refresh, and reading one grid page of 30 rows
// with the lookup columns, each against 1,000 and 1,000,000 assets (dbftool gen), with
// master tables of 10,000 records whose matching keys stand at their end. The engine's
// own steps for the same work are measured beside them.
//
// Data: $LD_BENCH_DATA (default <build>/bench-data), made on first run. Run by hand:
//   build/bench/db/db_bench
// The page read is dominated by the lookups: each walks its master table from the start
// (nothing is cached between lookups), unless the master table has a tag on its key.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "platform/db/DataSource.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/rtl/Exceptions.h"

namespace fs = std::filesystem;

namespace {
constexpr int kMasterRecords = 10000;
constexpr int kPage = 30;

std::string DataRoot() {
  const char* env = std::getenv("LD_BENCH_DATA");
  return env && *env ? env : std::string(LD_BINARY_DIR) + "/bench-data";
}

// Rewrites a master table with filler records first and its own records at the end, so
// that a lookup walks nearly all of it.
void Pad(const std::string& path, int keyField) {
  std::vector<dbf::Record> keep;
  std::vector<dbf::FieldDef> fields;
  {
    auto t = dbf::Table::Open(path);
    fields = t->fields();
    for (dbf::RecNo r = 1; r <= t->RecordCount(); ++r) keep.push_back(t->Read(r));
  }
  fs::remove(path);
  auto t = dbf::Table::Create(path, dbf::Level::IV, fields);
  std::vector<dbf::Value> filler(fields.size());
  for (int i = static_cast<int>(keep.size()); i < kMasterRecords; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "X%d", i);
    filler[static_cast<std::size_t>(keyField)] = std::string(key);
    t->Append(filler);
  }
  for (const dbf::Record& r : keep) t->Append(r.values);
}

void CopyDir(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from))
    if (e.path().filename() != "ready") fs::copy_file(e.path(), to + e.path().filename().string());
}

void MarkReady(const std::string& dir) { std::ofstream(dir + "ready") << "ok\n"; }

// dbftool gen's database as it writes it (masters of 10 to 500 records).
std::string GeneratedDatabase(long rows) {
  std::string dir = DataRoot() + "/gen-" + std::to_string(rows) + "/";
  if (!fs::exists(dir + "ready")) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string cmd =
        std::string(LD_DBFTOOL) + " gen " + std::to_string(rows) + " " + dir + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("dbftool gen failed");
    MarkReady(dir);
  }
  return dir;
}

// The same with master tables of 10,000 records, their own records last.
std::string Database(long rows) {
  std::string dir = DataRoot() + "/db-" + std::to_string(rows) + "/";
  if (!fs::exists(dir + "ready")) {
    CopyDir(GeneratedDatabase(rows), dir);
    Pad(dir + "employee.dbf", 0);
    Pad(dir + "VENDOR.dbf", 0);
    Pad(dir + "depart.dbf", 0);
    MarkReady(dir);
  }
  return dir;
}

// The padded database with a tag on each master table's key (lookups then seek).
std::string TaggedDatabase(long rows) {
  std::string dir = DataRoot() + "/db-" + std::to_string(rows) + "-tagged/";
  if (!fs::exists(dir + "ready")) {
    CopyDir(Database(rows), dir);
    const char* keys[][2] = {{"employee.dbf", "EMPNO"},
                             {"VENDOR.dbf", "VENDORNO"},
                             {"depart.dbf", "DEPARTNO"},
                             {"assettype.DBF", "TYPE"}};
    for (auto& k : keys) dbf::Table::Open(dir + k[0])->CreateTag({k[1], k[1], "", false, false});
    MarkReady(dir);
  }
  return dir;
}

// masters: 0 of 10,000 records each, 1 the same with a tag on each key, 2 as dbftool gen
// writes them.
AnsiString Alias(long rows, int masters = 0) {
  static std::map<std::pair<long, int>, AnsiString> aliases;
  auto it = aliases.find({rows, masters});
  if (it != aliases.end()) return it->second;
  static bool configured = [] {
    std::string cfg = DataRoot() + "/engine.cfg";
    ::setenv("LEDGERDESK_ENGINE_CONFIG", cfg.c_str(), 1);
    return true;
  }();
  (void)configured;
  AnsiString name = AnsiString("bench") + IntToStr(rows) + "_" + IntToStr(masters);
  std::string dir = masters == 1   ? TaggedDatabase(rows)
                    : masters == 2 ? GeneratedDatabase(rows)
                                   : Database(rows);
  if (!DefaultSession().IsAlias(name))
    DefaultSession().AddStandardAlias(name, AnsiString::FromUtf8(dir), "dbase");
  return aliases[{rows, masters}] = name;
}

// The main window's asset table with its 15 declared fields and four lookup tables.
struct AssetTables {
  explicit AssetTables(const AnsiString& alias) : root(new TComponent(nullptr)) {
    auto table = [&](const char* name, const char* file) {
      auto* t = new TTable(root.get());
      t->SetName(name);
      t->SetDatabaseName(alias);
      t->SetTableName(file);
      return t;
    };
    Table1 = table("Table1", "ASSET.dbf");
    Table1->SetIndexName("TYPE");
    Table2 = table("Table2", "VENDOR.dbf");
    Table3 = table("Table3", "assettype.DBF");
    Tabledepart = table("Tabledepart", "depart.dbf");
    Tableemp = table("Tableemp", "employee.dbf");
    auto str = [&](const char* name, int size) {
      auto* f = new TStringField(root.get());
      f->SetFieldName(name);
      if (size) f->SetSize(size);
      f->SetDataSet(Table1);
      return f;
    };
    auto lookup = [&](const char* name, int size, const char* key, TTable* t, const char* lkey,
                      const char* result) {
      TStringField* f = str(name, size);
      f->SetFieldKind(fkLookup);
      f->SetKeyFields(key);
      f->SetLookupDataSet(t);
      f->SetLookupKeyFields(lkey);
      f->SetLookupResultField(result);
    };
    lookup("assettype", 10, "TYPE", Table3, "TYPE", "TYPE");
    str("ASSETNO", 10);
    str("NAME", 0);
    str("TYPE", 10)->SetVisible(false);
    lookup("depart", 10, "DEPARTNO", Tabledepart, "DEPARTNO", "DEPARTNO");
    str("DEPARTNO", 10)->SetVisible(false);
    lookup("empname", 10, "EMPNO", Tableemp, "EMPNO", "NAME");
    str("EMPNO", 8)->SetVisible(false);
    str("LOCATION", 8);
    auto* d = new TDateField(root.get());
    d->SetFieldName("INDATE");
    d->SetDataSet(Table1);
    str("STATE", 8);
    lookup("vendorname", 20, "VENDERNO", Table2, "VENDORNO", "NAME");
    str("SPEC", 30);
    str("VENDERNO", 8)->SetVisible(false);
    auto* p = new TFloatField(root.get());
    p->SetFieldName("PRICE");
    p->SetDataSet(Table1);
  }
  std::unique_ptr<TComponent> root;
  TTable *Table1, *Table2, *Table3, *Tabledepart, *Tableemp;
};

class Grid : public TDataLink {};

// One of the 50 types, by number.
AnsiString TypeNo(TTable* types, int n) {
  types->First();
  types->MoveBy(n % 50);
  return types->FieldByName("TYPE")->AsString();
}

void BM_OpenAssetTableWithLookups(benchmark::State& state) {
  AnsiString alias = Alias(state.range(0));
  for (auto _ : state) {
    AssetTables m(alias);
    m.Table1->Open();
    benchmark::DoNotOptimize(m.Table1->FieldByName("ASSETNO")->AsString());
  }
}

// With the grid's window of 30 rows attached, as in the main window. range(1): 0 the exact
// form, 1 the prefix form (the type without its last character and a "*": the same assets).
void BM_TypeFilterAndRefresh(benchmark::State& state) {
  AssetTables m(Alias(state.range(0)));
  TDataSource source(nullptr);
  source.SetDataSet(m.Table1);
  Grid grid;
  grid.SetDataSource(&source);
  grid.SetBufferCount(kPage);
  m.Table1->Open();
  std::vector<AnsiString> filters;
  for (int i = 0; i < 50; ++i) {
    const std::string type = TypeNo(m.Table3, i).bytes();  // two bytes a character
    const std::string literal = state.range(1) ? type.substr(0, type.size() - 2) + "*" : type;
    filters.push_back("type=" + AnsiString(literal).QuotedStr());
  }
  std::size_t i = 0;
  for (auto _ : state) {
    m.Table1->SetFilter(filters[i++ % filters.size()]);
    m.Table1->SetFiltered(true);
    m.Table1->Refresh();
    benchmark::DoNotOptimize(m.Table1->FieldByName("TYPE")->AsString());
  }
  state.counters["rows"] = grid.RecordCount();
}

// range(1): the masters (see Alias).
void BM_ReadGridPageWithLookups(benchmark::State& state) {
  AssetTables m(Alias(state.range(0), static_cast<int>(state.range(1))));
  TDataSource source(nullptr);
  source.SetDataSet(m.Table1);
  Grid grid;
  grid.SetDataSource(&source);
  grid.SetBufferCount(kPage);
  m.Table1->Open();
  m.Table1->SetFilter("type=" + TypeNo(m.Table3, 17).QuotedStr());
  m.Table1->SetFiltered(true);
  std::size_t bytes = 0;
  for (auto _ : state) {
    m.Table1->Refresh();  // re-reads the page from the file
    for (int row = 0; row < grid.RecordCount(); ++row) {
      grid.SetActiveRecord(row);
      for (TField* f : m.Table1->FieldList())
        if (f->Visible()) bytes += f->DisplayText().size();
    }
    grid.SetActiveRecord(0);
  }
  state.counters["rows"] = grid.RecordCount();
  benchmark::DoNotOptimize(bytes);
}

// The history window: its table has no index, so the filter on one asset number walks
// the whole history file (dbftool gen writes one maintenance record per 10 assets).
void BM_HistoryWindowFilter(benchmark::State& state) {
  AnsiString alias = Alias(state.range(0), 2);
  for (auto _ : state) {
    TTable history(nullptr);
    history.SetDatabaseName(alias);
    history.SetTableName("assethistory.dbf");
    history.Open();
    history.SetFilter("assetno='A000000001'");
    history.SetFiltered(true);
    benchmark::DoNotOptimize(history.Eof());
  }
}

// The engine's own: open the asset file and its index; walk 30 records of one type.
void BM_EngineOpenAsset(benchmark::State& state) {
  std::string dir = Database(state.range(0));
  for (auto _ : state) {
    auto t = dbf::Table::Open(dir + "ASSET.dbf");
    benchmark::DoNotOptimize(t->HasTag("TYPE"));
  }
}

void BM_EngineTypeRangeRead30(benchmark::State& state) {
  std::string dir = Database(state.range(0));
  auto types = dbf::Table::Open(dir + "assettype.DBF");
  std::string type = std::get<std::string>(types->Read(18).values[0]);
  auto t = dbf::Table::Open(dir + "ASSET.dbf");
  for (auto _ : state) {
    auto c = t->OpenCursor("TYPE", dbf::Range{dbf::Range::Kind::Exact, type});
    int n = 0;
    for (dbf::RecNo r = c->First(); r && n < kPage; r = c->Next(), ++n)
      benchmark::DoNotOptimize(t->Read(r));
  }
}

// The engine's own: one walk through a 10,000-record master table (a lookup's worst case).
void BM_EngineScanMaster(benchmark::State& state) {
  std::string dir = Database(state.range(0));
  auto t = dbf::Table::Open(dir + "employee.dbf");
  for (auto _ : state) {
    auto c = t->OpenCursor();
    for (dbf::RecNo r = c->First(); r; r = c->Next()) benchmark::DoNotOptimize(t->Read(r));
  }
}
}  // namespace

BENCHMARK(BM_OpenAssetTableWithLookups)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineOpenAsset)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeFilterAndRefresh)
    ->Args({1000, 0})
    ->Args({1000000, 0})
    ->Args({1000, 1})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGridPageWithLookups)
    ->Args({1000, 0})
    ->Args({1000000, 0})
    ->Args({1000, 1})
    ->Args({1000000, 1})
    ->Args({1000, 2})
    ->Args({1000000, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryWindowFilter)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineTypeRangeRead30)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineScanMaster)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
