#pragma once
// Qt's own texts (the file dialog, the buttons of a message box) in the
// operator's language, from the translations Qt installs.

#include <string_view>

class QCoreApplication;

namespace korvane::ui {

// Loads qtbase_<language> from Qt's translations folder into application; a
// language Qt has no translation for leaves Qt's texts English.
void UseQtTranslations(QCoreApplication& application, std::string_view language);

}  // namespace korvane::ui
