/*
 * Shows a fixed-size picture as a masked, frameless dialog and turns raw key and mouse events into
 * closing or moving it. The picture is rendered once in the constructor and only copied on each
 * paint. Showing the window starts the tune, and the closing keys and the right button go through
 * reject() to done(), where the tune is stopped.
 */
#include "ui/dialogs/about_picture_window.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include "ui/dialogs/about_resources.h"
#include "ui/dialogs/about_shape.h"
#include "ui/qt_text.h"

namespace korvane::ui {

namespace {

// Drawn fresh for each showing, opaque, exactly the window's size.
QPixmap LoadPicture() {
  QImage image(kAboutPictureSize, QImage::Format_RGB32);
  // If the drawing cannot be loaded, this black fill is what the window shows.
  image.fill(Qt::black);
  QSvgRenderer renderer(AboutPicturePath());
  if (renderer.isValid()) {
    // The painter lives in this block so that it has let go of the image before the conversion
    // below.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(kAboutPictureSize)));
  }
  return QPixmap::fromImage(image);
}

bool ClosesTheWindow(int key) {
  switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Space:
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    default:
      return false;
  }
}

}  // namespace

AboutPictureWindow::AboutPictureWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), picture_(LoadPicture()) {
  setObjectName(QStringLiteral("aboutWindow"));
  setAccessibleName(QText<23220>());
  setFixedSize(kAboutPictureSize);
  setMask(AboutShape());
  setCursor(Qt::ArrowCursor);
  // Qt need not clear the background first, because the pixmap covers the whole window on a full
  // repaint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

// QDialog's accept() and reject() both end here, so stopping the tune in this one place covers
// either result.
void AboutPictureWindow::done(int result) {
  music_.Stop();
  QDialog::done(result);
}

bool AboutPictureWindow::event(QEvent* event) {
  // Every key is the window's own: Tab would otherwise be taken by the focus
  // chain before the key handler sees it.
  if (event->type() == QEvent::KeyPress) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  return QDialog::event(event);
}

void AboutPictureWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  music_.Play();
}

void AboutPictureWindow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

void AboutPictureWindow::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if (ClosesTheWindow(event->key())) reject();
}

void AboutPictureWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    dragging_ = false;
    reject();
  } else if (event->button() == Qt::LeftButton) {
    dragging_ = true;
    // The grip stays constant during a drag: a press at (500, 300) on a window at (400, 200) gives
    // (100, 100), so moving the pointer to (520, 310) puts the window at (420, 210).
    grip_ = event->globalPosition().toPoint() - pos();
  }
  event->accept();
}

void AboutPictureWindow::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton) != 0) move(event->globalPosition().toPoint() - grip_);
  event->accept();
}

void AboutPictureWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
  event->accept();
}

}  // namespace korvane::ui
