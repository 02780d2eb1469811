#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

namespace korvane::ui {

void UseQtTranslations(QCoreApplication& application, std::string_view language) {
  if (language.empty()) return;
  auto* translator = new QTranslator(&application);  // owned by application
  const QString name = QStringLiteral("qtbase_") +
                       QString::fromLatin1(language.data(), static_cast<qsizetype>(language.size()));
  // load() tries qtbase_de_DE, then qtbase_de.
  if (translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

}  // namespace korvane::ui
