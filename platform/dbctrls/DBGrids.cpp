#include "platform/dbctrls/DBGrids.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/dbctrls/Confirm.h"
#include "platform/dbctrls/GridAccessible.h"
#include "platform/dbctrls/GridWidget.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/LayoutValues.h"

namespace {
QString Q(const AnsiString& s) { return QString::fromStdString(s.ToUtf8()); }
AnsiString A(const QString& s) { return AnsiString::FromUtf8(s.toStdString()); }

constexpr int kIndicatorWidth = 11;
constexpr int kLine = 1;        // width of the column and row lines
constexpr int kBorderGrip = 3;  // how near a title border the pointer resizes
constexpr int kLookupRows = 7;  // rows of a lookup column's list

bool RightAligned(const TField* f) {
  switch (f->DataType()) {
    case ftFloat:
    case ftInteger:
    case ftSmallint:
      return true;
    default:
      return false;
  }
}

// The field a lookup column writes.
TField* KeyFieldOf(TField* f) {
  if (!f || !f->Lookup() || !f->DataSet()) return nullptr;
  return f->DataSet()->FindField(f->KeyFields());
}

// Whether every byte of a typed text is one the field accepts. Bytes of a double-byte
// character go to text fields only, whose check accepts anything.
bool ValidText(const TField* f, const AnsiString& text) {
  for (char c : text.bytes())
    if (!f->IsValidChar(c)) return false;
  return true;
}

void Beep() { QApplication::beep(); }

// A field's edit mask ("mask;save literals;blank") as a Qt input mask. The classic mask
// characters: 0 digit, 9 optional digit, # optional digit or sign, L/l letter, A/a letter
// or digit, C/c any character (capital: required), / and : the date and time separators,
// \ the next character as it stands, ! > < for trimming and case.
QString InputMask(const AnsiString& editMask) {
  if (editMask.IsEmpty()) return QString();
  const std::string& m = editMask.bytes();
  std::string mask = m, blank = "_";
  if (const auto semi = m.rfind(';'); semi != std::string::npos && m.size() - semi <= 2) {
    blank = semi + 1 < m.size() ? m.substr(semi + 1) : " ";
    mask = m.substr(0, semi);
    if (const auto save = mask.rfind(';'); save != std::string::npos && mask.size() - save <= 2)
      mask = mask.substr(0, save);
  }
  const std::string qtMeta = "AaNnXx90Dd#HhBb><!{}[]\\";
  auto literal = [&](char c) {
    std::string out;
    if (qtMeta.find(c) != std::string::npos) out += '\\';
    out += c;
    return out;
  };
  std::string out;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const char c = mask[i];
    switch (c) {
      case '0':
        out += '9';
        break;
      case '9':
        out += '0';
        break;
      case '#':
        out += '#';
        break;
      case 'L':
        out += 'A';
        break;
      case 'l':
        out += 'a';
        break;
      case 'A':
        out += 'N';
        break;
      case 'a':
        out += 'n';
        break;
      case 'C':
        out += 'X';
        break;
      case 'c':
        out += 'x';
        break;
      case '>':
        out += '>';
        break;
      case '<':
        out += '<';
        break;
      case '!':
        break;
      case '/':
        out += literal(FormatSettings().DateSeparator);
        break;
      case ':':
        out += literal(':');
        break;
      case '\\':
        if (i + 1 < mask.size()) out += literal(mask[++i]);
        break;
      default:
        out += literal(c);
    }
  }
  return QString::fromStdString(out + ";" + blank.substr(0, 1));
}

// A field read for painting may fail (a lookup table that went away): paint it blank.
AnsiString SafeDisplayText(const TField* f) {
  try {
    return f->DisplayText();
  } catch (...) {
    return AnsiString();
  }
}
}  // namespace

namespace dbgrid_detail {

// The grid's view of its data source.
class GridLink : public TDataLink {
 public:
  explicit GridLink(TDBGrid* grid) : grid_(grid) {}

 protected:
  void ActiveChanged() override { grid_->LinkActiveChanged(); }
  void DataSetChanged() override { grid_->LinkDataChanged(); }
  void DataSetScrolled(int) override { grid_->LinkDataChanged(); }
  void RecordChanged(TField* field) override { grid_->LinkRecordChanged(field); }
  void EditingChanged() override { grid_->LinkEditingChanged(); }
  void LayoutChanged() override { grid_->LinkLayoutChanged(); }
  void UpdateData() override { grid_->LinkUpdateData(); }

 private:
  TDBGrid* grid_;
};

// The cell editor: a frameless line edit over the current cell that hands the grid's
// keys to the grid and refuses what the field does not take.
class CellEditor : public QLineEdit {
 public:
  CellEditor(TDBGrid* grid, QWidget* parent) : QLineEdit(parent), grid_(grid) {
    setFrame(false);
    connect(this, &QLineEdit::textEdited, [this] { grid_->EditorEdited(); });
    button = new QToolButton(this);
    button->setText(QString::fromUtf8("\u25BE"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    button->hide();
    connect(button, &QToolButton::clicked,
            [this] { DispatchEvent([this] { grid_->ShowLookupList(); }); });
  }

  void SetDropDown(bool on) {
    button->setVisible(on);
    setTextMargins(0, 0, on ? button->sizeHint().width() : 0, 0);
    PlaceButton();
  }

  QToolButton* button;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
          !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        keyPressEvent(k);
        return true;
      }
    }
    return QLineEdit::event(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    bool done = false;
    DispatchEvent([&] { done = grid_->EditorKey(e); });
    if (!done) QLineEdit::keyPressEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) grid_->DblClick();
  }
  void resizeEvent(QResizeEvent* e) override {
    QLineEdit::resizeEvent(e);
    PlaceButton();
  }

