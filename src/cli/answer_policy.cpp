/*
 * Translates questions into acceptance bits and decides whether the bits a user gave cover them.
 * Needed gives the bits for a question, and both Accepts and AcceptedFor build on it, so the
 * decision and the words named to the user agree. The word table serves parsing and both listings,
 * so a new bit needs a row there to be usable.
 */
#include "cli/answer_policy.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "engine/operator_prompts.h"

namespace korvane::cli {

namespace {

struct AcceptWord {
  std::string_view word;
  AcceptBit bit;
};

constexpr std::array<AcceptWord, 5> kWords{{
    {"overwrite", kAcceptOverwrite},
    {"size", kAcceptSize},
    {"features", kAcceptFeatures},
    {"family", kAcceptFamily},
    {"unpatchable", kAcceptUnpatchable},
}};

constexpr std::uint32_t kSizeReasons = kMismatchCodeSmaller | kMismatchCharSmaller | kMismatchNoP26;

// Zero means that no word of the list can accept the question.
AcceptSet Needed(PromptKind kind, std::uint32_t mask) {
  switch (kind) {
    case PromptKind::kOverwrite:
      return kAcceptOverwrite;
    case PromptKind::kUnpatchable:
      return kAcceptUnpatchable;
    case PromptKind::kBadSignature:
      return kAcceptFamily;
    case PromptKind::kSizeMismatch: {
      AcceptSet needed = 0;
      if ((mask & kSizeReasons) != 0) needed |= kAcceptSize;
      if ((mask & kMismatchFeatures) != 0) needed |= kAcceptFeatures;
      return needed;
    }
    case PromptKind::kManyChips:
    case PromptKind::kNoChip:
    case PromptKind::kDumpFile:
      break;
  }
  return 0;
}

// Removes white space inside the word as well as around it and lowers the case: " Over Write"
// becomes "overwrite".
std::string Trimmed(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) == 0)
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

}  // namespace

bool ParseAcceptList(std::string_view list, AcceptSet& accepted, std::string& bad) {
  accepted = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string word =
        Trimmed(list.substr(start, comma == std::string_view::npos ? comma : comma - start));
    const auto found = std::find_if(kWords.begin(), kWords.end(),
                                    [&](const AcceptWord& entry) { return entry.word == word; });
    // An empty word matches no row, so an empty list, a doubled comma and a trailing comma are all
    // refused. The bits of the words before the bad one are already in accepted by then.
    if (found == kWords.end()) {
      bad = word;
      return false;
    }
    accepted |= found->bit;
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

std::string AcceptWords() {
  std::string out;
  for (const AcceptWord& entry : kWords) {
    if (!out.empty()) out += ", ";
    out += entry.word;
  }
  return out;
}

bool Accepts(AcceptSet accepted, PromptKind kind, std::uint32_t mask) {
  const AcceptSet needed = Needed(kind, mask);
  // Without the test for zero, a question that no word covers would be accepted by every set, the
  // empty one included.
  return needed != 0 && (accepted & needed) == needed;
}

std::string AcceptedFor(PromptKind kind, std::uint32_t mask) {
  const AcceptSet needed = Needed(kind, mask);
  std::string out;
  for (const AcceptWord& entry : kWords) {
    if ((needed & entry.bit) == 0) continue;
    if (!out.empty()) out += ',';
    out += entry.word;
  }
  return out;
}

}  // namespace korvane::cli
