#include "ui/pictures.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include <mutex>

// The pictures are compiled into this static library; its resource
// registration would be dropped by the linker unless something calls it.
static void RegisterPictures() { Q_INIT_RESOURCE(pictures); }

namespace korvane::ui {

namespace {

QString PicturePath(int id) {
  static std::once_flag registered;
  std::call_once(registered, RegisterPictures);
  return QStringLiteral(":/pictures/%1.svg").arg(id);
}

}  // namespace

bool PictureAvailable(int id) {
  QSvgRenderer renderer(PicturePath(id));
  return renderer.isValid();
}

QPixmap PicturePixmap(int id, QSize size) {
  const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(PicturePath(id));
  if (renderer.isValid()) {
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  return pixmap;
}

QIcon PictureIcon(int id) { return QIcon(PicturePath(id)); }

}  // namespace korvane::ui
