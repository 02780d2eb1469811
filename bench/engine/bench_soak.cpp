// A long-lived program's memory: a few thousand commands (Sign, Blank, Read
// in turn) through one engine on the simulated programmer and the virtual
// clock, as a desktop session that runs all day does them. Prints the heap in
// use and the resident size every 500 commands and the slope over the run in
// KB per 1000 commands; the goal is at most 100 KB. --trace keeps the
// simulator's exchange trace, as a test that asks for it does, to show what
// it costs.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "bench_operator.h"
#include "chipdb/chipdb.h"
#include "core/clock.h"
#include "engine/command_dispatch.h"
#include "engine/engine_context.h"
#include "link/link.h"
#include "sim/sim.h"

namespace korvane {
namespace {

std::size_t HeapInUse() { return mallinfo2().uordblks; }

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

int Soak(std::size_t commands, bool keepTrace) {
  ChipDatabase database;
  if (LoadChipDatabase(database) != ChipDbStatus::kOk) return 1;
  VirtualClock clock;
  sim::SimPort port(clock);
  sim::SimProgrammer& programmer = port.AddProgrammer();
  programmer.KeepTrace(keepTrace);
  programmer.InsertChip(sim::MakeChipByName(database, "OM8363H/N3/4"));
  ProgrammerLink link(port, clock);
  SharedWords shared;
  link.SetStopFlag(&shared.stopRequest);
  const std::filesystem::path dump =
      std::filesystem::temp_directory_path() / ("korvane_soak_" + std::to_string(::getpid()) + ".bin");
  bench::BenchOperator op;
  op.presets = {
      .mode = ChipMode::kUoc, .codeSize = 0x18000, .charSize = 0x2400, .autoset = true, .fileName = dump};
  EngineContext context(link, op, op, op, database, clock, shared);
  if (OpenProgrammer(link) == kNoUsbHandle) return 1;

  constexpr OperatorCommand kTurns[] = {OperatorCommand::kSign, OperatorCommand::kBlank,
                                        OperatorCommand::kRead};
  constexpr std::size_t kWarmUp = 100;
  constexpr std::size_t kReportEvery = 500;
  std::size_t heapStart = 0;
  std::printf("%10s %14s %14s\n", "commands", "heap KB", "resident KB");
  for (std::size_t n = 0; n <= commands + kWarmUp; ++n) {
    if (n == kWarmUp) heapStart = HeapInUse();
    if (n >= kWarmUp && (n - kWarmUp) % kReportEvery == 0) {
      std::printf("%10zu %14zu %14zu\n", n - kWarmUp, HeapInUse() / 1024, ResidentBytes() / 1024);
    }
    if (n == commands + kWarmUp) break;
    context.shared.pendingCommand.store(0);
    static_cast<void>(RunCommand(context, kTurns[n % std::size(kTurns)]));
  }
  const double slope = (static_cast<double>(HeapInUse()) - static_cast<double>(heapStart)) / 1024.0 * 1000.0 /
                       static_cast<double>(commands);
  std::printf("heap slope: %.1f KB per 1000 commands (goal <= 100)%s\n", slope,
              keepTrace ? ", exchange trace kept" : "");
  std::filesystem::remove(dump);
  CloseProgrammer(link);
  return slope <= 100.0 || keepTrace ? 0 : 2;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  std::size_t commands = 3000;
  bool trace = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--trace") == 0) {
      trace = true;
    } else {
      commands = std::stoul(argv[i]);
    }
  }
  return korvane::Soak(commands, trace);
}
