// TMainMenu and TMenuItem: a window's menu bar over QMenuBar, QMenu and QAction.
//
// Items nest as the layout nests them: the main menu's items are the menus of the bar, their
// items the commands. A caption stands as written; "&" marks an access key exactly where the
// caption puts one (nothing adds access keys by itself), "-" makes a separator. Pictures
// come from the main menu's Images by each item's ImageIndex. A chosen command runs its
// OnClick through the dispatcher. Hints are kept for the program; the menu shows none.
#pragma once

#include <memory>
#include <vector>

#include <QPointer>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImageList.h"

class QAction;
class QMenu;
class QMenuBar;
class TMainMenu;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  const char* ClassName() const override { return "TMenuItem"; }

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption);
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& hint) { hint_ = hint; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);

  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  TMenuItem* Parent() const { return parent_; }
  // The main menu this item belongs to (through its parents), or null.
  TMainMenu* Menu() const;
  void Add(TMenuItem* item);
  void Remove(TMenuItem* item);

  TNotifyEvent OnClick;
  // Runs OnClick through the dispatcher, as choosing the item does.
  virtual void Click();

  // The item's action: its text, picture and state; a menu of its own when it has items.
  QAction* Action() const { return action_; }

  void SetParentComponent(TComponent* parent) override;
  bool SetProperty(const std::string& name, const TPropValue& value) override;
  bool SetEvent(const std::string& name, const std::any& handler) override;

 private:
  friend class TMainMenu;
  void UpdatePicture();
  void UpdateSubmenu();
  void SetMenu(TMainMenu* menu);

  AnsiString caption_;
  AnsiString hint_;
  int imageIndex_ = -1;
  bool enabled_ = true, visible_ = true, checked_ = false;
  TMenuItem* parent_ = nullptr;
  TMainMenu* menu_ = nullptr;  // set on the top-level items; the rest ask their parent
  std::vector<TMenuItem*> items_;
  QAction* action_ = nullptr;
  std::unique_ptr<QMenu> submenu_;
};

class TMainMenu : public TComponent, public IMenuBarSource {
 public:
  explicit TMainMenu(TComponent* owner);
  ~TMainMenu() override;

  const char* ClassName() const override { return "TMainMenu"; }

  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  void Add(TMenuItem* item);
  void Remove(TMenuItem* item);

  TImageList* Images() const { return images_.Images(); }
  void SetImages(TImageList* images) { images_.SetImages(images); }

  // The bar with the menus, made at the first call; the window takes it.
  QMenuBar* MenuBar() override;

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  void Loaded() override;

 private:
  void PicturesChanged();

  std::vector<TMenuItem*> items_;
  TChangeLink images_;
  std::string imagesName_;
  QPointer<QMenuBar> bar_;
};
