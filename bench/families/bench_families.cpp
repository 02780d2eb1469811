// A full Write (with its verify) and a full Read of every chip family at the
// largest sizes the presets offer, in real time over the simulated programmer
// with its timing model on, beside the protocol's floor for the same
// exchanges (see protocol_floor.h). Goal: measured at most 1.05 x floor for
// every family. After the runs a table shows the figures with where the time
// went; a run that does not reach its proper end is reported as an error.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "chipdb/chipdb.h"
#include "family_rig.h"
#include "settings/chip_presets.h"
#ifdef KORVANE_BENCH_USBEMU
#include "emulated_bus.h"
#include "usb/libusb_port.h"
#include "usb/usb_ids.h"
#include "usbemu_round_trips.h"
#endif

namespace korvane::bench {
namespace {

#ifdef KORVANE_BENCH_USBEMU
// The real path must cost what the in-process one does.
constexpr double kGoalRatio = 1.03;
#else
constexpr double kGoalRatio = 1.05;
#endif

struct Row {
  std::string family;
  std::string replies;  // and the host clock when it is not the program's own
  std::string command;
  std::string chip;
  std::uint32_t codeSize = 0;
  std::uint32_t charSize = 0;
  RunFigures figures;
#ifdef KORVANE_BENCH_USBEMU
  usbemu::TransferCounts usb;  // what the emulated device answered during the run
#endif
};

std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

const ChipDatabase& Database() {
  static const ChipDatabase database = [] {
    ChipDatabase loaded;
    if (LoadChipDatabase(loaded) != ChipDbStatus::kOk) std::fprintf(stderr, "the chip table did not load\n");
    return loaded;
  }();
  return database;
}

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("korvane-bench-families-" + std::to_string(::getpid()));
  return folder;
}

#ifdef KORVANE_BENCH_USBEMU
usbemu::TransferCounts Difference(const usbemu::TransferCounts& after, const usbemu::TransferCounts& before) {
  return {after.ioctls - before.ioctls,
          after.outTransfers - before.outTransfers,
          after.inTransfers - before.inTransfers,
          after.inAnswered - before.inAnswered,
          after.controlTransfers - before.controlTransfers,
          after.purges - before.purges,
          after.frames - before.frames};
}

#endif

void TimeFamily(benchmark::State& state, ChipMode mode, OperatorCommand command, ReplyTiming replies,
                HostClock host) {
  std::error_code error;
  std::filesystem::create_directories(Folder(), error);
  double virtualMs = -1;
  if (replies == ReplyTiming::kInsideWrite) {
    FamilyRig model(Database(), mode, replies, HostClock::kVirtual, Folder());
    const RunFigures run = command == OperatorCommand::kWrite ? model.TimeWrite() : model.TimeRead();
    if (run.failure.empty()) virtualMs = run.measuredMs;
  }
  FamilyRig rig(Database(), mode, replies, host, Folder());
  // One timed run per iteration; the benchmark is registered with one iteration.
  while (state.KeepRunning()) {
#ifdef KORVANE_BENCH_USBEMU
    const usbemu::TransferCounts before = SharedBus().Counts();
#endif
    RunFigures figures = command == OperatorCommand::kWrite ? rig.TimeWrite() : rig.TimeRead();
    figures.virtualMs = virtualMs;
    state.SetIterationTime(figures.measuredMs / 1000.0);
    Row row;
    row.family = ChipTypeOf(mode).label;
    row.replies = std::string(replies == ReplyTiming::kLate ? "late" : "write") +
                  (host == HostClock::kTuned ? "+tuned" : "");
    row.command = command == OperatorCommand::kWrite ? "Write" : "Read";
    row.chip = rig.ChipName();
    row.codeSize = rig.CodeSize();
    row.charSize = rig.CharSize();
    row.figures = figures;
#ifdef KORVANE_BENCH_USBEMU
    row.usb = Difference(SharedBus().Counts(), before);
#endif
    Rows().push_back(std::move(row));
    if (!figures.failure.empty()) {
      state.SkipWithError(figures.failure.c_str());
      break;
    }
    state.counters["floor_ms"] = figures.floor.TotalMs();
    state.counters["ratio"] = figures.floor.TotalMs() > 0 ? figures.measuredMs / figures.floor.TotalMs() : 0;
  }
}

#ifdef KORVANE_BENCH_USBEMU
// Per exchange: the usbfs requests and transfers of the run, and the run's
// time on full-speed hardware modelled from them (each transfer in whole
// frames, plus the device's programming time and the protocol's pauses)
// against the floor, beside the ratio measured over the emulation.
void PrintUsbCounts(const Row& row, double inPortMs) {
  const RunFigures& f = row.figures;
  if (row.usb.ioctls == 0 || f.floor.exchanges == 0) return;
  const double exchanges = static_cast<double>(f.floor.exchanges);
  const auto per = [&](std::uint64_t n) { return static_cast<double>(n) / exchanges; };
  const double floor = f.floor.TotalMs();
  const double modelled = static_cast<double>(row.usb.frames) + f.floor.deviceMs + f.floor.pauseMs;
  // Every exchange's packet is one OUT transfer; the rest carry uploads.
  const double outPerUpload = f.floor.uploads == 0
                                  ? 0
                                  : 1.0 + static_cast<double>(row.usb.outTransfers - f.floor.exchanges) /
                                              static_cast<double>(f.floor.uploads);
  const double beyond = (inPortMs + f.receivePauseMs - f.floor.usbMs - f.floor.deviceMs - f.floor.pauseMs);
  std::printf(
      "    %s %s per exchange: %.2f ioctls, %.2f OUT (%.2f per upload), %.2f IN (%.2f answered), %.3f "
      "control "
      "(%.3f purges); %.3f ms beyond the floor, %.3f ms after the ioctls' own cost\n"
      "    %s %s ratio to the floor: %.3f modelled on full-speed frames, %.3f emulated\n",
      row.family.c_str(), row.command.c_str(), per(row.usb.ioctls), per(row.usb.outTransfers), outPerUpload,
      per(row.usb.inTransfers), per(row.usb.inAnswered), per(row.usb.controlTransfers), per(row.usb.purges),
      beyond / exchanges, (beyond - static_cast<double>(row.usb.ioctls) * IoctlCostMs()) / exchanges,
      row.family.c_str(), row.command.c_str(), floor > 0 ? modelled / floor : 0,
      floor > 0 ? f.measuredMs / floor : 0);
}
#endif

void PrintTable() {
  if (Rows().empty()) return;
  std::printf("\nFamily sequences against the protocol floor (times in ms; goal: ratio <= %.2f)\n",
              kGoalRatio);
  std::printf(
      "%-19s %-10s %-5s %-17s %6s %5s %5s %5s | %7s %6s %6s %7s %7s | %8s %6s %-6s | %7s %7s %6s %6s %5s\n",
      "family", "reply", "cmd", "chip", "code", "char", "exch", "recv", "usb", "device", "pauses", "floor",
      "virtual", "measured", "ratio", "goal", "in-port", "pauses", "polls", "npoll", "rest");
  for (const Row& row : Rows()) {
    const RunFigures& f = row.figures;
    const double floor = f.floor.TotalMs();
    const double ratio = floor > 0 ? f.measuredMs / floor : 0;
    const double inPort = f.portWriteMs + f.portOtherMs;
    const double rest = f.measuredMs - inPort - f.receivePauseMs - f.pollMs - f.otherSleepMs;
    const char* goal = !f.failure.empty() ? "FAILED" : ratio <= kGoalRatio ? "met" : "missed";
    std::printf(
        "%-19s %-10s %-5s %-17s %6u %5u %5llu %5llu | %7.1f %6.1f %6.0f %7.1f %7.0f | %8.1f %6.3f %-6s | "
        "%7.1f %7.1f %6.1f %6llu %5.1f\n",
        row.family.c_str(), row.replies.c_str(), row.command.c_str(), row.chip.c_str(), row.codeSize,
        row.charSize, static_cast<unsigned long long>(f.floor.exchanges),
        static_cast<unsigned long long>(f.floor.receives), f.floor.usbMs, f.floor.deviceMs, f.floor.pauseMs,
        floor, f.virtualMs, f.measuredMs, ratio, goal, inPort, f.receivePauseMs, f.pollMs,
        static_cast<unsigned long long>(f.polls), rest);
    if (!f.failure.empty()) std::printf("    %s: %s\n", row.family.c_str(), f.failure.c_str());
#ifdef KORVANE_BENCH_USBEMU
    PrintUsbCounts(row, inPort);
#endif
    // On virtual time nothing but the simulator's charges and the host's
    // sleeps moves the clock, in whole milliseconds; a floor further off
    // than that reads the trace wrongly.
    if (f.virtualMs >= 0 && (f.virtualMs < floor - 2 || f.virtualMs > floor + 2)) {
      std::printf("    %s: on virtual time the run took %.0f ms, the floor says %.1f ms\n",
                  row.family.c_str(), f.virtualMs, floor);
    }
    // The floor counts a pause for every piece the protocol receives; the
    // link sleeping a different number of times means one of the two is off.
    if (f.receivePauses != f.floor.receives) {
      std::printf("    %s: the link paused %llu times after received pieces, the floor counts %llu\n",
                  row.family.c_str(), static_cast<unsigned long long>(f.receivePauses),
                  static_cast<unsigned long long>(f.floor.receives));
    }
  }
  std::printf(
      "virtual: the same run on virtual time, the simulator's own account of it (-1: not run).\n"
      "reply: \"write\" charges the modelled device time inside the write that completes a packet (the\n"
      "simulator's model); \"late\" lets the answer show in the receive queue only once the device is done.\n"
      "in-port: time inside port calls; pauses: the link's 10 ms sleeps after received pieces; polls/npoll:\n"
      "waits of the receive loop on an empty queue; rest: everything else (engine, files).\n"
      "chip*: the table's record of the family with its memories enlarged to the preset sizes.\n");
}

}  // namespace
}  // namespace korvane::bench

