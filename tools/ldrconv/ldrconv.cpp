/*
 * Converts a leader image to a PROMPT file in three reported steps: load, split into byte planes,
 * save. RunLdrconv first settles the names and the input format, then clears away an older output
 * before it touches the input. One heap block carries the data between the steps. Failures print
 * their specific text to err and mostly end with the common closing text from Fail.
 */
#include "ldrconv/ldrconv.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "common/command_line.h"
#include "common/console_out.h"
#include "common/name_rules.h"
#include "core/text_table.h"
#include "ldrconv/ldrconv_names.h"
#include "ldrconv/leader_image.h"

namespace korvane {

namespace {

using tools::Put;

// Prints only the closing text, so the caller must put the specific reason out first. Usage errors
// and an unknown extension return kLdrconvFailure without it.
int Fail(std::FILE* out) {
  Put(out, Text<21006>());
  return kLdrconvFailure;
}

void PrintUsage(std::FILE* out) {
  Put(out, Text<21001>());
  Put(out, Text<21002>());
  Put(out, Text<21003>());
  Put(out, Text<21004>());
}

void PrintLoadFailure(std::FILE* out, FileError code, std::string_view input) {
  switch (code) {
    case FileError::kCannotOpen:
      Put(out, Text<21013>());
      break;
    case FileError::kCannotRead:
      Put(out, Text<21014>());
      break;
    case FileError::kShortRecord:
      Put(out, FormatText<21015>(input));
      break;
    case FileError::kLongRecord:
      Put(out, FormatText<21016>(input));
      break;
    case FileError::kBadChecksum:
      Put(out, FormatText<21017>(input));
      break;
    case FileError::kBadRecordLength:
      Put(out, FormatText<21018>(input));
      break;
    case FileError::kBufferTooSmall:
      Put(out, Text<21019>());
      break;
    default:  // an empty BIN file, a HEX text without its end record, and the rest
      Put(out, Text<21020>());
      break;
  }
}

void PrintSaveFailure(std::FILE* out, FileError code, std::string_view output) {
  switch (code) {
    case FileError::kCannotCreate:
      Put(out, FormatText<21022>(output));
      break;
    case FileError::kCannotWrite:
      Put(out, FormatText<21023>(output));
      break;
    default:
      Put(out, Text<21024>());
      break;
  }
}

// Removes an older output before loading, so that a run that fails before
// saving leaves no output file. Only a file we could write is removed, as the
// save would replace it anyway; a read-only one stays for the save to refuse.
void RemoveOldOutput(const std::filesystem::path& output) {
  // Append mode tests for write access without truncating the file. It also creates a missing
  // file, which the remove below deletes again.
  std::FILE* f = std::fopen(output.c_str(), "ab");
  if (f == nullptr) return;
  std::fclose(f);
  // The error is dropped: an old file that can't be removed doesn't stop the run.
  std::error_code ec;
  std::filesystem::remove(output, ec);
}

// Takes 128 KiB in all, 64 for the image and 32 for each plane, so it is allocated on the heap and
// not on the stack.
struct Buffers {
  LeaderImage image;
  PromptPlanes planes;
};

}  // namespace

int RunLdrconv(int argc, char** argv, std::FILE* out, std::FILE* err) {
  if (tools::AnswerInfoRequest(argc, argv, out, Text<21000>(), Text<21029>(), Text<21030>()))
    return kLdrconvSuccess;
  Put(out, Text<21000>());
  if (argc != 2 && argc != 3) {
    PrintUsage(err);
    return kLdrconvFailure;
  }
  const std::string_view input = argv[1];
  std::string output;
  if (argc == 2) {
    if (!tools::FitsNameBuffer(input)) {
      Put(err, Text<21005>());
      return Fail(err);
    }
    output = DerivePromptName(input);
  } else {
    output = argv[2];
  }
  if (!tools::FitsNameBuffer(output)) {
    Put(err, FormatText<21025>(output));
    return Fail(err);
  }

  // Decided from the name alone and before the old output is removed, so an unknown extension
  // leaves that output in place.
  const LeaderInputFormat format = DetectLeaderInputFormat(input);
  if (format == LeaderInputFormat::kUnknown) {
    Put(err, Text<21007>());
    return kLdrconvFailure;
  }

  const std::filesystem::path inputPath(input);
  const std::filesystem::path outputPath(output);
  // When the output names the input, the input must survive until it is
  // loaded; the save then replaces it in one step.
  if (!tools::IsSameFile(inputPath, outputPath)) RemoveOldOutput(outputPath);

  Put(out, FormatText<21008>(input));
  if (const TextId refused = tools::InputRefusal(inputPath, {TextId{21026}, TextId{21027}, TextId{21028}});
      refused != TextId{}) {
    Put(err, FormatText(refused, {input}));
    return Fail(err);
  }
  std::unique_ptr<Buffers> buffers(new (std::nothrow) Buffers);
  if (!buffers) {
    // kNoMemory has no case of its own and gets the default text.
    PrintLoadFailure(err, FileError::kNoMemory, input);
    return Fail(err);
  }
  std::uint32_t loaded = 0;
  const FileError loadResult = LoadLeaderImage(inputPath, format, buffers->image, loaded);
  if (loadResult != FileError::kOk) {
    PrintLoadFailure(err, loadResult, input);
    return Fail(err);
  }
  // SplitPlanes reads the full 0x10000 bytes whatever was loaded, so a shorter image must stop
  // here: a 32 KiB BIN file gives 0x8000 and is refused.
  if (loaded != kLeaderImageSize) {
    Put(err, FormatText<21021>(kLeaderImageSize, loaded));
    return Fail(err);
  }
  Put(out, Text<21009>());

  Put(out, Text<21010>());
  // Bytes 6 and 7 of the image, for example, become entry 3 of the low and high planes.
  SplitPlanes(buffers->image, buffers->planes);
  Put(out, Text<21009>());

  Put(out, FormatText<21011>(output));
  const FileError saveResult = SavePromptFile(outputPath, buffers->planes);
  if (saveResult != FileError::kOk) {
    PrintSaveFailure(err, saveResult, output);
    return Fail(err);
  }
  Put(out, Text<21009>());
  Put(out, Text<21012>());
  return kLdrconvSuccess;
}

}  // namespace korvane
