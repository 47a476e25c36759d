// Colours and fonts as layouts write them. A TColor is 0x00BBGGRR, or a system colour
// (0x80000000 | index) that follows the desktop's palette; TFont carries the classic
// font properties and turns them into a QFont at the Qt boundary.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QColor>
#include <QFont>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"

using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;
// System colours.
constexpr TColor clScrollBar = TColor(0x80000000), clBackground = TColor(0x80000001),
                 clActiveCaption = TColor(0x80000002), clInactiveCaption = TColor(0x80000003),
                 clMenu = TColor(0x80000004), clWindow = TColor(0x80000005),
                 clWindowFrame = TColor(0x80000006), clMenuText = TColor(0x80000007),
                 clWindowText = TColor(0x80000008), clCaptionText = TColor(0x80000009),
                 clHighlight = TColor(0x8000000D), clHighlightText = TColor(0x8000000E),
                 clBtnFace = TColor(0x8000000F), clBtnShadow = TColor(0x80000010),
                 clGrayText = TColor(0x80000011), clBtnText = TColor(0x80000012),
                 clBtnHighlight = TColor(0x80000014), clInfoText = TColor(0x80000017),
                 clInfoBk = TColor(0x80000018), clHotLight = TColor(0x8000001A);

// "clBtnFace" -> clBtnFace; false for a name that is no colour.
bool IdentToColor(const std::string& ident, TColor& color);
// The colour on this desktop: a system colour through the application's palette.
QColor ColorToQColor(TColor color);

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

constexpr int DEFAULT_CHARSET = 1, ANSI_CHARSET = 0, GB2312_CHARSET = 134;

class TFont {
 public:
  TFont();

  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& name);
  // Negative: the character height in pixels; positive: the cell height.
  int Height() const { return height_; }
  void SetHeight(int height);
  int Size() const;  // points at the screen's pixels per inch
  void SetSize(int points);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool HasStyle(TFontStyle s) const { return (style_ >> static_cast<int>(s)) & 1; }
  void SetStyle(std::initializer_list<TFontStyle> styles);
  void SetStyleBits(unsigned bits);
  unsigned StyleBits() const { return style_; }
  int Charset() const { return charset_; }
  void SetCharset(int charset);

  void Assign(const TFont& other);
  // A face the machine lacks falls back to an installed Chinese font when the charset is
  // GB2312_CHARSET or the face name is Chinese.
  QFont ToQFont() const;

  // Layout properties "Name", "Height", "Size", "Color", "Style", "Charset" (the part after
  // "Font."); false for another name.
  bool SetProperty(const std::string& name, const TPropValue& value);

  // Runs after every change (a control applies the font to its widget there).
  std::function<void()> OnChange;

 private:
  void Changed();

  AnsiString name_ = "MS Sans Serif";
  int height_ = -11;
  TColor color_ = clWindowText;
  unsigned style_ = 0;
  int charset_ = DEFAULT_CHARSET;
};

// Pixels per inch of the screen the windows open on (the primary screen's logical DPI).
int ScreenPixelsPerInch();
