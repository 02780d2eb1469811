/*
 * Reads an image file into a buffer of full capacity, cuts it to the length the reader reports and
 * hands it to the chip. Errors come back as FileError before the caller's vector or the chip is
 * touched.
 */
#include <algorithm>
#include <cctype>

#include "image/image.h"
#include "sim/chip_model.h"

namespace korvane::sim {

FileError ReadImageFile(const std::filesystem::path& file, std::vector<std::uint8_t>& image) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Bytes the reader leaves alone stay 0xFF. length goes in as the room available and comes back
  // as the size used.
  std::vector<std::uint8_t> bytes(kImageCapacity, 0xFF);
  std::uint32_t length = kImageCapacity;
  const FileError result = extension == ".hex" || extension == ".ihx"
                               ? ReadHexImage(file, bytes.data(), length)
                               : ReadBinImage(file, bytes.data(), length);
  if (result != FileError::kOk) return result;
  bytes.resize(length);
  image = std::move(bytes);
  return FileError::kOk;
}

FileError LoadChipImageFile(SimChip& chip, const std::filesystem::path& file) {
  std::vector<std::uint8_t> image;
  if (const FileError result = ReadImageFile(file, image); result != FileError::kOk) return result;
  return chip.LoadImage(image) ? FileError::kOk : FileError::kBufferTooSmall;
}

}  // namespace korvane::sim