 private:
  void PlaceButton() {
    const int w = std::min(button->sizeHint().width(), width());
    button->setGeometry(width() - w, 0, w, height());
  }
  TDBGrid* grid_;
};

// A lookup column's list of choices, a pop-up under the cell.
class LookupList : public QListWidget {
 public:
  explicit LookupList(TDBGrid* grid, QWidget* parent) : QListWidget(parent), grid_(grid) {
    setWindowFlags(Qt::Popup);
    // A click outside only closes the list; it is not passed on to the control under it.
    setAttribute(Qt::WA_NoMouseReplay);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListWidget::itemClicked, [this](QListWidgetItem* item) { Choose(row(item)); });
  }

  std::vector<Variant> keys;
  TDBGrid* grid_;

 protected:
  // A scroll area drops presses outside its viewport, so a click outside would not close
  // the list.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
      if (!rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) {
        hide();
        return true;
      }
    }
    return QListWidget::event(e);
  }
  void hideEvent(QHideEvent* e) override {
    QListWidget::hideEvent(e);
    if (grid_) grid_->LookupClosed();
  }
  void keyPressEvent(QKeyEvent* e) override {
    switch (e->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        Choose(currentRow());
        return;
      case Qt::Key_Escape:
        hide();
        return;
      default:
        QListWidget::keyPressEvent(e);
    }
  }

 private:
  void Choose(int index) {
    hide();
    DispatchEvent([&] { grid_->LookupChosen(index); });
  }
};

}  // namespace dbgrid_detail

using dbgrid_detail::GridWidget;

// ---------------------------------------------------------------------------------------

TDBGrid::TDBGrid(TComponent* owner)
    : TWinControl(owner, new GridWidget(this)),
      link_(std::make_unique<dbgrid_detail::GridLink>(this)) {
  static const bool accessible = [] {
    QAccessible::installFactory(dbgrid_detail::GridAccessibleFactory);
    return true;
  }();
  (void)accessible;
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 320, 120);
  titleFont_.OnChange = [this] {
    titleFontSet_ = true;
    BuildColumns();
  };
  GridWidget* g = grid();
  QObject::connect(g->vbar, &QScrollBar::actionTriggered, g, [this](int action) {
    DispatchEvent([&] {
      TDataSet* ds = DataSet();
      if (!LinkActive()) return;
      switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
          ds->Next();
          break;
        case QAbstractSlider::SliderSingleStepSub:
          ds->Prior();
          break;
        case QAbstractSlider::SliderPageStepAdd:
          ds->MoveBy(VisibleRowCount());
          break;
        case QAbstractSlider::SliderPageStepSub:
          ds->MoveBy(-VisibleRowCount());
          break;
        case QAbstractSlider::SliderToMinimum:
          ds->First();
          break;
        case QAbstractSlider::SliderToMaximum:
          ds->Last();
          break;
        case QAbstractSlider::SliderMove: {
          const int v = grid()->vbar->sliderPosition();
          if (v <= grid()->vbar->minimum())
            ds->First();
          else if (v >= grid()->vbar->maximum())
            ds->Last();
          break;
        }
        default:
          break;
      }
    });
    UpdateScrollBars();
  });
  QObject::connect(g->hbar, &QScrollBar::valueChanged, g, [this](int v) {
    if (v == leftCol_) return;
    leftCol_ = v;
    PlaceEditor();
    grid()->update();
  });
  // Leaving the grid (the editor and list included) for another control of its window.
  focusWatch_ =
      QObject::connect(qApp, &QApplication::focusChanged, g, [this](QWidget* old, QWidget* now) {
        QWidget* w = grid();
        auto inside = [w](QWidget* x) { return x && (x == w || w->isAncestorOf(x)); };
        if (inside(old) && now && !inside(now) && now->window() == w->window()) FocusLeft();
      });
}

TDBGrid::~TDBGrid() {
  QObject::disconnect(focusWatch_);
  grid()->grid_ = nullptr;
  link_->SetDataSource(nullptr);
  if (list_) list_->grid_ = nullptr;
  delete list_;
}

GridWidget* TDBGrid::grid() const { return static_cast<GridWidget*>(Widget()); }

TDataSource* TDBGrid::DataSource() const { return link_->DataSource(); }

void TDBGrid::SetDataSource(TDataSource* source) {
  dataSourceName_ = AnsiString();
  link_->SetDataSource(source);
  BuildColumns();
}

TDataSet* TDBGrid::DataSet() const { return link_->DataSet(); }
bool TDBGrid::LinkActive() const { return link_->Active() && link_->DataSet(); }

