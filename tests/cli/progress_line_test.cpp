// The progress line of a terminal: durations, the step, the figures from the
// run's clock, and what is kept when the terminal is narrow.
#include "cli/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "cli/terminal_console.h"
#include "core/clock.h"
#include "memory_stream.h"

namespace korvane::cli {
namespace {

TEST(ProgressLine, DurationsRoundDownWhenGoneAndUpWhenLeft) {
  const struct {
    std::uint64_t ms;
    bool roundUp;
    const char* shown;
  } cases[] = {
      {0, false, "0:00"},           {0, true, "0:00"},
      {999, false, "0:00"},         {1, true, "0:01"},
      {1000, true, "0:01"},         {1001, true, "0:02"},
      {59999, false, "0:59"},       {59001, true, "1:00"},
      {61000, false, "1:01"},       {3599999, false, "59:59"},
      {3600000, false, "1:00:00"},  {3661000, false, "1:01:01"},
      {36000000, true, "10:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDuration(c.ms, c.roundUp), c.shown) << c.ms << (c.roundUp ? " up" : " down");
  }
}

TEST(ProgressLine, StepNamesTheCommandAndTheAreaOfAPassOfSeveral) {
  const struct {
    CommandStep step;
    const char* shown;
  } cases[] = {
      {{StepKind::kWrite, 2, 3, 0, 0, 0}, "write, area 2 of 3"},
      {{StepKind::kVerify, 3, 3, 0}, "verify, area 3 of 3"},
      {{StepKind::kRead, 1, 1, 0}, "read"},
      {{StepKind::kBlank, 0, 3, 0}, "blank check"},  // before the first area
      {{StepKind::kErase, 1, 1, 0}, "erase"},
      {{StepKind::kNone, 1, 3, 0}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StepLabel(c.step), c.shown);
}

// The parts go in a fixed order as the terminal narrows: throughput, time so
// far, step, time left; then the bar narrows; the head keeps its end.
TEST(ProgressLine, FittedToTheWidthOfTheTerminal) {
  const ProgressFigures all{65000, 4001, 25 * 1024 + 51};
  const std::string head = "Code memory writing (131072 bytes)... ";
  const std::string bar = "[#########.....................]  33%";
  const std::string parts = "  write, area 1 of 3  1:05 elapsed  ETA 0:05  25.0 KiB/s";
  // What the head keeps of its end in front of the rest of a line of width.
  const auto withHead = [&](std::size_t width, const std::string& rest) {
    const std::size_t room = width - 1 > rest.size() ? width - 1 - rest.size() : 0;
    return head.substr(head.size() - std::min(room, head.size())) + rest;
  };
  const std::string noRate = bar + "  write, area 1 of 3  1:05 elapsed  ETA 0:05";
  const std::string stepAndEta = bar + "  write, area 1 of 3  ETA 0:05";
  const std::string eta = bar + "  ETA 0:05";
  const std::string narrow = "[###.......]  33%";
  const struct {
    std::size_t width;
    std::string shown;
  } cases[] = {
      {0, head + bar + parts},  // width unknown: nothing is cut
      {200, head + bar + parts},
      {(head + bar + parts).size() + 1, head + bar + parts},
      // The figures make room before the head is cut.
      {(head + bar + parts).size(), head + noRate},
      {(head + noRate).size(), head + stepAndEta},
      {(head + stepAndEta).size(), head + eta},
      {(head + eta).size(), head + bar},
      {(head + bar).size(), head + narrow},
      {(head + narrow).size() + 1, head + narrow},
      {(head + narrow).size(), withHead((head + narrow).size(), narrow)},
      {narrow.size() + 1, narrow},
      {10, narrow},  // narrower than what is left: the terminal wraps it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitProgressLine(head, 3333, "write, area 1 of 3", all, c.width), c.shown) << c.width;
  }
}

TEST(ProgressLine, NothingMovedYetShowsNoTimeLeftAndZeroThroughput) {
  const ProgressFigures stuck{2000, std::nullopt, 0};
  EXPECT_EQ(FitProgressLine("Erasing... ", 0, "erase", stuck, 0),
            "Erasing... [..............................]   0%  erase  0:02 elapsed  ETA -:--  0.0 KiB/s");
  // Before the first area there is no step, and no time left to tell.
  EXPECT_EQ(FitProgressLine("Signature reading... ", 5000, "", ProgressFigures{1500, 1500, std::nullopt}, 0),
            "Signature reading... [###############...............]  50%  0:01 elapsed");
  // A head with characters of several bytes is cut between characters.
  EXPECT_EQ(FitProgressLine("\xC3\xA9\xC3\xA9 ", 0, "", ProgressFigures{}, 2 + 18),
            "\xC3\xA9 [..........]   0%");
}

// The time left is the pass's: the bytes of this area and of those after it,
// at the rate of the pass so far.
TEST(ProgressLine, TimerTakesItsFiguresFromTheClock) {
  VirtualClock clock(1000);
  ProgressTimer timer;
  timer.Begin(clock.NowMs());
  EXPECT_EQ(timer.Figures(0, clock.NowMs()).etaMs, std::nullopt) << "no step yet";
  clock.Advance(2000);
  timer.Step(CommandStep{StepKind::kRead, 1, 2, 10240, 0, 14336}, clock.NowMs());
  const ProgressFigures atOnce = timer.Figures(0, clock.NowMs());
  EXPECT_EQ(atOnce.bytesPerSecond, std::nullopt) << "no time has passed in the pass";
  EXPECT_EQ(atOnce.etaMs, std::nullopt);
  clock.Advance(2000);
  const ProgressFigures quarter = timer.Figures(kFullProgress / 4, clock.NowMs());
  EXPECT_EQ(quarter.elapsedMs, 4000u);
  EXPECT_EQ(quarter.bytesPerSecond, 2560u * 1000 / 2000);
  EXPECT_EQ(quarter.etaMs, 2000u * (14336 - 2560) / 2560);
  const ProgressFigures none = timer.Figures(0, clock.NowMs());
  EXPECT_EQ(none.bytesPerSecond, 0u) << "zero throughput";
  EXPECT_EQ(none.etaMs, std::nullopt);
  // The second area goes on with the pass's time and bytes.
  timer.Step(CommandStep{StepKind::kRead, 2, 2, 4096, 10240, 14336}, clock.NowMs());
  clock.Advance(1000);
  const ProgressFigures half = timer.Figures(kFullProgress / 2, clock.NowMs());
  EXPECT_EQ(half.elapsedMs, 5000u);
  EXPECT_EQ(half.bytesPerSecond, 4096u);
  EXPECT_EQ(half.etaMs, 500u);
  EXPECT_EQ(timer.Figures(kFullProgress, clock.NowMs()).etaMs, 0u);
  // A new pass (the verify of a Write) starts its own figures.
  timer.Step(CommandStep{StepKind::kVerify, 1, 2, 10240, 0, 14336}, clock.NowMs());
  clock.Advance(1000);
  const ProgressFigures verify = timer.Figures(kFullProgress / 10, clock.NowMs());
  EXPECT_EQ(verify.bytesPerSecond, 1024u);
  EXPECT_EQ(verify.etaMs, 13000u);
  EXPECT_EQ(verify.elapsedMs, 6000u);
}

TEST(ProgressLine, TheConsoleShowsTheStepAndFiguresOnATerminalOnly) {
  for (const bool terminal : {false, true}) {
    test::MemoryStream out;
    test::MemoryStream status;
    VirtualClock clock;
    {
      TerminalConsole console({.log = out.get(), .status = status.get(), .statusIsTerminal = terminal},
                              &clock);
      console.SetStep(CommandStep{StepKind::kWrite, 1, 3, 8192, 0, 8192});
      console.SetStatusText("Char memory writing...");
      clock.Advance(1000);
      console.SetProgress(50, 100);
    }
    const std::string shown = status.Text();
    if (!terminal) {
      EXPECT_EQ(shown, "");
    } else {
      EXPECT_NE(shown.find("]  50%  write, area 1 of 3  0:01 elapsed  ETA 0:01  4.0 KiB/s"),
                std::string::npos)
          << shown;
    }
  }
}

// A terminal that narrows leaves the drawn line wrapped over several rows; the
// next redraw must clear them all, or the old line's rows stay on the screen.
TEST(ProgressLine, AfterANarrowingResizeTheRedrawClearsEveryRowTheOldLineTook) {
  int screen = -1;
  int terminal = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 120;
  ASSERT_EQ(::openpty(&screen, &terminal, nullptr, nullptr, &size), 0);
  std::FILE* status = ::fdopen(terminal, "w");
  ASSERT_NE(status, nullptr);
  {
    TerminalConsole console({.status = status, .statusIsTerminal = true});
    console.SetStatusText(std::string(100, 'x'));
    console.SetProgress(10, 100);  // 117 columns: the head and the narrow bar
    size.ws_col = 40;
    ASSERT_EQ(::ioctl(terminal, TIOCSWINSZ, &size), 0);
    // The test is not the terminal's session, so the signal does not come by itself.
    ASSERT_EQ(std::raise(SIGWINCH), 0);
    console.SetProgress(20, 100);
  }
  std::fclose(status);
  ::fcntl(screen, F_SETFL, O_NONBLOCK);
  std::string shown;
  char buffer[4096];
  for (ssize_t got; (got = ::read(screen, buffer, sizeof buffer)) > 0;)
    shown.append(buffer, static_cast<std::size_t>(got));
  ::close(screen);
  // 117 columns take three rows of 40: the two above the cursor are cleared.
  const std::size_t redraw = shown.find("\r\x1b[K\x1b[A\r\x1b[K\x1b[A\r\x1b[K");
  ASSERT_NE(redraw, std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b[A", redraw + 12), std::string::npos) << "a third row up would wipe the log";
  EXPECT_NE(shown.find("]  20%", redraw), std::string::npos) << shown;
  const std::size_t last = shown.rfind("\x1b[K") + 3;
  EXPECT_EQ(shown.substr(last), std::string(21, 'x') + " [##........]  20%\r\n") << "fitted to the new width";
}

}  // namespace
}  // namespace korvane::cli
