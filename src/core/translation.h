#pragma once
// The operator's language. The texts of texts.def are English; a gettext catalog
// (korvane.mo, msgctxt = the text's id) puts translations in their place for the
// whole process. A translated format is used only when it takes the English
// text's conversions, so a faulty catalog can never mismatch the arguments.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class MoCatalog;

// The catalog languages the environment asks for, best first (e.g. "de_DE", "de"),
// read as gettext does: LANGUAGE (a colon list) unless the locale of LC_ALL,
// LC_MESSAGES or LANG is C or POSIX, else that locale. Empty means English.
std::vector<std::string> CatalogLanguages(const std::function<const char*(const char*)>& getenv);

// Puts the catalog's translations in place of the English texts. Returns the ids
// whose translation was refused because its conversions differ from the English
// text's (kinds, order or count); those texts stay English.
std::vector<unsigned> UseCatalog(const MoCatalog& catalog);

// Back to the English texts.
void UseEnglish();

// Reads korvane.mo of the operator's language from the locale folder
// ($KORVANE_LOCALEDIR, else the installed one) and uses it. A catalog that can't
// be used, or a refused text, is told once on standard error, each line starting
// with program. Returns the language used ("de"), empty for English.
std::string UseOperatorLanguage(std::string_view program);

}  // namespace korvane
