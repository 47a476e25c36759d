// Exporting 10,000 assets of 11 fields into a headless office: the command itself (the
// main window over dbftool gen's database, its grid and Excel1Click), the export's walk
// over texts in memory (one row per record), the same office calls in a bare loop, one
// call per cell (as the classic code does it), and one call for the whole range. Each run
// writes into a new workbook. Run by hand; LibreOffice must be installed:
//   build/bench/office/office_bench
// Data: $LD_BENCH_DATA (default <build>/bench-data), made on first run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "export/SheetExport.h"
#include "platform/db/Register.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/Register.h"
#include "platform/vcl/Register.h"
#include "register/AssetMain.h"
#include "tests/platform/office/TestOffice.h"

namespace {

// LD_BENCH_RECORDS may ask for fewer records, for a quick look.
const int kRecords = [] {
  // Text without a leading number, zero and negative counts all fall back to 10000, since atoi
  // gives 0 for the first; "500" gives 500. The value is fixed during static initialisation.
  const char* n = std::getenv("LD_BENCH_RECORDS");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 10000;
}();
constexpr int kFields = 11;

using Rows = std::vector<std::vector<AnsiString>>;

// The rows are built on the first call and handed out by reference from then on, so pointers to
// them stay valid across the benchmarks.
const Rows& Assets() {
  static const Rows rows = [] {
    const char* types[] = {"台式机", "笔记本", "打印机", "服务器"};
    Rows r;
    for (int i = 0; i < kRecords; ++i) {
      char no[16];
      // Six digits with leading zeros: i = 42 gives "A000042". Even the largest int needs only 12
      // bytes with the letter and the terminator.
      std::snprintf(no, sizeof no, "A%06d", i);
      // The list must hold kFields values, because the column loops index up to that count
      // unchecked. Record 5 gets type 5 % 4 = 1, "笔记本", and the last text "1005.00".
      r.push_back({AnsiString::FromUtf8(types[i % 4]), no, AnsiString::FromUtf8("联想 启天 M"),
                   AnsiString::FromUtf8("财务部"), AnsiString::FromUtf8("张三"),
                   AnsiString::FromUtf8("三楼 301"), "03/15/24", AnsiString::FromUtf8("在用"),
                   AnsiString::FromUtf8("联想集团"), "i5 16G 512G",
                   std::to_string(1000 + i) + ".00"});
    }
    return r;
  }();
  return rows;
}

// Gives sheet_export::WriteRecords the Eof and Next it asks of a table. It does not own the rows.
struct Table {
  const Rows* rows;
  int current = 0;
  bool Eof() const { return current >= static_cast<int>(rows->size()); }
  void Next() { ++current; }
};
// Looks up the table's position at the time of the call, so one Field serves every record as
// Next() moves on. The indices are unchecked: it must not be asked once Eof() is true.
struct Field {
  const Table* table;
  int column;
  AnsiString DisplayText() const {
    return (
        *table->rows)[static_cast<std::size_t>(table->current)][static_cast<std::size_t>(column)];
  }
};
// Fields(i) points into the vector, so the fields must all be added before the walk starts.
struct Grid {
  std::vector<Field> fields;
  int FieldCount() const { return static_cast<int>(fields.size()); }
  const Field* Fields(int i) const { return &fields[static_cast<std::size_t>(i)]; }
};

// One office for the whole run.
struct Office {
  // Members are destroyed in reverse order, so app goes before the office whose pipe it is
  // connected to.
  ldtest::TestOffice office;
  TExcelApplication app{nullptr};
  Office() {
    app.PipeName = office.Pipe();
    app.AutoQuit = false;
    app.Connect();
    app.set_Visible(true);
  }
  ~Office() { app.Disconnect(); }
};
// Set by main while the benchmarks run. Sheet and MainWindow use it without a null check.
Office* office = nullptr;

// A new workbook's first sheet, closed again when the run ends.
struct Sheet {
  // cells is initialised from book, so book has to be declared first.
  _WorkbookPtr book = office->app.Workbooks().Add(Variant::Null());
  ExcelRange cells = book->Worksheets().get_Item(1)->Cells();
  ~Sheet() { book->Close(); }
};

// Closes the sheet's workbook outside the timing.
void Untimed(benchmark::State& state, std::unique_ptr<Sheet>& sheet) {
  // The reset runs ~Sheet, and with it the close, while the clock stands still. Left to the end of
  // the loop body, the close would be timed.
  state.PauseTiming();
  sheet.reset();
  state.ResumeTiming();
}

// The flags turn a record count into seconds per record: 10000 records in each of 3 iterations
// taking 6 s in all make 30000 / 6 = 5000 a second, inverted to 0.0002 s.
void Report(benchmark::State& state, int records) {
  state.counters["per_record"] = benchmark::Counter(
      records, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The main window over dbftool gen's database of kRecords assets, as start-up makes it.
TmainForm* MainWindow() {
  // Made once and never deleted; later calls return the same window.
  static TmainForm* form = [] {
    const char* env = std::getenv("LD_BENCH_DATA");
    std::string root = env && *env ? env : std::string(LD_BINARY_DIR) + "/bench-data";
    // The record count is part of the folder name, so runs of different sizes keep separate
    // databases. The "ready" file is written last: a folder without it is wiped and generated
    // again.
    std::string dir = root + "/office-" + std::to_string(kRecords) + "/";
    if (!std::filesystem::exists(dir + "ready")) {
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
      std::string cmd =
          std::string(LD_DBFTOOL) + " gen " + std::to_string(kRecords) + " " + dir + " >/dev/null";
      if (std::system(cmd.c_str()) != 0) throw std::runtime_error("dbftool gen failed");
      std::ofstream(dir + "ready") << "ok\n";
    }
    std::string cfg = dir + "engine.cfg";
    std::ofstream(cfg) << "[asset]\nTYPE=STANDARD\nPATH=" << dir << "\nDRIVER=dbase\n";
    ::setenv("LEDGERDESK_ENGINE_CONFIG", cfg.c_str(), 1);
    RegisterVclComponents();
    RegisterDbComponents();
    RegisterDbCtrlsComponents();
    RegisterOfficeComponents();
    new TApplication();
    auto* f = new TmainForm(nullptr);
    mainForm = f;
    f->ReadLayoutText(vcl_detail::ReadLayoutResource(f->LayoutName()));
    f->FinishCreation();
    // The window's own component joins the office that the other benchmarks use.
    f->ExcelApplication1->PipeName = office->app.PipeName;
    f->ExcelApplication1->AutoQuit = false;
    return f;
  }();
  return form;
}

void BM_Excel1Click(benchmark::State& state) {
  TmainForm* form = MainWindow();
  for (auto _ : state) {
    state.PauseTiming();
    // An export leaves the table at its end, so without this rewind the next iteration would have
    // no records to write.
    form->Table1->First();
    state.ResumeTiming();
    form->Excel1Click(nullptr);
    state.PauseTiming();
    // SkipWithError does not leave the loop body, so the workbook is still closed below.
    if (!form->Table1->Eof()) state.SkipWithError("the export did not reach the end");
    form->ExcelWorkbook1->DefaultInterface()->Close();
    state.ResumeTiming();
  }
  Report(state, kRecords);
}

void BM_ExportWalk(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto sheet = std::make_unique<Sheet>();
    // The fields keep a pointer to this table, so it must outlive the grid. Calling Assets() here
    // also builds the rows before the clock resumes.
    Table table{&Assets()};
    Grid grid;
    for (int c = 0; c < kFields; ++c) grid.fields.push_back({&table, c});
    state.ResumeTiming();
    sheet_export::WriteRecords(table, grid, sheet->cells);
    Untimed(state, sheet);
  }
  Report(state, kRecords);
}

void BM_BareRowCalls(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto sheet = std::make_unique<Sheet>();
    state.ResumeTiming();
    // The same bracket and row calls as WriteRecords makes, without reading fields, so the gap to
    // BM_ExportWalk is the cost of the walk.
    sheet->cells.BeginWrites();
    for (int r = 0; r < kRecords; ++r)
      sheet->cells.SetRow(r + 1, 1, Assets()[static_cast<std::size_t>(r)]);
    sheet->cells.EndWrites();
    Untimed(state, sheet);
  }
  Report(state, kRecords);
}

void BM_OneCallPerCell(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto sheet = std::make_unique<Sheet>();
    state.ResumeTiming();
    for (int r = 0; r < kRecords; ++r)
      for (int c = 0; c < kFields; ++c)
        sheet->cells.set_Item(r + 1, c + 1,
                              Assets()[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
    Untimed(state, sheet);
  }
  Report(state, kRecords);
}

void BM_OneCallForTheRange(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto sheet = std::make_unique<Sheet>();
    state.ResumeTiming();
    sheet->cells.SetBlock(1, 1, Assets());
    Untimed(state, sheet);
  }
  Report(state, kRecords);
}

BENCHMARK(BM_Excel1Click)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BareRowCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// With 10000 records this makes 110,000 calls, against 10,000 SetRow calls in the row benchmarks.
BENCHMARK(BM_OneCallPerCell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_OneCallForTheRange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  std::string missing = ldtest::OfficeMissing();
  if (!missing.empty()) {
    std::fprintf(stderr, "office_bench: %s\n", missing.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  // Must precede the QApplication, which picks its platform plugin when constructed. A value
  // already set is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication qt(argc, argv);
  Office o;
  office = &o;
  benchmark::RunSpecifiedBenchmarks();
  // o is destroyed on return, before qt, so the office is disconnected while the application
  // object still exists.
  office = nullptr;
  benchmark::Shutdown();
  return 0;
}