TField* TDBGrid::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) return nullptr;
  return columns_[static_cast<std::size_t>(index)].field;
}

void TDBGrid::SetSelectedIndex(int index) {
  DispatchEvent([&] { MoveColumn(index); });
}

AnsiString TDBGrid::EditorText() const {
  return editorOpen_ && editor_ ? A(editor_->text()) : AnsiString();
}

void TDBGrid::SetEditorMode(bool on) {
  if (on)
    ShowEditor();
  else
    HideEditor();
}

// --- geometry ----------------------------------------------------------------------

QFont TDBGrid::TitleQFont() const { return titleFontSet_ ? titleFont_.ToQFont() : grid()->font(); }

int TDBGrid::DefaultRowHeight() const { return QFontMetrics(grid()->font()).height() + 3; }
int TDBGrid::TitleRowHeight() const { return QFontMetrics(TitleQFont()).height() + 4; }
int TDBGrid::IndicatorWidth() const { return kIndicatorWidth; }

int TDBGrid::VisibleRowCount() const {
  const int h = grid()->Cells().height() - TitleRowHeight() - kLine;
  return std::max(h / (DefaultRowHeight() + kLine), 1);
}

int TDBGrid::RowCount() const { return LinkActive() ? link_->RecordCount() : 0; }
int TDBGrid::Row() const { return LinkActive() ? link_->ActiveRecord() : 0; }

AnsiString TDBGrid::CellText(int row, int column) const {
  TField* f = Fields(column);
  if (!f || row < 0 || row >= RowCount()) return AnsiString();
  const int old = link_->ActiveRecord();
  link_->SetActiveRecord(row);
  AnsiString text = SafeDisplayText(f);
  link_->SetActiveRecord(old);
  return text;
}

int TDBGrid::ColWidth(int column) const {
  if (column < 0 || column >= FieldCount()) return 0;
  return columns_[static_cast<std::size_t>(column)].width;
}

void TDBGrid::SetColWidth(int column, int width) {
  if (column < 0 || column >= FieldCount()) return;
  width = std::max(width, 1);
  Column& c = columns_[static_cast<std::size_t>(column)];
  c.width = width;
  userWidths_[c.field] = width;
  UpdateScrollBars();
  PlaceEditor();
  grid()->update();
}

int TDBGrid::DataLeft() const { return IndicatorWidth() + kLine; }

QRect TDBGrid::TitleRect(int column) const {
  if (column < leftCol_ || column >= FieldCount()) return QRect();
  int x = DataLeft();
  for (int c = leftCol_; c < column; ++c) x += ColWidth(c) + kLine;
  return QRect(x, 0, ColWidth(column), TitleRowHeight());
}

QRect TDBGrid::CellRect(int row, int column) const {
  const QRect t = TitleRect(column);
  if (t.isNull() || row < 0) return QRect();
  const int y = TitleRowHeight() + kLine + row * (DefaultRowHeight() + kLine);
  return QRect(t.x(), y, t.width(), DefaultRowHeight());
}

int TDBGrid::ColumnAt(int x) const {
  if (x < 0) return -2;
  if (x < DataLeft()) return -1;
  int left = DataLeft();
  for (int c = leftCol_; c < FieldCount(); ++c) {
    const int right = left + ColWidth(c) + kLine;
    if (x < right) return c;
    left = right;
  }
  return -2;
}

int TDBGrid::RowAt(int y) const {
  if (y < TitleRowHeight() + kLine) return -1;
  const int row = (y - TitleRowHeight() - kLine) / (DefaultRowHeight() + kLine);
  return row < link_->RecordCount() ? row : -2;
}

int TDBGrid::BorderAt(int x) const {
  int right = DataLeft();
  for (int c = leftCol_; c < FieldCount(); ++c) {
    right += ColWidth(c);
    if (std::abs(x - right) <= kBorderGrip) return c;
    right += kLine;
  }
  return -1;
}

// --- columns -----------------------------------------------------------------------

// The display width in digits of the grid's font, plus 4; at least the title plus 4.
// Qt's fonts have no overhang, so the two overhang terms of the rule fall away.
int TDBGrid::DefaultColumnWidth(TField* field) const {
  const QFontMetrics data(grid()->font());
  const QFontMetrics title(TitleQFont());
  const int w = field->DisplayWidth() * data.horizontalAdvance(QLatin1Char('0')) + 4;
  return std::max(w, title.horizontalAdvance(Q(field->DisplayName())) + 4);
}

void TDBGrid::BuildColumns() {
  TField* selected = SelectedField();
  columns_.clear();
  if (TDataSet* ds = DataSet(); ds && LinkActive()) {
    for (TField* f : ds->FieldList()) {
      if (!f->Visible()) continue;
      auto it = userWidths_.find(f);
      columns_.push_back(Column{f, it != userWidths_.end() ? it->second : DefaultColumnWidth(f)});
    }
  }
  int col = 0;
  for (int i = 0; i < FieldCount(); ++i)
    if (Fields(i) == selected) col = i;
  col_ = std::clamp(col, 0, std::max(FieldCount() - 1, 0));
  leftCol_ = std::clamp(leftCol_, 0, std::max(FieldCount() - 1, 0));
  if (editorOpen_ && !CanEditCell()) HideEditorNow();
  UpdateScrollBars();
  ScrollToColumn(col_);
  UpdateEditorText();
  PlaceEditor();
  grid()->update();
  NotifyAccessibility();
}

