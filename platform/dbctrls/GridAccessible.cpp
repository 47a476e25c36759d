/*
 * Presents a data grid to Qt's accessibility clients as a table of column headers and data cells.
 * The factory wraps a grid widget in a table object, which makes a cell object for a position when
 * one is first asked for and keeps it in a map. Cells store only their position and go back
 * through the table to the live grid for text, place and state, so scrolling or moving needs no
 * update here. Once the widget is gone, the table finds no grid, counts drop to zero and cells
 * report themselves invalid.
 */
#include "platform/dbctrls/GridAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <map>
#include <utility>

#include "platform/db/Field.h"
#include "platform/dbctrls/GridWidget.h"

namespace dbgrid_detail {
namespace {

QString Q(const AnsiString& s) { return QString::fromStdString(s.ToUtf8()); }

class GridTable;

// A column header (row -1) or a data cell of the table. Cells read the grid afresh on
// every question, so one object per position serves for as long as the grid lives.
class GridCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  GridCell(GridTable* table, int row, int column) : table_(table), row_(row), column_(column) {}

  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override {
    return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
  }
  QAccessible::State state() const override;
  // The cast fixes the pointer to the right base subobject, since the caller turns the void
  // pointer straight back into that interface. Headers answer nullptr, so clients don't take them
  // for cells of row -1.
  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::TableCellInterface && row_ >= 0
               ? static_cast<QAccessibleTableCellInterface*>(this)
               : nullptr;
  }

  bool isSelected() const override;
  QList<QAccessibleInterface*> columnHeaderCells() const override;
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override;

 private:
  // Not owned. The table deletes its cells in its own destructor, so this pointer holds for a
  // cell's whole life.
  GridTable* table_;
  int row_, column_;
};

class GridTable : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit GridTable(GridWidget* w) : QAccessibleWidget(w, QAccessible::Table) {}
  ~GridTable() override {
    // Registered interfaces belong to Qt's accessibility cache, so they are deleted through their
    // ids, not with delete.
    for (auto& [pos, id] : cells_) QAccessible::deleteAccessibleInterface(id);
  }

  // widget() turns null when the widget is destroyed, which may happen before this object goes, so
  // callers must expect nullptr. The static cast holds because the constructor takes only a
  // GridWidget.
  TDBGrid* Grid() const {
    auto* w = static_cast<GridWidget*>(widget());
    return w ? w->grid_ : nullptr;
  }
  int Columns() const { return Grid() ? Grid()->FieldCount() : 0; }
  int Rows() const { return Grid() ? Grid()->RowCount() : 0; }

  // The object of a position, made on first use and kept until the grid goes.
  QAccessibleInterface* Cell(int row, int column) const {
    // Checked on every call, even for a cell already made: after the rows shrink, its object stays
    // in the map but is not handed out until the position exists again.
    if (column < 0 || column >= Columns() || row < -1 || row >= Rows()) return nullptr;
    auto it = cells_.find({row, column});
    if (it == cells_.end()) {
      // A cell has no QObject through which Qt could find it, so it is registered by hand and the
      // map keeps the id.
      auto* cell = new GridCell(const_cast<GridTable*>(this), row, column);
      it = cells_
               .emplace(std::make_pair(row, column), QAccessible::registerAccessibleInterface(cell))
               .first;
    }
    return QAccessible::accessibleInterface(it->second);
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // Children: the column headers, then the cells row by row.
  int childCount() const override { return Columns() * (Rows() + 1); }
  // Row -1 comes first, hence the minus one. With 3 columns, index 4 gives row 4 / 3 - 1 = 0 and
  // column 4 % 3 = 1. The test for no columns also prevents a division by zero.
  QAccessibleInterface* child(int index) const override {
    const int cols = Columns();
    if (cols == 0 || index < 0) return nullptr;
    return Cell(index / cols - 1, index % cols);
  }
  // Searches only the cells made so far and reverses child(): row 0, column 1 of 3 columns gives
  // (0 + 1) * 3 + 1 = 4.
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    for (const auto& [pos, id] : cells_)
      if (QAccessible::accessibleInterface(id) == child)
        return (pos.first + 1) * Columns() + pos.second;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    TDBGrid* g = Grid();
    if (!g) return nullptr;
    // Qt passes screen coordinates, while the grid's rectangles are in the widget's.
    const QPoint p = widget()->mapFromGlobal(QPoint(x, y));
    for (int c = 0; c < Columns(); ++c) {
      if (g->TitleRect(c).contains(p)) return Cell(-1, c);
      for (int r = 0; r < Rows(); ++r)
        if (g->CellRect(r, c).contains(p)) return Cell(r, c);
    }
    return nullptr;
  }
  // The current cell, or nullptr without rows. The selection methods below build on it, so
  // selection and current cell can't disagree.
  QAccessibleInterface* focusChild() const override {
    TDBGrid* g = Grid();
    return g && Rows() > 0 ? Cell(g->Row(), g->SelectedIndex()) : nullptr;
  }

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    return row >= 0 ? Cell(row, column) : nullptr;
  }
  int selectedCellCount() const override { return focusChild() ? 1 : 0; }
  QList<QAccessibleInterface*> selectedCells() const override {
    if (QAccessibleInterface* c = focusChild()) return {c};
    return {};
  }
  QString columnDescription(int column) const override {
    TField* f = Grid() ? Grid()->Fields(column) : nullptr;
    return f ? Q(f->DisplayName()) : QString();
  }
  QString rowDescription(int) const override { return QString(); }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  int columnCount() const override { return Columns(); }
  int rowCount() const override { return Rows(); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  // Selection just follows the grid's current cell, so requests to change it are refused.
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  // Nothing to refresh: counts and texts are read from the grid at each question.
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

 private:
  mutable std::map<std::pair<int, int>, QAccessible::Id> cells_;
};

