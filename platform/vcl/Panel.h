// TPanel: a container with bevels and a one-line caption, over a QFrame.
//
// The outer bevel is drawn at the edge, the inner one BorderWidth further in, each
// BevelWidth pixels wide: raised (light top-left, dark bottom-right), lowered or none. The
// caption stands centred vertically, aligned by Alignment, inside the bevels.
#pragma once

#include "platform/vcl/Controls.h"

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);
  ~TPanel() override;

  const char* ClassName() const override { return "TPanel"; }

  TPanelBevel BevelInner() const { return bevelInner_; }
  void SetBevelInner(TPanelBevel b);
  TPanelBevel BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TPanelBevel b);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int w);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int w);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);

  bool SetProperty(const std::string& name, const TPropValue& value) override;

  // Draws bevels and caption (the widget's paint event).
  void Paint(class QPainter& painter);

 protected:
  void TextChanged() override;
  void ColorChanged() override;

 private:
  TPanelBevel bevelInner_ = bvNone;
  TPanelBevel bevelOuter_ = bvRaised;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  TAlignment alignment_ = taCenter;
};

// Fills the widget's background with the colour (also while it has no parent yet).
void FillBackground(QWidget* widget, TColor color);

// Layout identifiers ("bvRaised", "taCenter"); EPropertyError for another name.
TPanelBevel BevelValue(const std::string& ident);
TAlignment AlignmentValue(const std::string& ident);
