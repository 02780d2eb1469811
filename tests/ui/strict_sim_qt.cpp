// The window tests run the simulated programmer too: a protocol violation
// ends the test binary with the violation named, and the programs a test
// starts abort on one.
#include <QtGlobal>
#include <cstdlib>
#include <string>

#include "sim/sim.h"

namespace {

void FailTheRun(const korvane::sim::ProtocolViolation& v) {
  std::string bytes;
  for (const std::uint8_t b : v.bytes) bytes += " " + std::to_string(b);
  qFatal("the host broke the protocol at packet %lld [%s ]: %s", static_cast<long long>(v.packet),
         bytes.c_str(), v.what.c_str());
}

const bool kStrict = [] {
  ::setenv("KORVANE_SIM_STRICT", "1", 1);
  korvane::sim::SetViolationHandler(&FailTheRun);
  return true;
}();

}  // namespace
