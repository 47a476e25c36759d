/*
 * Moves a window's designed position to the monitor of the active window by plain rectangle
 * arithmetic. The one-argument overload collects the screens and the active window's frame from Qt
 * and passes them on, so the other overload depends on its arguments alone. That one matches both
 * rectangles to a monitor and shifts the position only when the two monitors differ.
 */
#include "platform/vcl/MonitorPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace {
// The monitor that shares the largest area with r, or the nearest one when none does.
int NearestMonitor(const QRect& r, const std::vector<QRect>& monitors) {
  int best = -1;
  long long bestArea = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const QRect common = monitors[i].intersected(r);
    const long long area = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
    // Strictly greater, so equal overlaps keep the earlier monitor and no overlap leaves best at
    // -1.
    if (area > bestArea) best = static_cast<int>(i), bestArea = area;
  }
  if (best >= 0) return best;
  long long bestDistance = LLONG_MAX;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const QRect& m = monitors[i];
    // The gap along each axis, 0 where the spans overlap; squares are compared, so no root is
    // needed.
    const int dx = std::max({m.left() - r.right(), r.left() - m.right(), 0});
    const int dy = std::max({m.top() - r.bottom(), r.top() - m.bottom(), 0});
    const long long d = 1LL * dx * dx + 1LL * dy * dy;
    if (d < bestDistance) best = static_cast<int>(i), bestDistance = d;
  }
  return best;
}
}  // namespace

QPoint PlaceOnActiveMonitor(const QRect& designed, const std::vector<QRect>& monitors,
                            const std::optional<QRect>& activeWindow) {
  if (!activeWindow || monitors.empty()) return designed.topLeft();
  const int own = NearestMonitor(designed, monitors);
  const int active = NearestMonitor(*activeWindow, monitors);
  if (own < 0 || active < 0 || own == active) return designed.topLeft();
  const QRect& from = monitors[static_cast<std::size_t>(own)];
  const QRect& to = monitors[static_cast<std::size_t>(active)];
  int left = designed.left() - from.left() + to.left();
  int top = designed.top() - from.top() + to.top();
  // Left plus width, because QRect::right() is one pixel less. With a 1920 wide target at 0,
  // offset 1800 and width 300 end at 2100, so left becomes 1620.
  const int right = to.left() + to.width(), bottom = to.top() + to.height();
  if (left + designed.width() > right) left = right - designed.width();
  if (top + designed.height() > bottom) top = bottom - designed.height();
  return QPoint(left, top);
}

QPoint PlaceOnActiveMonitor(const QRect& designed) {
  std::vector<QRect> monitors;
  for (const QScreen* s : QGuiApplication::screens()) monitors.push_back(s->geometry());
  std::optional<QRect> active;
  if (const QWidget* w = QApplication::activeWindow()) active = w->frameGeometry();
  return PlaceOnActiveMonitor(designed, monitors, active);
}