bool GridCell::isValid() const { return table_->Grid() != nullptr; }
QAccessibleInterface* GridCell::parent() const { return table_; }
QAccessibleInterface* GridCell::table() const { return table_; }

// Name and value give the same text; other kinds are empty.
QString GridCell::text(QAccessible::Text t) const {
  TDBGrid* g = table_->Grid();
  if (!g || (t != QAccessible::Name && t != QAccessible::Value)) return QString();
  if (row_ < 0) return table_->columnDescription(column_);
  // The current cell shows its editor's text while that is open, typed or not yet written.
  if (g->EditorMode() && row_ == g->Row() && column_ == g->SelectedIndex())
    return Q(g->EditorText());
  return Q(g->CellText(row_, column_));
}

QRect GridCell::rect() const {
  TDBGrid* g = table_->Grid();
  if (!g) return QRect();
  const QRect r = row_ < 0 ? g->TitleRect(column_) : g->CellRect(row_, column_);
  if (r.isNull()) return QRect();
  return QRect(g->Widget()->mapToGlobal(r.topLeft()), r.size());
}

QAccessible::State GridCell::state() const {
  QAccessible::State s;
  TDBGrid* g = table_->Grid();
  // Scrolled out of view (or past the columns or rows shown now).
  const bool shown = g && row_ < g->RowCount() && column_ < g->FieldCount() &&
                     !(row_ < 0 ? g->TitleRect(column_) : g->CellRect(row_, column_)).isNull() &&
                     g->TitleRect(column_).left() < g->Widget()->width();
  s.invisible = !shown;
  if (row_ >= 0) {
    s.focusable = true;
    s.selectable = true;
    s.selected = isSelected();
    s.focused = s.selected && g && g->Widget()->hasFocus();
  }
  return s;
}

// The row count test keeps an empty grid from reporting a selected cell, whatever Row() gives.
bool GridCell::isSelected() const {
  TDBGrid* g = table_->Grid();
  return g && row_ >= 0 && row_ == g->Row() && column_ == g->SelectedIndex() && g->RowCount() > 0;
}

QList<QAccessibleInterface*> GridCell::columnHeaderCells() const {
  if (QAccessibleInterface* h = table_->Cell(-1, column_)) return {h};
  return {};
}

}  // namespace

// Goes by the object's real type and ignores the class name Qt passes. Returning nullptr leaves
// other objects to Qt's remaining factories.
QAccessibleInterface* GridAccessibleFactory(const QString&, QObject* object) {
  if (auto* w = dynamic_cast<GridWidget*>(object)) return new GridTable(w);
  return nullptr;
}

}  // namespace dbgrid_detail
