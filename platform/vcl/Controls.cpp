/*
 * Keeps the classic properties of controls in fields, mirrors them onto Qt widgets, and lays out
 * and tab-orders the children of containers. A setter typically stores the value and then calls a
 * virtual hook (UpdateGeometry, FontChanged and so on) that shows it on the widget. Font and
 * colour changes run down to children, while bounds and visibility changes ask the parent to
 * realign. Widget events come back through ControlEvents to WidgetEvent, and from there to
 * handlers by way of DispatchEvent. While a container is loading, layout and tab order wait for
 * Loaded().
 */
#include "platform/vcl/Controls.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QObject>
#include <QToolTip>
#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"

namespace {
// Forwards a control's widget events to the control.
class ControlEvents : public QObject {
 public:
  explicit ControlEvents(TControl* control) : control_(control) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    return control_->WidgetEvent(watched, event);
  }

 private:
  TControl* control_;
};

[[noreturn]] void InvalidValue() { throw EPropertyError("Invalid property value"); }

TAlign IdentToAlign(const std::string& s) {
  static const std::pair<const char*, TAlign> names[] = {
      {"alNone", alNone}, {"alTop", alTop},     {"alBottom", alBottom},
      {"alLeft", alLeft}, {"alRight", alRight}, {"alClient", alClient}};
  for (const auto& [n, a] : names)
    if (s == n) return a;
  InvalidValue();
}

TColor ColorValue(const TPropValue& v) {
  if (v.kind == TPropValue::Kind::Ident) {
    TColor c = 0;
    if (!IdentToColor(v.AsIdent(), c)) InvalidValue();
    return c;
  }
  return static_cast<TColor>(v.AsInteger());
}

// Computes v * m / d rounded to the nearest whole number, halves away from zero, for a positive d.
// 5 * 3 / 2 gives (15 + 1) / 2 = 8, and -5 gives -8. The product is formed in 64 bits so that it
// cannot overflow an int.
int MulDiv(int v, int m, int d) {
  const long long r = static_cast<long long>(v) * m;
  return static_cast<int>(r >= 0 ? (r + d / 2) / d : (r - d / 2) / d);
}
}  // namespace

void DispatchEvent(const std::function<void()>& call) {
  try {
    call();
  } catch (...) {
    if (Application) {
      Application->HandleException(std::current_exception());
    } else {
      // No application object (a test of one control): nothing may leave into Qt.
    }
  }
}

void FireNotify(const TNotifyEvent& event, TObject* sender) {
  if (event) DispatchEvent([&] { event(sender); });
}

// "Save|Saves the file" gives "Save"; a hint without a bar is returned whole, and "|Saves the
// file" gives an empty text, for which no tooltip is shown.
AnsiString GetShortHint(const AnsiString& hint) {
  const std::string& s = hint.bytes();
  const auto bar = s.find('|');
  return bar == std::string::npos ? hint : AnsiString(s.substr(0, bar));
}

TComponent* FindReference(const TComponent* self, const std::string& name) {
  // A component without an owner is itself the scope, so its own components are searched. The
  // scope's own name is tried last, ignoring case.
  const TComponent* scope = self->Owner() ? self->Owner() : self;
  if (TComponent* c = scope->FindComponent(AnsiString(name))) return c;
  if (scope->Name().UpperCase() == AnsiString(name).UpperCase())
    return const_cast<TComponent*>(scope);
  throw EReadError(
      FormatS("Error reading %s: Invalid reference %s", {self->Name(), AnsiString(name)}));
}

// ---------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner, QWidget* widget) : TComponent(owner), widget_(widget) {
  // Created even without a widget, since EventForwarder() hands it out for further widgets.
  filter_ = new ControlEvents(this);
  if (widget_) {
    widget_->installEventFilter(filter_);
    width_ = widget_->width();
    height_ = widget_->height();
  }
  // A change made to the font directly makes it the control's own. Code here that copies or scales
  // the font must therefore take this handler out first.
  font_.OnChange = [this] {
    parentFont_ = false;
    FontChanged();
  };
}

