#pragma once
// Every test binary that may run the simulated programmer is built with
// strict_sim.cpp: a protocol violation the simulator records fails the test
// that caused it, and the programs a test starts abort on one. A test that
// means to break the protocol collects the violations instead.

#include <mutex>
#include <vector>

#include "sim/sim.h"

namespace korvane::testing {

// While alive, violations are kept here instead of failing the test.
class ExpectedViolations {
 public:
  ExpectedViolations();
  ~ExpectedViolations();
  ExpectedViolations(const ExpectedViolations&) = delete;
  ExpectedViolations& operator=(const ExpectedViolations&) = delete;

  std::vector<sim::ProtocolViolation> Seen() const;

 private:
  mutable std::mutex mutex_;
  std::vector<sim::ProtocolViolation> seen_;
  sim::ViolationHandler previous_;
};

}  // namespace korvane::testing
