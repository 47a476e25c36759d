/*
 * Turns a mouse drag on a thin bar into a new size for the control that touches it. WidgetEvent
 * maps press, move and release to BeginDrag, DragTo and EndDrag, and hiding the bar to CancelDrag.
 * BeginDrag finds the control and fixes the start size and the upper limit; DragTo works out the
 * new size from the total offset since the press, and EndDrag applies it. A non-null control_
 * means a drag is running, and the other drag steps do nothing without it.
 */
#include "platform/vcl/Splitter.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/LayoutValues.h"

namespace {
// The hatched line that shows where the border will go.
class DragLineWidget : public QWidget {
 public:
  explicit DragLineWidget(QWidget* parent) : QWidget(parent) {
    // The line lies over the parent's area and must not take mouse events away from what is below
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName("splitterDragLine");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
  }
};

int AxisPos(const QMouseEvent* e, bool vertical) {
  // Global coordinates, because under rsUpdate the splitter itself can move during the drag, which
  // would shift local ones.
  const QPointF g = e->globalPosition();
  return static_cast<int>(vertical ? g.x() : g.y());
}
}  // namespace

int SplitterSize(int proposed, int minSize, int maxSize, bool autoSnap) {
  // The upper limit is applied last and wins over minSize. With limits 30 and 200, 500 gives 200,
  // and 20 gives 30, which autoSnap turns into 0. The final max keeps a negative upper limit from
  // giving a negative size.
  int size = std::max(proposed, minSize);
  size = std::min(size, maxSize);
  if (autoSnap && size <= minSize) size = 0;
  return std::max(0, size);
}

TSplitter::TSplitter(TComponent* owner) : TControl(owner, new QWidget) {
  SetBounds(0, 0, 3, 100);
  SetAlign(alLeft);
  Widget()->setCursor(Qt::SplitHCursor);
}

// The QPointer is null if the parent widget has already deleted the line, and deleting null does
// nothing.
TSplitter::~TSplitter() { delete line_.data(); }

TControl* TSplitter::FindControl() const {
  TWinControl* parent = Parent();
  if (!parent) return nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    // Only a visible control with the same alignment counts, and its edge must meet the splitter
    // exactly. A control closed to width 0 still passes, since its left plus 0 equals the
    // splitter's left, so it can be dragged open again.
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    switch (Align()) {
      case alLeft:
        if (c->Left() + c->Width() == Left()) return c;
        break;
      case alRight:
        if (c->Left() == Left() + Width()) return c;
        break;
      case alTop:
        if (c->Top() + c->Height() == Top()) return c;
        break;
      case alBottom:
        if (c->Top() == Top() + Height()) return c;
        break;
      default:
        break;
    }
  }
  return nullptr;
}

void TSplitter::BeginDrag() {
  control_ = FindControl();
  // Without a control to size no drag starts, and the later moves and the release are ignored.
  if (!control_) return;
  startSize_ = newSize_ = ControlSize(control_);
  // The rest of the parent keeps MinSize: everything aligned along the same axis counts,
  // this splitter included, except the control being sized.
  TWinControl* parent = Parent();
  int taken = 0;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (!c->Visible()) continue;
    const bool sameAxis = Vertical() ? (c->Align() == alLeft || c->Align() == alRight)
                                     : (c->Align() == alTop || c->Align() == alBottom);
    if (sameAxis) taken += ControlSize(c);
  }
  const int room = Vertical() ? parent->ClientWidth() : parent->ClientHeight();
  // The control's own size is part of taken, so it is added back. In a 400 wide parent with a 100
  // wide control, a 3 wide splitter and MinSize 30, taken is 103 and the limit 367, which leaves
  // 30 for the rest.
  maxSize_ = room - minSize_ - taken + startSize_;
  if (resizeStyle_ == rsLine || resizeStyle_ == rsPattern) ShowLine();
}

void TSplitter::DragTo(int offset) {
  if (!control_) return;
  // A control on the right or bottom grows as the bar moves left or up: an offset of -10 makes it
  // 10 larger.
  const int sign = (Align() == alLeft || Align() == alTop) ? 1 : -1;
  // Counted from the start size each time, so rounding and limits do not add up over many moves.
  newSize_ = SplitterSize(startSize_ + sign * offset, minSize_, maxSize_, autoSnap_);
  if (resizeStyle_ == rsUpdate) {
    if (Vertical()) {
      control_->SetWidth(newSize_);
    } else {
      control_->SetHeight(newSize_);
    }
  }
  if (line_) ShowLine();
}

