#include "family_rig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <utility>

#include "engine/command_dispatch.h"
#include "settings/chip_presets.h"

namespace korvane::bench {

namespace {

using Steady = std::chrono::steady_clock;

// The waits the link's receive loop asks for while the queue is empty, once
// its eager polling is over (the login delay of the presets has the same
// length but is slept only after a refused entry, which these runs never see).
constexpr std::uint32_t kSlowPollMs = 5;

// The Leader's last eight words are four signature words, then four more of
// the chip's own, up to the end of its memory.
constexpr std::size_t kLeaderSignatureEnd = 0x7FFC;
constexpr std::size_t kLeaderWords = 0x8000;

std::uint32_t LargestCodeSize(ChipMode mode) {
  std::uint32_t largest = 0;
  for (const CodeSizeEntry& entry : OfferedCodeSizes(mode)) largest = std::max(largest, entry.bytes);
  return largest;
}

std::uint32_t LargestCharSize(ChipMode mode) {
  std::uint32_t largest = 0;
  for (const CharSizeEntry& entry : OfferedCharSizes(mode)) largest = std::max(largest, entry.words);
  return largest;
}

// The record of the family closest to the preset sizes: one whose memories
// hold them with the least to spare, failing that the largest. The table
// may have no chip as large as the largest preset; then the chip is made
// from a copy of that record with its memories enlarged to the presets, so
// that every block of the run lands in a cell that the simulator programs
// and the comparisons afterwards cover the whole transfer. (UOC-Leader and
// UOC-Top Fighter chips have memories of one size, whatever the record says.)
struct ChosenChip {
  std::unique_ptr<sim::SimChip> chip;
  std::string name;
  bool enlarged = false;
};

ChosenChip ChooseChip(const ChipDatabase& database, const BenchPresets& presets) {
  const std::uint32_t code = presets.codeSize;
  const std::uint32_t words = presets.charSize;
  const auto fits = [&](const ChipRecord& r) { return r.code >= code && r.charSize >= words; };
  // Smaller is better: fitting records first, then the least to spare.
  const auto rank = [&](const ChipRecord& r) {
    return fits(r) ? std::pair<std::uint64_t, std::uint64_t>{0, (r.code - code) + (r.charSize - words)}
                   : std::pair<std::uint64_t, std::uint64_t>{1, ~std::uint64_t{0} - r.code - r.charSize};
  };
  const FamilyMask mask = FamilyMaskOf(presets.mode);
  std::optional<ChipRecord> best;
  std::string name;
  std::string series;
  ChipRecordReader reader(database);
  ChipRecord record;
  for (ChipRecordReader::Line line; (line = reader.Next(record)) != ChipRecordReader::Line::kEnd;) {
    if (line != ChipRecordReader::Line::kRecord || record.family != mask) continue;
    if (best && rank(record) >= rank(*best)) continue;
    name = record.name;
    series = record.series;
    best = record;
    best->name = name;
    best->series = series;
  }
  ChosenChip chosen;
  if (!best) return chosen;
  const bool sized = words != 0;
  chosen.enlarged =
      sized && (best->code < code || best->charSize < words || (presets.teletext && best->p26 == 0));
  if (chosen.enlarged) {
    best->code = std::max(best->code, code);
    best->charSize = std::max(best->charSize, words);
    if (presets.teletext) best->p26 = 1;
  }
  chosen.chip = sim::MakeChip(*best);
  chosen.name = name;
  return chosen;
}

bool WriteWhole(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<std::uint8_t> ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where two images part, for a failure message; empty when they are equal.
std::string Difference(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
  if (got == want) return {};
  if (got.size() != want.size()) {
    return std::to_string(got.size()) + " bytes where " + std::to_string(want.size()) + " were expected";
  }
  std::size_t first = got.size();
  std::size_t count = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] == want[i]) continue;
    first = std::min(first, i);
    ++count;
  }
  char text[96];
  std::snprintf(text, sizeof text, "%zu bytes differ, the first at 0x%05zX (0x%02X, expected 0x%02X)", count,
                first, got[first], want[first]);
  return text;
}

sim::TimingModel TimingOn() {
  sim::TimingModel timing;
  timing.enabled = true;
  return timing;
}

double Ms(std::uint64_t us) { return static_cast<double>(us) / 1000.0; }

}  // namespace

namespace {

TransportHook& Transport() {
  static TransportHook hook;
  return hook;
}

}  // namespace

void SetTransport(TransportHook hook) { Transport() = std::move(hook); }

