/*
 * Converts a fixed-size binary image to a HEX file holding only selected address ranges.
 * RunImgconv settles the names, refuses unsuitable inputs, loads the whole image into one heap
 * buffer and then hands it to WriteKeptRanges. Each step must succeed before the next starts, and
 * a failure prints one text and ends the run through Fail.
 */
#include "imgconv/imgconv.h"

#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "common/command_line.h"
#include "common/console_out.h"
#include "common/name_rules.h"
#include "core/text_table.h"
#include "image/image.h"
#include "imgconv/imgconv_names.h"

namespace korvane {

namespace {

using tools::Put;

// Pages 0, 1, 4, 5 and 6 each get their extended address record from the call
// that writes them, and the file ends with the end record and no line end.
constexpr HexWriterOptions kWriterOptions{true, false};

int Fail(std::FILE* out, std::string_view text) {
  Put(out, text);
  return kImgconvFailure;
}

// A range's start serves both as HEX address and as offset into image, so image must hold all
// kUocImageSize bytes: the last range ends at 0x60000 + 0x1000 = 0x61000.
FileError WriteKeptRanges(const std::filesystem::path& file, const std::uint8_t* image) {
  HexWriterPtr writer;
  FileError result = OpenHexWriter(file, kWriterOptions, writer);
  if (result != FileError::kOk) return result;
  for (const UocKeptRange& range : kUocKeptRanges) {
    result = WriteHexRecords(*writer, range.start, image + range.start, range.size);
    if (result != FileError::kOk) break;
  }
  // Closing also happens after a failed write, and the first error wins over the one from closing.
  const FileError closed = CloseHexWriter(std::move(writer));
  return result != FileError::kOk ? result : closed;
}

}  // namespace

int RunImgconv(int argc, char** argv, std::FILE* out, std::FILE* err) {
  if (tools::AnswerInfoRequest(argc, argv, out, Text<21100>(), Text<21118>(), Text<21119>()))
    return kImgconvSuccess;
  Put(out, Text<21100>());
  if (argc != 2 && argc != 3) {
    Put(err, Text<21101>());
    Put(err, Text<21102>());
    return kImgconvFailure;
  }
  const std::string_view input = argv[1];
  std::string output;
  if (argc == 2) {
    if (!tools::FitsNameBuffer(input)) return Fail(err, Text<21103>());
    output = DeriveHexName(input);
  } else {
    output = argv[2];
  }
  // Checked again because the suffix can lengthen the name: 256 characters without an extension
  // pass the first test but become 260 with ".hex".
  if (!tools::FitsNameBuffer(output)) return Fail(err, FormatText<21114>(output));

  if (const TextId refused =
          tools::InputRefusal(std::filesystem::path(input), {TextId{21115}, TextId{21116}, TextId{21117}});
      refused != TextId{}) {
    return Fail(err, FormatText(refused, {input}));
  }
  std::unique_ptr<std::uint8_t[]> image(new (std::nothrow) std::uint8_t[kUocImageSize]());
  if (!image) return Fail(err, Text<21107>());
  // Passed in as the buffer's capacity and compared afterwards as the size loaded. A file of
  // 0x60000 bytes is refused below even if it reads without error.
  std::uint32_t length = kUocImageSize;
  switch (ReadBinImage(std::filesystem::path(input), image.get(), length)) {
    case FileError::kOk:
      if (length != kUocImageSize) return Fail(err, FormatText<21106>(input));
      break;
    case FileError::kCannotOpen:
      return Fail(err, FormatText<21104>(input));
    case FileError::kUnexpectedEnd:
      return Fail(err, FormatText<21105>(input));
    case FileError::kBufferTooSmall:
      return Fail(err, FormatText<21106>(input));
    default:
      return Fail(err, FormatText<21108>(input));
  }

  // The input is read and closed by now, so the output may name it: the writer
  // replaces the file only once every record is written.
  Put(out, Text<21109>());
  switch (WriteKeptRanges(std::filesystem::path(output), image.get())) {
    case FileError::kOk:
      break;
    case FileError::kCannotCreate:
      return Fail(err, FormatText<21110>(output));
    case FileError::kCannotWrite:
      return Fail(err, FormatText<21111>(output));
    default:
      return Fail(err, Text<21112>());
  }
  Put(out, Text<21113>());
  return kImgconvSuccess;
}

}  // namespace korvane
