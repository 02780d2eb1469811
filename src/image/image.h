#pragma once
// Image files: Intel HEX and raw BIN, read into and written from byte buffers.
// Every result is a FileError; FileErrorMessage gives the text to report.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/input_file.h"  // IWYU pragma: export
#include "core/progress_sink.h"
#include "core/status_codes.h"
#include "core/text_table.h"

namespace korvane {

// Lowest and highest address when no data record was seen.
inline constexpr std::uint32_t kNoAddress = 0xFFFFFFFFU;

// The capacity of the program's image buffers.
inline constexpr std::uint32_t kImageCapacity = 0x80000;

// How strictly a HEX text is read. The defaults are the program's own rules;
// the converters relax some of them.
struct HexReadOptions {
  // Longest line accepted, line end not counted.
  std::size_t maxLineLength = 520;
  // When set, an odd run of digits is not refused: its last byte is made of
  // the single last digit, and the checksum and length tests decide.
  bool oddDigitsAllowed = false;
};

// Reads an Intel HEX file into dest[0, length). On entry length is the
// capacity; on success it is highest address + 1 (0 without data records), on
// failure the number of the non-empty line at fault (0 before any line).
// The whole capacity is filled with 0xFF first, so gaps read as 0xFF.
// A text that ends before its end-of-file record fails with kUnexpectedEnd:
// a truncated file must never pass for a whole image. lowest and highest are
// written on success only.
FileError ReadHexImage(const std::filesystem::path& file, std::uint8_t* dest, std::uint32_t& length,
                       std::uint32_t* lowest = nullptr, std::uint32_t* highest = nullptr,
                       ProgressSink* progress = nullptr, const HexReadOptions& options = {});

// The same over a HEX text already in memory (fileSize of the progress is text.size()).
FileError ParseHexImage(std::string_view text, std::uint8_t* dest, std::uint32_t& length,
                        std::uint32_t* lowest = nullptr, std::uint32_t* highest = nullptr,
                        ProgressSink* progress = nullptr, const HexReadOptions& options = {});

// Reads a raw BIN file into dest. On entry length is the capacity; on success
// it is the file's size, on failure it is left as it was. Bytes past the file's
// length keep their previous contents.
FileError ReadBinImage(const std::filesystem::path& file, std::uint8_t* dest, std::uint32_t& length,
                       ProgressSink* progress = nullptr);

// The text to report for a code; any unknown value reports "Invalid data format!".
TextId FileErrorMessage(FileError code);

// KindOfInput and InputKindMessage, the check every input passes, live in
// core/input_file.h with the one open for reading.

// True when a file of that name exists and may be written; changes nothing.
bool FileExists(const std::filesystem::path& file);

// Writes count bytes as the whole new content of file. The file is replaced
// only when every byte was written; a failure leaves the old one as it was.
// kCannotCreate for a target that exists but cannot be written.
FileError WriteBinFile(const std::filesystem::path& file, const std::uint8_t* data, std::size_t count);

struct HexWriterOptions {
  // Write extended linear address records (needed above 64 KiB).
  bool extended = false;
  // End the end-of-file record with a line end; the converters' files end without one.
  bool lineEndAfterEndRecord = true;
};

// An open Intel HEX output. The target file is replaced only when the writer
// is closed with every record written; until then the old file is untouched.
class HexWriter;

struct HexWriterDeleter {
  void operator()(HexWriter* writer) const;
};
using HexWriterPtr = std::unique_ptr<HexWriter, HexWriterDeleter>;

FileError OpenHexWriter(const std::filesystem::path& file, const HexWriterOptions& options,
                        HexWriterPtr& writer);
inline FileError OpenHexWriter(const std::filesystem::path& file, bool extended, HexWriterPtr& writer) {
  return OpenHexWriter(file, HexWriterOptions{extended, true}, writer);
}

// Writes one contiguous area as 32-byte data records, each call beginning with
// an extended linear address record on an extended writer.
FileError WriteHexRecords(HexWriter& writer, std::uint32_t address, const std::uint8_t* data,
                          std::size_t count);

// Writes the end record and puts the file in place. 1 when no writer is given;
// kCannotWrite, with the target untouched, when any write of the writer failed.
// A writer destroyed without this call leaves the target untouched.
FileError CloseHexWriter(HexWriterPtr writer);

// The text WriteHexRecords writes for one area, appended to out, for callers
// that build a whole file in memory. kNoMemory when out cannot grow.
FileError AppendHexRecords(std::string& out, bool extended, std::uint32_t address, const std::uint8_t* data,
                           std::size_t count);
// The text CloseHexWriter ends a file with.
FileError AppendHexEndRecord(std::string& out, bool lineEnd = true);

// Shortens length so that trailing 0xFF bytes are not written; at least 1 unless 0.
void TrimErasedTail(const std::uint8_t* data, std::uint32_t& length);

// Index of the '.' that starts the extension of a file name, or npos. Only
// the last path component is searched, and its first character never counts,
// so ".profile" has no extension and neither has "../image": a dot in a folder
// name must never send an output into another folder.
std::size_t FindExtensionDot(std::string_view name);

}  // namespace korvane