FamilyRig::FamilyRig(const ChipDatabase& database, ChipMode mode, ReplyTiming replies, HostClock host,
                     std::filesystem::path folder)
    : database_(database),
      replies_(replies),
      host_(host),
      clock_(host == HostClock::kTuned     ? static_cast<Clock&>(tuned_)
             : host == HostClock::kVirtual ? static_cast<Clock&>(virtual_)
                                           : steady_),
      sim_(host == HostClock::kVirtual ? static_cast<Clock&>(virtual_) : steady_),
      late_(sim_, TimingOn()),
      port_(Transport() && host != HostClock::kVirtual ? Transport()(sim_)
            : replies == ReplyTiming::kLate            ? static_cast<UsbPort&>(late_)
                                                       : sim_),
      programmer_(sim_.AddProgrammer()),
      folder_(std::move(folder)) {
  link_.SetStopFlag(&shared_.stopRequest);
  link_.SetWatchdog(&shared_.watchdogCounter);
  // The protocol floor is read from the exchanges a run made.
  programmer_.KeepTrace(true);
  BenchPresets& presets = operator_.presets;
  presets.mode = mode;
  presets.codeSize = LargestCodeSize(mode);
  presets.charSize = LargestCharSize(mode);
  imageFile_ = folder_ / "image.bin";
  dumpFile_ = folder_ / "dump.bin";

  ChosenChip chosen = ChooseChip(database_, presets);
  if (chosen.chip == nullptr) {
    setupError_ = "no chip-table record of this family";
    return;
  }
  chipName_ = std::move(chosen.name);
  if (chosen.enlarged) chipName_ += '*';
  sim::SimChip& chip = *chosen.chip;
  // Every cell of the chip gets a value of its own, so a block that went to
  // the wrong place or was skipped shows in the comparisons; the signature
  // words stay the record's, so the image still identifies as this chip.
  std::vector<std::uint8_t> noise = chip.SaveImage();
  std::mt19937 random(static_cast<std::uint32_t>(mode));
  std::uniform_int_distribution<int> byte(0, 0xFF);
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(byte(random));
  if (!chip.LoadImage(noise)) {
    setupError_ = "the chip model took no image of its own size";
    return;
  }
  chip.RestoreSignature();
  // A Leader Write keeps the chip's own last eight words, not the file's; the
  // image holds the erased chip's values there, so the chip after the Write
  // must equal the image byte for byte.
  if (mode == ChipMode::kLeader) {
    for (std::size_t word = kLeaderSignatureEnd; word < kLeaderWords; ++word) {
      chip.Set(sim::SimMemory::kLeader, word, 0xFFFF);
    }
  }
  image_ = chip.SaveImage();
  if (!WriteWhole(imageFile_, image_)) {
    setupError_ = "cannot write the test image to " + imageFile_.string();
    return;
  }
  programmer_.InsertChip(std::move(chosen.chip));
  if (OpenProgrammer(link_) == kNoUsbHandle) setupError_ = "the simulated programmer did not open";
}

FamilyRig::~FamilyRig() { CloseProgrammer(link_); }

RunFigures FamilyRig::TimeWrite() {
  programmer_.Chip()->Erase();
  operator_.presets.fileName = imageFile_;
  RunFigures figures = TimeCommand(OperatorCommand::kWrite);
  if (figures.failure.empty()) {
    if (const std::string difference = Difference(programmer_.Chip()->SaveImage(), image_);
        !difference.empty()) {
      figures.failure = "the chip after the Write differs from the image: " + difference;
    }
  }
  return figures;
}

RunFigures FamilyRig::TimeRead() {
  if (!programmer_.Chip()->LoadImage(image_)) {
    RunFigures figures;
    figures.failure = "the chip took no test image";
    return figures;
  }
  std::error_code ignored;
  std::filesystem::remove(dumpFile_, ignored);
  operator_.presets.fileName = dumpFile_;
  RunFigures figures = TimeCommand(OperatorCommand::kRead);
  if (figures.failure.empty()) {
    if (const std::string difference = Difference(ReadWhole(dumpFile_), image_); !difference.empty()) {
      figures.failure = "the dump differs from the chip: " + difference;
    }
  }
  return figures;
}

RunFigures FamilyRig::TimeCommand(OperatorCommand command) {
  RunFigures figures;
  if (!setupError_.empty()) {
    figures.failure = setupError_;
    return figures;
  }
  const sim::TimingModel timing = TimingOn();
  programmer_.ClearTrace();
  clock_.Reset();
  port_.Reset();
  if (replies_ == ReplyTiming::kLate) {
    late_.SetEnabled(true);
  } else {
    sim_.SetTiming(timing);
  }

  shared_.pendingCommand.store(static_cast<std::uint32_t>(command), std::memory_order_release);
  const Steady::time_point start = Steady::now();
  const std::uint64_t startMs = clock_.NowMs();
  const LinkStatus status = RunCommand(context_, command);
  const Steady::time_point end = Steady::now();
  const std::uint64_t endMs = clock_.NowMs();
  shared_.pendingCommand.store(0, std::memory_order_release);

  late_.SetEnabled(false);
  sim_.SetTiming(sim::TimingModel{});
  figures.measuredMs = host_ == HostClock::kVirtual
                           ? static_cast<double>(endMs - startMs)
                           : std::chrono::duration<double, std::milli>(end - start).count();
  figures.floor = FloorOf(programmer_.Trace(), timing);
  figures.portWriteMs = Ms(port_.Writes().realUs);
  figures.portOtherMs = Ms(port_.Others().realUs);
  figures.pollMs = Ms(clock_.Pauses().realUs);
  figures.polls = clock_.Pauses().calls;
  for (const auto& [ms, tally] : clock_.Sleeps()) {
    if (ms == kReceivePieceDelayMs) {
      figures.receivePauseMs += Ms(tally.realUs);
      figures.receivePauses += tally.calls;
    } else if (ms == kSlowPollMs) {
      figures.pollMs += Ms(tally.realUs);
      figures.polls += tally.calls;
    } else {
      figures.otherSleepMs += Ms(tally.realUs);
    }
  }
  if (status != LinkStatus::kOk) {
    figures.failure = "link status " + std::to_string(static_cast<unsigned>(status));
  } else {
    figures.failure = CheckEnding();
  }
  return figures;
}

std::string FamilyRig::CheckEnding() const {
  const CommandOutcome& outcome = context_.outcome;
  if (outcome.kind != OutcomeKind::kCompleted) {
    return "ended as outcome " + std::to_string(static_cast<unsigned>(outcome.kind));
  }
  if (std::any_of(outcome.mismatches.begin(), outcome.mismatches.end(),
                  [](std::uint32_t n) { return n != 0; })) {
    return "the verify found differences";
  }
  return {};
}

}  // namespace korvane::bench
