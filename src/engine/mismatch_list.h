#pragma once
// The listing of differences found by a Blank or Verify in one memory area,
// with the limit that ends the command.

#include <cstdint>

#include "core/text_table.h"
#include "engine/engine_context.h"

namespace korvane {

// The fifth difference within one area ends the command.
inline constexpr std::uint32_t kMismatchLimit = 5;

class MismatchList {
 public:
  // text: the area's line "   Error at 0x..: readen 0x.., must be 0x..!\r\n"
  // filled with address, value read and value expected. outcomeArea indexes
  // context.outcome.mismatches (0 code, 1 char, 2 P26). freshLine: the
  // first difference starts a line of its own; false where the list goes on
  // from an earlier one.
  MismatchList(EngineContext& context, TextId text, std::size_t outcomeArea, bool freshLine = true);

  // Lists one differing unit; true once the limit is reached. After that,
  // further differences are ignored, so exactly kMismatchLimit lines show.
  bool Add(std::uint32_t address, std::uint32_t read, std::uint32_t expected);

  bool LimitReached() const { return count_ >= kMismatchLimit; }
  std::uint32_t count() const { return count_; }

 private:
  EngineContext& context_;
  TextId text_;
  std::size_t outcomeArea_;
  bool freshLine_;
  std::uint32_t count_ = 0;
};

// Compares count bytes read with those expected; the address of byte i is
// firstAddress + i. Returns true when the limit was reached.
bool ListByteMismatches(MismatchList& list, std::uint32_t firstAddress, const std::uint8_t* read,
                        const std::uint8_t* expected, std::size_t count);

// The same against one erased value (Blank).
bool ListNotErased(MismatchList& list, std::uint32_t firstAddress, const std::uint8_t* read,
                   std::size_t count, std::uint8_t erased = 0xFF);

}  // namespace korvane
