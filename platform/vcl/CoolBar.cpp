/*
 * Lays out a strip of bands side by side and draws a grip at the left of each visible one. Bands
 * come from code through AddBand, or from a layout, where SetProperty keeps just the control's
 * name and Loaded later turns it into a pointer. Both routes end in Realign; AlignControls then
 * positions the controls and hands the grip positions to the widget, which reads them when it
 * paints.
 */
#include "platform/vcl/CoolBar.h"

#include <QFrame>
#include <QPainter>

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/LayoutValues.h"

namespace {
// The strip with a raised edge and the grips of its bands.
class CoolBarWidget : public QFrame {
 public:
  std::vector<int> grips;  // left edge of each band

 protected:
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    QPainter p(this);
    const QPalette& pal = palette();
    // Each grip is two ridges, a light line with a dark one to its right: for x = 2, light at 4
    // and 7, dark at 5 and 8.
    for (int x : grips) {
      for (int dx : {2, 5}) {
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(x + dx, 3, x + dx, height() - 4);
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(x + dx + 1, 3, x + dx + 1, height() - 4);
      }
    }
  }
};
}  // namespace

TCoolBar::TCoolBar(TComponent* owner) : TWinControl(owner, new CoolBarWidget) {
  auto* w = static_cast<QFrame*>(Widget());
  w->setFrameStyle(QFrame::Panel | QFrame::Raised);
  w->setLineWidth(1);
  SetBounds(0, 0, 150, 75);
  SetAlign(alTop);
}

TCoolBar::~TCoolBar() = default;

// The returned reference holds only until bands_ next grows or is cleared, since the vector may
// move its elements.
TCoolBand& TCoolBar::AddBand(TControl* control, int width) {
  TCoolBand band;
  band.Control = control;
  band.Width = width;
  bands_.push_back(band);
  Realign();
  return bands_.back();
}

bool TCoolBar::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "Bands") {
    if (v.kind != TPropValue::Kind::Collection) throw EPropertyError("Invalid property value");
    // A new collection replaces the old bands rather than adding to them.
    bands_.clear();
    for (const auto& item : v.items) {
      TCoolBand band;
      for (const auto& [prop, value] : item) {
        if (prop == "Control") {
          band.controlName_ = value.AsIdent();
        } else if (prop == "Width") {
          band.Width = static_cast<int>(value.AsInteger());
        } else if (prop == "MinHeight") {
          band.MinHeight = static_cast<int>(value.AsInteger());
        } else if (prop == "Break") {
          band.Break = value.AsBoolean();
        } else if (prop == "Visible") {
          band.Visible = value.AsBoolean();
        } else if (prop == "ImageIndex") {
          band.ImageIndex = static_cast<int>(value.AsInteger());
        } else if (prop == "Text") {
          band.Text = value.AsString();
        } else {
          throw EReadError(FormatS("Error reading %s.Bands.%s: Property %s does not exist",
                                   {Name(), AnsiString(prop), AnsiString(prop)}));
        }
      }
      bands_.push_back(band);
    }
  } else {
    return TWinControl::SetProperty(name, v);
  }
  return true;
}

void TCoolBar::Loaded() {
  for (TCoolBand& band : bands_)
    if (!band.controlName_.empty()) {
      // Bands from AddBand have no stored name and keep the pointer they were given.
      band.Control = ResolveReference<TControl>(this, "Bands", band.controlName_);
    }
  TWinControl::Loaded();
  Realign();
}

void TCoolBar::AlignControls(QRect rect) {
  // Controls outside the bands are aligned as usual; then the bands, inside the edge.
  TWinControl::AlignControls(rect);
  const int edge = 2;
  int x = edge;
  const int right = rect.width() - edge;
  std::vector<int> grips;
  // Hidden bands are dropped first, so that the last visible one gets the remaining width.
  std::vector<TCoolBand*> shown;
  for (TCoolBand& band : bands_)
    if (band.Visible) shown.push_back(&band);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    TCoolBand& band = *shown[i];
    const bool last = i + 1 == shown.size();
    // The last band's own Width is ignored; the result is 0 when earlier bands already reach past
    // the right edge.
    const int width = last ? std::max(0, right - x) : band.Width;
    grips.push_back(x);
    if (TControl* c = band.Control) {
      const int h = c->Height();
      const int cw = std::max(0, width - kGripWidth - 4);
      // With x = 2 and width 615, the control starts at 9 and is 602 wide; the next band starts at
      // 617.
      c->SetBounds(x + kGripWidth - edge, std::max(0, (rect.height() - h) / 2), cw, h);
    }
    x += width;
  }
  // The cast relies on the constructor having passed a CoolBarWidget to the base.
  static_cast<CoolBarWidget*>(Widget())->grips = grips;
  Widget()->update();
}
