#include "cli/exit_codes.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::cli {
namespace {

struct ExitCase {
  OutcomeKind kind;
  LinkStatus status;
  FileError fileError;
  ExitCode expected;
};

TEST(ExitCodes, EachOutcomeGivesItsDocumentedCode) {
  const ExitCase cases[] = {
      {OutcomeKind::kCompleted, LinkStatus::kOk, FileError::kOk, ExitCode::kCompleted},
      // A read whose dump could not be saved still ends its log as complete.
      {OutcomeKind::kCompleted, LinkStatus::kOk, FileError::kCannotCreate, ExitCode::kFileError},
      {OutcomeKind::kAborted, LinkStatus::kOk, FileError::kOk, ExitCode::kAborted},
      {OutcomeKind::kDifferences, LinkStatus::kOk, FileError::kOk, ExitCode::kDifferences},
      {OutcomeKind::kTooManyErrors, LinkStatus::kOk, FileError::kOk, ExitCode::kDifferences},
      {OutcomeKind::kFailed, LinkStatus::kConnectionLost, FileError::kOk, ExitCode::kLinkFailure},
      {OutcomeKind::kFileFailed, LinkStatus::kOk, FileError::kCannotOpen, ExitCode::kFileError},
      {OutcomeKind::kNoMatch, LinkStatus::kOk, FileError::kOk, ExitCode::kNoChip},
      // A stop the run's signal brought exits with 128 + the signal; without one it is an abort.
      {OutcomeKind::kStopped, LinkStatus::kOk, FileError::kCannotOpen, ExitCode::kAborted},
      // A command that never reached an outcome did not complete: never 0.
      {OutcomeKind::kNone, LinkStatus::kOk, FileError::kOk, ExitCode::kAborted},
      {OutcomeKind::kNone, LinkStatus::kChipNotFound, FileError::kOk, ExitCode::kLinkFailure},
      {OutcomeKind::kNone, LinkStatus::kOk, FileError::kCannotCreate, ExitCode::kFileError},
  };
  for (const ExitCase& c : cases) {
    CommandOutcome outcome;
    outcome.kind = c.kind;
    outcome.status = c.status;
    outcome.fileError = c.fileError;
    EXPECT_EQ(ExitCodeFor(outcome), c.expected) << static_cast<int>(c.kind);
  }
}

TEST(ExitCodes, AGangRunExitsWithItsMostSeriousCode) {
  struct Case {
    std::vector<int> codes;
    int expected;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0},
      {{0, 2, 0, 1}, 2},
      {{4, 2, 5, 0}, 5},
      {{5, 3, 4}, 3},
      {{3, 130, 0}, 130},
      {{1, 0}, 1},
      // A code of no rank still makes the run fail.
      {{0, 64, 0}, 64},
      {{64, 1}, 1},
      {{}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GangExitCode(c.codes), c.expected) << ::testing::PrintToString(c.codes);
  }
}

}  // namespace
}  // namespace korvane::cli