using korvane::bench::TimeFamily;

// Each family: the full Write with its verify, then the full Read. Over late
// replies, and with the tuned clock, only one family of each link path
// (direct memory commands, SPM transfers), which keeps the whole run to a few
// minutes.
#define KORVANE_FAMILY_BENCH(name, mode, replies, host)                                                     \
  BENCHMARK_CAPTURE(TimeFamily, name##_write_verify, mode, korvane::OperatorCommand::kWrite, replies, host) \
      ->Iterations(1)                                                                                       \
      ->UseManualTime()                                                                                     \
      ->Unit(benchmark::kMillisecond);                                                                      \
  BENCHMARK_CAPTURE(TimeFamily, name##_read, mode, korvane::OperatorCommand::kRead, replies, host)          \
      ->Iterations(1)                                                                                       \
      ->UseManualTime()                                                                                     \
      ->Unit(benchmark::kMillisecond)

using korvane::ChipMode;
using korvane::bench::HostClock;
using korvane::bench::ReplyTiming;

#ifdef KORVANE_BENCH_USBEMU
// The same runs through libusb against the programmer emulated at the
// usbdevfs level (tests/usbemu), one family of each link path.
KORVANE_FAMILY_BENCH(leader_over_usb, ChipMode::kLeader, ReplyTiming::kInsideWrite, HostClock::kSteady);
KORVANE_FAMILY_BENCH(uoc3_over_usb, ChipMode::kUoc3, ReplyTiming::kInsideWrite, HostClock::kSteady);

namespace korvane::bench {
namespace {

// One bus for the process; each rig's simulator gets a device of its own,
// and the one before it is pulled out so that the link finds the new one.
UsbPort& OverEmulatedUsb(sim::SimPort& sim) {
  usbemu::EmulatedBus& bus = SharedBus();
  static std::unique_ptr<UsbPort> usb;
  usb.reset();
  for (std::size_t i = 0; i < bus.DeviceCount(); ++i) bus.Unplug(i);
  std::string error;
  if (bus.AddExternal(sim, error) == nullptr) std::fprintf(stderr, "emulated device: %s\n", error.c_str());
  std::vector<UsbId> ids;
  ParseUsbIdList(kDefaultUsbIds, ids);
  usb = MakeLibusbPort(ids);
  return *usb;
}

}  // namespace
}  // namespace korvane::bench
#else
KORVANE_FAMILY_BENCH(uoc, ChipMode::kUoc, ReplyTiming::kInsideWrite, HostClock::kSteady);
KORVANE_FAMILY_BENCH(painter1, ChipMode::kPainter1, ReplyTiming::kInsideWrite, HostClock::kSteady);
KORVANE_FAMILY_BENCH(painter2, ChipMode::kPainter2, ReplyTiming::kInsideWrite, HostClock::kSteady);
KORVANE_FAMILY_BENCH(leader, ChipMode::kLeader, ReplyTiming::kInsideWrite, HostClock::kSteady);
KORVANE_FAMILY_BENCH(uoc3, ChipMode::kUoc3, ReplyTiming::kInsideWrite, HostClock::kSteady);
KORVANE_FAMILY_BENCH(top_painter, ChipMode::kTopPainter, ReplyTiming::kInsideWrite, HostClock::kSteady);
KORVANE_FAMILY_BENCH(top_fighter, ChipMode::kTopFighter, ReplyTiming::kInsideWrite, HostClock::kSteady);
KORVANE_FAMILY_BENCH(leader_late_replies, ChipMode::kLeader, ReplyTiming::kLate, HostClock::kSteady);
KORVANE_FAMILY_BENCH(top_painter_late_replies, ChipMode::kTopPainter, ReplyTiming::kLate, HostClock::kSteady);
KORVANE_FAMILY_BENCH(leader_late_replies_tuned_clock, ChipMode::kLeader, ReplyTiming::kLate,
                     HostClock::kTuned);
KORVANE_FAMILY_BENCH(top_painter_late_replies_tuned_clock, ChipMode::kTopPainter, ReplyTiming::kLate,
                     HostClock::kTuned);

#endif

int main(int argc, char** argv) {
#ifdef KORVANE_BENCH_USBEMU
  // The emulation rides on umockdev's preload library, in this process too.
  if (!korvane::usbemu::EmulatedBus::InMockEnvironment() && std::getenv("KORVANE_USBEMU_REEXEC") == nullptr) {
    ::setenv("KORVANE_USBEMU_REEXEC", "1", 1);
    ::setenv("LD_PRELOAD", "libumockdev-preload.so.0", 1);
    ::execv("/proc/self/exe", argv);
    return 127;
  }
  korvane::bench::SetTransport(&korvane::bench::OverEmulatedUsb);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  korvane::bench::PrintTable();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(korvane::bench::Folder(), ignored);
  return 0;
}
