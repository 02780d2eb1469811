/*
 * Locates the dot before a file name's extension, ignoring dots in folder names.
 */
#include "image/image.h"

namespace korvane {

std::size_t FindExtensionDot(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t first = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  // In "a.b/c" the dot at 1 lies before first = 4, and in ".rc" it equals first, so neither
  // counts.
  if (dot == std::string_view::npos || dot <= first) return std::string_view::npos;
  return dot;
}

}  // namespace korvane
