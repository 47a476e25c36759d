/*
 * Builds what the grid and navigator tests run on: a small database, a window described as layout
 * text, and input sent as real key and mouse events. Make writes the tables, puts their alias into
 * the layout, creates and shows the window, and only then opens Table1 and focuses the grid. The
 * input helpers need that window, so a test calls Make first. FileColumn reads the file through a
 * separate table, which lets a test compare what was posted with what the window shows.
 */
#include "tests/platform/dbctrls/GridSupport.h"

#include <QLineEdit>

namespace gridtest {

// TYPE is hidden but must stay declared, because the lookup column uses it as its key. DAY is left
// out, so it gets no column.
const char* kLookupFields = R"(    object Table1NO: TStringField
      FieldName = 'NO'
      Size = 4
    end
    object Table1NAME: TStringField
      FieldName = 'NAME'
      Size = 10
    end
    object Table1PRICE: TFloatField
      FieldName = 'PRICE'
    end
    object Table1TYPE: TStringField
      FieldName = 'TYPE'
      Visible = False
      Size = 4
    end
    object Table1kind: TStringField
      FieldKind = fkLookup
      FieldName = 'kind'
      LookupDataSet = Tablekinds
      LookupKeyFields = 'TYPE'
      LookupResultField = 'TEXT'
      KeyFields = 'TYPE'
      Size = 10
      Lookup = True
    end
)";

AnsiString ItemsDatabase(int rows) {
  AnsiString db = dbtest::EmptyDatabase();
  const std::string dir = dbtest::DirectoryOf(db);
  auto t = dbf::Table::Create(dir + "items.dbf", dbf::Level::IV,
                              {{"NO", 'C', 4, 0},
                               {"NAME", 'C', 10, 0},
                               {"PRICE", 'N', 8, 2},
                               {"TYPE", 'C', 4, 0},
                               {"DAY", 'D', 8, 0}});
  // Row 3, for example, becomes "3", "item3", "3.50", "A" and a blank day. NO is 4 characters
  // wide, so row numbers fit up to 9999.
  for (int i = 1; i <= rows; ++i)
    t->Append({std::to_string(i), "item" + std::to_string(i), std::to_string(i) + ".50",
               i % 2 ? "A" : "B", dbf::Value()});
  auto k = dbf::Table::Create(dir + "kinds.dbf", dbf::Level::IV,
                              {{"TYPE", 'C', 4, 0}, {"TEXT", 'C', 10, 0}});
  for (const char* kind : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"})
    k->Append({kind, std::string("kind ") + kind});
  return db;
}

// The layout names its classes as text, so they must be registered before a window is created from
// it. Once for the whole suite is enough.
void GridTest::SetUpTestSuite() {
  RegisterVclComponents();
  RegisterDbComponents();
  RegisterDbCtrlsComponents();
}

void GridTest::SetUp() { app_ = std::make_unique<TApplication>(); }

void GridTest::TearDown() {
  // The window goes before the application object it runs under. The pointer may be null if a test
  // never called Make.
  delete form_;
  form_ = nullptr;
  app_.reset();
}

TGridForm* GridTest::Make(int rows, const std::string& tableFields, const std::string& extra,
                          bool readOnly) {
  // The alias must exist before the layout is put together, because its name is written into the
  // text for both tables.
  db_ = ItemsDatabase(rows);
  const std::string layout = R"(object GridForm: TGridForm
  Left = 10
  Top = 10
  Width = 520
  Height = 320
  Caption = 'grid'
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  TextHeight = 13
  object DBNavigator1: TDBNavigator
    Left = 8
    Top = 4
    Width = 240
    Height = 25
    DataSource = DataSource1
    TabOrder = 1
  end
  object DBGrid1: TDBGrid
    Left = 0
    Top = 40
    Width = 500
    Height = 200
    DataSource = DataSource1
    TabOrder = 0
    TitleFont.Charset = DEFAULT_CHARSET
    TitleFont.Color = clWindowText
    TitleFont.Height = -11
    TitleFont.Name = 'MS Sans Serif'
    TitleFont.Style = []
    OnDblClick = GridDblClick
  end
  object Other: TButton
    Left = 300
    Top = 4
    Width = 75
    Height = 25
    Caption = 'other'
    TabOrder = 2
  end
  object Tablekinds: TTable
    DatabaseName = ')" + db_.bytes() +
                             R"('
    TableName = 'kinds.dbf'
  end
  object Table1: TTable
    DatabaseName = ')" + db_.bytes() +
                             R"('
    TableName = 'items.dbf'
)" + (readOnly ? "    ReadOnly = True\n" : "") +
                             tableFields + R"(  end
  object DataSource1: TDataSource
    DataSet = Table1
  end
)" + extra + R"(end
)";
  // A second call in the same test replaces the earlier window.
  delete form_;
  form_ = CreateWindowFromText<TGridForm>(nullptr, layout);
  form_->Show();
  // Keys go to the widget with the focus, so the window has to be active first. An ASSERT cannot
  // be used here, as this method returns a value.
  EXPECT_TRUE(QTest::qWaitForWindowActive(form_->Widget()->window()));
  Table()->Open();
  Grid()->SetFocus();
  QApplication::processEvents();
  return form_;
}

QWidget* GridTest::KeyTarget() const {
  QWidget* f = QApplication::focusWidget();
  QWidget* g = GridWidget();
  // While an editor is open inside the grid, it receives the keys; if the focus is elsewhere or
  // nowhere, the grid does.
  return f && (f == g || g->isAncestorOf(f)) ? f : g;
}

void GridTest::Key(Qt::Key key, Qt::KeyboardModifiers mods) {
  QTest::keyClick(KeyTarget(), key, mods);
}

void GridTest::Type(const char* text) {
  // The target is looked up again for each character, because the first one may open an editor
  // that must receive the rest.
  for (const char* p = text; *p; ++p) QTest::keyClick(KeyTarget(), *p);
}

void GridTest::Click(int row, int column) {
  // A negative column clicks the strip at the grid's left edge, at the height of the given row.
  const QRect r = column < 0
                      ? QRect(0, Grid()->CellRect(row, 0).y(), 10, Grid()->DefaultRowHeight())
                      : Grid()->CellRect(row, column);
  QTest::mouseClick(GridWidget(), Qt::LeftButton, Qt::NoModifier, r.center());
}

std::vector<std::string> GridTest::FileColumn(const char* field) {
  TTable t(nullptr);
  t.SetDatabaseName(db_);
  t.SetTableName("items.dbf");
  t.Open();
  std::vector<std::string> out;
  // The end flag is set only when Next finds no further record, so the last record is included.
  for (t.First(); !t.Eof(); t.Next()) out.push_back(dbtest::Text(&t, field));
  return out;
}

}  // namespace gridtest
