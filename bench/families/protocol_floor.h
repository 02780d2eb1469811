#pragma once
// The least time a perfect host could take for the exchanges a run made,
// from the simulator's trace: the modelled USB time of every exchange, the
// modelled flash programming time, and the pause the protocol demands after
// every received piece (a reply and its acknowledge are received apart, and a
// reply that is queued whole still arrives as at least one piece).

#include <cstdint>
#include <vector>

#include "sim/sim.h"

namespace korvane::bench {

struct ProtocolFloor {
  std::uint64_t exchanges = 0;
  std::uint64_t receives = 0;  // received pieces, each followed by the mandated pause
  std::uint64_t bytes = 0;     // on the wire, both directions
  std::uint64_t uploads = 0;   // exchanges that carry a data block to the device
  std::uint64_t programmedBytes = 0;
  double usbMs = 0;     // frame latency each way plus the bytes at the bulk rate
  double deviceMs = 0;  // flash programming
  double pauseMs = 0;   // mandated pauses after received pieces

  double TotalMs() const { return usbMs + deviceMs + pauseMs; }
};

ProtocolFloor FloorOf(const std::vector<sim::TraceEntry>& trace, const sim::TimingModel& timing);

}  // namespace korvane::bench
