// UOC-Leader: one memory of 0x8000 16-bit words on the direct memory bus,
// each word travelling high byte first; the signature in words 0x7FF8..0x7FFB.
#include "sim/chip_model.h"

namespace korvane::sim {

namespace {

// The window spans 0x400000 word addresses, but the memory backs only the first 0x8000 of them, so
// 0x807FFF is the last address with a cell behind it.
constexpr std::uint32_t kWordBase = 0x800000;
constexpr std::uint32_t kWordEnd = 0xC00000;
constexpr std::size_t kWords = 0x8000;
constexpr std::size_t kSignatureCell = 0x7FF8;

class LeaderChip final : public ChipModel {
 public:
  explicit LeaderChip(const ChipRecord& record) : ChipModel(record, kFamilyLeader) {
    AddMemory(SimMemory::kLeader, kWords, 0xFFFF);
    // Must follow AddMemory: Set ignores an index beyond the memory's size, so earlier the
    // signature would be lost.
    RestoreSignature();
  }

  void RestoreSignature() override {
    const auto gpf = SignatureWords();
    for (std::size_t i = 0; i < gpf.size(); ++i) Set(SimMemory::kLeader, kSignatureCell + i, gpf[i]);
  }

  std::vector<std::uint8_t> SaveImage() const override {
    std::vector<std::uint8_t> image(kLeaderImageSize);
    for (std::size_t w = 0; w < kWords; ++w) {
      const std::uint32_t value = Get(SimMemory::kLeader, w);
      // Image files hold the low byte first, the reverse of the bus: word 0x1234 is saved as 34
      // 12, while DirectRead sends 12 34.
      image[2 * w] = static_cast<std::uint8_t>(value);
      image[2 * w + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return image;
  }

  bool LoadImage(std::span<const std::uint8_t> image) override {
    // Checked before Erase, so a refused image leaves the chip unchanged.
    if (image.size() > kLeaderImageSize) return false;
    Erase();
    const auto at = [&image](std::size_t offset) -> std::uint32_t {
      return offset < image.size() ? image[offset] : 0xFF;
    };
    // Bytes past the image's end count as 0xFF: the image 34 12 56 gives words 0x1234 and 0xFF56.
    // The signature cells are overwritten too, so a short image leaves 0xFFFF there.
    for (std::size_t w = 0; w < kWords; ++w) Set(SimMemory::kLeader, w, at(2 * w + 1) << 8 | at(2 * w));
    return true;
  }

  bool DirectRead(BusContext& bus, std::uint32_t address, bool words, std::size_t units,
                  std::uint8_t* out) override {
    // Only the start address is checked, and units counts words, so out needs twice that many
    // bytes.
    if (!words || address < kWordBase || address >= kWordEnd) return false;
    for (std::size_t i = 0; i < units; ++i) {
      const std::uint32_t value = ReadCell(bus, SimMemory::kLeader, address - kWordBase + i);
      out[2 * i] = static_cast<std::uint8_t>(value >> 8);
      out[2 * i + 1] = static_cast<std::uint8_t>(value);
    }
    return true;
  }

  bool DirectSignatureWord(std::uint32_t address, std::uint32_t& value) const override {
    if (address < kWordBase + kSignatureCell || address >= kWordBase + kSignatureCell + 4) return false;
    value = Get(SimMemory::kLeader, address - kWordBase);
    return true;
  }

  bool DirectWrite(BusContext& bus, std::uint32_t address, bool words, std::size_t units,
                   const std::uint8_t* in) override {
    if (!words || address < kWordBase || address >= kWordEnd) return false;
    for (std::size_t i = 0; i < units; ++i) {
      // Goes through Program because Set would bypass the flash rules.
      Program(bus, SimMemory::kLeader, address - kWordBase + i,
              std::uint32_t{in[2 * i]} << 8 | in[2 * i + 1]);
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<ChipModel> MakeLeaderChip(const ChipRecord& record) {
  return std::make_unique<LeaderChip>(record);
}

}  // namespace korvane::sim
