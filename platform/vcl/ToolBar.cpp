/*
 * Puts buttons on a Qt tool bar and keeps their look in step with their own settings and those of
 * the bar. A change to one button ends in UpdateLook, which works out its whole look again; a
 * change to the bar ends in UpdateButtons, which resizes the buttons and calls UpdateLook on them.
 * A left press travels from PressButton through onPress to Click. SetProperty stores only the
 * names of an image list or menu item, and Loaded turns them into objects.
 */
#include "platform/vcl/ToolBar.h"

#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

#include <functional>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/LayoutValues.h"
#include "platform/vcl/Menus.h"

namespace {
QString ToQ(const AnsiString& s) { return QString::fromStdString(s.ToUtf8()); }

// Runs onPress once the press has shown the button down, before the button is released.
class PressButton : public QToolButton {
 public:
  std::function<void()> onPress;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    QToolButton::mousePressEvent(e);
    if (e->button() == Qt::LeftButton && onPress) {
      // repaint() draws at once, where update() would wait for the event loop and so until onPress
      // had returned.
      repaint();
      onPress();
    }
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// TToolButton

TToolButton::TToolButton(TComponent* owner) : TControl(owner, new PressButton) {
  SetMouseClicks(false);
  auto* b = static_cast<PressButton*>(button());
  // Without a focus policy a press leaves the keyboard focus in the control that had it.
  b->setFocusPolicy(Qt::NoFocus);
  b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  b->setIconSize(QSize(16, 16));
  b->onPress = [this] { Click(); };
  SetBounds(0, 0, 23, 22);
}

TToolButton::~TToolButton() {
  // The lambda captures this, so it is dropped before the object goes. The check allows for a
  // widget that no longer exists.
  if (auto* b = static_cast<PressButton*>(button())) b->onPress = nullptr;
}

QToolButton* TToolButton::button() const { return static_cast<QToolButton*>(Widget()); }

// Null when there is no parent or the parent is another kind of control; UpdateLook then falls
// back to no picture and no caption.
TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }

void TToolButton::SetImageIndex(int index) {
  imageIndex_ = index;
  UpdateLook();
}

void TToolButton::SetMenuItem(TMenuItem* item) {
  // The item is not owned. A null item only cuts the link: the caption, hint and picture copied
  // earlier stay on the button.
  menuItem_ = item;
  if (item) {
    // The button takes the item's caption, hint and picture, as the classic one does.
    SetCaption(item->Caption());
    SetHint(item->Hint());
    imageIndex_ = item->ImageIndex();
  }
  UpdateLook();
}

void TToolButton::SetStyle(TToolButtonStyle style) {
  style_ = style;
  UpdateLook();
}

void TToolButton::Click() {
  // The button's own handler wins; the menu item's Click() runs only while OnClick is empty.
  if (OnClick) {
    TControl::Click();
  } else if (menuItem_) {
    menuItem_->Click();
  }
}

void TToolButton::UpdateLook() {
  QToolButton* b = button();
  if (!b) return;
  TToolBar* bar = ToolBar();
  // Both separator styles are shown blank, flat and disabled. Caption(), Hint() and imageIndex_
  // keep their values, so a later change to another style brings the look back.
  const bool separator = style_ == tbsSeparator || style_ == tbsDivider;
  b->setText(separator ? QString() : ToQ(Caption()));
  b->setToolTip(separator ? QString() : ToQ(GetShortHint(Hint())));
  TImageList* images = bar ? bar->Images() : nullptr;
  b->setIcon(images && !separator ? images->Icon(imageIndex_) : QIcon());
  if (images) b->setIconSize(QSize(images->Width(), images->Height()));
  b->setToolButtonStyle(bar && bar->ShowCaptions() ? Qt::ToolButtonTextUnderIcon
                                                   : Qt::ToolButtonIconOnly);
  b->setAutoRaise(separator || (bar && bar->Flat()));
  b->setEnabled(Enabled() && !separator);
  b->setCheckable(style_ == tbsCheck);
}

bool TToolButton::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "ImageIndex") {
    SetImageIndex(static_cast<int>(v.AsInteger()));
  } else if (name == "MenuItem") {
    menuItemName_ = v.AsIdent();
  } else if (name == "Style") {
    static const std::pair<const char*, TToolButtonStyle> names[] = {{"tbsButton", tbsButton},
                                                                     {"tbsCheck", tbsCheck},
                                                                     {"tbsDropDown", tbsDropDown},
                                                                     {"tbsSeparator", tbsSeparator},
                                                                     {"tbsDivider", tbsDivider}};
    SetStyle(IdentValue(names, v.AsIdent()));
  } else if (name == "Hint") {
    SetHint(v.AsString());
    UpdateLook();
  } else {
    return TControl::SetProperty(name, v);
  }
  return true;
}

