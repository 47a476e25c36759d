/*
 * Keeps a row of tool buttons in step with a data set and turns clicks into calls on it. State
 * flows in through a data link whose notifications end in UpdateButtons, which puts
 * ButtonEnabled's answer on each button. Clicks flow out through BtnClick and the dispatcher to
 * Action, which calls the data set. A source named in a layout is first kept as a name and becomes
 * a real link in Loaded.
 */
#include "platform/dbctrls/DBCtrls.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>

#include "platform/db/DataSet.h"
#include "platform/dbctrls/Confirm.h"
#include "platform/vcl/LayoutValues.h"

namespace dbnav_detail {

class NavLink : public TDataLink {
 public:
  explicit NavLink(TDBNavigator* nav) : nav_(nav) {}

 protected:
  void ActiveChanged() override { nav_->UpdateButtons(); }
  void DataSetChanged() override { nav_->UpdateButtons(); }
  void EditingChanged() override { nav_->UpdateButtons(); }

 private:
  TDBNavigator* nav_;
};

}  // namespace dbnav_detail

namespace {
constexpr int kRepeatDelay = 400;     // ms before a held Prior or Next repeats
constexpr int kRepeatInterval = 100;  // ms between repeats

// The buttons' names for screen readers (the classic hints, which are never shown).
const char* const kNames[TDBNavigator::kButtonCount] = {
    "First record",  "Prior record", "Next record", "Last record", "Insert record",
    "Delete record", "Edit record",  "Post edit",   "Cancel edit", "Refresh data"};

// The button's picture, drawn in the button text colour on a transparent 16 x 16.
QIcon Glyph(TNavigateBtn b, const QColor& ink) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  // The tip sits at y 8 between base corners at y 3 and 13, so the x order sets the direction:
  // triangle(5, 10) points left, triangle(11, 6) right.
  auto triangle = [&](int tipX, int baseX) {
    const QPoint pts[3] = {QPoint(tipX, 8), QPoint(baseX, 3), QPoint(baseX, 13)};
    p.drawPolygon(pts, 3);
  };
  switch (b) {
    case nbFirst:
      p.drawRect(3, 3, 2, 11);
      triangle(6, 11);
      break;
    case nbPrior:
      triangle(5, 10);
      break;
    case nbNext:
      triangle(11, 6);
      break;
    case nbLast:
      triangle(10, 5);
      p.drawRect(11, 3, 2, 11);
      break;
    case nbInsert:
      p.drawRect(7, 3, 2, 10);
      p.drawRect(3, 7, 10, 2);
      break;
    case nbDelete:
      p.drawRect(3, 7, 10, 2);
      break;
    case nbEdit: {
      const QPoint pts[3] = {QPoint(8, 4), QPoint(3, 11), QPoint(13, 11)};
      p.drawPolygon(pts, 3);
      break;
    }
    case nbPost: {
      QPen pen(ink, 2);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(QPolygon({QPoint(3, 8), QPoint(6, 11), QPoint(13, 4)}));
      break;
    }
    case nbCancel: {
      QPen pen(ink, 2);
      p.setPen(pen);
      p.drawLine(4, 4, 12, 12);
      p.drawLine(12, 4, 4, 12);
      break;
    }
    case nbRefresh: {
      QPen pen(ink, 2);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. This
      // one starts at twelve o'clock and runs 270 degrees over the left and the bottom, leaving
      // the upper right quarter open for the arrowhead.
      p.drawArc(QRect(3, 3, 10, 10), 90 * 16, 270 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      const QPoint pts[3] = {QPoint(8, 0), QPoint(12, 3), QPoint(8, 6)};
      p.drawPolygon(pts, 3);
      break;
    }
  }
  // Painting has to end before the icon takes the pixmap, since the painter is still active on it.
  p.end();
  return QIcon(pm);
}
}  // namespace

TDBNavigator::TDBNavigator(TComponent* owner)
    : TWinControl(owner, new QWidget), link_(std::make_unique<dbnav_detail::NavLink>(this)) {
  QWidget* w = Widget();
  w->setFocusPolicy(Qt::NoFocus);
  const QColor ink = w->palette().color(QPalette::ButtonText);
  for (int i = 0; i < kButtonCount; ++i) {
    const auto b = static_cast<TNavigateBtn>(i);
    auto* button = new QToolButton(w);
    // Neither Tab nor a click brings the focus here, so the control being edited keeps the
    // keyboard.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(Glyph(b, ink));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAccessibleName(QString::fromLatin1(kNames[i]));
    // Qt emits clicked at each repeat, so a held button runs BtnClick after about 400 ms, then
    // 500, 600 and so on.
    if (b == nbPrior || b == nbNext) {
      button->setAutoRepeat(true);
      button->setAutoRepeatDelay(kRepeatDelay);
      button->setAutoRepeatInterval(kRepeatInterval);
    }
    QObject::connect(button, &QToolButton::clicked, w, [this, b] { BtnClick(b); });
    // The array only refers to the buttons; their parent widget owns and deletes them.
    buttons_[static_cast<std::size_t>(i)] = button;
  }
  SetBounds(0, 0, 240, 25);
  // Qt holds back the resize event of a hidden widget until it is shown, so the first placing is
  // done by hand: 240 pixels give ten buttons of 24.
  PlaceButtons();
  UpdateButtons();
}

