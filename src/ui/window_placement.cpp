/*
 * Centres a window over its owner's frame, or over the primary screen's available area without
 * one.
 */
#include "ui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui/dialog_units.h"

namespace korvane::ui {

void PlaceOverOwner(QWidget* window, const QWidget* owner, Frame frame) {
  QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect ownerFrame = owner != nullptr ? owner->frameGeometry() : screen->availableGeometry();
  QSize own = window->frameGeometry().size();
  if (frame == Frame::kLikeOwners && !window->isVisible() && owner != nullptr) {
    // Before the first show, frameGeometry() has no decoration yet; an owner frame adding 2x30
    // makes 400x300 count as 402x330.
    own += owner->frameGeometry().size() - owner->geometry().size();
  }
  window->move(CentredOver(ownerFrame, own, screen->availableGeometry()));
}

}  // namespace korvane::ui
