#include "engine/unknown_chip.h"

#include <string_view>

#include "chipdb/signature.h"
#include "core/text_table.h"
#include "engine/signature_scan.h"

namespace korvane {

namespace {

struct WordsGroup {
  FamilyMask families;
  FamilyMask family;  // the one a record of these words takes by default
  TextId name;
};

constexpr WordsGroup kWordsGroups[] = {
    {kFamilyUoc | kFamilyPainter1 | kFamilyPainter2, kFamilyUoc, TextId{10070}},
    {kFamilyLeader, kFamilyLeader, TextId{10071}},
    {kFamilyUoc3, kFamilyUoc3, TextId{10072}},
    {kFamilyTopPainter, kFamilyTopPainter, TextId{10073}},
    {kFamilyTopFighter, kFamilyTopFighter, TextId{10074}},
};

}  // namespace

std::vector<std::string> AnsweredWordsLines(const ChipSignature& raw) {
  const FamilyMask answered = AnsweredFamilies(raw);
  const ChipSignature words = NormaliseSignature(raw);
  std::vector<std::string> lines;
  for (const WordsGroup& group : kWordsGroups) {
    if ((answered & group.families) == 0) continue;
    const auto* w = words.words.begin() + SignatureGroupOf(group.family);
    const std::string name(Text(group.name));
    // The 16-bit groups are shown with four digits, the 12-bit ones with three.
    const bool wide = group.family == kFamilyLeader || group.family == kFamilyUoc3;
    lines.push_back(wide ? FormatText<23505>(name, w[0], w[1], w[2], w[3], w[0], w[1], w[2], w[3])
                         : FormatText<23504>(name, w[0], w[1], w[2], w[3], w[0], w[1], w[2], w[3]));
  }
  return lines;
}

FamilyMask FirstAnsweredFamily(const ChipSignature& raw) {
  const FamilyMask answered = AnsweredFamilies(raw);
  for (const WordsGroup& group : kWordsGroups) {
    if ((answered & group.families) != 0) return group.family;
  }
  return 0;
}

std::string NoMatchLogText(const CommandOutcome& outcome) {
  if (outcome.kind != OutcomeKind::kNoMatch || !outcome.chipAnswered) return {};
  // Sign's report ends in "Operation complete." without a line end, the
  // Autoset line with one: either way the notes stand apart by a blank line.
  std::string text = outcome.command == OperatorCommand::kSign ? "\r\n\r\n" : "\r\n";
  if (!*outcome.chipAnswered) return text + std::string(Text<23510>());
  text += Text<23511>();
  for (const std::string& line : AnsweredWordsLines(outcome.signature)) text += line + "\r\n";
  return text + std::string(Text<23512>());
}

}  // namespace korvane