void TSplitter::EndDrag() {
  if (!control_) return;
  TControl* c = control_;
  // The drag is over before the control is resized and OnMoved fires, so code reached from there
  // sees Dragging() as false.
  control_ = nullptr;
  delete line_.data();
  // Under rsUpdate the control normally has this size already; for the other styles this is where
  // it changes.
  if (ControlSize(c) != newSize_) {
    if (Vertical()) {
      c->SetWidth(newSize_);
    } else {
      c->SetHeight(newSize_);
    }
  }
  // Compared with the size at the press, so a click or a drag back to the start fires nothing.
  if (newSize_ != startSize_) FireNotify(OnMoved, this);
}

void TSplitter::CancelDrag() {
  if (!control_) return;
  // Only rsUpdate has changed the control during the drag, so only there is the start size put
  // back.
  if (resizeStyle_ == rsUpdate) {
    if (Vertical()) {
      control_->SetWidth(startSize_);
    } else {
      control_->SetHeight(startSize_);
    }
  }
  control_ = nullptr;
  delete line_.data();
}

void TSplitter::ShowLine() {
  QWidget* area = Parent() ? Parent()->ClientWidget() : nullptr;
  if (!area || !control_) return;
  // Made once for a drag and then only moved; deleting it resets the QPointer, so the next drag
  // makes a new one.
  if (!line_) line_ = new DragLineWidget(area);
  QRect r = BoundsRect();
  const QRect c = control_->BoundsRect();
  switch (Align()) {
    case alLeft:
      r.moveLeft(c.left() + newSize_);
      break;
    case alRight:
      // The control's far edge stays put, so the line is measured back from it. With the control
      // at 300, width 100, new size 150 and a 3 wide bar, it stands at 247.
      r.moveLeft(c.left() + c.width() - newSize_ - r.width());
      break;
    case alTop:
      r.moveTop(c.top() + newSize_);
      break;
    case alBottom:
      r.moveTop(c.top() + c.height() - newSize_ - r.height());
      break;
    default:
      break;
  }
  line_->setGeometry(r);
  line_->raise();
  line_->show();
}

bool TSplitter::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "MinSize") {
    SetMinSize(static_cast<int>(v.AsInteger()));
  } else if (name == "AutoSnap") {
    SetAutoSnap(v.AsBoolean());
  } else if (name == "ResizeStyle") {
    static const std::pair<const char*, TResizeStyle> names[] = {
        {"rsNone", rsNone}, {"rsLine", rsLine}, {"rsUpdate", rsUpdate}, {"rsPattern", rsPattern}};
    SetResizeStyle(IdentValue(names, v.AsIdent()));
  } else if (name == "Beveled") {
    v.AsBoolean();  // a flat bar either way here
  } else {
    const bool known = TControl::SetProperty(name, v);
    // The base class has stored the new alignment by now, so Vertical() gives the direction for
    // the cursor.
    if (known && name == "Align" && Widget())
      Widget()->setCursor(Vertical() ? Qt::SplitHCursor : Qt::SplitVCursor);
    return known;
  }
  return true;
}

bool TSplitter::SetEvent(const std::string& name, const std::any& handler) {
  if (name == "OnMoved") return AssignEvent(OnMoved, handler, name);
  return TControl::SetEvent(name, handler);
}

bool TSplitter::WidgetEvent(QObject* watched, QEvent* event) {
  if (watched == Widget()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
          pressPos_ = AxisPos(me, Vertical());
          BeginDrag();
        }
        break;
      }
      case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (Dragging() && (me->buttons() & Qt::LeftButton))
          DragTo(AxisPos(me, Vertical()) - pressPos_);
        break;
      }
      case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && Dragging()) {
          // The release position counts even if no move event came before it.
          DragTo(AxisPos(me, Vertical()) - pressPos_);
          EndDrag();
        }
        break;
      }
      case QEvent::Hide:
        // A hidden bar may never see the release, so the drag is dropped here and its line
        // removed.
        CancelDrag();
        break;
      default:
        break;
    }
  }
  // The base class gets every event as well, including those that drove the drag.
  return TControl::WidgetEvent(watched, event);
}
