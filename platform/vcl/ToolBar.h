// TToolBar and TToolButton: a row of picture buttons over QToolBar and QToolButton.
//
// A tool button runs its handler when the left mouse button is pressed on it, not on the
// release. A button may stand for a menu item (MenuItem): it then carries the item's caption,
// hint and picture and runs the item's handler. Buttons keep the places the layout gives
// them and take the tool bar's button size; pictures come from the tool bar's Images.
// The hint shows as the tooltip (the framework's hint rules) and is the button's
// accessible description; the caption is its accessible name, shown only with ShowCaptions.
#pragma once

#include <string>

#include "platform/vcl/Controls.h"
#include "platform/vcl/ImageList.h"

class QToolButton;
class TMenuItem;
class TToolBar;

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolButton : public TControl {
 public:
  explicit TToolButton(TComponent* owner);
  ~TToolButton() override;

  const char* ClassName() const override { return "TToolButton"; }

  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  TMenuItem* MenuItem() const { return menuItem_; }
  void SetMenuItem(TMenuItem* item);
  TToolButtonStyle Style() const { return style_; }
  void SetStyle(TToolButtonStyle style);
  TToolBar* ToolBar() const;

  // The item's handler when the button stands for one, else OnClick; through the dispatcher.
  void Click() override;

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  void Loaded() override;
  bool WidgetEvent(QObject* watched, QEvent* event) override;

  void UpdateLook();  // text, picture and tooltip from the button, its item and its bar

 protected:
  void TextChanged() override { UpdateLook(); }

 private:
  QToolButton* button() const;

  int imageIndex_ = -1;
  TMenuItem* menuItem_ = nullptr;
  std::string menuItemName_;
  TToolButtonStyle style_ = tbsButton;
};

class TToolBar : public TWinControl {
 public:
  explicit TToolBar(TComponent* owner);
  ~TToolBar() override;

  const char* ClassName() const override { return "TToolBar"; }

  int ButtonCount() const;
  TToolButton* Buttons(int index) const;

  TImageList* Images() const { return images_.Images(); }
  void SetImages(TImageList* images) { images_.SetImages(images); }
  int ButtonWidth() const { return buttonWidth_; }
  int ButtonHeight() const { return buttonHeight_; }
  void SetButtonWidth(int w);
  void SetButtonHeight(int h);
  bool ShowCaptions() const { return showCaptions_; }
  void SetShowCaptions(bool on);
  bool Flat() const { return flat_; }
  void SetFlat(bool on);

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  void Loaded() override;
  void ChangeScale(int m, int d) override;

  // Every button again: size, picture, caption style (after a change of the bar).
  void UpdateButtons();

 private:
  TChangeLink images_;
  std::string imagesName_;
  int buttonWidth_ = 23, buttonHeight_ = 22;
  bool showCaptions_ = false;
  bool flat_ = false;
};
