#pragma once
// The row of one programmer in the table a gang run ends with, as the
// end-to-end tests read it.

#include <sstream>
#include <string>
#include <vector>

namespace korvane {

// The row that starts with serial, split at its blanks; empty when none does.
inline std::vector<std::string> SummaryRow(const std::string& out, const std::string& serial) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(serial + "  ", 0) != 0) continue;
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; in >> cell;) cells.push_back(cell);
    return cells;
  }
  return {};
}

}  // namespace korvane
