// Host CPU cost of the link on the real clock against the simulated
// programmer (its timing model off): one 512-byte block read, and a receive
// that waits out its deadline. The counter cpu_percent is process CPU time
// over wall time of the measured calls.
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "chipdb/chipdb.h"
#include "link/link.h"
#include "sim/sim.h"

namespace korvane {
namespace {

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double WallSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The real clock with the mandated sleeps taken out, so what remains of a
// block read is the host's own work.
class NoSleepClock final : public Clock {
 public:
  std::uint64_t NowMs() const override { return steady_.NowMs(); }
  bool SleepMs(std::uint32_t /*ms*/, const StopFlag* stop) override {
    return stop == nullptr || !stop->load(std::memory_order_acquire);
  }
  void Pause() override { steady_.Pause(); }

 private:
  SteadyClock steady_;
};

struct Bench {
  explicit Bench(Clock& clock) : port(clock), link(port, clock) {
    LoadChipDatabase(db);
    port.AddProgrammer().InsertChip(sim::MakeChipByName(db, "OM8363H/N3/4"));
    OpenProgrammer(link);
    PrepareUocTarget(link);
  }
  ChipDatabase db;
  sim::SimPort port;
  ProgrammerLink link;
};

void BlockRead(benchmark::State& state, Clock& clock) {
  Bench b(clock);
  std::vector<std::uint8_t> block(512);
  const double cpu0 = ProcessCpuSeconds();
  const double wall0 = WallSeconds();
  for (auto _ : state) {
    if (ReadChipBytes(b.link, block.data(), kCodeBase, 512) != LinkStatus::kOk) {
      state.SkipWithError("block read failed");
      break;
    }
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["cpu_percent"] = 100.0 * (ProcessCpuSeconds() - cpu0) / (WallSeconds() - wall0);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
}

void BM_BlockReadSteadyClock(benchmark::State& state) {
  SteadyClock clock;
  BlockRead(state, clock);
}
BENCHMARK(BM_BlockReadSteadyClock)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BlockReadWithoutPauses(benchmark::State& state) {
  NoSleepClock clock;
  BlockRead(state, clock);
}
BENCHMARK(BM_BlockReadWithoutPauses)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_ReceiveWaitsOutDeadline(benchmark::State& state) {
  SteadyClock clock;
  Bench b(clock);
  b.port.Programmer(0).Faults().stallAtCommand = 0;
  CommandPacket packet{0x91, 5, 0, 0, 0, 0, 0};
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    const double cpu0 = ProcessCpuSeconds();
    const double wall0 = WallSeconds();
    if (LinkCommand(b.link, packet) != LinkStatus::kSynchronization) {
      state.SkipWithError("the stalled programmer answered");
      break;
    }
    cpu += ProcessCpuSeconds() - cpu0;
    wall += WallSeconds() - wall0;
  }
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
}
BENCHMARK(BM_ReceiveWaitsOutDeadline)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
