// TLabel: a line of text over QLabel.
//
// The caption is plain text (never markup); with ShowAccelChar "&&" stands for "&" and a
// single "&" is dropped. AutoSize makes the label as large as its text in its font.
// Painted on its own Color unless Transparent; ParentColor (the default) takes the parent's.
// OnClick runs on a left click; the hint shows as the tooltip by the framework's rules.
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/Panel.h"

enum TTextLayout { tlTop, tlCenter, tlBottom };

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  ~TLabel() override;

  const char* ClassName() const override { return "TLabel"; }

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout l);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool on);

  // The text the label shows (the caption after the access-key rule).
  AnsiString DisplayText() const;

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  void Loaded() override;

 protected:
  void TextChanged() override;
  void FontChanged() override;
  void ColorChanged() override;

 private:
  void Adjust();
  void UpdateAlignment();

  bool autoSize_ = true;
  bool transparent_ = false;
  bool wordWrap_ = false;
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool showAccelChar_ = true;
};

// Cursor names of layouts ("crHandPoint") as Qt cursors; EPropertyError for another name.
Qt::CursorShape CursorValue(const std::string& ident);
