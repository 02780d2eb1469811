/*
 * Builds the wording and the shape of an operator prompt from its kind. The kind selects a plain
 * table text, a message framed with its question, or, for a size mismatch, a text put together
 * from the mask bits. No state is kept between calls.
 */
#include "engine/prompt_texts.h"

#include "core/text_table.h"
#include "engine/operator_prompts.h"

namespace korvane {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Only the two size bits are padded for; the P26 and features lines lengthen the text. Mask 5
// gives a blank line for the missing char line, the code line, the P26 line, a blank line and the
// question.
std::string SizeMismatchText(std::uint32_t mask) {
  std::string text;
  // Short texts are pushed down by a blank line for each size line missing.
  if ((mask & kMismatchCodeSmaller) == 0) text += kLineEnd;
  if ((mask & kMismatchCharSmaller) == 0) text += kLineEnd;
  const auto line = [&](std::uint32_t bit, std::string_view message) {
    if ((mask & bit) == 0) return;
    text += message;
    text += kLineEnd;
  };
  line(kMismatchCodeSmaller, Text<10310>());
  line(kMismatchCharSmaller, Text<10311>());
  line(kMismatchNoP26, Text<10312>());
  line(kMismatchFeatures, Text<9154>());
  text += kLineEnd;
  text += Text<10018>();
  return text;
}

std::string Framed(std::string_view message, std::string_view question) {
  std::string text(kLineEnd);
  text += message;
  text += kLineEnd;
  text += kLineEnd;
  text += question;
  return text;
}

}  // namespace

PromptShape ShapeOf(PromptKind kind) {
  switch (kind) {
    case PromptKind::kManyChips:
      return {false, 60};
    case PromptKind::kNoChip:
      return {false, 30};
    case PromptKind::kDumpFile:
      return {false, 0};
    case PromptKind::kOverwrite:
    case PromptKind::kUnpatchable:
    case PromptKind::kBadSignature:
    case PromptKind::kSizeMismatch:
      break;
  }
  // The four YES/NO kinds break out of the switch to arrive here, and a value outside the enum
  // would get the same shape.
  return {true, 60};
}

std::string PromptText(PromptKind kind, std::uint32_t mask) {
  switch (kind) {
    case PromptKind::kManyChips:
      return std::string(Text<10014>());
    case PromptKind::kNoChip:
      return std::string(Text<10015>());
    case PromptKind::kOverwrite:
      return std::string(Text<10016>());
    case PromptKind::kUnpatchable:
      return Framed(Text<10017>(), Text<10018>());
    case PromptKind::kBadSignature:
      return Framed(Text<10228>(), Text<10019>());
    case PromptKind::kSizeMismatch:
      return SizeMismatchText(mask);
    case PromptKind::kDumpFile:
      return std::string(Text<22100>());
  }
  return {};
}

}  // namespace korvane
