/*
 * Checks how operator questions get their answers: from a typed line, from a countdown that runs
 * out, or from a policy without asking. ScriptedInput takes the keyboard's place; the prompts call
 * WaitLine once per second of the countdown, so its count of calls tells how long a question
 * stayed open. Other tests compare the wording of the prompts and read real lines through a pipe.
 */
#include "cli/terminal_prompts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <optional>
#include <string>

#include "engine/prompt_texts.h"
#include "memory_stream.h"

namespace korvane::cli {
namespace {

using test::MemoryStream;

// Answers from a script; each wait without a scripted line is a second gone.
class ScriptedInput final : public PromptInput {
 public:
  // closeAtEnd decides what follows the last scripted entry: a closed input, or timeouts without
  // end.
  explicit ScriptedInput(std::deque<std::optional<std::string>> script = {}, bool closeAtEnd = false)
      : script_(std::move(script)), closeAtEnd_(closeAtEnd) {}

  // The timeout and the stop flag are ignored, so no real time passes and a prompt must look at
  // the flag itself. An entry of nullopt is one timeout, and line changes only when kLine is
  // returned.
  InputWait WaitLine(std::uint32_t, const StopFlag&, std::string& line) override {
    ++waits;
    if (script_.empty()) return closeAtEnd_ ? InputWait::kClosed : InputWait::kTimeout;
    const std::optional<std::string> next = script_.front();
    script_.pop_front();
    if (!next) return InputWait::kTimeout;
    line = *next;
    return InputWait::kLine;
  }

  // Counts every call, also those that time out or find the input closed.
  int waits = 0;

