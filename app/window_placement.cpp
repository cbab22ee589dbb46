#include "window_placement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tarvexo {

namespace {

// The start of a span of the given length centred on the owner's span, kept
// within [low, low + room) where it fits and at low where it does not.
int CentredStart(int ownerStart, int ownerLength, int length, int low, int room) {
  const int start = ownerStart + (ownerLength - length) / 2;
  return std::max(low, std::min(start, low + room - length));
}

QMargins FrameMarginsOf(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect client = window->geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

}  // namespace

QPoint CentredOver(const QRect& ownerFrame, const QSize& client, const QMargins& frame,
                   const QRect& screen) {
  const QSize window = client.grownBy(frame);
  return {CentredStart(ownerFrame.x(), ownerFrame.width(), window.width(), screen.x(),
                       screen.width()),
          CentredStart(ownerFrame.y(), ownerFrame.height(), window.height(), screen.y(),
                       screen.height())};
}

void PlaceOver(QWidget* window, const QWidget* owner) {
  if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
  const QScreen* screen = owner->screen();
  if (!screen) return;
  window->move(CentredOver(owner->frameGeometry(), window->size(), FrameMarginsOf(owner),
                           screen->availableGeometry()));
}

}  // namespace tarvexo
