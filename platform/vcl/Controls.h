// TControl and TWinControl: the visual components of a window, each over one QWidget.
//
// A control keeps its classic properties (place and size in pixels, alignment, visibility,
// font, colour, hint, caption) and mirrors them onto its widget. Its parent is the
// TWinControl that it is nested in within the layout; its widget is a Qt child of the
// parent's client widget. Controls with an Align other than alNone are placed by the parent
// with the classic algorithm (see TWinControl::AlignControls). Every event that reaches a
// handler goes through DispatchEvent, so that an exception leaving it reaches the
// application's error box.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Graphics.h"

class QEvent;
class QObject;
class TWinControl;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Runs an event handler; an exception that leaves it goes to the application's error box
// (an EAbort is dropped). The one way by which the platform calls into the program.
void DispatchEvent(const std::function<void()>& call);

// Calls a notify event through DispatchEvent when it is assigned.
void FireNotify(const TNotifyEvent& event, TObject* sender);

// A hint "short|long" shows its short part as the tooltip.
AnsiString GetShortHint(const AnsiString& hint);

// Resolves a component reference (a layout identifier such as `DataSource = DataSource1`)
// among the components of the same owner; raises EReadError naming it when there is none.
// Layout references may point forward, so components resolve them in Loaded().
TComponent* FindReference(const TComponent* self, const std::string& name);

class TControl : public TComponent {
 public:
  // The control takes the widget (it deletes it when it ends, unless Qt did first).
  TControl(TComponent* owner, QWidget* widget);
  ~TControl() override;

  const char* ClassName() const override { return "TControl"; }

  QWidget* Widget() const { return widget_; }

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  // Layout nesting: a control nested in a TWinControl gets it as parent.
  void SetParentComponent(TComponent* parent) override;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  QRect BoundsRect() const { return QRect(left_, top_, width_, height_); }

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);

  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& hint) { hint_ = hint; }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool show);
  bool ParentShowHint() const { return parentShowHint_; }
  void SetParentShowHint(bool v);
  // ShowHint as it applies: the parent's when ParentShowHint is set.
  bool EffectiveShowHint() const;

  TFont* Font() { return &font_; }
  const TFont* Font() const { return &font_; }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool v);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool v);

  // Caption and Text are the same text, as in the classic library.
  const AnsiString& Caption() const { return text_; }
  void SetCaption(const AnsiString& text);
  const AnsiString& Text() const { return text_; }
  void SetText(const AnsiString& text) { SetCaption(text); }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  // Fire OnClick / OnDblClick through the dispatcher.
  virtual void Click();
  virtual void DblClick();

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  bool SetEvent(const std::string& name, const std::any& handler) override;
  void Loaded() override;

  // Multiplies positions and sizes by m/d (the window's scale rule), and the font's height
  // when the control has a font of its own.
  virtual void ChangeScale(int m, int d);

  // Widget events, before the widget sees them; true swallows the event. The base maps
  // mouse clicks to Click()/DblClick() (when MouseClicks is on) and shows the hint.
  virtual bool WidgetEvent(QObject* watched, QEvent* event);

 protected:
  // Hooks for subclasses: show the new text / font / colour on the widget.
  virtual void TextChanged() {}
  virtual void FontChanged();
  virtual void ColorChanged();
  virtual void EnabledChanged();
  // The widget's geometry from Left/Top/Width/Height (a form overrides it).
  virtual void UpdateGeometry();
  // The widget's visibility from Visible (only with a parent: a widget without one would
  // become a window of its own).
  virtual void UpdateVisibility();
  // A control that signals clicks itself (a push button) turns the mouse mapping off.
  void SetMouseClicks(bool on) { mouseClicks_ = on; }
  // Stores new bounds without touching the widget (the widget moved them itself).
  void StoreBounds(int left, int top, int width, int height);
  // The parent's font and colour changed: inherit them when Parent* is set.
  virtual void ParentFontChanged();
  virtual void ParentColorChanged();
  void RequestParentRealign();
  // The object that forwards widget events to WidgetEvent (for further widgets to watch).
  QObject* EventForwarder() const { return filter_; }

 private:
  friend class TWinControl;

  QPointer<QWidget> widget_;
  QObject* filter_ = nullptr;
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = alNone;
  bool visible_ = true;
  bool enabled_ = true;
  AnsiString hint_;
  bool showHint_ = false;
  bool parentShowHint_ = true;
  TFont font_;
  bool parentFont_ = true;
  TColor color_ = clBtnFace;
  bool parentColor_ = false;
  AnsiString text_;
  bool mouseClicks_ = true;
  bool pressed_ = false;
};

class TWinControl : public TControl {
 public:
  TWinControl(TComponent* owner, QWidget* widget);
  ~TWinControl() override;

  const char* ClassName() const override { return "TWinControl"; }

  // Where child controls' widgets go (the form's client area, a panel itself).
  virtual QWidget* ClientWidget() const { return Widget(); }
  // The client area in the parent's own coordinates: what alignment fills.
  virtual QRect ClientRect() const;
  int ClientWidth() const { return ClientRect().width(); }
  int ClientHeight() const { return ClientRect().height(); }

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int i) const { return controls_.at(static_cast<std::size_t>(i)); }

  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool stop);
  void SetFocus();
  bool Focused() const;
  // The controls that Tab walks through, in tab order, going into each container after the
  // container itself: tab stops that can take the focus (shown and enabled, and so is every
  // container around them).
  std::vector<TWinControl*> TabStops() const;
  // The first of them: the one a window's activation gives the focus to.
  TWinControl* FirstTabStop() const;

  // Lays out the aligned children again (after a size change or a splitter drag).
  void Realign();
  void DisableAlign() { ++alignLock_; }
  void EnableAlign();

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  void Loaded() override;
  void ChangeScale(int m, int d) override;
  bool WidgetEvent(QObject* watched, QEvent* event) override;

 protected:
  // The classic alignment: alTop children from the top down (ordered by Top), then alBottom
  // from the bottom up, alLeft, alRight, and alClient takes what is left; each takes the
  // full extent of the remaining rectangle across.
  virtual void AlignControls(QRect rect);
  void FontChanged() override;
  void ColorChanged() override;
  // Puts the tab order of the children into the widgets' focus chain.
  void ApplyTabOrder();
  // The windowed children in tab order (those without one last, in creation order).
  std::vector<TWinControl*> TabOrderList() const;
  // Each child in tab order followed by its own chain.
  void AppendTabChain(std::vector<TWinControl*>& chain) const;

 private:
  friend class TControl;
  void InsertControl(TControl* c);
  void RemoveControl(TControl* c);

  std::vector<TControl*> controls_;
  int tabOrder_ = -1;
  bool tabStop_ = false;
  bool tabStopSet_ = false;
  int alignLock_ = 0;
  bool aligning_ = false;
};
