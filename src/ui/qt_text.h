#pragma once
// The one place where the engine's UTF-8 texts and paths become Qt strings
// and back.

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/text_table.h"

namespace korvane::ui {

inline QString ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string ToUtf8(const QString& text) { return text.toStdString(); }

inline QString PathToQString(const std::filesystem::path& path) {
  const std::u8string bytes = path.u8string();
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

inline std::filesystem::path QStringToPath(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(bytes.constData()),
                                             static_cast<std::size_t>(bytes.size())));
}

// A text of the text table as the window shows it.
template <unsigned Id>
QString QText() {
  return ToQString(Text<Id>());
}

// The filters of the file dialogs are stored as pairs of description and
// patterns separated by zero characters ("HEX\0*.hex;*.ihx\0All\0*.*"); Qt
// takes one "Description (*.a *.b)" per filter. The first pair stays first,
// which makes it the preselected one.
QStringList DialogFilters(std::string_view stored);

}  // namespace korvane::ui