// Detaches while the members still exist, because a notification set off by this would call
// UpdateButtons.
TDBNavigator::~TDBNavigator() { link_->SetDataSource(nullptr); }

TDataSource* TDBNavigator::DataSource() const { return link_->DataSource(); }

void TDBNavigator::SetDataSource(TDataSource* source) {
  // Drops a name still waiting from the layout, so that Loaded does not replace a source set in
  // code.
  dataSourceName_ = AnsiString();
  link_->SetDataSource(source);
  UpdateButtons();
}

// However the size changes (bounds, alignment, scaling), the buttons share it anew.
bool TDBNavigator::WidgetEvent(QObject* watched, QEvent* event) {
  if (watched == Widget() && event->type() == QEvent::Resize) PlaceButtons();
  return TWinControl::WidgetEvent(watched, event);
}

// Equal widths; what the division leaves over goes one pixel each to the first buttons.
void TDBNavigator::PlaceButtons() {
  // The array starts out null, so there is nothing to place until the constructor has filled it.
  if (!buttons_[0]) return;
  const int width = Widget()->width(), height = Widget()->height();
  const int w = width / kButtonCount;
  // At width 243, w is 24 and extra is 3: three buttons get 25 pixels and seven get 24, which
  // fills the width exactly.
  int extra = width - w * kButtonCount;
  int x = 0;
  for (QToolButton* b : buttons_) {
    const int bw = w + (extra > 0 ? 1 : 0);
    if (extra > 0) --extra;
    b->setGeometry(x, 0, bw, height);
    x += bw;
  }
}

bool TDBNavigator::ButtonEnabled(TNavigateBtn button) const {
  TDataSet* ds = link_->DataSet();
  if (!Enabled() || !link_->Active() || !ds) return false;
  const bool canModify = ds->CanModify();
  // In a data set that can be modified, either Edit is enabled or Post and Cancel are, never all
  // three.
  const bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
  switch (button) {
    case nbFirst:
    case nbPrior:
      return !ds->Bof();
    case nbNext:
    case nbLast:
      return !ds->Eof();
    case nbInsert:
      return canModify;
    case nbDelete:
      return canModify && !ds->IsEmpty();
    case nbEdit:
      return canModify && !editing;
    case nbPost:
    case nbCancel:
      return canModify && editing;
    case nbRefresh:
      return canModify;
  }
  return false;
}

// Has no null check, so it must not run before the constructor's loop has made all the buttons.
void TDBNavigator::UpdateButtons() {
  for (int i = 0; i < kButtonCount; ++i)
    buttons_[static_cast<std::size_t>(i)]->setEnabled(ButtonEnabled(static_cast<TNavigateBtn>(i)));
}

void TDBNavigator::EnabledChanged() {
  TWinControl::EnabledChanged();
  // ButtonEnabled also depends on the navigator's own Enabled, so the buttons are worked out
  // again.
  UpdateButtons();
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
  DispatchEvent([&] { Action(button); });
}

void TDBNavigator::Action(TNavigateBtn button) {
  TDataSet* ds = link_->DataSet();
  // Only the link is checked here, not ButtonEnabled, so a BtnClick from code reaches the data set
  // even when that button is disabled.
  if (!link_->Active() || !ds) return;
  switch (button) {
    case nbFirst:
      ds->First();
      break;
    case nbPrior:
      ds->Prior();
      break;
    case nbNext:
      ds->Next();
      break;
    case nbLast:
      ds->Last();
      break;
    case nbInsert:
      ds->Insert();
      break;
    case nbDelete:
      if (dbctrls_detail::ConfirmRecordDelete()) ds->Delete();
      break;
    case nbEdit:
      ds->Edit();
      break;
    case nbPost:
      ds->Post();
      break;
    case nbCancel:
      ds->Cancel();
      break;
    case nbRefresh:
      ds->Refresh();
      break;
  }
}

bool TDBNavigator::SetProperty(const std::string& name, const TPropValue& value) {
  if (name == "DataSource") {
    // Only the name is stored here; Loaded looks up the component.
    dataSourceName_ = value.AsIdent();
    return true;
  }
  return TWinControl::SetProperty(name, value);
}

void TDBNavigator::Loaded() {
  TWinControl::Loaded();
  // An empty name leaves the present source alone, and SetDataSource clears the name once it is
  // resolved.
  if (!dataSourceName_.IsEmpty())
    SetDataSource(ResolveReference<TDataSource>(this, "DataSource", dataSourceName_.bytes()));
}
