#pragma once

#include <cstdint>

namespace korvane {

// Receives the progress of a long step: done out of total.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void SetProgress(std::uint32_t done, std::uint32_t total) = 0;
};

}  // namespace korvane
