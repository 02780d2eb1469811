#pragma once

#include <cstdint>
#include <string_view>

#include "core/null_console.h"

namespace korvane {

// Takes the report and touches every byte, so a bad view shows up under ASan.
class FuzzConsole : public NullConsole {
 public:
  void AppendLog(std::string_view text) override {
    for (char c : text) sum += static_cast<unsigned char>(c);
  }
  std::uint32_t sum = 0;
};

}  // namespace korvane
