#pragma once
// Where the program's dialogs, prompts and the About window go: centred over
// their owner and kept on the owner's screen.

#include <QWidget>

namespace korvane::ui {

// Moves window, at its current size, centred over owner's frame and inside
// the available part of owner's screen (of the primary screen without an
// owner). With Frame::kLikeOwners, a window not shown yet is centred with the frame
// it will get, taken to be like its owner's.
enum class Frame { kAsIs, kLikeOwners };
void PlaceOverOwner(QWidget* window, const QWidget* owner, Frame frame = Frame::kAsIs);

}  // namespace korvane::ui
