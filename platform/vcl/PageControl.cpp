/*
 * Keeps a list of sheets in step with the tabs of a QTabWidget. A sheet joins through SetParent or
 * SetPageControl, and both end in InsertPage, which records the sheet and adds its widget as a
 * tab; RemovePage undoes both. Tabs are looked up by the sheet's widget, not by a stored index, so
 * they are still found after others are removed. References named in the layout are stored as text
 * and resolved in Loaded. The sheet and its control point at each other, so each destructor has to
 * break the link.
 */
#include "platform/vcl/PageControl.h"

#include <QEvent>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/LayoutValues.h"
#include "platform/vcl/Panel.h"

namespace {
QString ToQ(const AnsiString& s) { return QString::fromStdString(s.ToUtf8()); }
}  // namespace

// ---------------------------------------------------------------------------------------
// TTabSheet

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner, new QWidget) { SetColor(clBtnFace); }

// Leaves the page list first, so the control keeps no pointer to a destroyed sheet. The pointer is
// null here when the page control went first.
TTabSheet::~TTabSheet() {
  if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::SetParent(TWinControl* parent) {
  TWinControl::SetParent(parent);
  // A parent that is not a page control gives null here, which takes the sheet out of its old
  // control.
  SetPageControl(dynamic_cast<TPageControl*>(parent));
}

void TTabSheet::SetPageControl(TPageControl* pageControl) {
  if (pageControl == pageControl_) return;
  if (pageControl_) pageControl_->RemovePage(this);
  // Set before the parent is changed and the page inserted. The call below names the base
  // SetParent explicitly, so it does not come back through the override above.
  pageControl_ = pageControl;
  if (pageControl_) {
    if (Parent() != pageControl_) TWinControl::SetParent(pageControl_);
    pageControl_->InsertPage(this);
  }
}

int TTabSheet::PageIndex() const {
  // A sheet without a page control has index -1; otherwise the index is its place in the page
  // list, hidden tabs included.
  if (!pageControl_) return -1;
  const auto& pages = pageControl_->pages_;
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetTabVisible(bool visible) {
  // Remembered even without a page control; InsertPage applies it when the sheet joins one.
  tabVisible_ = visible;
  if (pageControl_ && Widget()) {
    QTabWidget* tabs = pageControl_->TabWidget();
    tabs->setTabVisible(tabs->indexOf(Widget()), visible);
  }
}

void TTabSheet::TextChanged() {
  if (pageControl_ && Widget()) {
    QTabWidget* tabs = pageControl_->TabWidget();
    tabs->setTabText(tabs->indexOf(Widget()), ToQ(Caption()));
  }
}

void TTabSheet::ColorChanged() {
  TWinControl::ColorChanged();
  FillBackground(Widget(), Color());
}

bool TTabSheet::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "PageControl") {
    pageControlName_ = v.AsIdent();
  } else if (name == "TabVisible") {
    SetTabVisible(v.AsBoolean());
  } else if (name == "ImageIndex") {
    v.AsInteger();  // tabs carry no pictures
  } else {
    return TWinControl::SetProperty(name, v);
  }
  return true;
}

void TTabSheet::Loaded() {
  if (!pageControlName_.empty()) {
    // Resolved before the base class finishes loading. SetPageControl does nothing if nesting has
    // already joined the sheet to the same control.
    SetPageControl(ResolveReference<TPageControl>(this, "PageControl", pageControlName_));
  }
  TWinControl::Loaded();
}

bool TTabSheet::WidgetEvent(QObject* watched, QEvent* event) {
  // The page area decides the sheet's bounds; keep them for the children's alignment.
  if (watched == Widget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    // Qt has already moved the widget, so the bounds are only recorded; UpdateGeometry is empty
    // for sheets and pushes nothing back to the widget.
    const QRect g = Widget()->geometry();
    StoreBounds(g.x(), g.y(), g.width(), g.height());
  }
  return TWinControl::WidgetEvent(watched, event);
}

// ---------------------------------------------------------------------------------------
// TPageControl

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner, new QTabWidget) {
  QTabWidget* tabs = TabWidget();
  tabs->setTabPosition(QTabWidget::North);
  tabs->setUsesScrollButtons(true);  // one row of tabs, never several
  tabs->setDocumentMode(false);
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
  // OnChange stays silent while the layout loads and once the destructor has begun, as adding or
  // removing tabs can change the current one too.
  QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this](int) {
    if (!ending_ && !Loading()) FireNotify(OnChange, this);
  });
}

TPageControl::~TPageControl() {
  // Set first, so that tab changes during teardown reach no handler. Clearing each sheet's back
  // pointer then keeps a sheet destroyed later from calling RemovePage on a control that is gone.
  ending_ = true;
  for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
  pages_.clear();
}

QTabWidget* TPageControl::TabWidget() const { return static_cast<QTabWidget*>(Widget()); }

void TPageControl::InsertPage(TTabSheet* page) {
  // New pages go to the end, so the order of joining is the page order.
  pages_.push_back(page);
  if (QWidget* w = page->Widget()) {
    TabWidget()->addTab(w, ToQ(page->Caption()));
    // addTab shows the tab, so a TabVisible of false set earlier has to be applied again here.
    TabWidget()->setTabVisible(TabWidget()->indexOf(w), page->TabVisible());
  }
}

void TPageControl::RemovePage(TTabSheet* page) {
  pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
  if (QWidget* w = page->Widget(); w && TabWidget()) {
    const int i = TabWidget()->indexOf(w);
    // removeTab takes the page out without deleting its widget, which stays with the sheet. The
    // index is -1 when the widget is no longer among the tabs.
    if (i >= 0) TabWidget()->removeTab(i);
  }
}

int TPageControl::PageCount() const { return static_cast<int>(pages_.size()); }

TTabSheet* TPageControl::Pages(int index) const {
  // Throws for a bad index, while SetActivePageIndex ignores one.
  if (index < 0 || index >= PageCount())
    throw EInvalidOperation(FormatS("List index out of bounds (%s)", {std::to_string(index)}));
  return pages_[static_cast<std::size_t>(index)];
}

TTabSheet* TPageControl::ActivePage() const {
  QWidget* current = TabWidget()->currentWidget();
  for (TTabSheet* page : pages_)
    if (page->Widget() == current) return page;
  return nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page) {
  // A sheet of another page control is ignored, and so is null: the current page stays.
  if (page && page->PageControl() != this) return;
  if (page && page->Widget()) TabWidget()->setCurrentWidget(page->Widget());
}

int TPageControl::ActivePageIndex() const {
  TTabSheet* page = ActivePage();
  return page ? page->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int index) {
  if (index >= 0 && index < PageCount()) SetActivePage(pages_[static_cast<std::size_t>(index)]);
}

bool TPageControl::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "ActivePage") {
    // Only the name is kept, since the sheet it refers to may not have been read yet; Loaded
    // resolves it.
    activePageName_ = v.AsIdent();
  } else if (name == "MultiLine") {
    if (v.AsBoolean()) throw EPropertyError("Invalid property value");  // one row only
  } else {
    return TWinControl::SetProperty(name, v);
  }
  return true;
}

bool TPageControl::SetEvent(const std::string& name, const std::any& handler) {
  if (name == "OnChange") return AssignEvent(OnChange, handler, name);
  return TWinControl::SetEvent(name, handler);
}

void TPageControl::Loaded() {
  TWinControl::Loaded();
  if (!activePageName_.empty()) {
    SetActivePage(ResolveReference<TTabSheet>(this, "ActivePage", activePageName_));
  }
}