 private:
  std::deque<std::optional<std::string>> script_;
  bool closeAtEnd_;
};

TEST(TerminalPrompts, TypedAnswersOnATerminal) {
  struct Case {
    std::deque<std::optional<std::string>> script;
    bool expected;
  };
  // Case and surrounding blanks do not matter, and a word that is neither yes nor no ends as no.
  // The last case lets two seconds pass before the answer.
  const Case cases[] = {
      {{"y"}, true},      {{"YES"}, true},
      {{" yes "}, true},  {{"n"}, false},
      {{""}, false},                                                  // Enter alone takes the safe answer
      {{"maybe"}, false}, {{std::nullopt, std::nullopt, "y"}, true},  // answered before the countdown ran out
  };
  for (const Case& c : cases) {
    MemoryStream screen;
    ScriptedInput input(c.script);
    TerminalPrompts prompts(PromptPolicy::kAsk, screen.get(), &input);
    StopFlag stop{false};
    // The input works on its own copy of the script, so the case still has its last entry for the
    // message.
    EXPECT_EQ(prompts.PromptOverwrite(stop), c.expected) << (c.script.back() ? *c.script.back() : "");
  }
}

TEST(TerminalPrompts, ALeftAloneQuestionAnswersNoWhenItsCountdownEnds) {
  MemoryStream screen;
  ScriptedInput input;
  TerminalPrompts prompts(PromptPolicy::kAsk, screen.get(), &input);
  StopFlag stop{false};
  EXPECT_FALSE(prompts.PromptSizeMismatch(kMismatchNoP26, stop));
  // The button shows NO [59] at once and the prompt closes 59 seconds later.
  EXPECT_EQ(input.waits, 59);
  const std::string shown = screen.Text();
  EXPECT_NE(shown.find("NO [59] (y/N): "), std::string::npos) << shown;
  // ESC 7 saves the cursor and ESC 8 restores it, so the counter is redrawn at the start of the
  // row without moving the place where the operator types. The literals are split because "\x1b7"
  // would be read as one longer hex escape.
  EXPECT_NE(shown.find("\x1b"
                       "7\rNO [1] \x1b"
                       "8"),
            std::string::npos)
      << shown;
  // Five blanks after NO cover the seven columns that "NO [1] " took.
  EXPECT_NE(shown.find("\x1b"
                       "7\rNO     \x1b"
                       "8"),
            std::string::npos)
      << "plain NO at zero";
}

TEST(TerminalPrompts, NoChipNoticeCountsFromThirty) {
  MemoryStream screen;
  ScriptedInput input;
  TerminalPrompts prompts(PromptPolicy::kAsk, screen.get(), &input);
  StopFlag stop{false};
  prompts.PromptNoChip(stop);
  // The first label already shows 29, so 29 waits bring the count to zero.
  EXPECT_EQ(input.waits, 29);
  EXPECT_NE(screen.Text().find("OK [29] (Enter): "), std::string::npos);
}

TEST(TerminalPrompts, ClosedInputOrStopAnswersNoAtOnce) {
  MemoryStream screen;
  ScriptedInput closed({}, true);
  TerminalPrompts prompts(PromptPolicy::kAsk, screen.get(), &closed);
  StopFlag stop{false};
  EXPECT_FALSE(prompts.PromptBadSignature(stop));
  // A single wait instead of 59: a closed input ends the question without running the countdown.
  EXPECT_EQ(closed.waits, 1);

  ScriptedInput idle;
  TerminalPrompts stopping(PromptPolicy::kAsk, screen.get(), &idle);
  StopFlag raised{true};
  EXPECT_FALSE(stopping.PromptUnpatchable(raised));
  // This input would time out forever, so it is the raised flag that ends the question after one
  // wait.
  EXPECT_EQ(idle.waits, 1);
}

TEST(TerminalPrompts, WithoutATerminalEveryQuestionAnswersByPolicyAndSaysSo) {
  for (const PromptPolicy policy : {PromptPolicy::kAnswerYes, PromptPolicy::kAnswerNo}) {
    MemoryStream screen;
    // The scripted "y" would turn the answer to yes if the kAnswerNo policy read the input by
    // mistake.
    ScriptedInput input({"y"});
    TerminalPrompts prompts(policy, screen.get(), &input);
    StopFlag stop{false};
    const bool yes = policy == PromptPolicy::kAnswerYes;
    EXPECT_EQ(prompts.PromptOverwrite(stop), yes);
    EXPECT_EQ(prompts.PromptUnpatchable(stop), yes);
    EXPECT_EQ(prompts.PromptBadSignature(stop), yes);
    EXPECT_EQ(prompts.PromptSizeMismatch(kMismatchCodeSmaller, stop), yes);
    EXPECT_EQ(input.waits, 0) << "nobody is asked";
    // The question is still shown, with plain LF line ends, and followed by the answer the policy
    // gave.
    const std::string shown = screen.Text();
    EXPECT_NE(shown.find("File already exist!\n\nReplace it?"), std::string::npos) << shown;
    EXPECT_NE(shown.find(yes ? "Answered YES (--yes)." : "Answered NO: there is no terminal"),
              std::string::npos)
        << shown;
  }
}

TEST(TerminalPrompts, DumpFileIsTheOneGivenOrAskedForButNeverGuessed) {
  StopFlag stop{false};
  MemoryStream screen;
  {
    // A path given beforehand is used without any input, even under the policy that answers no.
    TerminalPrompts prompts(PromptPolicy::kAnswerNo, screen.get(), nullptr, std::filesystem::path("out.bin"));
    // The path goes in as the proposal and comes back as the choice.
    std::filesystem::path file = "image.bin";
    EXPECT_TRUE(prompts.PromptDumpFile(file, stop));
    EXPECT_EQ(file, "out.bin");
  }
  // Even kAnswerYes does not accept the proposed name, so no file is written under a name nobody
  // gave.
  for (const PromptPolicy policy : {PromptPolicy::kAnswerYes, PromptPolicy::kAnswerNo}) {
    TerminalPrompts prompts(policy, screen.get(), nullptr);
    std::filesystem::path file = "image.bin";
    EXPECT_FALSE(prompts.PromptDumpFile(file, stop)) << "without --dump a write is cancelled";
  }
  struct Typed {
    std::string line;
    std::filesystem::path expected;
  };
  // Enter alone accepts the proposed name; blanks around a typed one are removed.
  for (const Typed& typed : {Typed{"", "image.bin"}, Typed{" dump/chip.bin ", "dump/chip.bin"}}) {
    ScriptedInput input({typed.line});
    TerminalPrompts prompts(PromptPolicy::kAsk, screen.get(), &input);
    std::filesystem::path file = "image.bin";
    EXPECT_TRUE(prompts.PromptDumpFile(file, stop));
    EXPECT_EQ(file, typed.expected);
  }
  ScriptedInput closed({}, true);
  TerminalPrompts prompts(PromptPolicy::kAsk, screen.get(), &closed);
  std::filesystem::path file = "image.bin";
  EXPECT_FALSE(prompts.PromptDumpFile(file, stop)) << "end of input is CANCEL";
}

TEST(PromptTexts, SizeMismatchPushesShortTextsDown) {
  // The mismatch flags combine with a bitwise or, and the number of leading line ends depends on
  // the set: two for the missing P26 alone, none for code with char, one for char with features.
  EXPECT_EQ(PromptText(PromptKind::kSizeMismatch, kMismatchNoP26),
            "\r\n\r\nP26 memory not present in chip!\r\n\r\nContinue? ");
  EXPECT_EQ(PromptText(PromptKind::kSizeMismatch, kMismatchCodeSmaller | kMismatchCharSmaller),
            "Code memory in chip less than code memory in file!\r\n"
            "Char memory in chip less than char memory in file!\r\n\r\nContinue? ");
  EXPECT_EQ(PromptText(PromptKind::kSizeMismatch, kMismatchCharSmaller | kMismatchFeatures),
            "\r\nChar memory in chip less than char memory in file!\r\n"
            "Chip features and file features are different!\r\n\r\nContinue? ");
  EXPECT_EQ(PromptText(PromptKind::kBadSignature),
            "\r\nInvalid file signature: this file may be bad!\r\n\r\nIgnore all errors? ");
}

TEST(FdPromptInput, ReadsTypedLinesFromAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Three ways for a line to end: CR LF, LF alone, and the end of the input.
  const std::string typed = "y\r\nno\nlast";
  ASSERT_EQ(::write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ::close(fds[1]);
  SteadyClock clock;
  FdPromptInput input(fds[0], clock);
  StopFlag stop{false};
  std::string line;
  ASSERT_EQ(input.WaitLine(1000, stop, line), InputWait::kLine);
  EXPECT_EQ(line, "y");
  ASSERT_EQ(input.WaitLine(1000, stop, line), InputWait::kLine);
  EXPECT_EQ(line, "no");
  // The writing end is closed, so the unended rest is handed out as a line first; only the next
  // call reports kClosed.
  ASSERT_EQ(input.WaitLine(1000, stop, line), InputWait::kLine);
  EXPECT_EQ(line, "last");
  EXPECT_EQ(input.WaitLine(1000, stop, line), InputWait::kClosed);
  ::close(fds[0]);
}

}  // namespace
}  // namespace korvane::cli
