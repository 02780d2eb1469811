// Which questions --overwrite, --accept and their words answer YES.
#include "cli/answer_policy.h"

#include <gtest/gtest.h>

#include "engine/operator_prompts.h"

namespace korvane::cli {
namespace {

TEST(AnswerPolicy, AQuestionIsAcceptedOnlyWhenEveryReasonItGivesIsAccepted) {
  struct Case {
    AcceptSet accepted;
    PromptKind kind;
    // The mismatches the question names, as bits; 0 for the kinds that carry none.
    std::uint32_t mask;
    bool yes;
  };
  // Size covers a smaller code memory and a missing P26, but not a feature mismatch. So
  // kAcceptSize answers YES to code plus P26 and NO as soon as features join in, because one
  // reason is then not accepted.
  const Case cases[] = {
      {kAcceptOverwrite, PromptKind::kOverwrite, 0, true},
      {kAcceptAll & ~kAcceptOverwrite, PromptKind::kOverwrite, 0, false},
      {kAcceptFamily, PromptKind::kBadSignature, 0, true},
      {kAcceptSize | kAcceptFeatures, PromptKind::kBadSignature, 0, false},
      {kAcceptUnpatchable, PromptKind::kUnpatchable, 0, true},
      {kAcceptSize, PromptKind::kSizeMismatch, kMismatchCodeSmaller | kMismatchNoP26, true},
      {kAcceptSize, PromptKind::kSizeMismatch, kMismatchCharSmaller | kMismatchFeatures, false},
      {kAcceptFeatures, PromptKind::kSizeMismatch, kMismatchFeatures, true},
      {kAcceptSize | kAcceptFeatures, PromptKind::kSizeMismatch, kMismatchCodeSmaller | kMismatchFeatures,
       true},
      // Notices and the choice of a dump file are no YES/NO questions.
      {kAcceptAll, PromptKind::kNoChip, 0, false},
      {kAcceptAll, PromptKind::kDumpFile, 0, false},
      {0, PromptKind::kOverwrite, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Accepts(c.accepted, c.kind, c.mask), c.yes)
        << static_cast<int>(c.kind) << " mask " << c.mask << " accepted " << static_cast<int>(c.accepted);
  }
  // The other direction: from the reasons to the words that would accept them, joined by commas.
  EXPECT_EQ(AcceptedFor(PromptKind::kSizeMismatch, kMismatchNoP26 | kMismatchFeatures), "size,features");
}

TEST(AnswerPolicy, TheListTakesEveryWordInAnyCaseAndRefusesOthers) {
  AcceptSet accepted = 0;
  std::string bad;
  ASSERT_TRUE(ParseAcceptList("Overwrite, size,FEATURES,family,unpatchable", accepted, bad));
  EXPECT_EQ(accepted, kAcceptAll);
  // accepted still holds the full set here, so this also shows that a list replaces the set and
  // does not add to it.
  ASSERT_TRUE(ParseAcceptList("size", accepted, bad));
  EXPECT_EQ(accepted, kAcceptSize);
  // An empty item is refused at the end and in the middle, and "all" is no word although
  // kAcceptAll exists.
  for (const char* list : {"", "size,", "sizes", "size,,family", "all"}) {
    EXPECT_FALSE(ParseAcceptList(list, accepted, bad)) << list;
  }
  // Only the refused word comes back, not the whole list.
  ASSERT_FALSE(ParseAcceptList("size,everything", accepted, bad));
  EXPECT_EQ(bad, "everything");
}

}  // namespace
}  // namespace korvane::cli
