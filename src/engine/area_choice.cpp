/*
 * Turns the panel's area choice into passes over code, char and P26 memory, in that order.
 * ReadAreaChoice fixes the sizes and the areas to take; MoveChosenAreas or MoveUocGroupAreas then
 * hands each taken area to MoveArea with a callback that moves or checks one block. CountPass puts
 * the totals of the pass into the shared context.step before its first area. A status returned for
 * one area ends the pass before the next.
 */
#include "engine/area_choice.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr std::uint8_t kErasedByte = 0xFF;

// Read and write work directly on the block's home in the image or word buffer. The checks read
// the chip into scratch instead, so the operator's data stays untouched, and note differences in
// list; the returned status is only that of the chip call.
LinkStatus MoveUocGroupBlock(AreaStep step, std::size_t area, std::uint32_t offset, std::uint32_t units,
                             const UocGroupBlocks& blocks, MismatchList& list) {
  const BlockPlaces& places = blocks.places;
  const ChipBlock& chip = blocks.chip;
  if (step == kReadStep || step == kWriteStep) {
    return chip(area, step == kWriteStep, BlockHome(area, offset, places.image, places.words), offset);
  }
  const LinkStatus s = chip(area, false, places.scratch, offset);
  // After a failed read scratch does not hold the chip's block, so nothing is compared.
  if (s != LinkStatus::kOk) return s;
  if (area == AreaChoice::kChar) {
    blocks.checkChar(step == kVerifyStep, offset, units, list);
  } else if (step == kBlankStep) {
    ListNotErased(list, offset, places.scratch, units, kErasedByte);
  } else {
    ListByteMismatches(list, offset, places.scratch, BlockHome(area, offset, places.image, places.words),
                       units);
  }
  return s;
}

}  // namespace

bool IsSignatureCharWord(std::uint32_t index) {
  return std::find(kSignatureCharWords.begin(), kSignatureCharWords.end(), index) !=
         kSignatureCharWords.end();
}

std::uint32_t AreaChoice::Size(std::size_t area) const {
  switch (area) {
    case kCode:
      return codeSize;
    case kChar:
      return charSize;
    // Every index other than code and char is taken as P26.
    default:
      return kP26Size;
  }
}

std::uint32_t AreaChoice::UnitsInBlock(std::size_t area, std::uint32_t offset,
                                       std::uint32_t blockUnits) const {
  const std::uint32_t size = Size(area);
  // The test keeps the unsigned subtraction from wrapping. With size 100 and blocks of 16, offset
  // 96 gives 4 units and offset 112 gives 0.
  return offset < size ? std::min(blockUnits, size - offset) : 0;
}

AreaChoice ReadAreaChoice(EngineContext& context, std::uint32_t codeLimit, std::uint32_t charLimit) {
  AreaChoice choice;
  // Sizes from the panel are cut to the caller's limits here, and later steps use only the cut
  // values.
  choice.codeSize = std::min(context.panel.ReadCodeSize(), codeLimit);
  choice.charSize = std::min(context.panel.ReadCharSize(), charLimit);
  const auto area = static_cast<unsigned>(context.panel.ReadArea());
  const bool teletext = context.panel.ReadTeletext();
  choice.takes[AreaChoice::kCode] = (area & static_cast<unsigned>(MemoryArea::kCode)) != 0;
  choice.takes[AreaChoice::kChar] = (area & static_cast<unsigned>(MemoryArea::kChar)) != 0;
  // P26 needs the teletext setting as well: kAll without it takes code and char only.
  choice.takes[AreaChoice::kP26] = (area & static_cast<unsigned>(MemoryArea::kP26)) != 0 && teletext;
  return choice;
}

std::uint8_t* BlockHome(std::size_t area, std::uint32_t offset, std::uint8_t* image, std::uint8_t* words) {
  switch (area) {
    case AreaChoice::kCode:
      return image + offset;
    case AreaChoice::kChar:
      // Char offsets count words but the buffer is addressed in bytes, so offset 0x100 lies at
      // byte 0x200.
      return words + std::size_t{2} * offset;
    default:
      // P26 shares the image buffer with code, starting at kP26Plane.
      return image + kP26Plane + offset;
  }
}

namespace {

// Before the first area of a pass (a command, or the verify of a Write) the
// console learns how many the pass moves; BeginArea counts them from 1.
void CountPass(EngineContext& context, const AreaChoice& choice) {
  // MoveChosenArea calls this for each area it takes, and a pass under way must keep its totals.
  // step.area has to be 0 again before a new pass, or the old totals stay.
  if (context.step.area != 0) return;
  context.step.areas = static_cast<std::uint32_t>(std::count(choice.takes.begin(), choice.takes.end(), true));
  // Char words cross the link as two bytes, code and P26 as one.
  context.step.passBytes = 0;
  for (const std::size_t area : {AreaChoice::kCode, AreaChoice::kChar, AreaChoice::kP26}) {
    // Code of 4096 bytes and 256 char words make 4096 + 512 = 4608 bytes.
    if (choice.takes[area]) context.step.passBytes += choice.Size(area) * (area == AreaChoice::kChar ? 2 : 1);
  }
}

}  // namespace

std::optional<LinkStatus> MoveChosenArea(EngineContext& context, const AreaChoice& choice, std::size_t area,
                                         const AreaPlanOf& planOf, const FrameExits& exits,
                                         const AreaBlockTransfer& transfer) {
  // An area not chosen gives no status, which lets MoveChosenAreas go on to the next one.
  if (!choice.takes[area]) return std::nullopt;
  CountPass(context, choice);
  return MoveArea(context, planOf(area), exits, [&transfer, area](std::uint32_t offset, MismatchList& list) {
    return transfer(area, offset, list);
  });
}

std::optional<LinkStatus> MoveChosenAreas(EngineContext& context, const AreaChoice& choice,
                                          const AreaPlanOf& planOf, const FrameExits& exits,
                                          const AreaBlockTransfer& transfer) {
  for (const std::size_t area : {AreaChoice::kCode, AreaChoice::kChar, AreaChoice::kP26}) {
    // The test is for the presence of a status, not its value: even kOk ends the pass here.
    if (auto end = MoveChosenArea(context, choice, area, planOf, exits, transfer)) return end;
  }
  return std::nullopt;
}

std::optional<LinkStatus> MoveUocGroupAreas(EngineContext& context, AreaStep step, const AreaChoice& choice,
                                            const AreaPlanOf& planOf, const FrameExits& exits,
                                            const UocGroupBlocks& blocks) {
  CountPass(context, choice);
  for (const std::size_t area : {AreaChoice::kCode, AreaChoice::kChar, AreaChoice::kP26}) {
    if (!choice.takes[area]) continue;
    const AreaPlan layout = planOf(area);
    // Checks read in blocks of layout.blockSize and look at the units inside the area.
    if (auto end = MoveArea(context, layout, exits, [&](std::uint32_t offset, MismatchList& list) {
          // The last block may reach past the area's end, so the checks get a clipped unit count;
          // the chip call itself is given only the offset.
          return MoveUocGroupBlock(step, area, offset, choice.UnitsInBlock(area, offset, layout.blockSize),
                                   blocks, list);
        })) {
      return end;
    }
  }
  return std::nullopt;
}

}  // namespace korvane
