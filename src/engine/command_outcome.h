#pragma once
// What a command came to, beside its log: lets a terminal front-end set its
// exit code and print a summary. The log texts do not depend on it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/chip_types.h"
#include "core/status_codes.h"

namespace korvane {

enum class OperatorCommand : std::uint32_t {
  kNone = 0,
  kSign = 1,
  kRead = 2,
  kBlank = 3,
  kErase = 4,
  kWrite = 5,
  kVerify = 6,
  kFileInfo = 7,
};

enum class OutcomeKind : std::uint8_t {
  kNone = 0,       // nothing ran yet
  kCompleted,      // "Operation complete." or a report that ran through
  kAborted,        // declined at a prompt, impossible (family, Autoset), or stopped
  kTooManyErrors,  // Blank or Verify stopped at the mismatch limit
  kDifferences,    // Blank or Verify ran through and found differences
  kFileFailed,     // an image file could not be read or written
  kFailed,         // a non-zero LinkStatus ended it
  kStopped,        // the operator's Break (or a stop signal) ended it
  kNoMatch,        // the signature scan found no chip, or none the chip table knows
};

// Mismatch counts per area, indexed code, char, P26 (Leader and Fighter use code).
inline constexpr std::size_t kOutcomeAreas = 3;

// One difference a Blank or Verify listed in the log, with the values the
// line shows: the address as shown, the unit read and the unit expected.
struct ListedMismatch {
  std::size_t area = 0;  // 0 code, 1 char, 2 P26
  std::uint32_t address = 0;
  std::uint32_t read = 0;
  std::uint32_t expected = 0;
};

struct CommandOutcome {
  OperatorCommand command = OperatorCommand::kNone;
  OutcomeKind kind = OutcomeKind::kNone;
  LinkStatus status = LinkStatus::kOk;
  FileError fileError = FileError::kOk;
  // The file fileError is about, as the command named it; empty with kOk.
  std::filesystem::path fileErrorFile;
  ChipMode chipMode = ChipMode::kUoc;
  std::array<std::uint32_t, kOutcomeAreas> mismatches{};
  std::vector<std::filesystem::path> filesWritten;
  ScanResult scan{};
  // Names of the chip-table records the last signature scan matched (or,
  // for File info, that the file's signature matched).
  std::vector<std::string> chipNames;
  // The words the last scan read (or File info composed from the file);
  // signatureRead says whether there were any.
  ChipSignature signature{};
  bool signatureRead = false;
  // The differences in the order the log lists them.
  std::vector<ListedMismatch> listed;
  // Bytes the areas moved between host and chip, and of those the bytes a
  // Write wrote before its verify began; the rest of a Write's, and all of a
  // Blank's or Verify's, were compared.
  std::uint64_t bytesMoved = 0;
  std::uint64_t bytesWritten = 0;
  // A Read read its areas twice and compared the readings; bytesMoved
  // counts both.
  bool readTwice = false;
  // A Write or Erase has begun to change the chip's cells: one that ends
  // early leaves the chip partly written.
  bool chipChanged = false;
  // A signature check of this command found no chip answering (the words
  // read all alike) or the empty-socket prompt came up: whatever the
  // sequence went on to do, it did not do it on a chip.
  bool noChip = false;
  // For that reason the file the command saves (a Read's dump, a Write's
  // dump when writing is disabled) was not written: an existing one is as it was.
  bool saveWithheld = false;
  // The command took an ending no stop brought about: this is its outcome,
  // and a stop requested from then on comes too late to change it.
  bool settled = false;
  // Whether a chip answered the command's last signature read (some group's
  // words not alike, see AnsweredFamilies); empty when none was made. With
  // kNoMatch it tells an empty socket from a chip no record holds.
  std::optional<bool> chipAnswered;
  // The serial number of the programmer the command ran on; empty when none.
  std::string programmerSerial;
  // From the command's start to its end, on the run's clock.
  std::uint64_t durationMs = 0;
};

// The word scripts read for an outcome: the --json summary and the history
// use it, so the two never name one outcome differently.
std::string_view OutcomeName(OutcomeKind kind);

}  // namespace korvane
