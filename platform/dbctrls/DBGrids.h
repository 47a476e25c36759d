// TDBGrid: the data grid over the records of a data source.
//
// The grid shows one column per visible field of its data set, in field order, under a
// title row, with an indicator column at the left. It reads only the rows it shows: its
// data link's BufferCount is the number of visible rows, so the data set holds that many
// records and every move reads what comes into view. Moving, appending, editing in a cell
// and deleting all go through the data set's own operations; the data set settles a
// pending change (post, or cancel when nothing changed) whenever it moves.
//
// Every user action runs through the dispatcher, so an error the table raises reaches the
// application's error box and the record stays as it was.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QMetaObject>
#include <QRect>

#include "platform/db/DataSource.h"
#include "platform/vcl/Controls.h"

class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWheelEvent;
class TDBGrid;

namespace dbgrid_detail {
class GridLink;
class GridWidget;
class CellEditor;
class LookupList;
}  // namespace dbgrid_detail

class TDBGrid : public TWinControl {
 public:
  explicit TDBGrid(TComponent* owner);
  ~TDBGrid() override;

  const char* ClassName() const override { return "TDBGrid"; }

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);

  TFont* TitleFont() { return &titleFont_; }

  // The columns that show a field: the visible fields in field order.
  int FieldCount() const { return static_cast<int>(columns_.size()); }
  // The field of the column at index, counted from 0; nullptr past the last one.
  TField* Fields(int index) const;

  // The current column (from 0) and its field.
  int SelectedIndex() const { return col_; }
  void SetSelectedIndex(int index);
  TField* SelectedField() const { return Fields(col_); }

  // Whether the cell editor is open on the current cell.
  bool EditorMode() const { return editorOpen_; }
  void SetEditorMode(bool on);
  // The text in the cell editor (empty while it is closed).
  AnsiString EditorText() const;

  // Rows of records that fit under the title row.
  int VisibleRowCount() const;
  // Rows that show a record now, the row of the current record, and what a cell shows
  // (read from the rows the grid holds, never from the file).
  int RowCount() const;
  int Row() const;
  AnsiString CellText(int row, int column) const;
  int DefaultRowHeight() const;
  int TitleRowHeight() const;
  int ColWidth(int column) const;
  void SetColWidth(int column, int width);

  // Where things are, in the widget's coordinates: a data cell (row from 0 under the title,
  // column from 0 of the fields) and the title cell of a column.
  QRect CellRect(int row, int column) const;
  QRect TitleRect(int column) const;

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  void Loaded() override;
  void ChangeScale(int m, int d) override;
  bool WidgetEvent(QObject* watched, QEvent* event) override;

 protected:
  void FontChanged() override;

 private:
  friend class dbgrid_detail::GridLink;
  friend class dbgrid_detail::GridWidget;
  friend class dbgrid_detail::CellEditor;
  friend class dbgrid_detail::LookupList;

  struct Column {
    TField* field = nullptr;
    int width = 64;
  };

  dbgrid_detail::GridWidget* grid() const;
  TDataSet* DataSet() const;
  bool LinkActive() const;

  // From the data link.
  void LinkActiveChanged();
  void LinkDataChanged();
  void LinkRecordChanged(TField* field);
  void LinkEditingChanged();
  void LinkLayoutChanged();
  void LinkUpdateData();

  QFont TitleQFont() const;
  void BuildColumns();
  void NotifyAccessibility();
  int DefaultColumnWidth(TField* field) const;
  void UpdateBufferCount();
  void UpdateScrollBars();
  // Keeps the current column within the visible columns.
  void ScrollToColumn(int column);
  int DataLeft() const;  // x of the first shown data column
  int IndicatorWidth() const;
  // The column under x (-1 for the indicator, -2 for none) and the row under y (-1 for the
  // title row, -2 for below the rows).
  int ColumnAt(int x) const;
  int RowAt(int y) const;
  // The title border (a column's right edge) under x, or -1.
  int BorderAt(int x) const;

  void Paint(QPainter& p);
  void MousePress(QMouseEvent* e);
  void MouseMove(QMouseEvent* e);
  void MouseRelease(QMouseEvent* e);
  // True when the key was the grid's.
  bool KeyPress(QKeyEvent* e);
  void Wheel(QWheelEvent* e);
  void Resized();
  // Focus left the grid for another control of the same window.
  void FocusLeft();

  // Moves.
  void MoveRows(int distance);
  // Each says whether the current record changed.
  bool NextRow();
  bool PriorRow();
  void NextCell();
  void PriorCell();
  void MoveColumn(int column);
  void FieldMoved(int from, int to);

  // The cell editor.
  bool CanEditCell() const;
  bool CanEditModify();
  void ShowEditor();
  // Writes the editor's changed text into its field, then closes it.
  void HideEditor();
  // Closes it and drops what was typed.
  void HideEditorNow();
  void WriteEditorText();
  void UpdateEditorText();
  // The text that the cell editor shows for a field.
  AnsiString EditText(TField* f) const;
  void PlaceEditor();
  // Types a character into the cell; refuses (beep) what the field does not accept.
  void TypeChar(const QString& text);
  void EditorEdited();
  bool EditorKey(QKeyEvent* e);
  void ShowLookupList();
  void LookupChosen(int index);
  void LookupClosed();
  void Escape();
  void DeleteRecord();

  std::unique_ptr<dbgrid_detail::GridLink> link_;
  TFont titleFont_;
  bool titleFontSet_ = false;  // else the title row uses the grid's font
  std::vector<Column> columns_;
  std::unordered_map<const TField*, int> userWidths_;  // widths dragged by the user
  int col_ = 0;
  int leftCol_ = 0;  // first shown data column
  bool editorOpen_ = false;
  bool editorModified_ = false;  // the editor's text differs from the field's
  bool appended_ = false;        // the record being inserted was appended at the end
  dbgrid_detail::CellEditor* editor_ = nullptr;
  dbgrid_detail::LookupList* list_ = nullptr;
  AnsiString dataSourceName_;  // from the layout, until resolved
  QMetaObject::Connection focusWatch_;

  // Mouse gestures in the title row.
  enum class Drag { None, Pending, Size, Move };
  Drag drag_ = Drag::None;
  int dragColumn_ = -1;
  int dragStartX_ = 0;
  int dragStartWidth_ = 0;
  int dragTarget_ = -1;
};
