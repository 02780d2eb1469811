// The digest the history keeps of each file, against the published vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/sha256.h"

namespace korvane {
namespace {

// Checks Sha256Hex against known digests and then uses it as the reference for the piecewise
// Sha256 class. Bytes only views the string, so the text must outlive the span; a temporary passed
// straight into a call lasts until that call returns.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Sha256, GivesThePublishedDigests) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopq"
       "rst"
       "nopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sha256Hex(Bytes(c.text)), c.digest) << c.text.size() << " bytes";
}

// Lengths around the block and padding edges, fed whole and in uneven pieces.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  // Padding adds one byte and an 8-byte length to a 64-byte block: 55 bytes just fit, 56 need a
  // second block, and 119 and 120 repeat that one block later.
  for (const std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
    std::string text(length, '\0');
    // The step of 7 gives 256 different bytes before repeating, so lost or swapped pieces change
    // the digest.
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(i * 7 + 3);
    const std::string whole = Sha256Hex(Bytes(text));
    for (const std::size_t piece : {1u, 13u, 64u, 100u}) {
      Sha256 sha;
      for (std::size_t at = 0; at < length; at += piece) {
        // substr shortens the last piece when the length is not a multiple of it.
        sha.Update(Bytes(text.substr(at, piece)));
      }
      const auto digest = sha.Finish();
      std::string hex;
      for (const std::uint8_t b : digest) {
        constexpr char kDigits[] = "0123456789abcdef";
        // High half first, to match the order Sha256Hex writes.
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
      }
      EXPECT_EQ(hex, whole) << length << " bytes in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace korvane
