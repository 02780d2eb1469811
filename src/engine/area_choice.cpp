#include "engine/area_choice.h"

#include <algorithm>

#include "engine/image_loading.h"

namespace korvane {

std::uint32_t AreaChoice::Size(std::size_t area) const {
  switch (area) {
    case kCode:
      return codeSize;
    case kChar:
      return charSize;
    default:
      return kP26Size;
  }
}

std::uint32_t AreaChoice::UnitsInBlock(std::size_t area, std::uint32_t offset,
                                       std::uint32_t blockUnits) const {
  const std::uint32_t size = Size(area);
  return offset < size ? std::min(blockUnits, size - offset) : 0;
}

AreaChoice ReadAreaChoice(EngineContext& context, std::uint32_t codeLimit, std::uint32_t charLimit) {
  AreaChoice choice;
  choice.codeSize = std::min(context.panel.ReadCodeSize(), codeLimit);
  choice.charSize = std::min(context.panel.ReadCharSize(), charLimit);
  const auto area = static_cast<unsigned>(context.panel.ReadArea());
  const bool teletext = context.panel.ReadTeletext();
  choice.takes[AreaChoice::kCode] = (area & static_cast<unsigned>(MemoryArea::kCode)) != 0;
  choice.takes[AreaChoice::kChar] = (area & static_cast<unsigned>(MemoryArea::kChar)) != 0;
  choice.takes[AreaChoice::kP26] = (area & static_cast<unsigned>(MemoryArea::kP26)) != 0 && teletext;
  return choice;
}

}  // namespace korvane
