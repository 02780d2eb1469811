#pragma once
// One family on the simulated programmer with its timing model on, driven in
// real time through the engine's command dispatch: a chip of the family at
// the largest sizes the presets offer, a test image made for it, and the
// probes that show where a run's time goes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_operator.h"
#include "chipdb/chipdb.h"
#include "core/clock.h"
#include "engine/engine_context.h"
#include "late_reply_port.h"
#include "link/link.h"
#include "protocol_floor.h"
#include "sim/sim.h"
#include "timing_probes.h"
#include "tuned_clock.h"

namespace korvane::bench {

// What one timed command came to.
struct RunFigures {
  double measuredMs = 0;
  ProtocolFloor floor;
  // Where the measured time went, as the probes saw it.
  double portWriteMs = 0;           // inside port writes: the simulator's modelled device time
  double portOtherMs = 0;           // reads, purges, queue checks
  double receivePauseMs = 0;        // the link's sleeps of the mandated length
  std::uint64_t receivePauses = 0;  // their count, to hold against the floor's received pieces
  double pollMs = 0;                // waits of the receive loop for an empty queue
  std::uint64_t polls = 0;
  double otherSleepMs = 0;  // any other sleep the engine asked for
  double virtualMs = -1;    // the same run on virtual time; negative when not run
  std::string failure;      // empty when the command reached its proper end
};

// How the timing model reaches the host: charged inside the write that
// completes a packet, as the simulator does it, or with the answer showing
// up in the receive queue only once the device is done (late_reply_port.h).
enum class ReplyTiming : std::uint8_t { kInsideWrite, kLate };

// The clock the engine and the link run on: the program's own, the variant
// of tuned_clock.h, or virtual time for the simulator too. On virtual time a
// run takes exactly the time the simulator charges plus the sleeps the host
// asks for, which checks the floor's reading of the trace.
enum class HostClock : std::uint8_t { kSteady, kTuned, kVirtual };

// The port the link talks through, given the simulator that answers behind
// it; unset, the link talks to the simulator itself. Virtual-time rigs
// always do.
using TransportHook = std::function<UsbPort&(sim::SimPort&)>;
void SetTransport(TransportHook hook);

class FamilyRig {
 public:
  // folder: where the image file and the dump go; it must exist.
  FamilyRig(const ChipDatabase& database, ChipMode mode, ReplyTiming replies, HostClock host,
            std::filesystem::path folder);
  FamilyRig(const FamilyRig&) = delete;
  FamilyRig& operator=(const FamilyRig&) = delete;
  ~FamilyRig();

  // Empty when the rig is ready; otherwise why not.
  const std::string& SetupError() const { return setupError_; }
  const std::string& ChipName() const { return chipName_; }
  std::uint32_t CodeSize() const { return operator_.presets.codeSize; }
  std::uint32_t CharSize() const { return operator_.presets.charSize; }

  // An erased chip written from the test image, with the verify that follows.
  RunFigures TimeWrite();
  // The chip holding the test image, read and saved to a BIN dump.
  RunFigures TimeRead();

 private:
  RunFigures TimeCommand(OperatorCommand command);
  std::string CheckEnding() const;

  const ChipDatabase& database_;
  const ReplyTiming replies_;
  const HostClock host_;
  SteadyClock steady_;
  TunedClock tuned_;
  VirtualClock virtual_;
  ProbeClock clock_;
  // The simulator spends its device time on the plain clock, so the probe
  // clock sees only the waits of the engine and the link.
  sim::SimPort sim_;
  LateReplyPort late_;
  ProbePort port_;
  sim::SimProgrammer& programmer_;
  ProgrammerLink link_{port_, clock_};
  SharedWords shared_;
  BenchOperator operator_;
  EngineContext context_{link_, operator_, operator_, operator_, database_, clock_, shared_};
  std::filesystem::path folder_;
  std::filesystem::path imageFile_;
  std::filesystem::path dumpFile_;
  std::vector<std::uint8_t> image_;
  std::string chipName_;
  std::string setupError_;
};

}  // namespace korvane::bench
