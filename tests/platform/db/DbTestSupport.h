// Shared set-up of the table layer's tests: a private engine configuration, copies of
// the TDbf-written fixtures in a fresh directory under an alias of their own, and the
// main window's asset table with its declared fields and lookups.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/db/DataSource.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/rtl/Exceptions.h"

namespace dbtest {

// Copies tests/fixtures/tdbf/<set> into a new directory and registers an alias for it
// (a new name each time, since aliases last for the process). Returns the alias name.
AnsiString FixtureDatabase(const std::string& set = "asset-level4");
// The directory of a database made by FixtureDatabase.
std::string DirectoryOf(const AnsiString& alias);
// A new empty directory under its own alias.
AnsiString EmptyDatabase();

AnsiString U(const char* utf8);  // UTF-8 literal to code page 936
// A field's text in the current record, as UTF-8.
std::string Text(TDataSet* t, const char* field);

// The message of the exception that f raises (and that it is of type E).
template <typename E = Exception>
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message().ToUtf8();
  } catch (const std::exception& e) {
    return std::string("unexpected exception: ") + e.what();
  }
  return "no exception";
}

// A window's components: the main window's six tables, as its layout declares them.
struct MainTables {
  explicit MainTables(const AnsiString& alias);
  std::unique_ptr<TComponent> root;
  TTable* Table1;  // ASSET.dbf on TYPE, 15 fields, four lookups
  TTable* Table2;  // VENDOR.dbf, seven declared fields
  TTable* Table3;  // assettype.DBF, TYPE
  TTable* Tabledepart;
  TTable* Tableemp;
  TTable* Tableparam;
};

TStringField* AddString(TComponent* root, TTable* t, const char* name, const char* fieldName,
                        int size, const char* label = "");

}  // namespace dbtest
