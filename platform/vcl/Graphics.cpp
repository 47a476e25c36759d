/*
 * Turns the colour and font settings of a layout into Qt colours and fonts. A colour number
 * becomes a QColor only when it is asked for, so a system colour takes the palette of that moment.
 * TFont::SetProperty passes each value to a setter, which stores it and ends in Changed, and that
 * runs OnChange. ToQFont builds a fresh QFont from the stored fields; the size is kept only as a
 * height.
 */
#include "platform/vcl/Graphics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <cmath>
#include <map>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"

namespace {
const std::map<std::string, TColor>& ColorNames() {
  static const std::map<std::string, TColor> names = {
      {"clBlack", clBlack},
      {"clMaroon", clMaroon},
      {"clGreen", clGreen},
      {"clOlive", clOlive},
      {"clNavy", clNavy},
      {"clPurple", clPurple},
      {"clTeal", clTeal},
      {"clGray", clGray},
      {"clSilver", clSilver},
      {"clRed", clRed},
      {"clLime", clLime},
      {"clYellow", clYellow},
      {"clBlue", clBlue},
      {"clFuchsia", clFuchsia},
      {"clAqua", clAqua},
      {"clWhite", clWhite},
      {"clNone", clNone},
      {"clDefault", clDefault},
      {"clScrollBar", clScrollBar},
      {"clBackground", clBackground},
      {"clActiveCaption", clActiveCaption},
      {"clInactiveCaption", clInactiveCaption},
      {"clMenu", clMenu},
      {"clWindow", clWindow},
      {"clWindowFrame", clWindowFrame},
      {"clMenuText", clMenuText},
      {"clWindowText", clWindowText},
      {"clCaptionText", clCaptionText},
      {"clHighlight", clHighlight},
      {"clHighlightText", clHighlightText},
      {"clBtnFace", clBtnFace},
      {"clBtnShadow", clBtnShadow},
      {"clGrayText", clGrayText},
      {"clBtnText", clBtnText},
      {"clBtnHighlight", clBtnHighlight},
      {"clInfoText", clInfoText},
      {"clInfoBk", clInfoBk},
      {"clHotLight", clHotLight},
  };
  return names;
}

// Ignores case. The casts are needed because tolower has no defined result for a negative char.
bool SameIdent(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

const std::map<std::string, TFontStyle>& StyleNames() {
  static const std::map<std::string, TFontStyle> names = {{"fsBold", TFontStyle::fsBold},
                                                          {"fsItalic", TFontStyle::fsItalic},
                                                          {"fsUnderline", TFontStyle::fsUnderline},
                                                          {"fsStrikeOut", TFontStyle::fsStrikeOut}};
  return names;
}

const std::map<std::string, int>& CharsetNames() {
  static const std::map<std::string, int> names = {
      {"ANSI_CHARSET", ANSI_CHARSET}, {"DEFAULT_CHARSET", DEFAULT_CHARSET},
      {"SYMBOL_CHARSET", 2},          {"GB2312_CHARSET", GB2312_CHARSET},
      {"CHINESEBIG5_CHARSET", 136},   {"OEM_CHARSET", 255}};
  return names;
}

[[noreturn]] void InvalidValue() { throw EPropertyError("Invalid property value"); }
}  // namespace

// Walks the table instead of calling find, since the map's order heeds case and the match does
// not: "CLRED" finds clRed. An unknown name leaves color as it was.
bool IdentToColor(const std::string& ident, TColor& color) {
  for (const auto& [name, value] : ColorNames())
    if (SameIdent(name, ident)) {
      color = value;
      return true;
    }
  return false;
}

QColor ColorToQColor(TColor color) {
  // Both values must be caught before the split into bytes below: the low 24 bits of clNone would
  // give white and those of clDefault black. The caller gets an invalid QColor and can test
  // isValid().
  if (color == clNone || color == clDefault) return QColor();
  if (static_cast<std::uint32_t>(color) & 0x80000000u) {
    const QPalette pal = QGuiApplication::palette();
    // The low byte is the system colour's index: clBtnFace (0x8000000F) arrives as 0x0F and takes
    // the Button role. Indexes without a case, such as clScrollBar (0x00), take the Window role.
    switch (color & 0xFF) {
      case 0x05:
        return pal.color(QPalette::Base);
      case 0x07:
      case 0x08:
      case 0x12:
        return pal.color(QPalette::WindowText);
      case 0x0D:
        return pal.color(QPalette::Highlight);
      case 0x0E:
        return pal.color(QPalette::HighlightedText);
      case 0x0F:
      case 0x04:
        return pal.color(QPalette::Button);
      case 0x10:
        return pal.color(QPalette::Dark);
      case 0x11:
        return pal.color(QPalette::PlaceholderText);
      case 0x14:
        return pal.color(QPalette::Light);
      case 0x17:
        return pal.color(QPalette::ToolTipText);
      case 0x18:
        return pal.color(QPalette::ToolTipBase);
      case 0x1A:
        return pal.color(QPalette::Link);
      default:
        return pal.color(QPalette::Window);
    }
  }
  // Red sits in the lowest byte: clNavy, 0x800000, splits into red 0, green 0, blue 128.
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

int ScreenPixelsPerInch() {
  if (const QScreen* s = QGuiApplication::primaryScreen())
    return static_cast<int>(std::lround(s->logicalDotsPerInchY()));
  // Without a screen, Size still needs a divisor other than zero.
  return 96;
}

TFont::TFont() = default;

void TFont::Changed() {
  if (OnChange) OnChange();
}

void TFont::SetName(const AnsiString& name) {
  name_ = name;
  Changed();
}
void TFont::SetCharset(int charset) {
  charset_ = charset;
  Changed();
}
void TFont::SetHeight(int height) {
  height_ = height;
  Changed();
}
// Undoes SetSize, up to rounding: a height of -11 at 96 pixels per inch is 8.25, so 8 points. A
// positive cell height comes out as a negative size.
int TFont::Size() const {
  const int ppi = ScreenPixelsPerInch();
  return -static_cast<int>(std::lround(height_ * 72.0 / ppi));
}
// Stores the size as a negative height, the form that means character height: 8 points at 96
// pixels per inch are 10.67 pixels, so -11.
void TFont::SetSize(int points) {
  SetHeight(-static_cast<int>(std::lround(points * ScreenPixelsPerInch() / 72.0)));
}
void TFont::SetColor(TColor color) {
  color_ = color;
  Changed();
}
// Replaces the whole style set; an empty list clears it. Each style takes the bit of its enum
// position, so fsBold and fsUnderline give 1 | 4 = 5.
void TFont::SetStyle(std::initializer_list<TFontStyle> styles) {
  unsigned bits = 0;
  for (TFontStyle s : styles) bits |= 1u << static_cast<int>(s);
  SetStyleBits(bits);
}
void TFont::SetStyleBits(unsigned bits) {
  style_ = bits;
  Changed();
}

// Copies the fields directly so that OnChange runs once and not once for each setter. OnChange
// itself is not copied: this font goes on notifying its own holder.
void TFont::Assign(const TFont& other) {
  name_ = other.name_;
  height_ = other.height_;
  color_ = other.color_;
  style_ = other.style_;
  charset_ = other.charset_;
  Changed();
}

namespace {

// The first installed family that writes Simplified Chinese; empty when there is none.
const QString& ChineseFamily() {
  // Looked up on the first call and kept for the rest of the run; Qt's application object must
  // exist by then.
  static const QString family = [] {
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    return families.isEmpty() ? QString() : families.first();
  }();
  return family;
}

bool IsAscii(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

QFont TFont::ToQFont() const {
  const QString family = QString::fromStdString(name_.ToUtf8());
  QFont f(family);
  // A Chinese face the machine lacks ("宋体"), or any face asked for with the Chinese
  // character set, is drawn in a Chinese font that it has, as the classic font mapper picks
  // by character set before face name.
  if ((charset_ == GB2312_CHARSET || !IsAscii(name_.bytes())) &&
      !QFontDatabase::hasFamily(family) && !ChineseFamily().isEmpty()) {
    f.setFamilies({family, ChineseFamily()});
  }
  // A negative height is the character height; a positive one the cell height, of which
  // the character takes about the part without the internal leading.
  const int px = height_ < 0 ? -height_ : std::max(1, height_ * 4 / 5);
  // At least 1, because Qt refuses a pixel size of zero or less. Height -11 gives 11 pixels,
  // height 16 gives 16 * 4 / 5 = 12, and height 0 gives 1.
  f.setPixelSize(std::max(1, px));
  f.setBold(HasStyle(TFontStyle::fsBold));
  f.setItalic(HasStyle(TFontStyle::fsItalic));
  f.setUnderline(HasStyle(TFontStyle::fsUnderline));
  f.setStrikeOut(HasStyle(TFontStyle::fsStrikeOut));
  return f;
}

// A value is converted and checked in full before its setter is called, so one that throws leaves
// the font unchanged and OnChange silent.
bool TFont::SetProperty(const std::string& name, const TPropValue& value) {
  if (name == "Name") {
    SetName(value.AsString());
  } else if (name == "Height") {
    SetHeight(static_cast<int>(value.AsInteger()));
  } else if (name == "Size") {
    SetSize(static_cast<int>(value.AsInteger()));
  } else if (name == "Color") {
    TColor c = 0;
    if (value.kind == TPropValue::Kind::Ident) {
      if (!IdentToColor(value.AsIdent(), c)) InvalidValue();
    } else {
      c = static_cast<TColor>(value.AsInteger());
    }
    SetColor(c);
  } else if (name == "Style") {
    if (value.kind != TPropValue::Kind::Set) InvalidValue();
    unsigned bits = 0;
    for (const std::string& s : value.set) {
      // Style names, like the charset names below, must match in case, unlike colour names.
      auto it = StyleNames().find(s);
      if (it == StyleNames().end()) InvalidValue();
      bits |= 1u << static_cast<int>(it->second);
    }
    SetStyleBits(bits);
  } else if (name == "Charset") {
    if (value.kind == TPropValue::Kind::Ident) {
      auto it = CharsetNames().find(value.AsIdent());
      if (it == CharsetNames().end()) InvalidValue();
      SetCharset(it->second);
    } else {
      SetCharset(static_cast<int>(value.AsInteger()));
    }
  } else if (name == "Pitch") {
    // The font's pitch is the font's own affair here.
  } else {
    return false;
  }
  return true;
}
