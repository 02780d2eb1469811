#pragma once
// One line of the history: what a command did to which chip with which file,
// as either front-end tells it.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/command_outcome.h"

namespace korvane {

struct HistoryEntry {
  std::string time;                  // local time with its zone: 2026-12-18T23:10:05+01:00
  std::string program;               // korvane-cli or korvane
  std::string programmer;            // serial number; empty when none was open
  std::string command;               // sign, read, ...
  std::string chip;                  // the chip type the command ran as, by its CLI name
  std::vector<std::string> records;  // the chip-table records identified
  std::string file;                  // absolute; empty when the command had none
  std::optional<std::uint64_t> fileSize;
  std::string fileSha256;  // empty when the file could not be read
  std::vector<std::string> written;
  std::string outcome;
  // Whether a chip answered the command's signature read; empty when none was made.
  std::optional<bool> chipAnswered;
  std::array<std::uint32_t, kOutcomeAreas> mismatches{};
  std::uint64_t durationMs = 0;
};

// What the front-end knows of a run beside its outcome.
struct RunFacts {
  std::string_view program;
  std::string programmer;
  std::string_view command;
  std::string_view chip;
  std::filesystem::path file;  // the image file of the command, if it has one
  std::chrono::system_clock::time_point started;
  std::uint64_t durationMs = 0;
};

// The entry of a finished command. The file is digested as the command left
// it: the dump a Read saved, the image a Write took.
HistoryEntry HistoryEntryOf(const CommandOutcome& outcome, const RunFacts& facts);

// The command as korvane-cli names it: sign, read, blank, erase, write, verify, info.
std::string_view HistoryCommandName(OperatorCommand command);

// ISO 8601 in the local zone, seconds and the zone's offset.
std::string LocalTimeText(std::chrono::system_clock::time_point when);

// One JSON object, no line end.
std::string HistoryLine(const HistoryEntry& entry);
// A line as HistoryLine wrote it; empty for anything else.
std::optional<HistoryEntry> ParseHistoryLine(std::string_view line);

}  // namespace korvane
