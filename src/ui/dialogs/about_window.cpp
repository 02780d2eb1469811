#include "ui/dialogs/about_window.h"

#include <QFile>

#include "ui/dialogs/about_picture_window.h"
#include "ui/dialogs/about_resources.h"
#include "ui/dialogs/about_shape.h"
#include "ui/window_placement.h"

namespace korvane::ui {

bool LoadAboutResources() {
  InitAboutResources();
  return !AboutShape().isEmpty() && QFile::exists(AboutPicturePath()) && QFile::exists(AboutMusicPath());
}

void ShowAbout(QWidget* owner) {
  InitAboutResources();
  AboutPictureWindow window(owner);
  PlaceOverOwner(&window, owner);
  // A modal loop of its own: the owner takes no input, its timers go on.
  window.exec();
}

}  // namespace korvane::ui
