#include "cli/terminal_prompts.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "cli/cli_main.h"
#include "core/text_table.h"

namespace korvane::cli {

namespace {

// The longest single poll, so a stop raised without interrupting the call is still seen within
// about a tenth of a second.
constexpr std::uint32_t kSliceMs = 100;
constexpr std::uint32_t kTickMs = 1000;

std::string Trimmed(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) --end;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace

PromptPolicy PolicyFor(bool yes, const CliStreams& streams) {
  if (yes) return PromptPolicy::kAnswerYes;
  if (streams.inIsTerminal && streams.errIsTerminal) return PromptPolicy::kAsk;
  return PromptPolicy::kAnswerNo;
}

// Blanks around the word do not count: " Yes " is true, while "yeah" and an empty line are false.
bool IsYes(std::string_view typed) {
  std::string word = Trimmed(typed);
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return word == "y" || word == "yes";
}

// Cuts the first whole line off pending_ and keeps the rest: "y\r\nno" gives "y" and leaves "no".
// Without a line end, line stays untouched.
bool FdPromptInput::TakeLine(std::string& line) {
  const std::size_t end = pending_.find('\n');
  if (end == std::string::npos) return false;
  line.assign(pending_, 0, end);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  pending_.erase(0, end + 1);
  return true;
}

// A line already buffered goes out first, even with stop raised. A partial line stays in pending_
// over a timeout, and a later call completes it.
InputWait FdPromptInput::WaitLine(std::uint32_t ms, const StopFlag& stop, std::string& line) {
  if (TakeLine(line)) return InputWait::kLine;
  if (closed_) return InputWait::kClosed;
  const std::uint64_t deadline = clock_.NowMs() + ms;
  while (!stop.load(std::memory_order_acquire)) {
    const std::uint64_t now = clock_.NowMs();
    if (now >= deadline) break;
    pollfd watch{fd_, POLLIN, 0};
    const int wait = static_cast<int>(std::min<std::uint64_t>(deadline - now, kSliceMs));
    const int ready = ::poll(&watch, 1, wait);
    // EINTR is no failure: it only ends the slice, and the loop head then checks stop.
    if (ready < 0 && errno != EINTR) {
      closed_ = true;
      return InputWait::kClosed;
    }
    if (ready <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      // A last line without its line end still counts as typed.
      closed_ = true;
      // closed_ is already set, so this text goes out once and the next call reports kClosed.
      if (!pending_.empty()) {
        line.swap(pending_);
        pending_.clear();
        return InputWait::kLine;
      }
      return InputWait::kClosed;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
    if (TakeLine(line)) return InputWait::kLine;
  }
  return InputWait::kTimeout;
}

void TerminalPrompts::Show(std::string_view text) {
  if (console_ != nullptr) console_->YieldScreen();
  if (screen_ == nullptr) return;
  bool heldCr = false;
  std::string shown = ToTerminalLineEnds(text, heldCr);
  // The dialogs push short texts down with blank lines; a terminal needs none.
  shown.erase(0, shown.find_first_not_of('\n'));
  std::fputs("\n", screen_);
  std::fputs(shown.c_str(), screen_);
  std::fflush(screen_);
}

bool TerminalPrompts::Countdown(const PromptShape& shape, const StopFlag& stop) {
  // The counting button: "NO [n]" for a question, "OK [n]" for a notice,
  // redrawn in place at the start of the line so what the operator has begun
  // to type stays where it is.
  const auto button = [&](unsigned left) {
    if (left == 0) return std::string(shape.question ? Text<10004>() : Text<10001>());
    return shape.question ? FormatText<10005>(left) : FormatText<10002>(left);
  };
  // Measured at the full count, so a shorter text drawn later is padded with blanks and leaves no
  // old characters behind.
  const std::size_t width = button(shape.countdown).size();
  const auto padded = [&](unsigned left) {
    std::string text = button(left);
    text.resize(std::max(width, text.size()), ' ');
    return text;
  };
  // The first number shown is one below the countdown: 10 starts at 9 and allows nine waits of one
  // tick. With 0 or 1 the loop is skipped and the result is false at once.
  unsigned left = shape.countdown > 0 ? shape.countdown - 1 : 0;
  std::fprintf(screen_, "\n%s%s", padded(left).c_str(),
               std::string(shape.question ? Text<22101>() : Text<22102>()).c_str());
  std::fflush(screen_);
  while (left > 0) {
    std::string line;
    const InputWait got = input_->WaitLine(kTickMs, stop, line);
    if (got == InputWait::kLine) {
      // Anything but y or yes, Enter alone included, is the safe answer.
      return shape.question && IsYes(line);
    }
    // On a closed input WaitLine returns without waiting, so going on would race through the rest
    // of the count.
    if (got == InputWait::kClosed || stop.load(std::memory_order_acquire)) break;
    --left;
    // ESC 7 saves the cursor and ESC 8 restores it. The literals are split because \x takes in
    // every hex digit that follows, so "\x1b7" would be read as one number.
    std::fprintf(screen_,
                 "\x1b"
                 "7\r%s\x1b"
                 "8",
                 padded(left).c_str());
    std::fflush(screen_);
  }
  std::fputs("\n", screen_);
  std::fflush(screen_);
  return false;
}

// An answer accepted beforehand wins over the policy, so nothing is read even under kAsk; the
// question and a note still appear.
bool TerminalPrompts::Ask(PromptKind kind, std::uint32_t mask, const StopFlag& stop) {
  if (Accepts(accepted_, kind, mask)) {
    Show(PromptText(kind, mask));
    std::fprintf(screen_, "\n%s", FormatText<22302>(AcceptedFor(kind, mask)).c_str());
    std::fflush(screen_);
    return true;
  }
  return Answer(PromptText(kind, mask), ShapeOf(kind), stop);
}

bool TerminalPrompts::AskYesNo(std::string_view question, const StopFlag& stop) {
  // kOverwrite lends only its shape here. The accepted set is not consulted, so accepting
  // overwrites does not answer this question.
  return Answer(question, ShapeOf(PromptKind::kOverwrite), stop);
}

bool TerminalPrompts::Answer(std::string_view question, const PromptShape& shape, const StopFlag& stop) {
  Show(question);
  switch (policy_) {
    case PromptPolicy::kAnswerYes:
      std::fprintf(screen_, "\n%s", std::string(Text<22103>()).c_str());
      std::fflush(screen_);
      return true;
    case PromptPolicy::kAnswerNo:
      std::fprintf(screen_, "\n%s", std::string(Text<22104>()).c_str());
      std::fflush(screen_);
      return false;
    case PromptPolicy::kAsk:
      break;
  }
  return Countdown(shape, stop);
}

void TerminalPrompts::Notice(PromptKind kind, const StopFlag& stop) {
  Show(PromptText(kind));
  if (policy_ == PromptPolicy::kAsk) {
    // The result is dropped: a typed line merely ends the wait early.
    Countdown(ShapeOf(kind), stop);
  } else {
    std::fputs("\n", screen_);
    std::fflush(screen_);
  }
}

// dumpFileName comes in as the proposal: an empty line keeps it, and a false return leaves it
// unchanged. There is no countdown, as a timeout only leads back to the stop check.
bool TerminalPrompts::PromptDumpFile(std::filesystem::path& dumpFileName, const StopFlag& stop) {
  if (dumpFile_) {
    dumpFileName = *dumpFile_;
    return true;
  }
  Show(PromptText(PromptKind::kDumpFile));
  if (policy_ != PromptPolicy::kAsk) {
    // A file to write is never guessed: without a name given, the write is cancelled.
    std::fprintf(screen_, "\n%s", std::string(Text<22105>()).c_str());
    std::fflush(screen_);
    return false;
  }
  std::fprintf(screen_, "\n%s", FormatText<22106>(dumpFileName.string()).c_str());
  std::fflush(screen_);
  std::string line;
  for (;;) {
    if (stop.load(std::memory_order_acquire)) return false;
    const InputWait got = input_->WaitLine(kTickMs, stop, line);
    if (got == InputWait::kClosed) {
      std::fputs("\n", screen_);
      return false;
    }
    if (got == InputWait::kLine) break;
  }
  const std::string typed = Trimmed(line);
  if (!typed.empty()) dumpFileName = typed;
  return true;
}

}  // namespace korvane::cli