TControl::~TControl() {
  // The parent must drop its pointer before anything is torn down, as its realign walks the
  // remaining children.
  if (parent_) parent_->RemoveControl(this);
  delete widget_.data();
  delete filter_;
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) parent_->RemoveControl(this);
  parent_ = parent;
  if (parent_) parent_->InsertControl(this);
  if (widget_) {
    // Qt hides a widget when its parent changes, so UpdateVisibility has to follow. Inherited font
    // and colour are refreshed here too, because they depend on the new parent.
    widget_->setParent(parent_ ? parent_->ClientWidget() : nullptr);
    UpdateGeometry();
    ParentFontChanged();
    ParentColorChanged();
    UpdateVisibility();
  }
  RequestParentRealign();
}

void TControl::SetParentComponent(TComponent* parent) {
  if (auto* w = dynamic_cast<TWinControl*>(parent)) SetParent(w);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  StoreBounds(left, top, width, height);
  UpdateGeometry();
  RequestParentRealign();
}

void TControl::StoreBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  // Negative sizes are stored as zero, so layout sums over widths and heights cannot run
  // backwards.
  width_ = std::max(0, width);
  height_ = std::max(0, height);
}

void TControl::UpdateGeometry() {
  if (widget_) widget_->setGeometry(left_, top_, width_, height_);
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  RequestParentRealign();
}

void TControl::RequestParentRealign() {
  if (parent_ && (align_ != alNone || parent_->aligning_)) parent_->Realign();
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  UpdateVisibility();
  // AlignControls skips hidden children, so showing or hiding an aligned one changes the space
  // left for its siblings.
  if (align_ != alNone) RequestParentRealign();
}

void TControl::UpdateVisibility() {
  if (widget_ && widget_->parentWidget()) widget_->setVisible(visible_);
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  EnabledChanged();
}

void TControl::EnabledChanged() {
  if (widget_) widget_->setEnabled(enabled_);
}

void TControl::SetShowHint(bool show) {
  showHint_ = show;
  parentShowHint_ = false;
}

void TControl::SetParentShowHint(bool v) { parentShowHint_ = v; }

bool TControl::EffectiveShowHint() const {
  // Climbs until a control that does not follow its parent, or one without a parent, answers with
  // its own ShowHint.
  if (parentShowHint_ && parent_) return parent_->EffectiveShowHint();
  return showHint_;
}

void TControl::SetParentFont(bool v) {
  parentFont_ = v;
  if (v) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!parentFont_ || !parent_) return;
  // OnChange clears parentFont_. It is moved out while the parent's font is copied, or the copy
  // could end the very inheritance it carries out. FontChanged is then called by hand.
  auto handler = std::move(font_.OnChange);
  font_.Assign(parent_->font_);
  font_.OnChange = std::move(handler);
  FontChanged();
}

void TControl::FontChanged() {
  if (!widget_) return;
  // A control that follows its parent's font leaves the widget to Qt's own inheritance.
  if (parentFont_ && parent_) {
    widget_->setFont(QFont());
  } else {
    widget_->setFont(font_.ToQFont());
  }
  // The text colour is no part of a QFont, so it goes into the palette. Widgets differ in the role
  // they draw text with, hence all three.
  QPalette pal = widget_->palette();
  pal.setColor(QPalette::WindowText, ColorToQColor(font_.Color()));
  pal.setColor(QPalette::ButtonText, ColorToQColor(font_.Color()));
  pal.setColor(QPalette::Text, ColorToQColor(font_.Color()));
  widget_->setPalette(pal);
}

void TControl::SetColor(TColor color) {
  color_ = color;
  parentColor_ = false;
  ColorChanged();
}

void TControl::SetParentColor(bool v) {
  parentColor_ = v;
  if (v) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (!parentColor_ || !parent_) return;
  // Written directly, because SetColor would clear parentColor_ and stop the control from
  // following its parent.
  color_ = parent_->color_;
  ColorChanged();
}

void TControl::ColorChanged() {}

void TControl::SetCaption(const AnsiString& text) {
  if (text == text_) return;
  text_ = text;
  TextChanged();
}

void TControl::Click() { FireNotify(OnClick, this); }
void TControl::DblClick() { FireNotify(OnDblClick, this); }

