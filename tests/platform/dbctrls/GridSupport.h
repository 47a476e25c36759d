// Shared by the grid and navigator tests: a small table made for each test, a window
// holding it with a data source, a grid and a navigator, and helpers that press keys and
// click cells the way a user would.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Register.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/dbctrls/Register.h"
#include "platform/dbf/Engine.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Register.h"
#include "tests/platform/db/DbTestSupport.h"

namespace gridtest {

class TGridForm : public TForm {
 public:
  explicit TGridForm(TComponent* owner) : TForm(owner) {
    Handler("GridDblClick", &TGridForm::GridDblClick);
  }
  const char* ClassName() const override { return "TGridForm"; }
  void GridDblClick(TObject*) { ++doubleClicks; }

  template <class C>
  C* Find(const char* name) const {
    return dynamic_cast<C*>(FindComponent(AnsiString(name)));
  }
  int doubleClicks = 0;
};

// items.dbf: NO (C 4), NAME (C 10), PRICE (N 8.2), TYPE (C 4), DAY (D, blank); kinds.dbf:
// TYPE, TEXT, ten kinds "A" .. "J" named "kind A" ..
// Rows "1".."n" with NAME "item1".. and TYPE "A" or "B" alternately.
AnsiString ItemsDatabase(int rows);

// Table1's fields with the lookup column "kind" (kinds.dbf's TEXT by TYPE) last.
extern const char* kLookupFields;

class GridTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Opens the window over items.dbf (rows records). extraTable is layout text put inside
  // Table1 (declared fields), extraForm inside the form.
  TGridForm* Make(int rows, const std::string& tableFields = "", const std::string& extra = "",
                  bool readOnly = false);

  TTable* Table() const { return form_->Find<TTable>("Table1"); }
  TDBGrid* Grid() const { return form_->Find<TDBGrid>("DBGrid1"); }
  TDBNavigator* Nav() const { return form_->Find<TDBNavigator>("DBNavigator1"); }
  QWidget* GridWidget() const { return Grid()->Widget(); }
  // The widget that has the keyboard inside the grid (its editor while open).
  QWidget* KeyTarget() const;

  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
  void Type(const char* text);
  void Click(int row, int column);
  // Every record's text of a field, in the view's order, read with a table of its own.
  std::vector<std::string> FileColumn(const char* field);
  std::string Current(const char* field) const { return dbtest::Text(Table(), field); }

  std::unique_ptr<TApplication> app_;
  TGridForm* form_ = nullptr;
  AnsiString db_;
};

}  // namespace gridtest
