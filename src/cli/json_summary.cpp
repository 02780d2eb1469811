#include "cli/json_summary.h"

#include <array>
#include <cstdio>

#include "chipdb/boot_register.h"
#include "cli/outcome_words.h"
#include "core/json_text.h"
#include "settings/chip_presets.h"

namespace korvane::cli {

namespace {

void Field(std::string& out, std::string_view name) {
  if (out.size() > 1) out += ',';
  out += JsonQuote(name);
  out += ':';
}

void Number(std::string& out, std::string_view name, std::uint64_t value) {
  Field(out, name);
  out += std::to_string(value);
}

void String(std::string& out, std::string_view name, std::string_view value) {
  Field(out, name);
  out += JsonQuote(value);
}

void Strings(std::string& out, std::string_view name, const std::vector<std::string>& values) {
  Field(out, name);
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += JsonQuote(values[i]);
  }
  out += ']';
}

// Words of the scan result that hold each family's sizes: code, char, P26,
// or the total memory alone for UOC-Leader and UOC-Top Fighter.
struct FamilySizes {
  ChipMode mode;
  std::array<int, 3> words;  // -1: none
};
// The order here is the order of the matches in the output.
constexpr std::array<FamilySizes, 7> kFamilySizes{{
    {ChipMode::kUoc, {1, 2, 3}},
    {ChipMode::kPainter1, {4, 5, 6}},
    {ChipMode::kPainter2, {7, 8, 9}},
    {ChipMode::kLeader, {10, -1, -1}},
    {ChipMode::kUoc3, {11, 12, 13}},
    {ChipMode::kTopPainter, {15, 16, 17}},
    {ChipMode::kTopFighter, {14, -1, -1}},
}};

std::string Matches(const ScanResult& scan) {
  std::string out = "[";
  for (const FamilySizes& family : kFamilySizes) {
    if ((scan.Families() & FamilyMaskOf(family.mode)) == 0) continue;
    if (out.size() > 1) out += ',';
    std::string entry = "{";
    const ChipTypeEntry& type = ChipTypeOf(family.mode);
    String(entry, "chip", type.cliName);
    String(entry, "label", type.label);
    // The second index alone decides the form: if it is not -1, the third must be a valid index as
    // well.
    if (family.words[1] < 0) {
      Number(entry, "total", scan.words[static_cast<std::size_t>(family.words[0])]);
    } else {
      Number(entry, "code", scan.words[static_cast<std::size_t>(family.words[0])]);
      Number(entry, "char", scan.words[static_cast<std::size_t>(family.words[1])]);
      Number(entry, "p26", scan.words[static_cast<std::size_t>(family.words[2])]);
    }
    out += entry + "}";
  }
  return out + "]";
}

// The signature words by scan group, as read; null when no scan ran.
std::string Signature(const CommandOutcome& outcome) {
  // null keeps "not read" apart from a signature whose words are all zero.
  if (!outcome.signatureRead) return "null";
  std::string out = "{";
  for (const SignatureGroup& group : kSignatureGroups) {
    Field(out, group.name);
    out += '[';
    // Each group is four words in a row starting at group.first.
    for (std::size_t i = 0; i < 4; ++i) {
      if (i > 0) out += ',';
      out += std::to_string(outcome.signature.words[group.first + i]);
    }
    out += ']';
  }
  return out + "}";
}

std::string_view AreaKey(std::size_t area) {
  switch (area) {
    case 1:
      return "char";
    case 2:
      return "p26";
    // Area 0 is the code area, and an unknown number is named the same.
    default:
      return "code";
  }
}

std::string Differences(const CommandOutcome& outcome) {
  std::string out = "[";
  for (const ListedMismatch& m : outcome.listed) {
    if (out.size() > 1) out += ',';
    std::string entry = "{";
    String(entry, "area", AreaKey(m.area));
    Number(entry, "address", m.address);
    Number(entry, "read", m.read);
    Number(entry, "expected", m.expected);
    out += entry + "}";
  }
  return out + "]";
}

}  // namespace

std::string JsonSummary(const CommandOutcome& outcome, const SummaryExtras& extras) {
  std::string out = "{";
  String(out, "command", extras.command);
  const ChipTypeEntry& type = ChipTypeOf(outcome.chipMode);
  String(out, "chipType", type.cliName);
  String(out, "chipTypeLabel", type.label);
  String(out, "outcome", OutcomeName(outcome.kind));
  Number(out, "exitCode", static_cast<std::uint64_t>(extras.exitCode));
  Number(out, "linkStatus", static_cast<std::uint64_t>(outcome.status));
  String(out, "linkStatusText", extras.linkStatusText);
  Number(out, "fileError", static_cast<std::uint64_t>(outcome.fileError));
  String(out, "fileErrorText", extras.fileErrorText);
  String(out, "fileErrorFile", extras.fileErrorFile);
  Field(out, "mismatches");
  out += "{\"code\":" + std::to_string(outcome.mismatches[0]) +
         ",\"char\":" + std::to_string(outcome.mismatches[1]) +
         ",\"p26\":" + std::to_string(outcome.mismatches[2]) + "}";
  Field(out, "filesWritten");
  out += '[';
  for (std::size_t i = 0; i < outcome.filesWritten.size(); ++i) {
    if (i > 0) out += ',';
    out += JsonQuote(outcome.filesWritten[i].string());
  }
  out += ']';
  Field(out, "matches");
  out += Matches(outcome.scan);
  Strings(out, "chips", outcome.chipNames);
  Field(out, "manyFamilies");
  out += outcome.scan.ManyFamilies() ? "true" : "false";
  Field(out, "signature");
  out += Signature(outcome);
  Field(out, "chipAnswered");
  out += !outcome.chipAnswered ? "null" : *outcome.chipAnswered ? "true" : "false";
  // Only a single UOC / UOC+ or UOC-Leader match has a boot-register value.
  const FamilyMask families = outcome.scan.Families();
  const bool identifies =
      outcome.command == OperatorCommand::kSign || outcome.command == OperatorCommand::kFileInfo;
  const std::uint8_t boot =
      identifies && outcome.signatureRead && (families == kFamilyUoc || families == kFamilyLeader)
          ? BootRegisterValue(outcome.signature, families)
          : 0;
  Number(out, "bootRegister", boot);
  // Names a script can look for; the log keeps the sentence.
  Strings(out, "features", ChipFeatureNames(boot));
  Field(out, "differences");
  out += Differences(outcome);
  Number(out, "bytesMoved", outcome.bytesMoved);
  Number(out, "bytesWritten", outcome.bytesWritten);
  Field(out, "chipChanged");
  out += outcome.chipChanged ? "true" : "false";
  Number(out, "durationMs", outcome.durationMs);
  String(out, "programmerSerial", outcome.programmerSerial);
  Number(out, "stopSignal", static_cast<std::uint64_t>(extras.stopSignal));
  String(out, "log", extras.log);
  return out + "}\n";
}

std::string JsonNotRun(const NotRunSummary& run) {
  std::string_view error = run.error;
  while (!error.empty() && error.back() == '\n') error.remove_suffix(1);
  std::string out = "{";
  String(out, "command", run.command);
  String(out, "outcome", OutcomeName(run.stopSignal != 0 ? OutcomeKind::kStopped : run.outcome));
  Number(out, "exitCode", static_cast<std::uint64_t>(run.exitCode));
  Number(out, "stopSignal", static_cast<std::uint64_t>(run.stopSignal));
  String(out, "programmerSerial", run.programmerSerial);
  String(out, "error", error);
  return out + "}\n";
}

}  // namespace korvane::cli
