#pragma once
// Where the About window's picture and tune are kept among the program's
// resources.

#include <QString>

namespace korvane::ui {

// Registers the About resources of this library with Qt; safe to call again.
void InitAboutResources();

QString AboutPicturePath();
QString AboutMusicPath();

}  // namespace korvane::ui
