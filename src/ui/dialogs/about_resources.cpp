#include "ui/dialogs/about_resources.h"

#include <QtGlobal>

// The resource file lives in a static library: nothing would pull its
// registration into the program unless it is called by name.
static void RegisterAboutResourceFile() { Q_INIT_RESOURCE(about); }

namespace korvane::ui {

void InitAboutResources() {
  static const bool registered = [] {
    RegisterAboutResourceFile();
    return true;
  }();
  (void)registered;
}

QString AboutPicturePath() { return QStringLiteral(":/about/about.svg"); }
QString AboutMusicPath() { return QStringLiteral(":/about/about.wav"); }

}  // namespace korvane::ui
