// Where a window designed at a fixed place opens when the program's active window lies on
// another monitor (the classic default monitor rule for such windows).
//
// The designed place belongs to the monitor nearest to it. When the active window is on
// another monitor, the window keeps its offset from the top-left corner of its monitor but
// takes it from the active window's monitor, moved left and up as far as needed for its right
// and bottom edges to stay on that monitor. Otherwise it stays at the designed place.
#pragma once

#include <optional>
#include <vector>

#include <QPoint>
#include <QRect>

// monitors: the monitors' areas; activeWindow: the frame of the active window, if any.
QPoint PlaceOnActiveMonitor(const QRect& designed, const std::vector<QRect>& monitors,
                            const std::optional<QRect>& activeWindow);

// The same on this desktop's screens with the application's active window.
QPoint PlaceOnActiveMonitor(const QRect& designed);
