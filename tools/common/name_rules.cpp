#include "common/name_rules.h"

#include <system_error>

namespace korvane::tools {

std::size_t FindExtensionDot(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t first = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot <= first) return std::string_view::npos;
  return dot;
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a == b || a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace korvane::tools
