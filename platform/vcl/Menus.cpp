/*
 * Models a menu as a tree of items, each showing itself through one QAction. A parent item puts
 * its children's actions in its QMenu, and the main menu puts its top items' actions in a QMenuBar
 * made on first request. An item has one holder at most, a parent item or a main menu, and both
 * Add methods detach it from the old one first. Pictures flow down from the main menu's image
 * list, again after each move and each change of the list.
 */
#include "platform/vcl/Menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/LayoutValues.h"

namespace {
QString ToQ(const AnsiString& s) { return QString::fromStdString(s.ToUtf8()); }

void Erase(std::vector<TMenuItem*>& list, TMenuItem* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

// ---------------------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), action_(new QAction()) {
  // The action is also the context object, so the connection ends with it. Qt sends triggered for
  // a user's choice or trigger(), not for setChecked(), so SetChecked() does not run OnClick.
  QObject::connect(action_, &QAction::triggered, action_, [this] { Click(); });
}

// Children are unlinked, not deleted, so that their own destructors do not call back into this
// item. Leaving the holder comes before the action is deleted, because Remove() still uses it.
TMenuItem::~TMenuItem() {
  for (TMenuItem* child : items_) child->parent_ = nullptr;
  items_.clear();
  if (parent_) parent_->Remove(this);
  if (menu_) menu_->Remove(this);
  delete action_;  // leaves every menu that shows it
}

void TMenuItem::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  // A caption of just "-" makes a separator line; setting another caption turns it back into an
  // ordinary item.
  action_->setSeparator(caption.bytes() == "-");
  action_->setText(ToQ(caption));
}

void TMenuItem::SetImageIndex(int index) {
  imageIndex_ = index;
  UpdatePicture();
}

void TMenuItem::SetEnabled(bool enabled) {
  enabled_ = enabled;
  action_->setEnabled(enabled);
}

void TMenuItem::SetVisible(bool visible) {
  visible_ = visible;
  action_->setVisible(visible);
}

void TMenuItem::SetChecked(bool checked) {
  checked_ = checked;
  // Must come before setChecked(), which Qt ignores on an action that is not checkable. An item
  // never checked stays plain, and one that was checked stays checkable after unchecking.
  action_->setCheckable(checked || action_->isCheckable());
  action_->setChecked(checked);
}

// Only a top item has menu_ set, so the search climbs to the root. The result is null for a tree
// in no main menu.
TMainMenu* TMenuItem::Menu() const {
  const TMenuItem* top = this;
  while (top->parent_) top = top->parent_;
  return top->menu_;
}

void TMenuItem::UpdatePicture() {
  TMainMenu* menu = Menu();
  TImageList* images = menu ? menu->Images() : nullptr;
  action_->setIcon(images ? images->Icon(imageIndex_) : QIcon());
  // Goes through the whole subtree, since a moved item brings its children under another image
  // list.
  for (TMenuItem* child : items_) child->UpdatePicture();
}

void TMenuItem::UpdateSubmenu() {
  // Made with the first child, because an action with a menu opens it instead of acting as a plain
  // command.
  if (!submenu_) {
    submenu_ = std::make_unique<QMenu>();
    action_->setMenu(submenu_.get());
  }
}

void TMenuItem::Add(TMenuItem* item) {
  if (item->parent_ == this) return;
  if (item->parent_) item->parent_->Remove(item);
  if (item->menu_) item->menu_->Remove(item);
  item->parent_ = this;
  items_.push_back(item);
  UpdateSubmenu();
  submenu_->addAction(item->action_);
  // Needs parent_ set, as the image list is found by climbing to the main menu.
  item->UpdatePicture();
}

void TMenuItem::Remove(TMenuItem* item) {
  if (item->parent_ != this) return;
  Erase(items_, item);
  item->parent_ = nullptr;
  if (submenu_) submenu_->removeAction(item->action_);
}

void TMenuItem::Click() { FireNotify(OnClick, this); }

// Under any other parent, such as the form itself, the item is left without a holder.
void TMenuItem::SetParentComponent(TComponent* parent) {
  if (auto* item = dynamic_cast<TMenuItem*>(parent)) {
    item->Add(this);
  } else if (auto* menu = dynamic_cast<TMainMenu*>(parent)) {
    menu->Add(this);
  }
}

bool TMenuItem::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "Caption") {
    SetCaption(v.AsString());
  } else if (name == "Hint") {
    SetHint(v.AsString());
  } else if (name == "ImageIndex") {
    SetImageIndex(static_cast<int>(v.AsInteger()));
  } else if (name == "Enabled") {
    SetEnabled(v.AsBoolean());
  } else if (name == "Visible") {
    SetVisible(v.AsBoolean());
  } else if (name == "Checked") {
    SetChecked(v.AsBoolean());
  } else {
    return TComponent::SetProperty(name, v);
  }
  return true;
}

bool TMenuItem::SetEvent(const std::string& name, const std::any& handler) {
  if (name == "OnClick") return AssignEvent(OnClick, handler, name);
  return TComponent::SetEvent(name, handler);
}

// ---------------------------------------------------------------------------------------
// TMainMenu

TMainMenu::TMainMenu(TComponent* owner)
    : TComponent(owner), images_([this] { PicturesChanged(); }) {}

TMainMenu::~TMainMenu() {
  // Items may outlive the menu; without this their destructors would call Remove() on it.
  for (TMenuItem* item : items_) item->menu_ = nullptr;
  items_.clear();
  // A bar that no window took goes with the menu.
  if (bar_ && !bar_->parent()) delete bar_.data();
}

void TMainMenu::Add(TMenuItem* item) {
  if (item->menu_ == this) return;
  if (item->parent_) item->parent_->Remove(item);
  if (item->menu_) item->menu_->Remove(item);
  item->menu_ = this;
  items_.push_back(item);
  // With no bar yet nothing is lost: MenuBar() adds the items gathered so far when it makes one.
  if (bar_) bar_->addAction(item->action_);
  item->UpdatePicture();
}

void TMainMenu::Remove(TMenuItem* item) {
  if (item->menu_ != this) return;
  Erase(items_, item);
  item->menu_ = nullptr;
  if (bar_) bar_->removeAction(item->action_);
}

QMenuBar* TMainMenu::MenuBar() {
  if (!bar_) {
    bar_ = new QMenuBar();
    // The bar stays in the window on every desktop, never in a global menu.
    bar_->setNativeMenuBar(false);
    for (TMenuItem* item : items_) bar_->addAction(item->action_);
  }
  return bar_;
}

// Runs through the change link, also when the image list ends; the list is then null and the icons
// are cleared.
void TMainMenu::PicturesChanged() {
  for (TMenuItem* item : items_) item->UpdatePicture();
}

bool TMainMenu::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "Images") {
    // Only the name is kept, since the image list may stand later in the layout; Loaded() looks it
    // up.
    imagesName_ = v.AsIdent();
  } else if (name == "AutoHotkeys") {
    // Access keys stand where the captions put them; nothing adds them (maManual).
    const std::string& id = v.AsIdent();
    if (id != "maManual" && id != "maAutomatic" && id != "maParent")
      throw EPropertyError("Invalid property value");
  } else {
    return TComponent::SetProperty(name, v);
  }
  return true;
}

void TMainMenu::Loaded() {
  TComponent::Loaded();
  if (!imagesName_.empty()) {
    SetImages(ResolveReference<TImageList>(this, "Images", imagesName_));
  }
}