// Each known name goes through its setter, with the setter's side effects: ShowHint and Color turn
// off ParentShowHint and ParentColor, so whichever of such a pair comes last decides.
// "Font.Height" reaches the font as "Height". Unknown names go to the base class.
bool TControl::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "Left") {
    SetLeft(static_cast<int>(v.AsInteger()));
  } else if (name == "Top") {
    SetTop(static_cast<int>(v.AsInteger()));
  } else if (name == "Width") {
    SetWidth(static_cast<int>(v.AsInteger()));
  } else if (name == "Height") {
    SetHeight(static_cast<int>(v.AsInteger()));
  } else if (name == "Align") {
    SetAlign(IdentToAlign(v.AsIdent()));
  } else if (name == "Visible") {
    SetVisible(v.AsBoolean());
  } else if (name == "Enabled") {
    SetEnabled(v.AsBoolean());
  } else if (name == "Hint") {
    SetHint(v.AsString());
  } else if (name == "ShowHint") {
    SetShowHint(v.AsBoolean());
  } else if (name == "ParentShowHint") {
    SetParentShowHint(v.AsBoolean());
  } else if (name == "ParentFont") {
    SetParentFont(v.AsBoolean());
  } else if (name.rfind("Font.", 0) == 0) {
    return font_.SetProperty(name.substr(5), v);
  } else if (name == "Color") {
    SetColor(ColorValue(v));
  } else if (name == "ParentColor") {
    SetParentColor(v.AsBoolean());
  } else if (name == "Caption" || name == "Text") {
    SetCaption(v.AsString());
  } else {
    return TComponent::SetProperty(name, v);
  }
  return true;
}

bool TControl::SetEvent(const std::string& name, const std::any& handler) {
  if (name == "OnClick") return AssignEvent(OnClick, handler, name);
  if (name == "OnDblClick") return AssignEvent(OnDblClick, handler, name);
  return TComponent::SetEvent(name, handler);
}

void TControl::Loaded() { TComponent::Loaded(); }

void TControl::ChangeScale(int m, int d) {
  if (m == d) return;
  // Scales the edges and takes the size from their difference, so that touching controls still
  // touch. At 3/2, left 3 and width 3 give edges 5 and 9, so width 4, and a neighbour at 6 also
  // moves to 9. Scaling the width alone would give 5 and an overlap of one pixel.
  const int l = MulDiv(left_, m, d), t = MulDiv(top_, m, d);
  const int r = MulDiv(left_ + width_, m, d), b = MulDiv(top_ + height_, m, d);
  SetBounds(l, t, r - l, b - t);
  if (!parentFont_) {
    // The handler is out during the change so that FontChanged runs once, below.
    auto handler = std::move(font_.OnChange);
    font_.SetHeight(MulDiv(font_.Height(), m, d));
    font_.OnChange = std::move(handler);
    FontChanged();
  }
}

