#include "ui/qt_text.h"

#include <QStringList>

namespace korvane::ui {

QStringList DialogFilters(std::string_view stored) {
  const QStringList parts = ToQString(stored).split(QChar(u'\0'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(u';', u' ');
    QString description = parts[i];
    // A description that already names its patterns keeps them; Qt reads the
    // patterns from the last parenthesis, so they go last.
    const qsizetype open = description.indexOf(u'(');
    if (open > 0) description = description.left(open).trimmed();
    filters << QStringLiteral("%1 (%2)").arg(description, patterns);
  }
  return filters;
}

}  // namespace korvane::ui
