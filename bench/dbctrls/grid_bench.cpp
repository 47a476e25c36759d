// The data grid on tables of 1,000 and 1,000,000 records: opening the table under a grid
// and painting the first page, paging down and painting, and going to the last record.
// Each costs what the visible rows read, whatever the table holds.
//
// Data: $LD_BENCH_DATA (default <build>/bench-data), made on first run. Run by hand, with
// no display needed:
//   QT_QPA_PLATFORM=offscreen build/bench/dbctrls/grid_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/db/DataSource.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/dbf/Engine.h"
#include "platform/vcl/Forms.h"

namespace fs = std::filesystem;

namespace {
std::string DataRoot() {
  const char* env = std::getenv("LD_BENCH_DATA");
  return env && *env ? env : std::string(LD_BINARY_DIR) + "/bench-data";
}

// A directory holding grid.dbf with `records` records of five fields, under an alias.
AnsiString Database(int records) {
  const std::string dir = DataRoot() + "/grid-" + std::to_string(records) + "/";
  const std::string file = dir + "grid.dbf";
  if (!fs::exists(file)) {
    fs::create_directories(dir);
    auto t = dbf::Table::Create(file + ".part", dbf::Level::IV,
                                {{"NO", 'C', 10, 0},
                                 {"NAME", 'C', 20, 0},
                                 {"PRICE", 'N', 10, 2},
                                 {"TYPE", 'C', 10, 0},
                                 {"NOTE", 'C', 40, 0}});
    char no[16], name[24], price[16], type[8], note[48];
    for (int i = 1; i <= records; ++i) {
      std::snprintf(no, sizeof no, "%d", i);
      std::snprintf(name, sizeof name, "name %d", i);
      std::snprintf(price, sizeof price, "%d.25", i % 1000);
      std::snprintf(type, sizeof type, "T%d", i % 7);
      std::snprintf(note, sizeof note, "a note on record %d", i);
      t->Append({std::string(no), std::string(name), std::string(price), std::string(type),
                 std::string(note)});
    }
    t.reset();
    fs::rename(file + ".part", file);
  }
  AnsiString alias = AnsiString("gridbench") + IntToStr(records);
  if (!DefaultSession().IsAlias(alias)) DefaultSession().AddStandardAlias(alias, dir, "dbase");
  return alias;
}

// A window with the table, its data source and a grid of about 25 rows.
struct Window {
  explicit Window(int records) {
    form.reset(new TForm(nullptr));
    form->SetBounds(0, 0, 640, 480);
    table = new TTable(form.get());
    table->SetDatabaseName(Database(records));
    table->SetTableName("grid.dbf");
    source = new TDataSource(form.get());
    source->SetDataSet(table);
    grid = new TDBGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 620, 420);
    grid->SetDataSource(source);
  }
  void Paint() { benchmark::DoNotOptimize(grid->Widget()->grab().toImage()); }
  void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(grid->Widget(), &e);
  }
  std::unique_ptr<TForm> form;
  TTable* table;
  TDataSource* source;
  TDBGrid* grid;
};

void OpenAndPaint(benchmark::State& state) {
  Window w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    w.table->Open();
    w.Paint();
    state.PauseTiming();
    w.table->Close();
    state.ResumeTiming();
  }
}
BENCHMARK(OpenAndPaint)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void PageDownAndPaint(benchmark::State& state) {
  Window w(static_cast<int>(state.range(0)));
  w.table->Open();
  for (auto _ : state) {
    w.Press(Qt::Key_PageDown);
    w.Paint();
    if (w.table->Eof()) {
      state.PauseTiming();
      w.table->First();
      state.ResumeTiming();
    }
  }
  state.counters["rows"] = w.grid->VisibleRowCount();
}
BENCHMARK(PageDownAndPaint)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void LastAndPaint(benchmark::State& state) {
  Window w(static_cast<int>(state.range(0)));
  w.table->Open();
  for (auto _ : state) {
    w.Press(Qt::Key_End, Qt::ControlModifier);
    w.Paint();
    state.PauseTiming();
    w.table->First();
    state.ResumeTiming();
  }
}
BENCHMARK(LastAndPaint)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // An engine configuration of the benchmark's own, beside its data.
  fs::create_directories(DataRoot());
  ::setenv("LEDGERDESK_ENGINE_CONFIG", (DataRoot() + "/engine.cfg").c_str(), 1);
  QApplication qt(argc, argv);
  TApplication app;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
