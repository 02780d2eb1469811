// UOC-Top Fighter: one memory of 20480 double words reached in programming
// mode through SPM operations 3 and 4, each double word as four bytes,
// little-endian. Its identification sits in the last two double words.
#include "sim/chip_model.h"

namespace korvane::sim {

namespace {

constexpr std::uint8_t kReadDoubles = 3;
constexpr std::uint8_t kWriteDoubles = 4;
constexpr std::size_t kWriteUnit = 128;
// Both read selectors reach the one memory: the signature read tells the
// two UOC-Top families apart by exactly that.
constexpr std::uint8_t kRead = 12;
constexpr std::uint8_t kReadOther = 20;
constexpr std::uint8_t kWrite = 136;

constexpr std::size_t kDoubles = 20480;
constexpr std::size_t kIdentification = 20478;

void PutDouble(std::uint8_t* out, std::uint32_t value) {
  for (std::size_t b = 0; b < 4; ++b) out[b] = static_cast<std::uint8_t>(value >> (8 * b));
}

std::uint32_t TakeDouble(const std::uint8_t* in) {
  return std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16 |
         std::uint32_t{in[3]} << 24;
}

// The signature words as the chip keeps them, packed as the signature read
// unpacks them: GPF0 and GPF3 with bits 8..11 moved up by four, GPF1 and
// GPF2 shifted up by four.
constexpr std::uint32_t Outer(std::uint16_t w) { return ((w & 0x0F00U) << 4) | (w & 0xFFU); }
constexpr std::uint32_t Inner(std::uint16_t w) { return (std::uint32_t{w} << 4) & 0xFFFFU; }

class TopFighterChip final : public TopBusChip {
 public:
  explicit TopFighterChip(const ChipRecord& record) : TopBusChip(record, kFamilyTopFighter) {
    AddMemory(SimMemory::kFighter, kDoubles, 0xFFFFFFFFU);
    RestoreSignature();
  }

  void RestoreSignature() override {
    const auto gpf = SignatureWords();
    // Image bytes 0x13FF8.. hold GPF3, GPF2, GPF0, GPF1 as 16-bit words.
    Set(SimMemory::kFighter, kIdentification, Outer(gpf[3]) | Inner(gpf[2]) << 16);
    Set(SimMemory::kFighter, kIdentification + 1, Outer(gpf[0]) | Inner(gpf[1]) << 16);
  }

  std::vector<std::uint8_t> SaveImage() const override {
    std::vector<std::uint8_t> image(kFighterImageSize);
    for (std::size_t i = 0; i < kDoubles; ++i) PutDouble(&image[4 * i], Get(SimMemory::kFighter, i));
    return image;
  }

  bool LoadImage(std::span<const std::uint8_t> image) override {
    if (image.size() > kFighterImageSize) return false;
    Erase();
    std::array<std::uint8_t, 4> unit{};
    for (std::size_t i = 0; i < kDoubles; ++i) {
      for (std::size_t b = 0; b < 4; ++b) unit[b] = 4 * i + b < image.size() ? image[4 * i + b] : 0xFF;
      Set(SimMemory::kFighter, i, TakeDouble(unit.data()));
    }
    return true;
  }

  SpmReply Spm(BusContext& bus, std::uint8_t operation, std::uint16_t address, std::uint8_t selector,
               std::size_t count, std::uint8_t* buffer) override {
    if (!InProgrammingMode()) return {};
    if (operation == kReadDoubles && (selector == kRead || selector == kReadOther)) {
      for (std::size_t i = 0; i < count; ++i)
        PutDouble(buffer + 4 * i, ReadCell(bus, SimMemory::kFighter, address + i));
      return {true, true};
    }
    if (operation == kWriteDoubles && selector == kWrite) {
      for (std::size_t i = 0; i < count * kWriteUnit / 4; ++i) {
        Program(bus, SimMemory::kFighter, address + i, TakeDouble(buffer + 4 * i));
      }
      return {true, true};
    }
    return {true, false};
  }
};

}  // namespace

std::unique_ptr<ChipModel> MakeTopFighterChip(const ChipRecord& record) {
  return std::make_unique<TopFighterChip>(record);
}

}  // namespace korvane::sim
