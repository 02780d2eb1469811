#pragma once
// The About window itself: a borderless picture in its rounded outline, moved
// by dragging it with the left button, closed by the right button or by Esc,
// Space, Tab or Enter. Its tune plays while it is open.

#include <QDialog>
#include <QPixmap>
#include <QPoint>

#include "ui/dialogs/about_music.h"

namespace korvane::ui {

class AboutPictureWindow : public QDialog {
  Q_OBJECT

 public:
  explicit AboutPictureWindow(QWidget* owner);

  const AboutMusic& Music() const { return music_; }

  void done(int result) override;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPixmap picture_;
  AboutMusic music_;
  bool dragging_ = false;
  QPoint grip_;  // where the picture was taken hold of, in its own pixels
};

}  // namespace korvane::ui