void TDBGrid::UpdateBufferCount() { link_->SetBufferCount(VisibleRowCount()); }

void TDBGrid::UpdateScrollBars() {
  GridWidget* g = grid();
  const QSignalBlocker vb(g->vbar), hb(g->hbar);
  TDataSet* ds = DataSet();
  g->vbar->setRange(0, 4);
  g->vbar->setPageStep(1);
  int pos = 2;
  if (!LinkActive() || ds->IsEmpty() || ds->Bof())
    pos = 0;
  else if (ds->Eof())
    pos = 4;
  g->vbar->setValue(pos);
  g->vbar->setEnabled(LinkActive());
  int total = DataLeft();
  for (int c = 0; c < FieldCount(); ++c) total += ColWidth(c) + kLine;
  const bool wide = total > g->width() - g->vbar->sizeHint().width();
  if (wide != !g->hbar->isHidden()) {
    g->hbar->setVisible(wide);
    g->PlaceBars();
  }
  g->hbar->setRange(0, std::max(FieldCount() - 1, 0));
  g->hbar->setValue(leftCol_);
}

void TDBGrid::ScrollToColumn(int column) {
  if (column < 0 || column >= FieldCount()) return;
  const int width = grid()->Cells().width();
  if (column < leftCol_) {
    leftCol_ = column;
  } else {
    // Scroll right until the column's right edge is in view (or it is the first shown).
    while (leftCol_ < column) {
      const QRect r = TitleRect(column);
      if (r.x() + r.width() <= width) break;
      ++leftCol_;
    }
  }
  const QSignalBlocker hb(grid()->hbar);
  grid()->hbar->setValue(leftCol_);
}

void TDBGrid::Resized() {
  UpdateBufferCount();
  UpdateScrollBars();
  PlaceEditor();
}

// --- data link ---------------------------------------------------------------------

void TDBGrid::LinkActiveChanged() {
  if (!LinkActive()) {
    HideEditorNow();
    appended_ = false;
    userWidths_.clear();  // the fields may go with the table
  }
  BuildColumns();
  UpdateBufferCount();
}

void TDBGrid::LinkDataChanged() {
  editorModified_ = false;
  UpdateEditorText();
  UpdateScrollBars();
  PlaceEditor();
  grid()->update();
  NotifyAccessibility();
}

// Screen readers hear that the shown rows or columns changed.
void TDBGrid::NotifyAccessibility() {
  if (!QAccessible::isActive()) return;
  QAccessibleTableModelChangeEvent e(grid(), QAccessibleTableModelChangeEvent::ModelReset);
  QAccessible::updateAccessibility(&e);
}

void TDBGrid::LinkRecordChanged(TField* field) {
  TField* selected = SelectedField();
  if (!field || field == selected || field == KeyFieldOf(selected)) {
    // Editing re-reads the record. A caret placed in the editor (F2) stays where it is
    // while the text is unchanged, so that the key that started the editing goes there;
    // a text that someone else changed comes in with the caret at its end.
    const bool caret = editorOpen_ && editor_ && !editor_->hasSelectedText();
    if (!caret || editorModified_ || editor_->text() != Q(EditText(selected))) {
      editorModified_ = false;
      UpdateEditorText();
      if (caret) editor_->end(false);
    }
  }
  grid()->update();
}

void TDBGrid::LinkEditingChanged() {
  if (!link_->Editing()) appended_ = false;
  grid()->update();
}

void TDBGrid::LinkLayoutChanged() { BuildColumns(); }

void TDBGrid::WriteEditorText() {
  if (editorOpen_ && editorModified_ && link_->Editing()) LinkUpdateData();
}

void TDBGrid::LinkUpdateData() {
  if (!editorModified_) return;
  TField* f = SelectedField();
  if (f && !f->Lookup()) f->SetText(A(editor_->text()));
  editorModified_ = false;
}

// --- painting ----------------------------------------------------------------------

