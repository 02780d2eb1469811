#pragma once
// Where the program's dialogs and the About window go: centred over their
// owner and kept on the owner's screen.

#include <QWidget>

namespace korvane::ui {

// Moves window, at its current size, centred over owner's frame and inside
// the available part of owner's screen (of the primary screen without an
// owner).
void PlaceOverOwner(QWidget* window, const QWidget* owner);

}  // namespace korvane::ui
