/*
 * Positions a window from its current size, so callers must size it first; without any screen the
 * window stays where it is.
 */
#include "ui/dialogs/owner_centre.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui/dialog_units.h"

namespace korvane::ui {

void PlaceOverOwner(QWidget* window, const QWidget* owner) {
  QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect ownerFrame = owner != nullptr ? owner->frameGeometry() : screen->availableGeometry();
  window->move(CentredOver(ownerFrame, window->size(), screen->availableGeometry()));
}

}  // namespace korvane::ui