void TDBGrid::Paint(QPainter& p) {
  GridWidget* g = grid();
  const QPalette& pal = g->palette();
  const QColor window = ColorToQColor(Color());
  const QColor face = pal.color(QPalette::Button);
  const QColor light = pal.color(QPalette::Light);
  const QColor dark = pal.color(QPalette::Dark);
  const QColor lineColor = pal.color(QPalette::Midlight).darker(110);
  const QRect cells = g->Cells();
  p.fillRect(g->rect(), window);
  p.setClipRect(cells);

  auto raised = [&](const QRect& r) {
    p.fillRect(r, face);
    p.setPen(light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
  };

  const int titleH = TitleRowHeight();
  const int rowH = DefaultRowHeight();
  const int rows = link_->RecordCount();
  const int activeRow = link_->ActiveRecord();
  const bool focused = g->hasFocus() || (editor_ && editor_->hasFocus());

  // Title row.
  raised(QRect(0, 0, IndicatorWidth(), titleH));
  if (!LinkActive()) return;
  p.setFont(TitleQFont());
  for (int c = leftCol_; c < FieldCount(); ++c) {
    const QRect r = TitleRect(c);
    if (r.x() > cells.right()) break;
    raised(r);
    p.setPen(titleFontSet_ ? ColorToQColor(titleFont_.Color()) : pal.color(QPalette::ButtonText));
    p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               Q(Fields(c)->DisplayName()));
  }
  if (drag_ == Drag::Move && dragTarget_ >= 0) {
    const QRect t = TitleRect(dragTarget_);
    if (!t.isNull()) {
      const int x = dragTarget_ > dragColumn_ ? t.right() : t.left();
      p.fillRect(QRect(x - 1, 0, 3, titleH), pal.color(QPalette::Highlight));
    }
  }

  // Rows: each read from the link's window, never from the file.
  p.setFont(g->font());
  const int old = link_->ActiveRecord();
  for (int row = 0; row < rows; ++row) {
    const int y = titleH + kLine + row * (rowH + kLine);
    if (y > cells.bottom()) break;
    link_->SetActiveRecord(row);
    const QRect ind(0, y, IndicatorWidth(), rowH);
    raised(ind);
    if (row == activeRow) {
      p.setPen(pal.color(QPalette::ButtonText));
      p.setBrush(pal.color(QPalette::ButtonText));
      const QPoint c = ind.center();
      const TDataSetState st = DataSet()->State();
      if (st == dsEdit) {
        // An I-beam: the record is being edited.
        p.drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
        p.drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
        p.drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
      } else if (st == dsInsert) {
        // A star: the record is new.
        p.drawLine(c.x() - 3, c.y(), c.x() + 3, c.y());
        p.drawLine(c.x() - 2, c.y() - 3, c.x() + 2, c.y() + 3);
        p.drawLine(c.x() - 2, c.y() + 3, c.x() + 2, c.y() - 3);
      } else {
        const QPoint tri[3] = {QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()),
                               QPoint(c.x() - 2, c.y() + 4)};
        p.drawPolygon(tri, 3);
      }
      p.setBrush(Qt::NoBrush);
    }
    for (int c = leftCol_; c < FieldCount(); ++c) {
      const QRect r = CellRect(row, c);
      if (r.x() > cells.right()) break;
      TField* f = Fields(c);
      const bool current = row == activeRow && c == col_ && focused && !editorOpen_;
      if (current) p.fillRect(r, pal.color(QPalette::Highlight));
      p.setPen(current ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
      const auto align = (RightAligned(f) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
      p.drawText(r.adjusted(2, 0, -2, 0), align | Qt::TextSingleLine, Q(SafeDisplayText(f)));
    }
  }
  link_->SetActiveRecord(old);

  // Column and row lines.
  p.setPen(lineColor);
  const int bottom = rows > 0 ? titleH + kLine + rows * (rowH + kLine) - 1 : titleH;
  int x = IndicatorWidth();
  p.drawLine(x, 0, x, bottom);
  for (int c = leftCol_; c < FieldCount(); ++c) {
    x += kLine + ColWidth(c);
    if (x > cells.right() + 1) break;
    p.drawLine(x, 0, x, bottom);
  }
  for (int row = 0; row <= rows; ++row) {
    const int y = titleH + row * (rowH + kLine);
    p.drawLine(0, y, std::min(x, cells.right()), y);
  }
}

// --- mouse -------------------------------------------------------------------------

void TDBGrid::MousePress(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint pos = e->position().toPoint();
  const bool hadFocus = grid()->hasFocus() || (editor_ && editor_->hasFocus());
  if (!hadFocus) grid()->setFocus(Qt::MouseFocusReason);
  const int row = RowAt(pos.y());
  if (row == -1) {
    // Title row: resize at a border, else perhaps move the column.
    if (const int b = BorderAt(pos.x()); b >= 0) {
      drag_ = Drag::Size;
      dragColumn_ = b;
      dragStartX_ = pos.x();
      dragStartWidth_ = ColWidth(b);
    } else if (const int c = ColumnAt(pos.x()); c >= 0) {
      drag_ = Drag::Pending;
      dragColumn_ = c;
      dragStartX_ = pos.x();
      dragTarget_ = c;
    }
    return;
  }
  if (row < 0) return;
  const int col = ColumnAt(pos.x());
  if (col == -2) return;
  DispatchEvent([&] {
    if (!LinkActive()) return;
    const bool wasCurrent = row == link_->ActiveRecord() && col == col_;
    if (row != link_->ActiveRecord()) DataSet()->MoveBy(row - link_->ActiveRecord());
    if (col >= 0) {
      MoveColumn(col);
      if (wasCurrent && hadFocus) ShowEditor();
    }
  });
  // An open editor went along to the chosen cell and keeps the keyboard.
  if (editorOpen_) editor_->setFocus(Qt::MouseFocusReason);
}

void TDBGrid::MouseMove(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  switch (drag_) {
    case Drag::None: {
      const bool grip = RowAt(pos.y()) == -1 && BorderAt(pos.x()) >= 0;
      grid()->setCursor(grip ? Qt::SplitHCursor : Qt::ArrowCursor);
      return;
    }
    case Drag::Size:
      SetColWidth(dragColumn_, dragStartWidth_ + pos.x() - dragStartX_);
      return;
    case Drag::Pending:
      if (std::abs(pos.x() - dragStartX_) < QApplication::startDragDistance()) return;
      drag_ = Drag::Move;
      grid()->setCursor(Qt::SizeHorCursor);
      [[fallthrough]];
    case Drag::Move: {
      int target = ColumnAt(pos.x());
      if (target == -1) target = leftCol_;
      if (target == -2) target = pos.x() < 0 ? leftCol_ : FieldCount() - 1;
      dragTarget_ = target;
      grid()->update();
      return;
    }
  }
}

void TDBGrid::MouseRelease(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const Drag drag = drag_;
  drag_ = Drag::None;
  grid()->setCursor(Qt::ArrowCursor);
  if (drag == Drag::Move && dragTarget_ >= 0 && dragTarget_ != dragColumn_) {
    const int from = dragColumn_, to = dragTarget_;
    DispatchEvent([&] { FieldMoved(from, to); });
  }
  dragTarget_ = -1;
  grid()->update();
}

void TDBGrid::Wheel(QWheelEvent* e) {
  const int steps = e->angleDelta().y() / 120;
  if (steps == 0 || !LinkActive()) return;
  DispatchEvent([&] { DataSet()->MoveBy(-steps); });
  e->accept();
}

// The moved column's field takes the place, in the data set's field order, of the field
// at the target column; the columns follow from the new order.
void TDBGrid::FieldMoved(int from, int to) {
  TField* moved = Fields(from);
  TField* target = Fields(to);
  if (!moved || !target || moved == target) return;
  HideEditor();
  moved->SetIndex(target->Index());
}

// --- keys --------------------------------------------------------------------------

bool TDBGrid::KeyPress(QKeyEvent* e) {
  bool handled = true;
  DispatchEvent([&] {
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrl = mods == Qt::ControlModifier;
    const bool plain = mods == Qt::NoModifier;
    TDataSet* ds = DataSet();
    if (!LinkActive()) {
      handled = false;
      return;
    }
    switch (e->key()) {
      case Qt::Key_Up:
        if (ctrl)
          ds->MoveBy(-link_->ActiveRecord());
        else
          PriorRow();
        return;
      case Qt::Key_Down:
        if (ctrl)
          ds->MoveBy(link_->RecordCount() - 1 - link_->ActiveRecord());
        else
          NextRow();
        return;
      case Qt::Key_PageUp:
        ds->MoveBy(-VisibleRowCount());
        return;
      case Qt::Key_PageDown:
        ds->MoveBy(VisibleRowCount());
        return;
      case Qt::Key_Home:
        if (ctrl)
          ds->First();
        else
          MoveColumn(0);
        return;
      case Qt::Key_End:
        if (ctrl)
          ds->Last();
        else
          MoveColumn(FieldCount() - 1);
        return;
      case Qt::Key_Left:
        MoveColumn(col_ - 1);
        return;
      case Qt::Key_Right:
        MoveColumn(col_ + 1);
        return;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        // Ctrl+Tab and Alt+Tab belong to the window.
        if (mods & (Qt::ControlModifier | Qt::AltModifier)) {
          handled = false;
        } else if (e->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier)) {
          NextCell();
        } else {
          PriorCell();
        }
        return;
      case Qt::Key_Insert:
        if (plain && ds->CanModify()) ds->Insert();
        return;
      case Qt::Key_Delete:
        if (ctrl) DeleteRecord();
        return;
      case Qt::Key_F2:
        // The caret goes to the end of the text, nothing selected.
        ShowEditor();
        if (editorOpen_) editor_->end(false);
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (editorOpen_)
          HideEditor();
        else
          ShowEditor();
        return;
      case Qt::Key_Escape:
        Escape();
        return;
      default:
        break;
    }
    if (!e->text().isEmpty() && e->text().at(0).isPrint() && !(mods & ~Qt::ShiftModifier)) {
      TypeChar(e->text());
      return;
    }
    handled = false;
  });
  return handled;
}

