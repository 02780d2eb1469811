/*
 * Compares two paths as text first, then through the file system.
 */
#include "common/name_rules.h"

#include <system_error>

namespace korvane::tools {

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a == b || a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code ec;
  // A failed lookup sets ec and counts as different.
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace korvane::tools
