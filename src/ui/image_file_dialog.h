#pragma once
// The file dialog for an image file, as the "..." buttons of the main window
// and of the dump-file prompt open it: titled and filtered for HEX or BIN,
// starting at the current name (or in the working folder when there is
// none), and taking a file that does not exist yet.

#include <QFileDialog>
#include <QString>

namespace korvane::ui {

void SetUpImageFileDialog(QFileDialog& dialog, bool bin, const QString& current);

// A chosen path the settings record can keep (at most 259 UTF-16 units); a
// longer one is refused with a beep rather than cut into another file's name.
bool TakeChosenPath(const QString& chosen);

}  // namespace korvane::ui
