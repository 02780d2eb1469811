#pragma once
// The About window: a borderless picture in the shape of a rounded
// rectangle, with a short piece of music. Dragged with the left button,
// closed by the right button or Esc, Space, Tab or Enter.

#include <QWidget>

namespace korvane::ui {

// The window's shape and music, located once at start-up. False when one of
// them is missing from the program's resources.
bool LoadAboutResources();

// Shows the window modal to owner and returns when it has closed. The owner
// takes no input meanwhile; its timers keep running.
void ShowAbout(QWidget* owner);

}  // namespace korvane::ui