bool TControl::WidgetEvent(QObject* watched, QEvent* event) {
  if (watched != widget_) return false;
  switch (event->type()) {
    case QEvent::ToolTip: {
      // The hint shows after the application's wake-up delay and stays 2500 ms.
      auto* help = static_cast<QHelpEvent*>(event);
      const AnsiString text = GetShortHint(hint_);
      if (EffectiveShowHint() && !text.IsEmpty()) {
        QToolTip::showText(help->globalPos(), QString::fromStdString(text.ToUtf8()), widget_,
                           QRect(), 2500);
      } else {
        QToolTip::hideText();
      }
      // Swallowed with or without a hint, so the widget's own tooltip handling does not run.
      return true;
    }
    case QEvent::MouseButtonPress:
      // A click needs press and release of the left button, with the release inside the widget. Qt
      // sends a double click in place of the second press, so pressed_ stays false and the second
      // release fires no further OnClick.
      if (mouseClicks_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        pressed_ = true;
      break;
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (mouseClicks_ && pressed_ && me->button() == Qt::LeftButton) {
        // Cleared before Click(), so a handler that runs its own event loop does not meet a stale
        // press.
        pressed_ = false;
        if (widget_->rect().contains(me->position().toPoint())) Click();
      }
      break;
    }
    case QEvent::MouseButtonDblClick:
      if (mouseClicks_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) DblClick();
      break;
    default:
      break;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner, QWidget* widget) : TControl(owner, widget) {}

TWinControl::~TWinControl() {
  // Children still here (owned elsewhere) lose their parent, not their life.
  while (!controls_.empty()) controls_.back()->SetParent(nullptr);
}

QRect TWinControl::ClientRect() const {
  QWidget* w = ClientWidget();
  return w ? QRect(0, 0, w->width(), w->height()) : QRect(0, 0, Width(), Height());
}

void TWinControl::InsertControl(TControl* c) { controls_.push_back(c); }

// Also called from ~TControl, when only the TControl part of c is left, so use nothing of a
// derived class here. The child is erased before realigning so that the layout no longer sees it.
void TWinControl::RemoveControl(TControl* c) {
  auto it = std::find(controls_.begin(), controls_.end(), c);
  if (it != controls_.end()) controls_.erase(it);
  if (c->Align() != alNone) Realign();
}

void TWinControl::SetTabOrder(int order) {
  tabOrder_ = order;
  // While the parent loads, siblings may still be missing; its Loaded() applies the order once for
  // all of them.
  if (Parent() && !Parent()->Loading()) Parent()->ApplyTabOrder();
}

void TWinControl::SetTabStop(bool stop) {
  tabStop_ = stop;
  tabStopSet_ = true;
  if (Widget()) {
    if (!stop) {
      // A widget that already accepts focus keeps its own policy; StrongFocus is given just to one
      // that had none.
      Widget()->setFocusPolicy(Qt::NoFocus);
    } else if (Widget()->focusPolicy() == Qt::NoFocus) {
      Widget()->setFocusPolicy(Qt::StrongFocus);
    }
  }
}

void TWinControl::SetFocus() {
  if (Widget()) Widget()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const { return Widget() && Widget()->hasFocus(); }

void TWinControl::EnableAlign() {
  // Locks nest, and the layout runs when the last one is released. A surplus call at zero does
  // nothing.
  if (alignLock_ > 0 && --alignLock_ == 0) Realign();
}

void TWinControl::Realign() {
  // Placing children can resize widgets and lead back here, so aligning_ stops a layout from
  // starting within itself.
  if (alignLock_ > 0 || aligning_ || Loading()) return;
  aligning_ = true;
  AlignControls(ClientRect());
  aligning_ = false;
}

// Within one alignment the children keep the order of their positions (alTop by Top, alBottom
// by bottom edge from below, alLeft by Left, alRight by right edge from the right); equal
// positions keep the order of the children.
void TWinControl::AlignControls(QRect rect) {
  int left = rect.left(), top = rect.top();
  // These edges are exclusive. QRect::right() and bottom() lie one pixel further in, and using
  // them would lose a row and a column.
  int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
  // Builds each list just before its pass; hidden children are left out and take no space.
  auto sorted = [this](TAlign a) {
    std::vector<TControl*> list;
    for (TControl* c : controls_)
      if (c->Align() == a && c->Visible()) list.push_back(c);
    std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
      switch (a) {
        case alTop:
          return x->Top() < y->Top();
        case alBottom:
          return x->Top() + x->Height() > y->Top() + y->Height();
        case alLeft:
          return x->Left() < y->Left();
        case alRight:
          return x->Left() + x->Width() > y->Left() + y->Width();
        default:
          return false;
      }
    });
    return list;
  };
  for (TControl* c : sorted(alTop)) {
    // StoreBounds with UpdateGeometry places the child without asking this parent for another
    // layout, as SetBounds would.
    c->StoreBounds(left, top, right - left, c->Height());
    c->UpdateGeometry();
    top += c->Height();
  }
  for (TControl* c : sorted(alBottom)) {
    // The edge moves first, because a child is placed by its top left corner; alRight does the
    // same with its width.
    bottom -= c->Height();
    c->StoreBounds(left, bottom, right - left, c->Height());
    c->UpdateGeometry();
  }
  for (TControl* c : sorted(alLeft)) {
    // When the top and bottom children together are taller than the area, bottom - top is negative
    // and the height becomes 0.
    c->StoreBounds(left, top, c->Width(), std::max(0, bottom - top));
    c->UpdateGeometry();
    left += c->Width();
  }
  for (TControl* c : sorted(alRight)) {
    right -= c->Width();
    c->StoreBounds(right, top, c->Width(), std::max(0, bottom - top));
    c->UpdateGeometry();
  }
  // In a 200 by 100 area with an alTop child 20 high, an alBottom child 10 high and an alLeft
  // child 50 wide, what remains is left 50, top 20, width 150, height 70. Several alClient
  // children each get that same rectangle.
  for (TControl* c : sorted(alClient)) {
    c->StoreBounds(left, top, std::max(0, right - left), std::max(0, bottom - top));
    c->UpdateGeometry();
  }
  // Aligned children that are containers lay out their own children in turn.
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c); w && c->Align() != alNone) w->Realign();
}

