#include "history/history_entry.h"

#include <ctime>

#include "core/json_text.h"
#include "history/sha256.h"

namespace korvane {

namespace {

// Indexed in step with the mismatches array, and used as JSON keys for both writing and reading.
// Reordering the names would assign the counts of older lines to the wrong area.
constexpr std::array<std::string_view, kOutcomeAreas> kAreaNames = {"code", "char", "p26"};

std::string StringList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += JsonQuote(items[i]);
  }
  return out + "]";
}

// A missing member or one that is no array has no items and gives an empty list; items that are
// not strings are dropped without failing the line.
std::vector<std::string> Strings(const JsonNode& node) {
  std::vector<std::string> out;
  for (const JsonNode& item : node.items) {
    if (item.kind == JsonNode::Kind::kString) out.push_back(item.text);
  }
  return out;
}

// Numbers arrive as doubles, so counts are exact up to 2^53 and a fraction is cut off: 12.7 gives
// 12. A negative number or another kind gives 0.
std::uint64_t Count(const JsonNode& node) {
  return node.kind == JsonNode::Kind::kNumber && node.number >= 0 ? static_cast<std::uint64_t>(node.number)
                                                                  : 0;
}

}  // namespace

std::string_view HistoryCommandName(OperatorCommand command) {
  switch (command) {
    case OperatorCommand::kSign:
      return "sign";
    case OperatorCommand::kRead:
      return "read";
    case OperatorCommand::kBlank:
      return "blank";
    case OperatorCommand::kErase:
      return "erase";
    case OperatorCommand::kWrite:
      return "write";
    case OperatorCommand::kVerify:
      return "verify";
    case OperatorCommand::kFileInfo:
      return "info";
    case OperatorCommand::kNone:
      break;
  }
  return "none";
}

std::string LocalTimeText(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return {};
  char text[40];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0) return {};
  // %z gives +0100; ISO 8601 with the colon reads the same everywhere.
  std::string out(text);
  // The colon goes before the last two digits: "+0100" becomes "+01:00".
  if (out.size() >= 5) out.insert(out.size() - 2, ":");
  return out;
}

HistoryEntry HistoryEntryOf(const CommandOutcome& outcome, const RunFacts& facts) {
  HistoryEntry entry;
  entry.time = LocalTimeText(facts.started);
  entry.program = facts.program;
  entry.programmer = facts.programmer;
  entry.command = facts.command;
  entry.chip = facts.chip;
  entry.records = outcome.chipNames;
  if (!facts.file.empty()) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(facts.file, error);
    entry.file = (error ? facts.file : absolute).string();
    if (const std::optional<FileDigest> digest = DigestFile(facts.file)) {
      entry.fileSize = digest->size;
      entry.fileSha256 = digest->sha256;
    }
  }
  for (const std::filesystem::path& written : outcome.filesWritten) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(written, error);
    entry.written.push_back((error ? written : absolute).string());
  }
  entry.outcome = OutcomeName(outcome.kind);
  entry.chipAnswered = outcome.chipAnswered;
  entry.mismatches = outcome.mismatches;
  entry.durationMs = facts.durationMs;
  return entry;
}

std::string HistoryLine(const HistoryEntry& entry) {
  std::string out = "{\"time\":" + JsonQuote(entry.time);
  out += ",\"program\":" + JsonQuote(entry.program);
  out += ",\"programmer\":" + JsonQuote(entry.programmer);
  out += ",\"command\":" + JsonQuote(entry.command);
  out += ",\"chip\":" + JsonQuote(entry.chip);
  out += ",\"records\":" + StringList(entry.records);
  out += ",\"file\":";
  if (entry.file.empty()) {
    out += "null";
  } else {
    out += "{\"name\":" + JsonQuote(entry.file);
    out += ",\"size\":" + (entry.fileSize ? std::to_string(*entry.fileSize) : std::string("null"));
    out += ",\"sha256\":" + (entry.fileSha256.empty() ? std::string("null") : JsonQuote(entry.fileSha256));
    out += "}";
  }
  out += ",\"written\":" + StringList(entry.written);
  out += ",\"outcome\":" + JsonQuote(entry.outcome);
  out += ",\"chipAnswered\":";
  out += !entry.chipAnswered ? "null" : *entry.chipAnswered ? "true" : "false";
  out += ",\"mismatches\":{";
  for (std::size_t i = 0; i < kOutcomeAreas; ++i) {
    if (i > 0) out += ',';
    out += JsonQuote(kAreaNames[i]) + ":" + std::to_string(entry.mismatches[i]);
  }
  out += "},\"durationMs\":" + std::to_string(entry.durationMs) + "}";
  return out;
}

std::optional<HistoryEntry> ParseHistoryLine(std::string_view line) {
  const std::optional<JsonNode> json = ParseJson(line);
  if (!json || json->kind != JsonNode::Kind::kObject) return std::nullopt;
  const JsonNode& j = *json;
  if (j["time"].kind != JsonNode::Kind::kString || j["command"].kind != JsonNode::Kind::kString ||
      j["outcome"].kind != JsonNode::Kind::kString) {
    return std::nullopt;
  }
  HistoryEntry entry;
  entry.time = j["time"].text;
  entry.program = j["program"].text;
  entry.programmer = j["programmer"].text;
  entry.command = j["command"].text;
  entry.chip = j["chip"].text;
  entry.records = Strings(j["records"]);
  const JsonNode& file = j["file"];
  entry.file = file["name"].text;
  if (file["size"].kind == JsonNode::Kind::kNumber) entry.fileSize = Count(file["size"]);
  entry.fileSha256 = file["sha256"].text;
  entry.written = Strings(j["written"]);
  entry.outcome = j["outcome"].text;
  if (j["chipAnswered"].kind == JsonNode::Kind::kBool) entry.chipAnswered = j["chipAnswered"].flag;
  for (std::size_t i = 0; i < kOutcomeAreas; ++i) {
    entry.mismatches[i] = static_cast<std::uint32_t>(Count(j["mismatches"][kAreaNames[i]]));
  }
  entry.durationMs = Count(j["durationMs"]);
  return entry;
}

}  // namespace korvane
