#pragma once
// SHA-256, so the history can say which file went into a chip without
// pulling in a crypto library for one digest.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace korvane {

class Sha256 {
 public:
  Sha256();
  void Update(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, 32> Finish();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendingSize_ = 0;
  std::uint64_t length_ = 0;
};

// Lower-case hex of the digest.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

struct FileDigest {
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hex
};

// The digest of a regular file read whole; empty when it cannot be read.
std::optional<FileDigest> DigestFile(const std::filesystem::path& file);

}  // namespace korvane
