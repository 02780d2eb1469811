#pragma once
// The program's own pictures, by the ids the forms name them with. Each is a
// scalable drawing with a transparent background, so it sits on any
// button-face or menu colour without the old flood-fill.

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace korvane::ui {

// Application, state and button icons; dialog and menu pictures; prompt
// pictures.
QIcon PictureIcon(int id);
// The picture drawn at exactly this size (device-independent pixels).
QPixmap PicturePixmap(int id, QSize size);
// Whether the drawing exists and renders.
bool PictureAvailable(int id);

}  // namespace korvane::ui