// Keys in the cell editor: those that move, settle or delete go to the grid; the rest
// edit the text, when the field takes them.
bool TDBGrid::EditorKey(QKeyEvent* e) {
  const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (mods == Qt::AltModifier && e->key() == Qt::Key_Down) {
        ShowLookupList();
        return true;
      }
      [[fallthrough]];
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F2:
      return KeyPress(e);
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
      if (mods == Qt::ControlModifier) return KeyPress(e);
      break;
    case Qt::Key_Insert:
      if (mods == Qt::NoModifier) return KeyPress(e);
      break;
    default:
      break;
  }
  TField* f = SelectedField();
  if (!f) return true;
  const bool changes = (!e->text().isEmpty() && e->text().at(0).isPrint()) ||
                       e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete ||
                       e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut);
  if (!changes) return false;
  if (f->Lookup()) return true;  // chosen from the list, never typed
  if (!e->text().isEmpty() && e->text().at(0).isPrint() && !ValidText(f, A(e->text()))) {
    Beep();
    return true;
  }
  return !CanEditModify();
}

bool TDBGrid::NextRow() {
  TDataSet* ds = DataSet();
  if (ds->State() == dsInsert && !ds->Modified() && !editorModified_) {
    // An untouched new record: at the end it stays as it is, elsewhere it goes.
    if (appended_) return false;
    ds->Cancel();
    return true;
  }
  const bool moved = ds->MoveBy(1) != 0;
  if (ds->Eof() && ds->CanModify()) {
    ds->Append();
    appended_ = true;
    return true;
  }
  return moved;
}