std::vector<TWinControl*> TWinControl::TabOrderList() const {
  std::vector<TWinControl*> order;
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->Widget()) order.push_back(w);
  std::stable_sort(order.begin(), order.end(), [](TWinControl* a, TWinControl* b) {
    // A negative tab order counts as 1 << 30 and so sorts last: orders 1, -1, 0 come out as 0, 1,
    // -1. The stable sort keeps equal ones in child order.
    const int ka = a->tabOrder_ < 0 ? 1 << 30 : a->tabOrder_;
    const int kb = b->tabOrder_ < 0 ? 1 << 30 : b->tabOrder_;
    return ka < kb;
  });
  return order;
}

void TWinControl::AppendTabChain(std::vector<TWinControl*>& chain) const {
  for (TWinControl* w : TabOrderList()) {
    chain.push_back(w);
    w->AppendTabChain(chain);
  }
}

void TWinControl::ApplyTabOrder() {
  // Tab walks into a container's controls before it goes on to the container's next
  // sibling, whatever order the widgets were made in.
  std::vector<TWinControl*> chain;
  // A nested container starts the chain, so Tab leads from it to its children; a control without a
  // parent is left out.
  if (Parent()) chain.push_back(this);
  AppendTabChain(chain);
  for (std::size_t i = 1; i < chain.size(); ++i)
    QWidget::setTabOrder(chain[i - 1]->Widget(), chain[i]->Widget());
}

std::vector<TWinControl*> TWinControl::TabStops() const {
  std::vector<TWinControl*> stops;
  for (TWinControl* w : TabOrderList()) {
    // A hidden page of a page control is hidden by its widget alone.
    if (!w->Visible() || !w->Enabled() || w->Widget()->isHidden()) continue;
    // The widget must accept focus by Tab too; one that takes it by click alone is not a stop.
    if (w->TabStop() && (w->Widget()->focusPolicy() & Qt::TabFocus)) stops.push_back(w);
    for (TWinControl* inner : w->TabStops()) stops.push_back(inner);
  }
  return stops;
}

TWinControl* TWinControl::FirstTabStop() const {
  const std::vector<TWinControl*> stops = TabStops();
  return stops.empty() ? nullptr : stops.front();
}

bool TWinControl::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "TabOrder") {
    SetTabOrder(static_cast<int>(v.AsInteger()));
  } else if (name == "TabStop") {
    SetTabStop(v.AsBoolean());
  } else {
    return TControl::SetProperty(name, v);
  }
  return true;
}

void TWinControl::Loaded() {
  // The base runs first, since Realign does nothing for as long as Loading() holds.
  TControl::Loaded();
  ApplyTabOrder();
  Realign();
}

void TWinControl::ChangeScale(int m, int d) {
  TControl::ChangeScale(m, d);
  for (TControl* c : controls_) c->ChangeScale(m, d);
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  // Children with a font of their own return at once, which ends the cascade on that branch.
  for (TControl* c : controls_) c->ParentFontChanged();
}

void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  if (QWidget* w = Widget(); w && !w->isWindow()) {
    // Containers paint their own colour (a form's is set by TForm).
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ColorToQColor(Color()));
    w->setPalette(pal);
  }
  // Children that follow this colour take it and pass it on; the others stop it there.
  for (TControl* c : controls_) c->ParentColorChanged();
}

bool TWinControl::WidgetEvent(QObject* watched, QEvent* event) {
  // Qt sends the event after the new size is set, so ClientRect() already returns it. A client
  // widget other than Widget() has to be watched through EventForwarder() for its resizes to
  // arrive here.
  if (event->type() == QEvent::Resize && watched == ClientWidget()) Realign();
  return TControl::WidgetEvent(watched, event);
}
