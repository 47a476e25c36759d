/*
 * Shows a caption through a QLabel and keeps the label's bounds in step with it. Text, font and
 * wrap changes end in Adjust(), which measures the QLabel and sets the bounds; alignment, layout
 * and wrap go through UpdateAlignment(). While a layout is being read Adjust() does nothing, and
 * Loaded() runs it once the properties are in.
 */
#include "platform/vcl/Label.h"

#include <QLabel>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/LayoutValues.h"

// The match is case-sensitive, and crDefault and crArrow give the same arrow. Another name raises
// EPropertyError, which the layout reader turns into an EReadError naming the property.
Qt::CursorShape CursorValue(const std::string& ident) {
  static const std::pair<const char*, Qt::CursorShape> names[] = {
      {"crDefault", Qt::ArrowCursor},
      {"crArrow", Qt::ArrowCursor},
      {"crHandPoint", Qt::PointingHandCursor},
      {"crIBeam", Qt::IBeamCursor},
      {"crCross", Qt::CrossCursor},
      {"crSizeWE", Qt::SizeHorCursor},
      {"crSizeNS", Qt::SizeVerCursor},
      {"crHSplit", Qt::SplitHCursor},
      {"crVSplit", Qt::SplitVCursor},
      {"crHourGlass", Qt::WaitCursor},
      {"crNo", Qt::ForbiddenCursor}};
  return IdentValue(names, ident);
}

TLabel::TLabel(TComponent* owner) : TControl(owner, new QLabel) {
  auto* l = static_cast<QLabel*>(Widget());
  // QLabel by default guesses whether a text is markup; a caption with tags in it must show as
  // typed.
  l->setTextFormat(Qt::PlainText);
  l->setTextInteractionFlags(Qt::NoTextInteraction);
  l->setFocusPolicy(Qt::NoFocus);
  l->setMargin(0);
  l->setIndent(0);
  SetBounds(0, 0, 65, 13);
  SetParentColor(true);
  // QLabel centres text vertically on its own, so the tlTop default has to be passed on here.
  UpdateAlignment();
}

TLabel::~TLabel() = default;

// "Save && E&xit" gives "Save & Exit": the pair adds one "&" and skips its second half, the single
// one adds nothing. A "&" at the very end is dropped too. Going byte by byte works for code page
// 936, whose second bytes start at 0x40, above "&" (0x26).
AnsiString TLabel::DisplayText() const {
  if (!showAccelChar_) return Caption();
  const std::string& s = Caption().bytes();
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += s[i];
  }
  return AnsiString(out);
}

void TLabel::TextChanged() {
  if (auto* l = static_cast<QLabel*>(Widget()))
    l->setText(QString::fromStdString(DisplayText().ToUtf8()));
  Adjust();
}

void TLabel::FontChanged() {
  TControl::FontChanged();
  Adjust();
}

void TLabel::ColorChanged() {
  FillBackground(Widget(), Color());
  // Comes after FillBackground so that transparent_ has the last word on whether Qt paints the
  // background.
  if (Widget()) Widget()->setAutoFillBackground(!transparent_);
}

void TLabel::Adjust() {
  if (!autoSize_ || Loading() || !Widget()) return;
  auto* l = static_cast<QLabel*>(Widget());
  // With wrapping the width is given and only the height follows from the text; without it both
  // come from the size hint. Left and Top stay, so a growing label extends right and down.
  const QSize s = wordWrap_ ? QSize(Width(), l->heightForWidth(Width())) : l->sizeHint();
  SetBounds(Left(), Top(), wordWrap_ ? Width() : s.width(), s.height());
}

void TLabel::UpdateAlignment() {
  auto* l = static_cast<QLabel*>(Widget());
  if (!l) return;
  Qt::Alignment a = alignment_ == taLeftJustify    ? Qt::AlignLeft
                    : alignment_ == taRightJustify ? Qt::AlignRight
                                                   : Qt::AlignHCenter;
  a |= layout_ == tlTop ? Qt::AlignTop : layout_ == tlBottom ? Qt::AlignBottom : Qt::AlignVCenter;
  l->setAlignment(a);
  l->setWordWrap(wordWrap_);
}

void TLabel::SetAutoSize(bool on) {
  autoSize_ = on;
  Adjust();
}
void TLabel::SetTransparent(bool on) {
  transparent_ = on;
  ColorChanged();
}
void TLabel::SetWordWrap(bool on) {
  wordWrap_ = on;
  // Hands the wrap flag to the QLabel before Adjust() measures it; the other order would measure
  // with the old flag.
  UpdateAlignment();
  Adjust();
}
void TLabel::SetAlignment(TAlignment a) {
  alignment_ = a;
  UpdateAlignment();
}
void TLabel::SetLayout(TTextLayout l) {
  layout_ = l;
  UpdateAlignment();
}
void TLabel::SetShowAccelChar(bool on) {
  showAccelChar_ = on;
  TextChanged();
}

bool TLabel::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "AutoSize") {
    SetAutoSize(v.AsBoolean());
  } else if (name == "Transparent") {
    SetTransparent(v.AsBoolean());
  } else if (name == "WordWrap") {
    SetWordWrap(v.AsBoolean());
  } else if (name == "ShowAccelChar") {
    SetShowAccelChar(v.AsBoolean());
  } else if (name == "Alignment") {
    SetAlignment(AlignmentValue(v.AsIdent()));
  } else if (name == "Layout") {
    static const std::pair<const char*, TTextLayout> names[] = {
        {"tlTop", tlTop}, {"tlCenter", tlCenter}, {"tlBottom", tlBottom}};
    SetLayout(IdentValue(names, v.AsIdent()));
  } else if (name == "Cursor") {
    Widget()->setCursor(CursorValue(v.AsIdent()));
  } else {
    return TControl::SetProperty(name, v);
  }
  return true;
}

void TLabel::Loaded() {
  TControl::Loaded();
  // The hint is the label's accessible description too, where it shows.
  if (Widget())
    Widget()->setToolTip(EffectiveShowHint() ? QString::fromStdString(GetShortHint(Hint()).ToUtf8())
                                             : QString());
  Adjust();
}
