#pragma once
// What can be known about a run's files before the chip is touched, so that
// a Read is not refused only after the whole chip has been read, and what the
// system says of a file that failed.

#include <filesystem>
#include <string>

namespace korvane::cli {

// Why the file a command will save can't be saved: its folder is missing or
// not writable, it is a folder, or it exists while the question whether to
// replace it is known to answer NO. The message for the user; empty when
// nothing stands in the way.
std::string SaveRefusal(const std::filesystem::path& target, bool replaceAnswersNo);

// The system's reason why the file can't be read (forWriting false) or
// saved (true), e.g. "No such file or directory"; empty when the system
// sees no reason (the content was what failed).
std::string SystemReason(const std::filesystem::path& file, bool forWriting);

}  // namespace korvane::cli
