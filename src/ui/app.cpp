#include "ui/app.h"

#include <QApplication>

namespace korvane::ui {

int RunDesktop(int argc, char** argv) {
  QApplication application(argc, argv);
  return 255;
}

}  // namespace korvane::ui
