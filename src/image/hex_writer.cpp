// Intel HEX output. Records are formatted into one buffer and reach the file a
// buffer at a time; the file is a temporary one until CloseHexWriter puts it
// in place, so an abandoned or failed writer never harms the target.
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "image/atomic_file.h"
#include "image/hex_record_format.h"
#include "image/image.h"

namespace korvane {

namespace {
constexpr std::size_t kBufferSize = std::size_t{256} * 1024;
}  // namespace

// Records gather in the first used_ bytes of buffer_, and Flush hands them to file_.
// AllocateBuffer and Create must both succeed before WriteArea or Finish is called, since neither
// checks for a buffer or an open file. Once failed_ is set it stays set, and both then refuse to
// go on.
class HexWriter {
 public:
  explicit HexWriter(const HexWriterOptions& options) : options_(options) {}

  bool AllocateBuffer() {
    buffer_.reset(new (std::nothrow) char[kBufferSize]);
    return buffer_ != nullptr;
  }
  FileError Create(const std::filesystem::path& file) { return file_.Create(file); }

  FileError WriteArea(std::uint32_t address, const std::uint8_t* data, std::size_t count) {
    if (failed_) return FileError::kCannotWrite;
    AreaFormatter area(options_.extended, address, data, count);
    while (!area.done()) {
      // Next gets only a pointer and cannot see the buffer's end, so room for its longest output
      // is made first. With 262144 bytes of buffer and 92 for a record pair, this flushes once
      // used_ exceeds 262052.
      if (kBufferSize - used_ < kMaxRecordText && !Flush()) return FileError::kCannotWrite;
      used_ = static_cast<std::size_t>(area.Next(buffer_.get() + used_) - buffer_.get());
    }
    return FileError::kOk;
  }

  FileError Finish() {
    if (failed_) return FileError::kCannotWrite;
    if (kBufferSize - used_ < kMaxRecordText && !Flush()) return FileError::kCannotWrite;
    used_ = static_cast<std::size_t>(FormatEndRecord(buffer_.get() + used_, options_.lineEndAfterEndRecord) -
                                     buffer_.get());
    // The last records may still be only in the buffer, so they must reach the file before Commit;
    // a failed flush returns without committing.
    if (!Flush()) return FileError::kCannotWrite;
    return file_.Commit();
  }

 private:
  bool Flush() {
    if (used_ > 0 && file_.Write(buffer_.get(), used_) != FileError::kOk) {
      // Some records may be missing from the file now, so nothing written
      // later can make it whole again.
      failed_ = true;
    }
    used_ = 0;
    return !failed_;
  }

  HexWriterOptions options_;
  AtomicFile file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

void HexWriterDeleter::operator()(HexWriter* writer) const { delete writer; }

FileError OpenHexWriter(const std::filesystem::path& file, const HexWriterOptions& options,
                        HexWriterPtr& writer) {
  writer.reset();
  HexWriterPtr created(new (std::nothrow) HexWriter(options));
  // On any early return created goes out of scope and frees what was built, and the caller's
  // writer stays empty from the reset above.
  if (!created || !created->AllocateBuffer()) return FileError::kNoMemory;
  const FileError result = created->Create(file);
  if (result != FileError::kOk) return result;
  writer = std::move(created);
  return FileError::kOk;
}

FileError WriteHexRecords(HexWriter& writer, std::uint32_t address, const std::uint8_t* data,
                          std::size_t count) {
  return writer.WriteArea(address, data, count);
}

FileError CloseHexWriter(HexWriterPtr writer) {
  if (!writer) return FileError::kNoMemory;
  // The writer is owned here, so it is destroyed on return whether Finish succeeded or not; a
  // failed close cannot be retried.
  return writer->Finish();
}

FileError AppendHexRecords(std::string& out, bool extended, std::uint32_t address, const std::uint8_t* data,
                           std::size_t count) {
  const std::size_t start = out.size();
  try {
    // Growing once up front means a failed allocation leaves out unchanged. AreaTextSize must
    // match exactly what the loop below writes, as p is never checked against the end.
    out.resize(start + AreaTextSize(extended, address, count));
  } catch (const std::bad_alloc&) {
    return FileError::kNoMemory;
  } catch (const std::length_error&) {
    return FileError::kNoMemory;
  }
  char* p = out.data() + start;
  AreaFormatter area(extended, address, data, count);
  while (!area.done()) p = area.Next(p);
  return FileError::kOk;
}

FileError AppendHexEndRecord(std::string& out, bool lineEnd) {
  // Holds the 11 characters of ":00000001FF" and an optional LF; the length comes from the
  // returned pointer, so no terminator is needed.
  char end[12];
  try {
    out.append(end, static_cast<std::size_t>(FormatEndRecord(end, lineEnd) - end));
  } catch (const std::bad_alloc&) {
    return FileError::kNoMemory;
  } catch (const std::length_error&) {
    return FileError::kNoMemory;
  }
  return FileError::kOk;
}

}  // namespace korvane
