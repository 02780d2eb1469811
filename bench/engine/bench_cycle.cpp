// The command cycle in real time over the simulated programmer (its timing
// model off, so only the cycle's own cost shows): the processor time an idle,
// connected cycle takes while it keeps the link alive, and how soon a posted
// command writes its first log line. Goals: at most 1 % of one core idle, at
// most 5 ms from posting to the first line.
#include <benchmark/benchmark.h>
#include <ctime>

#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>

#include "chipdb/chipdb.h"
#include "core/clock.h"
#include "core/null_console.h"
#include "engine/command_cycle.h"
#include "engine/engine_context.h"
#include "sim/sim.h"

namespace korvane {
namespace {

using Steady = std::chrono::steady_clock;

// A chip type without a sequence: the command is its header and the rest window.
constexpr auto kNoSequence = static_cast<ChipMode>(9);

class BenchOperator final : public NullConsole, public PresetPanel, public OperatorPrompts {
 public:
  void AppendLog(std::string_view /*text*/) override {
    Steady::time_point none{};
    firstLine.compare_exchange_strong(none, Steady::now());
  }

  ChipMode ReadChipMode() override { return kNoSequence; }
  bool ReadTeletext() override { return true; }
  std::uint32_t ReadCodeSize() override { return 0x20000; }
  std::uint32_t ReadCharSize() override { return 0x2400; }
  bool ReadAutopatch() override { return false; }
  bool ReadAutoset() override { return false; }
  bool ReadBinFormat() override { return false; }
  bool ReadWriteDisabled() override { return false; }
  MemoryArea ReadArea() override { return MemoryArea::kAll; }
  std::filesystem::path ReadFileName() override { return {}; }
  SignScanPresets ReadSignScan() override { return kScanAllGroups; }
  SpmPresets ReadSpmPresets() override { return {}; }
  void EnableCommandControls(bool enable) override { enabled = enable; }
  void RebuildPresets() override {}
  void ApplyAutoset(const ScanResult& /*result*/) override {}

  void PromptManyChips(const StopFlag& /*stop*/) override {}
  void PromptNoChip(const StopFlag& /*stop*/) override {}
  bool PromptOverwrite(const StopFlag& /*stop*/) override { return false; }
  bool PromptUnpatchable(const StopFlag& /*stop*/) override { return false; }
  bool PromptBadSignature(const StopFlag& /*stop*/) override { return false; }
  bool PromptSizeMismatch(std::uint32_t /*mask*/, const StopFlag& /*stop*/) override { return false; }
  bool PromptDumpFile(std::filesystem::path& /*name*/, const StopFlag& /*stop*/) override { return false; }

  std::atomic<Steady::time_point> firstLine{};
  std::atomic<bool> enabled{false};
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Everything a running cycle needs, connected to a simulated programmer.
struct Rig {
  Rig() : port(clock), link(port, clock), context(link, op, op, op, database, clock, shared), cycle(context) {
    LoadChipDatabase(database);
    port.AddProgrammer().InsertChip(sim::MakeChipOfFamily(database, ChipMode::kUoc));
  }

  bool Online() {
    const auto end = Steady::now() + std::chrono::seconds(5);
    while (!(link.IsOpen() && op.enabled)) {
      if (Steady::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  ChipDatabase database;
  SteadyClock clock;
  sim::SimPort port;
  ProgrammerLink link;
  SharedWords shared;
  BenchOperator op;
  EngineContext context;
  CommandCycle cycle;
};

void BM_IdleCycleCpu(benchmark::State& state) {
  Rig rig;
  if (!rig.cycle.Start() || !rig.Online()) {
    state.SkipWithError("the cycle did not come online");
    return;
  }
  for (auto _ : state) {
    const double cpuBefore = ProcessCpuSeconds();
    const auto before = Steady::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Steady::now() - before).count();
    state.SetIterationTime(wall);
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
  }
  rig.cycle.Stop();
}
BENCHMARK(BM_IdleCycleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_PostToFirstLogLine(benchmark::State& state) {
  Rig rig;
  if (!rig.cycle.Start() || !rig.Online()) {
    state.SkipWithError("the cycle did not come online");
    return;
  }
  double worst = 0;
  int round = 0;
  for (auto _ : state) {
    // Wait out the previous command's rest window, then post at a different
    // point of the idle window each round (a keep-alive exchange included).
    while (rig.shared.pendingCommand.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + (round++ * 97) % 480));
    rig.op.firstLine = Steady::time_point{};
    const auto posted = Steady::now();
    if (!rig.cycle.PostCommand(OperatorCommand::kRead)) {
      state.SkipWithError("the command was not taken");
      break;
    }
    while (rig.op.firstLine.load() == Steady::time_point{}) std::this_thread::yield();
    const double delay = std::chrono::duration<double>(rig.op.firstLine.load() - posted).count();
    worst = delay > worst ? delay : worst;
    state.SetIterationTime(delay);
  }
  state.counters["worst_ms"] = worst * 1000.0;
  rig.cycle.Stop();
}
BENCHMARK(BM_PostToFirstLogLine)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
