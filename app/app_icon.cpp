/*
 * Builds the application icon from painted shapes at five square sizes, adding each pixmap to one
 * QIcon so the toolkit can choose the closest size wherever the icon is shown.
 */
#include "app_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace tarvexo {

namespace {

// Draws on a 64 x 64 grid, scaled to the pixmap's size.
QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  // The transparent fill lets the background show through outside the rounded body.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Shapes are given in 64-unit coordinates; at size 16 the factor is 0.25, so the body's left
  // edge at 14 lands at 3.5 pixels.
  painter.scale(size / 64.0, size / 64.0);

  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x2f, 0x4f, 0x6f));
  painter.drawRoundedRect(QRectF(14, 3, 36, 58), 6, 6);
  painter.setBrush(QColor(0xe8, 0xf1, 0xf8));
  painter.drawRect(QRectF(18, 10, 28, 40));
  painter.setBrush(QColor(0xc9, 0xd6, 0xe2));
  painter.drawEllipse(QPointF(32, 55), 3, 3);

  painter.setPen(QPen(QColor(0xd0, 0x34, 0x2c), 2));
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(21, 21, 22, 16));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolyline(QPolygonF({QPointF(21, 21), QPointF(32, 30), QPointF(43, 21)}));
  return pixmap;
}

}  // namespace

QIcon ApplicationIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(DrawIcon(size));
  return icon;
}

}  // namespace tarvexo
