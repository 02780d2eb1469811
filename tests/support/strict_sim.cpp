#include "strict_sim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace korvane::testing {

namespace {

void FailTheTest(const sim::ProtocolViolation& v) {
  std::string bytes;
  for (const std::uint8_t b : v.bytes) bytes += " " + std::to_string(b);
  ADD_FAILURE() << "the host broke the protocol at packet " << v.packet << " [" << bytes << " ]: " << v.what;
}

// Before main: every test of the binary runs strict, and so do the programs it starts.
const bool kStrict = [] {
  ::setenv("KORVANE_SIM_STRICT", "1", 1);
  sim::SetViolationHandler(&FailTheTest);
  return true;
}();

}  // namespace

ExpectedViolations::ExpectedViolations() {
  previous_ = sim::SetViolationHandler([this](const sim::ProtocolViolation& v) {
    const std::lock_guard lock(mutex_);
    seen_.push_back(v);
  });
}

ExpectedViolations::~ExpectedViolations() { sim::SetViolationHandler(std::move(previous_)); }

std::vector<sim::ProtocolViolation> ExpectedViolations::Seen() const {
  const std::lock_guard lock(mutex_);
  return seen_;
}

}  // namespace korvane::testing
