// Where a window opened from another one goes: centred over it, as a window
// system places a dialog over its owner, and on the screen where that fits.
// The "发送记录" window uses it, and so can every later window of the kind.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tarvexo {

// Where the frame's top-left corner goes for a window whose client area has
// the given size and whose frame has the given margins, so that its frame's
// middle is the middle of the owner's frame; then moved, as far as needed and
// possible, to lie wholly within the screen's available area (a window larger
// than that starts at its top or left edge).
QPoint CentredOver(const QRect& ownerFrame, const QSize& client, const QMargins& frame,
                   const QRect& screen);

// Moves a top-level window that has not been shown yet over its owner. Its
// frame is taken to be as wide as the owner's, which the same window manager
// has drawn; a window not given a size yet is first sized as show would.
void PlaceOver(QWidget* window, const QWidget* owner);

}  // namespace tarvexo
