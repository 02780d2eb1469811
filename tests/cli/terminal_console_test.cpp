/*
 * Pins down what the console writes to its two streams: a log with CR LF turned into LF, and a
 * status line with a bar that is drawn on a terminal only. Most tests feed a console backed by
 * memory streams and compare the text, often after the console's scope has closed, because its end
 * adds the line end the log still lacks. Where both streams share one screen, the status line must
 * be erased before log text goes out and drawn again below or behind it.
 */
#include "cli/terminal_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_stream.h"

namespace korvane::cli {
namespace {

using test::MemoryStream;

TEST(TerminalLineEnds, CrLfBecomesLfEvenWhenSplitAcrossAppends) {
  struct Case {
    std::vector<std::string> pieces;
    std::string expected;
  };
  // In the last case the first CR is followed by another CR and so is written as it is; the second
  // pairs with the LF, which leaves "\r\n".
  const Case cases[] = {
      {{"READ CHIP\r\n"}, "READ CHIP\n"},
      {{"a\r\n\r\nb"}, "a\n\nb"},
      {{"Signature reading... ", " Ok.\r\n\r\n"}, "Signature reading...  Ok.\n\n"},
      // The engine may end one append with CR and start the next with LF.
      {{"line\r", "\nnext"}, "line\nnext"},
      // A lone CR is not a line end of ours: it stays.
      {{"a\rb"}, "a\rb"},
      {{"x\r", "y"}, "x\ry"},
      {{"\r", "\r", "\n"}, "\r\n"},
  };
  for (const Case& c : cases) {
    MemoryStream out;
    TerminalConsole console({.log = out.get()});
    for (const std::string& piece : c.pieces) console.AppendLog(piece);
    // Read while the console is still alive, so the line end added at its end is not in the text
    // yet.
    EXPECT_EQ(out.Text(), c.expected) << c.pieces.front();
  }
}

TEST(TerminalConsole, ATerminalGetsNoEscapeSequenceFromTheLogAPipeGetsItAsWritten) {
  // These sequences would set the window title and clear the screen of a common terminal.
  const std::string hostile = "SN: KORVANE-\x1b]0;owned\x07\x1b[2J\tx\r\n";
  for (const bool terminal : {false, true}) {
    MemoryStream out;
    {
      TerminalConsole console({.log = out.get(), .logIsTerminal = terminal});
      console.AppendLog(hostile);
    }
    // For a terminal ESC and BEL each become one question mark while the tab and the line end
    // pass; the rest of a sequence stays as harmless text.
    EXPECT_EQ(out.Text(),
              terminal ? "SN: KORVANE-?]0;owned??[2J\tx\n" : "SN: KORVANE-\x1b]0;owned\x07\x1b[2J\tx\n");
  }
}

TEST(TerminalConsole, ATrailingCrIsWrittenWhenTheRunEndsAndTheLastLineEnded) {
  MemoryStream out;
  TerminalConsole console({.log = out.get()});
  console.AppendLog("end\r");
  // The CR is held back, since the next append could still begin with the LF that belongs to it.
  EXPECT_EQ(out.Text(), "end");
  console.Finish();
  // Finish first writes the held CR and then the LF for the unended line.
  EXPECT_EQ(out.Text(), "end\r\n");
}

TEST(TerminalConsole, StatusAndProgressReachOnlyATerminal) {
  for (const bool terminal : {false, true}) {
    MemoryStream out;
    MemoryStream status;
    {
      TerminalConsole console({.log = out.get(), .status = status.get(), .statusIsTerminal = terminal});
      console.SetStatusText("Code memory reading (131072 bytes)... ");
      console.SetProgress(50, 100);
      console.SetStatusBarText("UOC programmer online.");
      console.AppendLog("Ok.\r\n");
    }
    EXPECT_EQ(out.Text(), "Ok.\n");
    if (!terminal) {
      EXPECT_EQ(status.Text(), "") << "a redrawn line in a file or pipe is noise";
    } else {
      const std::string shown = status.Text();
      EXPECT_NE(shown.find("Code memory reading (131072 bytes)... ["), std::string::npos) << shown;
      // 50 of 100 fills 15 of the bar's 30 cells.
      EXPECT_NE(shown.find("###############...............]  50%"), std::string::npos) << shown;
      EXPECT_NE(shown.find("UOC programmer online.\n"), std::string::npos) << shown;
      EXPECT_EQ(shown.back(), '\n') << "the shell prompt must start on a fresh line";
    }
  }
}

TEST(TerminalConsole, TheStatusLineIsTakenAwayBeforeTheLogGrows) {
  // Both streams are one terminal in practice; record them in one stream.
  MemoryStream screen;
  {
    TerminalConsole console(
        {.log = screen.get(), .logIsTerminal = true, .status = screen.get(), .statusIsTerminal = true});
    console.SetStatusText("Write chip");
    console.AppendLog("WRITE CHIP\r\n");
  }
  const std::string shown = screen.Text();
  // CR and ESC [K go back to the first column and erase the row, so the log text must follow them
  // directly.
  const std::size_t erase = shown.find("\r\x1b[KWRITE CHIP\n");
  ASSERT_NE(erase, std::string::npos) << shown;
  // The search starts at the erase, so the drawing made before the log text cannot satisfy it.
  EXPECT_NE(shown.find("Write chip [", erase), std::string::npos) << "drawn again below the log";
}

TEST(TerminalConsole, OnASharedScreenTheBarNeverWipesTheLogsUnfinishedLine) {
  MemoryStream screen;
  {
    TerminalConsole console(
        {.log = screen.get(), .logIsTerminal = true, .status = screen.get(), .statusIsTerminal = true});
    console.SetStatusText("Code memory reading...");
    console.AppendLog("Code memory reading (98304 bytes)... ");
    // The log's line is still open, so the bar goes behind it in place of the status text. 42
    // percent of 30 cells is 12.6, of which 12 are filled.
    console.SetProgress(42, 100);
    console.AppendLog("Ok.\r\n");
    console.AppendLog("Signature reading... ");
    console.YieldScreen();  // a question comes
    console.AppendLog("Yes. ");
  }
  const std::string shown = screen.Text();
  EXPECT_NE(shown.find("\r\x1b[KCode memory reading (98304 bytes)... [############..................]  42%"),
            std::string::npos)
      << shown;
  // The row is erased with its bar, then the open log line is written again and completed by
  // "Ok.".
  EXPECT_NE(shown.find("\r\x1b[KCode memory reading (98304 bytes)... Ok.\n"), std::string::npos) << shown;
  // YieldScreen ends the open line, so the question starts on a row of its own.
  EXPECT_NE(shown.find("\r\x1b[KSignature reading... \n"), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 6), "Yes. \n") << "the last line is the log's, ended";
}

// Tools that read a file or pipe line by line would lose an unended last line.
TEST(TerminalConsole, TheLogEndsWithTheLineEndItsLastLineLacksOnATerminalAndInAPipe) {
  for (const bool terminal : {false, true}) {
    MemoryStream out;
    {
      TerminalConsole console({.log = out.get(), .logIsTerminal = terminal});
      console.AppendLog("Operation complete.");
    }
    EXPECT_EQ(out.Text(), "Operation complete.\n");
  }
}

TEST(TerminalConsole, TranscriptKeepsTheLogOfTheCommandOnly) {
  // No stream is given here; the transcript is kept apart from any output.
  TerminalConsole console({.keepTranscript = true});
  console.AppendLog("before\r\n");
  console.ClearLog();
  console.AppendLog("VERIFY CHIP\r\n");
  console.AppendLog("Operation complete.");
  // The transcript has LF line ends like the log, but its unended last line stays unended.
  EXPECT_EQ(console.Transcript(), "VERIFY CHIP\nOperation complete.");
}

}  // namespace
}  // namespace korvane::cli
