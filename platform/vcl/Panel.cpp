/*
 * Draws a panel's bevels and caption by hand on a QFrame whose paint event calls back into the
 * panel. The setters store a value and ask for a repaint, and Paint reads the stored values when
 * Qt delivers it. Paint works inward on one rectangle: each bevel and the border shrink it, and
 * the caption gets what is left. The widget holds a plain pointer to its panel, which the panel's
 * destructor clears. The background is filled by Qt from the palette that FillBackground sets.
 */
#include "platform/vcl/Panel.h"

#include <QFrame>
#include <QPainter>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/LayoutValues.h"

namespace {
class PanelWidget : public QFrame {
 public:
  // The panel is still under construction when this runs, so the pointer is only stored, not used.
  explicit PanelWidget(TPanel* panel) : panel_(panel) {}
  void Detach() { panel_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    // After Detach a late paint event draws nothing instead of reaching a destroyed panel.
    if (!panel_) return;
    QPainter p(this);
    panel_->Paint(p);
  }

 private:
  TPanel* panel_;
};

// A frame of `width` pixels inside r: top-left in one colour, bottom-right in the other.
void Frame3D(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight, int width) {
  for (int i = 0; i < width; ++i) {
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    // Drawn second, so the top-right and bottom-left corner pixels take this colour.
    p.setPen(bottomRight);
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    // r is the caller's rectangle: each round draws one ring and steps inside it, so on return r
    // is the area within the frame.
    r.adjust(1, 1, -1, -1);
  }
}

}  // namespace

void FillBackground(QWidget* widget, TColor color) {
  if (!widget) return;
  // Without this a child widget would not paint its own Window colour.
  widget->setAutoFillBackground(true);
  QPalette pal = widget->palette();
  pal.setColor(QPalette::Window, ColorToQColor(color));
  widget->setPalette(pal);
}

TPanelBevel BevelValue(const std::string& ident) {
  static const std::pair<const char*, TPanelBevel> names[] = {
      {"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}};
  return IdentValue(names, ident);
}

TAlignment AlignmentValue(const std::string& ident) {
  static const std::pair<const char*, TAlignment> names[] = {
      {"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}};
  return IdentValue(names, ident);
}

TPanel::TPanel(TComponent* owner) : TWinControl(owner, new PanelWidget(this)) {
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
}

TPanel::~TPanel() {
  // Has to happen here, while the panel still exists, in case the widget receives another paint
  // event.
  if (auto* w = static_cast<PanelWidget*>(Widget())) w->Detach();
}

void TPanel::SetBevelInner(TPanelBevel b) {
  bevelInner_ = b;
  if (Widget()) Widget()->update();
}
void TPanel::SetBevelOuter(TPanelBevel b) {
  bevelOuter_ = b;
  if (Widget()) Widget()->update();
}
void TPanel::SetBevelWidth(int w) {
  bevelWidth_ = w;
  if (Widget()) Widget()->update();
}
void TPanel::SetBorderWidth(int w) {
  borderWidth_ = w;
  if (Widget()) Widget()->update();
}
void TPanel::SetAlignment(TAlignment a) {
  alignment_ = a;
  if (Widget()) Widget()->update();
}

void TPanel::TextChanged() {
  if (Widget()) {
    // The accessible name drops surrounding blanks; the drawn caption keeps them.
    Widget()->setAccessibleName(QString::fromStdString(Caption().Trim().ToUtf8()));
    Widget()->update();
  }
}

void TPanel::ColorChanged() {
  TWinControl::ColorChanged();
  FillBackground(Widget(), Color());
}

void TPanel::Paint(QPainter& p) {
  const QPalette& pal = Widget()->palette();
  QRect r = Widget()->rect();
  const QColor light = pal.color(QPalette::Light), dark = pal.color(QPalette::Dark);
  auto bevel = [&](TPanelBevel b) {
    if (b == bvRaised) Frame3D(p, r, light, dark, bevelWidth_);
    if (b == bvLowered) Frame3D(p, r, dark, light, bevelWidth_);
    // Takes the same room as a drawn bevel but leaves it blank.
    if (b == bvSpace) r.adjust(bevelWidth_, bevelWidth_, -bevelWidth_, -bevelWidth_);
  };
  // The order sets the nesting. With both bevels drawn, BevelWidth 2 and BorderWidth 3, a 185 by
  // 41 panel shrinks to 181 by 37, then 175 by 31, then 171 by 27 for the caption.
  bevel(bevelOuter_);
  r.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
  bevel(bevelInner_);
  if (Caption().IsEmpty()) return;
  int flags = Qt::AlignVCenter | Qt::TextSingleLine;
  flags |= alignment_ == taLeftJustify    ? Qt::AlignLeft
           : alignment_ == taRightJustify ? Qt::AlignRight
                                          : Qt::AlignHCenter;
  p.setPen(pal.color(QPalette::WindowText));
  p.setFont(Widget()->font());
  // Qt::TextShowMnemonic is not among the flags, so an "&" is drawn as it stands.
  p.drawText(r, flags, QString::fromStdString(Caption().ToUtf8()));
}

bool TPanel::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "BevelInner") {
    // The identifier is converted before the setter runs, so an unknown name throws and leaves the
    // old bevel in place.
    SetBevelInner(BevelValue(v.AsIdent()));
  } else if (name == "BevelOuter") {
    SetBevelOuter(BevelValue(v.AsIdent()));
  } else if (name == "BevelWidth") {
    SetBevelWidth(static_cast<int>(v.AsInteger()));
  } else if (name == "BorderWidth") {
    SetBorderWidth(static_cast<int>(v.AsInteger()));
  } else if (name == "Alignment") {
    SetAlignment(AlignmentValue(v.AsIdent()));
  } else {
    return TWinControl::SetProperty(name, v);
  }
  return true;
}
