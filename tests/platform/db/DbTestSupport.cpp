/*
 * Gives each database test a private directory of table files, reached through an alias, and
 * builds tables over it. A test asks for an alias, which creates the directory and registers it
 * with the default session, and then hands that alias to the table set. The directories share one
 * root per process, deleted at exit, so tests may change their files freely. Tables are only
 * configured here; the test opens them.
 */
#include "tests/platform/db/DbTestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace dbtest {
namespace {
// The engine reads its configuration on first use: give it a file of its own.
const bool kConfig = [] {
  std::string p =
      (fs::temp_directory_path() / ("ld_db_cfg_" + std::to_string(::getpid()))).string();
  ::setenv("LEDGERDESK_ENGINE_CONFIG", p.c_str(), 1);
  return true;
}();

// Shared by all databases of the process, so the aliases run t1, t2 and so on without repeating.
int counter = 0;

std::string Root() {
  static std::string root = [] {
    std::string r = (fs::temp_directory_path() / ("ld_db_" + std::to_string(::getpid()))).string();
    // Process numbers are reused, so a directory left by a run that did not exit normally could
    // hold old tables under the same name.
    fs::remove_all(r);
    fs::create_directories(r);
    // Registered before root is fully constructed, this handler runs after root is destroyed, so
    // it has to build the path again instead of reading root.
    std::atexit([] {
      fs::remove_all(fs::temp_directory_path() / ("ld_db_" + std::to_string(::getpid())));
    });
    return r;
  }();
  return root;
}
}  // namespace

AnsiString U(const char* utf8) { return AnsiString::FromUtf8(utf8); }

std::string Text(TDataSet* t, const char* field) {
  return t->FieldByName(field)->AsString().ToUtf8();
}

// The closing slash matters: FixtureDatabase appends bare file names to this result.
std::string DirectoryOf(const AnsiString& alias) { return Root() + "/" + alias.bytes() + "/"; }

AnsiString EmptyDatabase() {
  (void)kConfig;
  AnsiString alias = AnsiString("t") + IntToStr(++counter);
  fs::create_directories(DirectoryOf(alias));
  DefaultSession().AddStandardAlias(alias, AnsiString::FromUtf8(DirectoryOf(alias)), "dbase");
  return alias;
}

AnsiString FixtureDatabase(const std::string& set) {
  AnsiString alias = EmptyDatabase();
  fs::path from = fs::path(LD_SOURCE_DIR) / "tests/fixtures/tdbf" / set;
  // Only the .json files are left out; the copies keep their names, as the tables open them by
  // name.
  for (const auto& e : fs::directory_iterator(from))
    if (e.path().extension() != ".json")
      fs::copy_file(e.path(), DirectoryOf(alias) + e.path().filename().string());
  return alias;
}

TStringField* AddString(TComponent* root, TTable* t, const char* name, const char* fieldName,
                        int size, const char* label) {
  auto* f = new TStringField(root);
  f->SetName(name);
  f->SetFieldName(fieldName);
  // Size 0 leaves the width undeclared; NAME, declared so, then reports 20 once its table is open.
  if (size) f->SetSize(size);
  f->SetDisplayLabel(U(label));
  f->SetDataSet(t);
  return f;
}

namespace {
TTable* MakeTable(TComponent* root, const char* name, const AnsiString& alias, const char* file) {
  auto* t = new TTable(root);
  t->SetName(name);
  t->SetDatabaseName(alias);
  t->SetTableName(file);
  return t;
}

// The value of key in t is searched for in the lookupKey field of lookup, and the match supplies
// result. For empname, EMPNO E0001 finds that employee and shows the NAME 王伟.
TStringField* AddLookup(TComponent* root, TTable* t, const char* name, const char* fieldName,
                        int size, const char* label, const char* key, TTable* lookup,
                        const char* lookupKey, const char* result) {
  TStringField* f = AddString(root, t, name, fieldName, size, label);
  f->SetFieldKind(fkLookup);
  f->SetKeyFields(key);
  f->SetLookupDataSet(lookup);
  f->SetLookupKeyFields(lookupKey);
  f->SetLookupResultField(result);
  return f;
}
}  // namespace

