// MoCatalog::Parse over any bytes, then every text of the table looked up in
// the catalog and its conversions compared, as putting a catalog in use does:
// a catalog file is outside input, so no bytes may make the reader or the
// format check read past the data. (Not UseCatalog itself: it keeps every set
// of texts it installs alive to the end of the process.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/mo_catalog.h"
#include "core/text_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto catalog = korvane::MoCatalog::Parse(bytes);
  if (!catalog) return 0;
  std::size_t found = 0;
  for (const korvane::TextEntry& entry : korvane::text_detail::kEntries) {
    const auto text = catalog->Find(std::to_string(entry.id), entry.text);
    if (!text) continue;
    ++found;
    (void)korvane::text_detail::SameConversions(entry.text, *text);
  }
  if (found > catalog->size()) __builtin_trap();
  return 0;
}
