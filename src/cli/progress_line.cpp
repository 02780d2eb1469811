/*
 * Turns a command's steps and progress into one line of text that fits the terminal. ProgressTimer
 * keeps the start times and the latest step and yields figures, which FitProgressLine words and
 * sets behind the head. Positions above kFullProgress count as full. Begin must come before
 * Figures, or the elapsed time counts from clock time 0.
 */
#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "core/text_table.h"

namespace korvane::cli {

namespace {

constexpr std::size_t kWideBar = 30;
constexpr std::size_t kNarrowBar = 10;
constexpr std::uint64_t kMsPerSecond = 1000;

std::string Bar(std::uint32_t position, std::size_t width) {
  // Rounded down, so the last mark appears only at full: 9999 * 30 / 10000 is 29.
  const std::size_t filled = std::size_t{std::min(position, kFullProgress)} * width / kFullProgress;
  return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
}

std::string Percent(std::uint32_t position) {
  const unsigned percent = std::min(position, kFullProgress) / 100;
  std::string text = std::to_string(percent) + "%";
  // Padded to four columns so the line does not shift: "7%" gets two spaces. The clamp keeps the
  // text no longer than "100%"; a longer one would wrap the unsigned subtraction.
  return std::string(4 - text.size(), ' ') + text;
}

// 1536 bytes per second give (15360 + 512) / 1024 = 15 tenths, shown as 1.5.
std::string KiBPerSecond(std::uint64_t bytesPerSecond) {
  // One decimal, from tenths of a KiB rounded to the nearest.
  const std::uint64_t tenths = (bytesPerSecond * 10 + 512) / 1024;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

std::optional<std::uint32_t> ProgressPosition(std::uint32_t done, std::uint32_t total) {
  if (total == 0) return std::nullopt;
  // Widened first: in 32 bits the product would overflow once done passes 429496.
  const std::uint64_t scaled = std::uint64_t{done} * kFullProgress / total;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(scaled, kFullProgress));
}

std::size_t TerminalColumns(std::FILE* stream) {
  winsize size{};
  if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
}

std::string FormatDuration(std::uint64_t ms, bool roundUp) {
  // 61001 ms becomes 62 s rounded up (1:02) and 61 s rounded down (1:01).
  const std::uint64_t seconds = roundUp ? (ms + kMsPerSecond - 1) / kMsPerSecond : ms / kMsPerSecond;
  const std::uint64_t hours = seconds / 3600;
  const std::uint64_t minutes = seconds / 60 % 60;
  const std::string secondsText = (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60);
  if (hours == 0) return std::to_string(minutes) + ":" + secondsText;
  return std::to_string(hours) + ":" + (minutes < 10 ? "0" : "") + std::to_string(minutes) + ":" +
         secondsText;
}

std::size_t DisplayWidth(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string FitProgressLine(std::string_view head, std::uint32_t position, std::string_view step,
                            const ProgressFigures& figures, std::size_t width) {
  // In the order they are shown; dropped from the least wanted when short.
  enum Part : std::size_t { kStep, kElapsed, kEta, kRate, kParts };
  std::array<std::string, kParts> parts;
  parts[kStep] = std::string(step);
  if (figures.elapsedMs) parts[kElapsed] = FormatText<22410>(FormatDuration(*figures.elapsedMs, false));
  if (figures.elapsedMs && !step.empty()) {
    parts[kEta] =
        figures.etaMs ? FormatText<22411>(FormatDuration(*figures.etaMs, true)) : std::string(Text<22413>());
  }
  if (figures.bytesPerSecond) parts[kRate] = FormatText<22412>(KiBPerSecond(*figures.bytesPerSecond));
  constexpr std::array<Part, kParts> kDropOrder = {kRate, kElapsed, kStep, kEta};

  std::size_t barWidth = kWideBar;
  // Holds parts and barWidth by reference, so each call shows what has been dropped since.
  const auto tail = [&] {
    std::string text = Bar(position, barWidth) + " " + Percent(position);
    for (const std::string& part : parts) {
      if (!part.empty()) text += "  " + part;
    }
    return text;
  };
  std::string right = tail();
  std::string line(head);
  if (width > 0) {
    // The head says what is being done, so the figures make room first; its
    // front is cut only when the narrow bar alone does not leave it room.
    const std::size_t room = width - 1;
    const std::size_t headWidth = DisplayWidth(line);
    // Rounds 0 to 3 clear one part each and round 4 narrows the bar. Without figures the right
    // side takes 37 columns, or 17 with the narrow bar: at width 40 a head of 30 still does not
    // fit, so its first 8 characters are cut below.
    for (std::size_t dropped = 0; headWidth + DisplayWidth(right) > room && dropped <= kParts; ++dropped) {
      if (dropped == kParts) {
        barWidth = kNarrowBar;
      } else {
        parts[kDropOrder[dropped]].clear();
      }
      right = tail();
    }
    const std::size_t used = DisplayWidth(right);
    // The right side alone can exceed the room; the test keeps the unsigned difference from
    // wrapping, and the head is then cut to nothing.
    const std::size_t left = room > used ? room - used : 0;
    // Cut whole characters from the front.
    while (DisplayWidth(line) > left) {
      std::size_t cut = 1;
      while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) ++cut;
      line.erase(0, cut);
    }
  }
  return line + right;
}

void ProgressTimer::Step(const CommandStep& step, std::uint64_t nowMs) {
  // Area 2 and later belong to the pass already running, so its start time is kept.
  if (step.area <= 1) passMs_ = nowMs;
  step_ = step;
}

ProgressFigures ProgressTimer::Figures(std::uint32_t position, std::uint64_t nowMs) const {
  ProgressFigures figures;
  figures.elapsedMs = nowMs - std::min(nowMs, beginMs_);
  if (step_.kind == StepKind::kNone || step_.area == 0) return figures;
  const std::uint64_t inPass = nowMs - std::min(nowMs, passMs_);
  const std::uint64_t passBytes =
      std::max<std::uint64_t>(step_.passBytes, std::uint64_t{step_.bytesBefore} + step_.bytes);
  // With 1000 bytes before, 1000 in this step at position 5000 and a pass of 4000, moved is 1500.
  // After 3000 ms that is 500 bytes per second, and 3000 * 2500 / 1500 = 5000 ms are left.
  const std::uint64_t moved =
      step_.bytesBefore + std::uint64_t{step_.bytes} * std::min(position, kFullProgress) / kFullProgress;
  if (inPass > 0) figures.bytesPerSecond = moved * kMsPerSecond / inPass;
  if (moved > 0) figures.etaMs = inPass * (passBytes - std::min(moved, passBytes)) / moved;
  return figures;
}

}  // namespace korvane::cli