// All tables come before the fields because the lookups take pointers to them. The components
// belong to root, so the table pointers are valid only while it lives.
MainTables::MainTables(const AnsiString& alias) : root(new TComponent(nullptr)) {
  TComponent* r = root.get();
  r->SetName("mainForm");
  Table1 = MakeTable(r, "Table1", alias, "ASSET.dbf");
  Table1->SetIndexName("TYPE");
  Table2 = MakeTable(r, "Table2", alias, "VENDOR.dbf");
  Table3 = MakeTable(r, "Table3", alias, "assettype.DBF");
  Tabledepart = MakeTable(r, "Tabledepart", alias, "depart.dbf");
  Tableemp = MakeTable(r, "Tableemp", alias, "employee.dbf");
  Tableparam = MakeTable(r, "Tableparam", alias, "param.dbf");

  // The order of these calls is the field order: assettype is field 0 and ASSETNO field 1.
  AddLookup(r, Table1, "Table1assettype", "assettype", 10, "类型", "TYPE", Table3, "TYPE", "TYPE");
  AddString(r, Table1, "Table1ASSETNO", "ASSETNO", 10, "资产号");
  AddString(r, Table1, "Table1NAME", "NAME", 0, "名称");
  AddString(r, Table1, "Table1TYPE", "TYPE", 10, "类型")->SetVisible(false);
  AddLookup(r, Table1, "Table1depart", "depart", 10, "部门", "DEPARTNO", Tabledepart, "DEPARTNO",
            "DEPARTNO");
  AddString(r, Table1, "Table1DEPARTNO", "DEPARTNO", 10, "部门")->SetVisible(false);
  AddLookup(r, Table1, "Table1empname", "empname", 10, "员工", "EMPNO", Tableemp, "EMPNO", "NAME");
  // Hidden, yet needed as the key of empname. Width 8 cuts a written E000000001 to E0000000, which
  // then matches no employee.
  AddString(r, Table1, "Table1EMPNO", "EMPNO", 8, "员工号")->SetVisible(false);
  AddString(r, Table1, "Table1LOCATION", "LOCATION", 8, "地点");
  auto* indate = new TDateField(r);
  indate->SetName("Table1INDATE");
  indate->SetFieldName("INDATE");
  indate->SetDisplayLabel(U("购买日期"));
  indate->SetDataSet(Table1);
  AddString(r, Table1, "Table1STATE", "STATE", 8, "状态");
  // The key is spelled VENDERNO in the asset table but VENDORNO in the vendor table.
  AddLookup(r, Table1, "Table1vendorname", "vendorname", 20, "供应商名称", "VENDERNO", Table2,
            "VENDORNO", "NAME");
  AddString(r, Table1, "Table1SPEC", "SPEC", 30, "描述说明");
  AddString(r, Table1, "Table1VENDERNO", "VENDERNO", 8, "供应商号")->SetVisible(false);
  auto* price = new TFloatField(r);
  price->SetName("Table1PRICE");
  price->SetFieldName("PRICE");
  price->SetDisplayLabel(U("价格"));
  price->SetDataSet(Table1);

  const char* vendor[][2] = {{"VENDORNO", "8"}, {"NAME", "0"},     {"TEL", "0"},     {"FAX", "0"},
                             {"EMAIL", "30"},   {"CONTACT", "10"}, {"ADDRESS", "30"}};
  for (auto& v : vendor)
    AddString(r, Table2, (std::string("Table2") + v[0]).c_str(), v[0], std::atoi(v[1]));
  AddString(r, Table3, "Table3TYPE", "TYPE", 10);
}

}  // namespace dbtest