void TToolButton::Loaded() {
  TControl::Loaded();
  if (!menuItemName_.empty()) {
    SetMenuItem(ResolveReference<TMenuItem>(this, "MenuItem", menuItemName_));
  }
  UpdateLook();
}

bool TToolButton::WidgetEvent(QObject* watched, QEvent* event) {
  // A separator that gets enabled is disabled again here. UpdateLook calls setEnabled itself and
  // may cause this event once more, but the nested call asks for the state already set, for which
  // Qt sends no event, so it ends there.
  if (event->type() == QEvent::EnabledChange && watched == Widget()) UpdateLook();
  return TControl::WidgetEvent(watched, event);
}

// ---------------------------------------------------------------------------------------
// TToolBar

TToolBar::TToolBar(TComponent* owner)
    : TWinControl(owner, new QToolBar), images_([this] { UpdateButtons(); }) {
  auto* bar = static_cast<QToolBar*>(Widget());
  bar->setMovable(false);
  bar->setFloatable(false);
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
}

TToolBar::~TToolBar() = default;

int TToolBar::ButtonCount() const {
  int n = 0;
  for (int i = 0; i < ControlCount(); ++i)
    if (dynamic_cast<TToolButton*>(Controls(i))) ++n;
  return n;
}

// The index counts tool buttons only: with a button, another control and a button as children,
// Buttons(1) is the third child. n goes up only when the cast has succeeded, and a negative index
// matches nothing and throws.
TToolButton* TToolBar::Buttons(int index) const {
  int n = 0;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TToolButton*>(Controls(i)); b && n++ == index) return b;
  throw EInvalidOperation(FormatS("List index out of bounds (%s)", {std::to_string(index)}));
}

void TToolBar::SetButtonWidth(int w) {
  buttonWidth_ = w;
  UpdateButtons();
}

void TToolBar::SetButtonHeight(int h) {
  buttonHeight_ = h;
  UpdateButtons();
}

void TToolBar::SetShowCaptions(bool on) {
  showCaptions_ = on;
  UpdateButtons();
}

void TToolBar::SetFlat(bool on) {
  flat_ = on;
  UpdateButtons();
}

void TToolBar::ChangeScale(int m, int d) {
  TWinControl::ChangeScale(m, d);
  // An equal ratio changes nothing, and a zero divisor must not reach the divisions below. Adding
  // d / 2 rounds to the nearest pixel: from 96 to 120, width 23 gives 2808 / 96 = 29 and height 22
  // gives 2688 / 96 = 28.
  if (m == d || d == 0) return;
  // The buttons' size scales with the window, as their places do.
  buttonWidth_ = (buttonWidth_ * m + d / 2) / d;
  buttonHeight_ = (buttonHeight_ * m + d / 2) / d;
  UpdateButtons();
}

void TToolBar::UpdateButtons() {
  for (int i = 0; i < ControlCount(); ++i) {
    auto* b = dynamic_cast<TToolButton*>(Controls(i));
    if (!b) continue;
    // The size of the bar replaces any size set on the button itself, while its place is passed
    // through unchanged.
    b->SetBounds(b->Left(), b->Top(), buttonWidth_, buttonHeight_);
    b->UpdateLook();
  }
}

bool TToolBar::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "Images") {
    imagesName_ = v.AsIdent();
  } else if (name == "ButtonWidth") {
    SetButtonWidth(static_cast<int>(v.AsInteger()));
  } else if (name == "ButtonHeight") {
    SetButtonHeight(static_cast<int>(v.AsInteger()));
  } else if (name == "ShowCaptions") {
    SetShowCaptions(v.AsBoolean());
  } else if (name == "Flat") {
    SetFlat(v.AsBoolean());
  } else {
    return TWinControl::SetProperty(name, v);
  }
  return true;
}

void TToolBar::Loaded() {
  TWinControl::Loaded();
  if (!imagesName_.empty()) {
    SetImages(ResolveReference<TImageList>(this, "Images", imagesName_));
  }
  // Comes after the image list is resolved, so the buttons can take their pictures and icon size
  // from it.
  UpdateButtons();
}
