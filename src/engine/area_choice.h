#pragma once
// Which memory areas of the UOC-group layout a command moves and how large
// they are, as the presets say: code when the area choice includes 1, char
// with 2, P26 with 4 and only when the Teletext option is on.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/status_codes.h"
#include "engine/area_transfer.h"
#include "engine/engine_context.h"
#include "engine/image_loading.h"
#include "engine/mismatch_list.h"

namespace korvane {

// The layout holds this much code (bytes) and char (words); larger presets
// would run one plane into the next and past the buffers.
inline constexpr std::uint32_t kUocGroupCodeCapacity = kCharLowPlane;
inline constexpr std::uint32_t kUocGroupCharCapacity = kCharHighPlane - kCharLowPlane;

// The char words 2558, 2559, 3070 and 3071 (0x9FE, 0x9FF, 0xBFE, 0xBFF)
// carry the chip's signature in every family of this layout, in the order
// of its signature words.
// Char words of the 12-bit families carry their value in the low 12 bits; the
// image and the link keep the upper four as 1s.
inline constexpr std::uint8_t kCharHighFill = 0xF0;
inline constexpr std::uint32_t kCharBits = 0xFFF;

inline constexpr std::array<std::uint32_t, 4> kSignatureCharWords = {0x9FE, 0x9FF, 0xBFE, 0xBFF};
bool IsSignatureCharWord(std::uint32_t index);

// What a command does with the areas; the index of the family's area texts.
enum AreaStep : std::uint8_t { kReadStep, kBlankStep, kWriteStep, kVerifyStep, kEraseStep };

struct AreaChoice {
  // Indices of takes, Size and UnitsInBlock; also those of outcome.mismatches.
  static constexpr std::size_t kCode = 0;
  static constexpr std::size_t kChar = 1;
  static constexpr std::size_t kP26 = 2;

  std::uint32_t codeSize = 0;  // bytes
  std::uint32_t charSize = 0;  // words
  std::array<bool, 3> takes{};

  // Code and char as chosen, P26 always 4096 bytes.
  std::uint32_t Size(std::size_t area) const;
  // Units of the block at offset that lie inside the area (blocks move whole,
  // the last one past the area's end too).
  std::uint32_t UnitsInBlock(std::size_t area, std::uint32_t offset, std::uint32_t blockUnits) const;
};

// Reads the code size, char size, area choice and Teletext presets. The sizes
// are cut to what the family can address and its image holds, so that no
// block runs past the buffers or wraps onto the chip's first cells.
AreaChoice ReadAreaChoice(EngineContext& context, std::uint32_t codeLimit, std::uint32_t charLimit);

// Where a Read puts the block of an area at unit offset and a Write takes it
// from: code and P26 in their planes of the image, char in words, which
// holds the char words in link order (two bytes a word) while they move.
std::uint8_t* BlockHome(std::size_t area, std::uint32_t offset, std::uint8_t* image, std::uint8_t* words);

// The places the blocks of a UOC-group area move between.
struct BlockPlaces {
  std::uint8_t* image = nullptr;    // FileImage
  std::uint8_t* words = nullptr;    // ChipImage, the char words in link order
  std::uint8_t* scratch = nullptr;  // one whole read block
};
// The chip side of one whole block: read into or written from buffer.
using ChipBlock =
    std::function<LinkStatus(std::size_t area, bool write, std::uint8_t* buffer, std::uint32_t offset)>;
// A family's check of the first units char words read into scratch, the
// first of them word index.
using CharBlockCheck =
    std::function<void(bool verify, std::uint32_t index, std::uint32_t units, MismatchList& list)>;

// Moves one block of an area (an AreaChoice index) at unit offset.
using AreaBlockTransfer =
    std::function<LinkStatus(std::size_t area, std::uint32_t offset, MismatchList& mismatches)>;
// How an area (an AreaChoice index) moves in the running command.
using AreaPlanOf = std::function<AreaPlan(std::size_t area)>;

// MoveArea when the choice takes the area; a value ends the command.
std::optional<LinkStatus> MoveChosenArea(EngineContext& context, const AreaChoice& choice, std::size_t area,
                                         const AreaPlanOf& planOf, const FrameExits& exits,
                                         const AreaBlockTransfer& transfer);
// MoveChosenArea for code, char and P26 in turn; the first value ends the command.
std::optional<LinkStatus> MoveChosenAreas(EngineContext& context, const AreaChoice& choice,
                                          const AreaPlanOf& planOf, const FrameExits& exits,
                                          const AreaBlockTransfer& transfer);

// How the blocks of a family's UOC-group areas move.
struct UocGroupBlocks {
  BlockPlaces places;
  ChipBlock chip;
  CharBlockCheck checkChar;
};

// MoveChosenAreas where Read and Write move each block between the chip and
// its BlockHome, and Blank and Verify read it into scratch and list the code
// and P26 bytes inside the area that are not erased (0xFF) or unlike home;
// the char words are the family's to check.
std::optional<LinkStatus> MoveUocGroupAreas(EngineContext& context, AreaStep step, const AreaChoice& choice,
                                            const AreaPlanOf& planOf, const FrameExits& exits,
                                            const UocGroupBlocks& blocks);

}  // namespace korvane