bool TDBGrid::PriorRow() {
  TDataSet* ds = DataSet();
  if (ds->State() == dsInsert && !ds->Modified() && !editorModified_ && appended_) {
    ds->Cancel();
    return true;
  }
  return ds->MoveBy(-1) != 0;
}

void TDBGrid::NextCell() {
  if (col_ + 1 < FieldCount()) {
    MoveColumn(col_ + 1);
    return;
  }
  if (NextRow()) MoveColumn(0);
}

void TDBGrid::PriorCell() {
  if (col_ > 0) {
    MoveColumn(col_ - 1);
    return;
  }
  if (PriorRow()) MoveColumn(FieldCount() - 1);
}

void TDBGrid::MoveColumn(int column) {
  if (FieldCount() == 0) return;
  column = std::clamp(column, 0, FieldCount() - 1);
  if (column == col_) return;
  if (editorOpen_) {
    // The text typed so far goes into its field before the editor moves on.
    WriteEditorText();
  }
  col_ = column;
  ScrollToColumn(col_);
  UpdateEditorText();
  PlaceEditor();
  grid()->update();
}

void TDBGrid::Escape() {
  if (editorOpen_ && editorModified_) {
    editorModified_ = false;
    UpdateEditorText();
    HideEditorNow();
    return;
  }
  HideEditorNow();
  TDataSet* ds = DataSet();
  if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
}

void TDBGrid::DeleteRecord() {
  TDataSet* ds = DataSet();
  if (ds->IsEmpty() || !ds->CanModify()) return;
  if (!dbctrls_detail::ConfirmRecordDelete()) return;
  ds->Delete();
}

// --- the cell editor ---------------------------------------------------------------

bool TDBGrid::CanEditCell() const {
  TField* f = SelectedField();
  if (!f || !LinkActive()) return false;
  if (f->Lookup()) return true;  // shows the list's button while its key can change
  return !f->ReadOnly();
}

bool TDBGrid::CanEditModify() {
  TField* f = SelectedField();
  if (!f || !LinkActive()) return false;
  TField* target = f->Lookup() ? KeyFieldOf(f) : f;
  if (!target || !target->CanModify()) return false;
  return link_->Edit();
}

void TDBGrid::ShowEditor() {
  if (!CanEditCell()) return;
  if (!editor_) editor_ = new dbgrid_detail::CellEditor(this, grid());
  editorOpen_ = true;
  editorModified_ = false;
  UpdateEditorText();
  PlaceEditor();
  editor_->show();
  editor_->setFocus(Qt::OtherFocusReason);
  editor_->selectAll();
  grid()->update();
}

void TDBGrid::HideEditor() {
  if (!editorOpen_) return;
  WriteEditorText();
  HideEditorNow();
}

void TDBGrid::HideEditorNow() {
  if (!editorOpen_) return;
  editorOpen_ = false;
  editorModified_ = false;
  // The grid takes the keyboard before its editor goes: a focused widget that is hidden
  // hands the focus to the window's next tab stop (the type tree, which filters and so
  // posts and moves the table when it gets it), and the grid would take it for leaving.
  if (editor_) {
    if (editor_->hasFocus()) grid()->setFocus(Qt::OtherFocusReason);
    editor_->hide();
  }
  grid()->update();
}

AnsiString TDBGrid::EditText(TField* f) const {
  if (!f) return AnsiString();
  try {
    return f->Lookup() ? f->DisplayText() : f->Text();
  } catch (...) {
    return AnsiString();
  }
}

void TDBGrid::UpdateEditorText() {
  if (!editorOpen_ || !editor_) return;
  TField* f = SelectedField();
  if (!f) return;
  const AnsiString text = EditText(f);
  editor_->setInputMask(f->Lookup() ? QString() : InputMask(f->EditMask()));
  editor_->setText(Q(text));
  editor_->selectAll();
  editor_->setReadOnly(f->Lookup());
  TField* key = KeyFieldOf(f);
  editor_->SetDropDown(f->Lookup() && key && key->CanModify());
  editorModified_ = false;
}

void TDBGrid::PlaceEditor() {
  if (!editorOpen_ || !editor_) return;
  const QRect r = CellRect(link_->ActiveRecord(), col_);
  if (r.isNull()) {
    editor_->setGeometry(-100, -100, 10, 10);  // scrolled out of view
    return;
  }
  editor_->setGeometry(r);
  editor_->setFont(grid()->font());
  editor_->setAlignment(RightAligned(SelectedField()) ? Qt::AlignRight : Qt::AlignLeft);
}

