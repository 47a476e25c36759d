// TDBNavigator: ten buttons that move through, edit and refresh the records of a data
// source. The buttons share the navigator's width equally; which are enabled follows the
// data set's state (all disabled while it is closed). Prior and Next repeat while held.
#pragma once

#include <array>
#include <memory>

#include "platform/db/DataSource.h"
#include "platform/vcl/Controls.h"

class QToolButton;

enum TNavigateBtn {
  nbFirst,
  nbPrior,
  nbNext,
  nbLast,
  nbInsert,
  nbDelete,
  nbEdit,
  nbPost,
  nbCancel,
  nbRefresh
};

namespace dbnav_detail {
class NavLink;
}

class TDBNavigator : public TWinControl {
 public:
  static constexpr int kButtonCount = 10;

  explicit TDBNavigator(TComponent* owner);
  ~TDBNavigator() override;

  const char* ClassName() const override { return "TDBNavigator"; }

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);

  // Does what the button does, as a click on it (through the dispatcher).
  void BtnClick(TNavigateBtn button);
  bool ButtonEnabled(TNavigateBtn button) const;
  QToolButton* Button(TNavigateBtn button) const {
    return buttons_[static_cast<std::size_t>(button)];
  }

  bool WidgetEvent(QObject* watched, QEvent* event) override;
  bool SetProperty(const std::string& name, const TPropValue& value) override;
  void Loaded() override;

 protected:
  void EnabledChanged() override;

 private:
  friend class dbnav_detail::NavLink;
  void UpdateButtons();
  void PlaceButtons();
  void Action(TNavigateBtn button);

  std::unique_ptr<dbnav_detail::NavLink> link_;
  std::array<QToolButton*, kButtonCount> buttons_{};
  AnsiString dataSourceName_;  // from the layout, until resolved
};
