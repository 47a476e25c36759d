// Selecting an asset type in the main window's tree until the asset grid has painted its
// first page: one of 50 types on dbftool gen's databases of 1,000 and 1,000,000 assets, by
// the exact form of the type and by its prefix form ("台式计算*", the type without its last
// character and a "*", which selects the same assets). The asset table's tag TYPE serves
// both, so a selection costs what the first page reads, not what the table holds.
//
// Data: $LD_BENCH_DATA (default <build>/bench-data), made on first run. Run by hand, with
// no display needed:
//   QT_QPA_PLATFORM=offscreen build/bench/register/register_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Register.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/dbctrls/Register.h"
#include "platform/dbf/Engine.h"
#include "platform/office/ExcelWorkbook.h"
#include "platform/vcl/Register.h"
#include "platform/vcl/TreeView.h"
#include "register/AssetMain.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTypes = 50;

std::string DataRoot() {
  const char* env = std::getenv("LD_BENCH_DATA");
  return env && *env ? env : std::string(LD_BINARY_DIR) + "/bench-data";
}

// dbftool gen's database of `rows` assets, its type table followed by the prefix form of
// each of its 50 types.
std::string Database(long rows) {
  std::string dir = DataRoot() + "/register-" + std::to_string(rows) + "/";
  if (fs::exists(dir + "ready")) return dir;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string cmd =
      std::string(LD_DBFTOOL) + " gen " + std::to_string(rows) + " " + dir + " >/dev/null";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("dbftool gen failed");
  auto types = dbf::Table::Open(dir + "assettype.DBF");
  std::vector<std::string> texts;
  for (dbf::RecNo r = 1; r <= types->RecordCount(); ++r)
    texts.push_back(std::get<std::string>(types->Read(r).values[0]));
  for (const std::string& t : texts)  // two bytes a character
    types->Append({t.substr(0, t.size() - 2) + "*"});
  std::ofstream(dir + "ready") << "ok\n";
  return dir;
}

// The alias "asset" names a folder that points at the database of the benchmark running.
const std::string& AliasFolder() {
  static const std::string folder = [] {
    fs::create_directories(DataRoot());
    std::string link = DataRoot() + "/register-current";
    const std::string cfg = DataRoot() + "/register-engine.cfg";
    std::ofstream(cfg) << "[asset]\nTYPE=STANDARD\nPATH=" << link << "/\nDRIVER=dbase\n";
    ::setenv("LEDGERDESK_ENGINE_CONFIG", cfg.c_str(), 1);
    RegisterVclComponents();
    RegisterDbComponents();
    RegisterDbCtrlsComponents();
    RegisterOfficeComponents();
    new TApplication();
    return link;
  }();
  return folder;
}

// The main window as start-up makes it, over the database of `rows` assets, shown.
std::unique_ptr<TmainForm> MainWindow(long rows) {
  const std::string& link = AliasFolder();
  const std::string dir = Database(rows);
  fs::remove(link);
  fs::create_directory_symlink(dir, link);
  auto form = std::make_unique<TmainForm>(nullptr);
  mainForm = form.get();
  form->ReadLayoutText(vcl_detail::ReadLayoutResource(form->LayoutName()));
  form->FinishCreation();
  form->Show();
  QApplication::processEvents();
  return form;
}

// range(0): assets; range(1): 0 the exact form, 1 the prefix form.
void BM_SelectTypeUntilTheGridShowsItsFirstPage(benchmark::State& state) {
  std::unique_ptr<TmainForm> form = MainWindow(state.range(0));
  TTreeNode* root = form->TreeView1->Items()->GetFirstNode();
  std::vector<TTreeNode*> nodes;
  for (int i = 0; i < root->Count(); ++i)
    if ((i >= kTypes) == (state.range(1) == 1)) nodes.push_back(root->Item(i));
  if (nodes.size() != kTypes) {
    state.SkipWithError("the type table does not hold 50 types and their prefixes");
    return;
  }
  std::size_t i = 0;
  long rows = 0;
  for (auto _ : state) {
    form->TreeView1->SetSelected(nodes[i++ % nodes.size()]);
    benchmark::DoNotOptimize(form->DBGrid1->Widget()->grab().toImage());
    rows += form->DBGrid1->RowCount();
  }
  // Rows the grid showed on average, and how many fit on its page.
  state.counters["rows_shown"] =
      static_cast<double>(rows) / static_cast<double>(state.iterations());
  state.counters["page_rows"] = form->DBGrid1->VisibleRowCount();
  form.reset();
  mainForm = nullptr;
}

}  // namespace

BENCHMARK(BM_SelectTypeUntilTheGridShowsItsFirstPage)
    ->ArgNames({"assets", "prefix"})
    ->Args({1000, 0})
    ->Args({1000000, 0})
    ->Args({1000, 1})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication qt(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
