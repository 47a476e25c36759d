// TPageControl and TTabSheet: pages with tabs in one row along the top, over QTabWidget.
//
// Pages are the sheets nested in the page control, in layout order; a sheet's Caption is its
// tab's text and tabs carry no pictures. ActivePage names the page shown (resolved when the
// layout has loaded). A sheet fills the page area, and its children are placed inside it.
#pragma once

#include <string>

#include "platform/vcl/Controls.h"

class QTabWidget;
class TPageControl;

class TTabSheet : public TWinControl {
 public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;

  const char* ClassName() const override { return "TTabSheet"; }

  TPageControl* PageControl() const { return pageControl_; }
  void SetPageControl(TPageControl* pageControl);
  int PageIndex() const;
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool visible);

  void SetParent(TWinControl* parent) override;
  bool SetProperty(const std::string& name, const TPropValue& value) override;
  void Loaded() override;
  bool WidgetEvent(QObject* watched, QEvent* event) override;

 protected:
  void TextChanged() override;
  void ColorChanged() override;
  // The tab widget places and shows the page.
  void UpdateGeometry() override {}
  void UpdateVisibility() override {}

 private:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;
  std::string pageControlName_;
  bool tabVisible_ = true;
};

class TPageControl : public TWinControl {
 public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;

  const char* ClassName() const override { return "TPageControl"; }

  int PageCount() const;
  TTabSheet* Pages(int index) const;
  TTabSheet* ActivePage() const;
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);

  TNotifyEvent OnChange;

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  bool SetEvent(const std::string& name, const std::any& handler) override;
  void Loaded() override;

  QTabWidget* TabWidget() const;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);

  std::vector<TTabSheet*> pages_;
  std::string activePageName_;
  bool ending_ = false;
};
