/*
 * Builds the default output name by cutting at the extension's dot: "a.bin" gives "a.hex".
 */
#include "imgconv/imgconv_names.h"

#include "common/name_rules.h"

namespace korvane {

std::string DeriveHexName(std::string_view input) {
  const std::size_t dot = tools::FindExtensionDot(input);
  std::string name(input.substr(0, dot == std::string_view::npos ? input.size() : dot));
  name += ".hex";
  return name;
}

}  // namespace korvane
