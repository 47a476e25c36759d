// TSplitter: a bar between an aligned control and the rest of its parent; dragging it sizes
// that control.
//
// The splitter sizes the control aligned on its side just before it (for a left-aligned
// splitter, the left-aligned control whose right edge touches it). While the button is held
// a hatched line of the splitter's width shows the new border; the size changes only when
// the button is released. The rest of the parent keeps at least MinSize pixels; with
// AutoSnap a size of MinSize or less closes the control (size 0), and the splitter, then
// at the parent's edge, can be dragged out again.
#pragma once

#include <QPointer>

#include "platform/vcl/Controls.h"

enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };

// The size a drag gives: `proposed` kept within [minSize, maxSize]; then, with autoSnap,
// anything of minSize or less becomes 0.
int SplitterSize(int proposed, int minSize, int maxSize, bool autoSnap);

class TSplitter : public TControl {
 public:
  explicit TSplitter(TComponent* owner);
  ~TSplitter() override;

  const char* ClassName() const override { return "TSplitter"; }

  int MinSize() const { return minSize_; }
  void SetMinSize(int v) { minSize_ = v; }
  bool AutoSnap() const { return autoSnap_; }
  void SetAutoSnap(bool v) { autoSnap_ = v; }
  TResizeStyle ResizeStyle() const { return resizeStyle_; }
  void SetResizeStyle(TResizeStyle s) { resizeStyle_ = s; }

  // The control this splitter sizes now (null when none touches it).
  TControl* FindControl() const;
  // True while the button is held after a press on the splitter.
  bool Dragging() const { return control_ != nullptr; }
  // The hatched line while dragging (null otherwise), in the parent's client coordinates.
  QWidget* DragLine() const { return line_; }

  // The drag in parent pixels, as the mouse does it: press at a point of the splitter, move
  // by an offset along its axis, release.
  void BeginDrag();
  void DragTo(int offset);
  void EndDrag();
  void CancelDrag();

  TNotifyEvent OnMoved;

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  bool SetEvent(const std::string& name, const std::any& handler) override;
  bool WidgetEvent(QObject* watched, QEvent* event) override;

 private:
  bool Vertical() const { return Align() == alLeft || Align() == alRight; }
  int ControlSize(const TControl* c) const { return Vertical() ? c->Width() : c->Height(); }
  void ShowLine();

  int minSize_ = 30;
  bool autoSnap_ = true;
  TResizeStyle resizeStyle_ = rsPattern;
  TControl* control_ = nullptr;  // the control being sized while dragging
  int startSize_ = 0, maxSize_ = 0, newSize_ = 0;
  int pressPos_ = 0;
  QPointer<QWidget> line_;
};
