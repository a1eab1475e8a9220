#include "app_icon.hpp"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tastora::shell {
namespace {

QPixmap drawnIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath frame;
  frame.addRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
  painter.fillPath(frame, QColor(0x12, 0x17, 0x22));
  // A key cap with the letter T, the product's initial.
  const QRectF key(size * 0.18, size * 0.18, size * 0.64, size * 0.64);
  QPainterPath cap;
  cap.addRoundedRect(key, size * 0.1, size * 0.1);
  painter.fillPath(cap, QColor(0x7d, 0xd3, 0xfc));
  QFont font;
  font.setBold(true);
  font.setPixelSize(static_cast<int>(size * 0.46));
  painter.setFont(font);
  painter.setPen(QColor(0x12, 0x17, 0x22));
  painter.drawText(key, Qt::AlignCenter, QStringLiteral("T"));
  return pixmap;
}

}  // namespace

QIcon appIcon(const QString& webRoot) {
  if (QImageReader::supportedImageFormats().contains("svg")) {
    // The built pages carry the logo; a source tree also has it one level up.
    for (const QString& logo : {webRoot + QStringLiteral("/logo.svg"), webRoot + QStringLiteral("/../logo.svg")}) {
      if (!QFileInfo::exists(logo)) continue;
      QIcon icon(logo);
      if (!icon.isNull()) return icon;
    }
  }
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(drawnIcon(size));
  return icon;
}

}  // namespace tastora::shell
