#include "chipdb/boot_register.h"

#include "chipdb/signature.h"
#include "core/text_table.h"

namespace korvane {

namespace {

// Feature names, bit 0 first.
constexpr unsigned kFeatureTexts = 20000;

std::uint8_t BootFromNormalised(const ChipSignature& n, FamilyMask family) {
  const auto& w = n.words;
  if (family == kFamilyUoc) {
    // The index can reach 63 but the table ends at 30, hence the bound check; words 0x0040 and
    // 0x0002 give 18 and so 0x6B.
    const unsigned index =
        ((w[ChipSignature::kUocGroup] >> 6) & 3U) * 16U + (w[ChipSignature::kUocGroup + 1] & 0x0FU);
    return index < kBootTable.size() ? kBootTable[index] : 0;
  }
  if (family == kFamilyLeader) {
    const unsigned w4 = w[ChipSignature::kLeaderGroup];
    const unsigned w5 = w[ChipSignature::kLeaderGroup + 1];
    // With w4 = 0x0800 and w5 = 0x4300 the parts are 0x03, 0x20 and 0x40, giving 0x63; if the low
    // three bits are clear, the result is 0.
    const unsigned v = ((w5 >> 8) & 0x1FU) | (((w4 >> 11) & 1U) << 5) | (((w5 >> 14) & 3U) << 6);
    return (v & 7U) != 0 ? static_cast<std::uint8_t>(v) : 0;
  }
  return 0;
}

}  // namespace

std::uint8_t BootRegisterValue(const ChipSignature& signature, FamilyMask family) {
  return BootFromNormalised(NormaliseSignature(signature), family);
}

std::string ChipFeaturesText(std::uint8_t bootValue) {
  std::string text;
  for (int bit = 6; bit >= 0; --bit) {
    if ((bootValue >> bit) & 1U) text += Text(TextId{static_cast<std::uint16_t>(kFeatureTexts + bit)});
  }
  if (!text.empty() && text.back() == ',') text.back() = '.';
  return text;
}

std::vector<std::string> ChipFeatureNames(std::uint8_t bootValue) {
  std::vector<std::string> names;
  for (int bit = 6; bit >= 0; --bit) {
    if (((bootValue >> bit) & 1U) == 0) continue;
    std::string_view name = Text(TextId{static_cast<std::uint16_t>(kFeatureTexts + bit)});
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    if (!name.empty() && name.back() == ',') name.remove_suffix(1);
    names.emplace_back(name);
  }
  return names;
}

}  // namespace korvane
