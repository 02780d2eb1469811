#pragma once
// Drives a modal window from inside its own loop: the step runs once the
// window is up, and the window is closed afterwards whatever the step did, so
// a failed check ends the case instead of leaving it waiting.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

namespace korvane::ui::testing {

// step gets the modal window (nullptr when none came up).
inline void WhenModal(std::function<void(QWidget*)> step) {
  QTimer::singleShot(0, [step = std::move(step)] {
    QWidget* window = QApplication::activeModalWidget();
    step(window);
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog != nullptr && dialog == window) dialog->reject();
  });
}

}  // namespace korvane::ui::testing
