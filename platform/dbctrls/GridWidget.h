// The grid's own widget: the painted surface with its two scroll bars. Every event goes to
// the TDBGrid that owns it (`grid_`, null once that grid is gone).
#pragma once

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

#include "platform/dbctrls/DBGrids.h"

namespace dbgrid_detail {

// The painted grid surface with its two scroll bars.
class GridWidget : public QWidget {
 public:
  explicit GridWidget(TDBGrid* grid) : grid_(grid) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    vbar = new QScrollBar(Qt::Vertical, this);
    hbar = new QScrollBar(Qt::Horizontal, this);
    vbar->setFocusPolicy(Qt::NoFocus);
    hbar->setFocusPolicy(Qt::NoFocus);
    hbar->hide();
  }

  // The area the cells use: the widget less its shown scroll bars.
  QRect Cells() const {
    int w = width(), h = height();
    if (!vbar->isHidden()) w -= vbar->sizeHint().width();
    if (!hbar->isHidden()) h -= hbar->sizeHint().height();
    return QRect(0, 0, std::max(w, 0), std::max(h, 0));
  }
  void PlaceBars() {
    const int vw = vbar->sizeHint().width(), hh = hbar->sizeHint().height();
    const bool h = !hbar->isHidden();
    vbar->setGeometry(width() - vw, 0, vw, height() - (h ? hh : 0));
    hbar->setGeometry(0, height() - hh, width() - vw, hh);
  }

  TDBGrid* grid_;
  QScrollBar* vbar;
  QScrollBar* hbar;

 protected:
  bool event(QEvent* e) override {
    // Tab moves between cells, not to the next control (while there are cells).
    if (e->type() == QEvent::KeyPress && grid_->LinkActive()) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
        if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
          keyPressEvent(k);
          return true;
        }
      }
    }
    return QWidget::event(e);
  }
  void paintEvent(QPaintEvent*) override {
    if (!grid_) return;
    QPainter p(this);
    grid_->Paint(p);
  }
  void resizeEvent(QResizeEvent*) override {
    PlaceBars();
    grid_->Resized();
  }
  void mousePressEvent(QMouseEvent* e) override { grid_->MousePress(e); }
  void mouseMoveEvent(QMouseEvent* e) override { grid_->MouseMove(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { grid_->MouseRelease(e); }
  // The second press of a double click only raises the double-click event.
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  void keyPressEvent(QKeyEvent* e) override {
    if (!grid_->KeyPress(e)) QWidget::keyPressEvent(e);
  }
  void wheelEvent(QWheelEvent* e) override { grid_->Wheel(e); }
  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }
};

}  // namespace dbgrid_detail