// Text changed in the editor by other means than a typed key (pasted or dropped): it
// stands only when the record can be put into editing.
void TDBGrid::EditorEdited() {
  bool editing = false;
  DispatchEvent([&] { editing = CanEditModify(); });
  if (editing) {
    editorModified_ = true;
  } else {
    UpdateEditorText();
    Beep();
  }
}

void TDBGrid::TypeChar(const QString& text) {
  TField* f = SelectedField();
  if (!f || !CanEditCell()) return;
  if (f->Lookup()) return;  // chosen from the list, never typed
  if (!ValidText(f, A(text))) {
    Beep();
    return;
  }
  if (!CanEditModify()) return;
  if (!editorOpen_) ShowEditor();
  if (!editorOpen_) return;
  editor_->setFocus(Qt::OtherFocusReason);
  // The typed character takes the place of the cell's text (within its mask, if any).
  editor_->clear();
  editor_->home(false);
  editor_->insert(text);
  editorModified_ = true;
}

void TDBGrid::ShowLookupList() {
  TField* f = SelectedField();
  TField* key = KeyFieldOf(f);
  if (!f || !key || !key->CanModify() || !LinkActive()) return;
  if (!editorOpen_) ShowEditor();
  if (!list_) list_ = new dbgrid_detail::LookupList(this, grid());
  list_->clear();
  list_->keys.clear();
  const Variant current = key->Value();
  int at = -1;
  for (const auto& [k, text] : f->LookupItems()) {
    if (at < 0 && !current.IsNull() && !k.IsNull() && k.AsString() == current.AsString())
      at = static_cast<int>(list_->keys.size());
    list_->keys.push_back(k);
    list_->addItem(Q(text));
  }
  list_->setFont(grid()->font());
  const int itemH =
      list_->count() > 0 ? list_->sizeHintForRow(0) : QFontMetrics(grid()->font()).height() + 2;
  const int rows = std::min<int>(kLookupRows, std::max<int>(1, list_->count()));
  const QRect cell = CellRect(link_->ActiveRecord(), col_);
  const int width = std::max(cell.width(), 60);
  list_->setGeometry(QRect(grid()->mapToGlobal(cell.bottomLeft() + QPoint(0, 1)),
                           QSize(width, rows * itemH + 2 * list_->frameWidth())));
  if (at >= 0) {
    list_->setCurrentRow(at);
    list_->scrollToItem(list_->item(at), QAbstractItemView::PositionAtTop);
  }
  list_->show();
  list_->setFocus(Qt::PopupFocusReason);
}

void TDBGrid::LookupChosen(int index) {
  TField* f = SelectedField();
  TField* key = KeyFieldOf(f);
  if (!list_ || !key || index < 0 || index >= static_cast<int>(list_->keys.size())) return;
  if (!CanEditModify()) return;
  key->SetValue(list_->keys[static_cast<std::size_t>(index)]);
  UpdateEditorText();
  grid()->update();
}

// Whatever way the list closed, and wherever Qt or the display would put the keyboard
// then, it goes back to the cell: a key meant for the record must never reach another
// control (the type tree moves the table when it takes the focus).
void TDBGrid::LookupClosed() {
  QWidget* target = editorOpen_ ? static_cast<QWidget*>(editor_) : grid();
  // In a window that is not active this only marks the cell for the window's return; the
  // list may have closed because the user went to another program.
  if (target->isVisible()) target->setFocus(Qt::PopupFocusReason);
}

// Leaving the grid writes the editor's text into its field and posts nothing; an
// untouched new record goes.
void TDBGrid::FocusLeft() {
  DispatchEvent([&] {
    TDataSet* ds = DataSet();
    if (!LinkActive()) return;
    if (ds->State() == dsInsert && !ds->Modified() && !editorModified_) {
      HideEditorNow();
      ds->Cancel();
      return;
    }
    HideEditor();
  });
}

// --- layout ------------------------------------------------------------------------

bool TDBGrid::SetProperty(const std::string& name, const TPropValue& value) {
  if (name == "DataSource") {
    dataSourceName_ = value.AsIdent();
    return true;
  }
  if (name.rfind("TitleFont.", 0) == 0) return titleFont_.SetProperty(name.substr(10), value);
  return TWinControl::SetProperty(name, value);
}

void TDBGrid::Loaded() {
  TWinControl::Loaded();
  if (!dataSourceName_.IsEmpty())
    SetDataSource(ResolveReference<TDataSource>(this, "DataSource", dataSourceName_.bytes()));
}

void TDBGrid::ChangeScale(int m, int d) {
  TWinControl::ChangeScale(m, d);
  if (m == d || !titleFontSet_) return;
  // Rounded as the window's own fonts are.
  const long long h = static_cast<long long>(titleFont_.Height()) * m;
  titleFont_.SetHeight(static_cast<int>(h >= 0 ? (h + d / 2) / d : (h - d / 2) / d));
}

void TDBGrid::FontChanged() {
  TWinControl::FontChanged();
  BuildColumns();
  UpdateBufferCount();
}

bool TDBGrid::WidgetEvent(QObject* watched, QEvent* event) {
  if (watched == Widget() && event->type() == QEvent::FontChange) {
    BuildColumns();
    UpdateBufferCount();
  }
  return TWinControl::WidgetEvent(watched, event);
}
