#include "history/sha256.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/input_file.h"

namespace korvane {

namespace {

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be from 1 to 31, since a shift by 32 is undefined; the calls below use 2 to 25.
constexpr std::uint32_t Rotr(std::uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {
}

// Needs 64 readable bytes at block. They are read as big-endian words whatever the machine's byte
// order: 61 62 63 80 becomes 0x61626380.
void Sha256::Block(const std::uint8_t* block) {
  std::array<std::uint32_t, 64> w{};
  for (std::size_t i = 0; i < 16; ++i) {
    w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 |
           static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<std::uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
  }
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  // These are copies: state_ must keep its old values until the rounds are done, because the
  // result is added to them, modulo 2^32.
  auto [a, b, c, d, e, f, g, h] = state_;
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint32_t t1 =
        h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  const std::array<std::uint32_t, 8> add{a, b, c, d, e, f, g, h};
  for (std::size_t i = 0; i < 8; ++i) state_[i] += add[i];
}

// Between calls pendingSize_ stays below 64. From an empty start, 100 bytes run one block and
// leave 36 pending; 30 more fill it with 28, run the second block and leave 2.
void Sha256::Update(std::span<const std::uint8_t> bytes) {
  length_ += bytes.size();
  std::size_t i = 0;
  if (pendingSize_ > 0) {
    const std::size_t take = std::min(bytes.size(), pending_.size() - pendingSize_);
    std::memcpy(pending_.data() + pendingSize_, bytes.data(), take);
    pendingSize_ += take;
    i = take;
    // Still short of a block: the bytes wait for the next call.
    if (pendingSize_ < pending_.size()) return;
    Block(pending_.data());
    pendingSize_ = 0;
  }
  for (; i + 64 <= bytes.size(); i += 64) Block(bytes.data() + i);
  std::memcpy(pending_.data(), bytes.data() + i, bytes.size() - i);
  pendingSize_ = bytes.size() - i;
}

std::array<std::uint8_t, 32> Sha256::Finish() {
  // Taken before the padding goes through Update, which adds to length_ as well.
  const std::uint64_t bits = length_ * 8;
  std::array<std::uint8_t, 72> tail{};
  tail[0] = 0x80;
  // The padding ends 8 bytes before a block boundary, leaving room for the bit count. With 3 bytes
  // pending it is 53, and 3 + 53 + 8 = 64. With 60 pending the count no longer fits, so it is 60
  // and a second block follows. The longest tail, at 56 pending, is 64 + 8 = 72 bytes, the size of
  // the array.
  const std::size_t padding = (pendingSize_ < 56 ? 56 : 120) - pendingSize_;
  for (std::size_t i = 0; i < 8; ++i) tail[padding + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  Update(std::span<const std::uint8_t>(tail.data(), padding + 8));
  std::array<std::uint8_t, 32> digest{};
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t k = 0; k < 4; ++k)
      digest[4 * i + k] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * k));
  }
  return digest;
}

namespace {

std::string Hex(const std::array<std::uint8_t, 32>& digest) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (const std::uint8_t b : digest) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

}  // namespace

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  Sha256 sha;
  sha.Update(bytes);
  return Hex(sha.Finish());
}

std::optional<FileDigest> DigestFile(const std::filesystem::path& file) {
  const InputOpen input = OpenInput(file);
  if (!input.Opened()) return std::nullopt;
  Sha256 sha;
  std::vector<std::uint8_t> buffer(std::size_t{64} * 1024);
  std::uint64_t size = 0;
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(input.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    sha.Update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
    size += static_cast<std::uint64_t>(got);
  }
  ::close(input.fd);
  if (!ok) return std::nullopt;
  return FileDigest{size, Hex(sha.Finish())};
}

}  // namespace korvane
