#pragma once
// Checks the family-sequence tests share: pieces of the log, and the ending
// of a command whose programmer was unplugged under it.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "core/status_codes.h"
#include "engine/command_dispatch.h"
#include "engine/command_outcome.h"
#include "engine/engine_context.h"
#include "fake_operator.h"

namespace korvane::test {

inline std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

inline bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Names the rows of a test parameterised over Read, Write and Verify.
inline std::string TransferCommandName(const ::testing::TestParamInfo<OperatorCommand>& info) {
  switch (info.param) {
    case OperatorCommand::kRead:
      return "Read";
    case OperatorCommand::kWrite:
      return "Write";
    case OperatorCommand::kVerify:
      return "Verify";
    default:
      return "Other";
  }
}

// After a command that lost its programmer: it failed, its log ends with
// failureLine as the only failure line (none at all when failureLine is
// empty: a step outside the block loops has no line of its own), and the
// fatal-error lines the cycle adds follow it.
inline void ExpectUnpluggedEnding(EngineContext& context, const FakeOperator& op, LinkStatus status,
                                  const std::string& failureLine) {
  EXPECT_NE(status, LinkStatus::kOk);
  const std::string log = op.Log();
  EXPECT_EQ(Count(log, "Fail! Error at"), failureLine.empty() ? 0u : 1u) << log;
  if (!failureLine.empty()) {
    EXPECT_TRUE(EndsWith(log, failureLine)) << log;
  }
  ReportFatalError(context, status);
  const std::string fatal = op.Log().substr(log.size());
  EXPECT_EQ(fatal.rfind("\r\nFatal error! ", 0), 0u) << fatal;
  EXPECT_TRUE(EndsWith(fatal, " Trying reconnect!\r\n")) << fatal;
}

}  // namespace korvane::test
