// UOC / UOC+, Painter-I and Painter-II: code, char and P26 memory on the
// direct memory bus; 12-bit char words travel high byte first.
#include <algorithm>

#include "sim/chip_model.h"

namespace korvane::sim {

namespace {

// The three windows follow one another: code takes 0x7C0000..0x7FFFFF, char 0x800000..0xBFFFFF and
// P26 0xC00000..0xC0FFFF. Each end is exclusive, so 0x800000 is already char.
constexpr std::uint32_t kCodeBase = 0x7C0000;
constexpr std::uint32_t kCharBase = 0x800000;
constexpr std::uint32_t kP26Base = 0xC00000;
constexpr std::uint32_t kP26End = 0xC10000;
// The four upper bits of a 12-bit char word read as ones.
constexpr std::uint32_t kCharUnused = 0xF000;

class UocGroupChip final : public ChipModel {
 public:
  explicit UocGroupChip(const ChipRecord& record) : ChipModel(record, record.family) {
    // The memories come first, because the signature lives in cells of the char memory.
    AddUocGroupMemories();
    RestoreSignature();
  }

  void RestoreSignature() override { SetUocSignature(kCharUnused); }

  // 0xF0 is the high byte of kCharUnused. SaveImage and LoadImage pass the same value, so both
  // directions agree on the layout.
  std::vector<std::uint8_t> SaveImage() const override { return SaveUocLayout(0xF0); }
  bool LoadImage(std::span<const std::uint8_t> image) override { return LoadUocLayout(image, 0xF0); }

  bool DirectRead(BusContext& bus, std::uint32_t address, bool words, std::size_t units,
                  std::uint8_t* out) override {
    SimMemory memory{};
    std::size_t first = 0;
    // The start address alone picks the memory; the run then counts cells on from there.
    if (!Decode(address, words, memory, first)) return false;
    for (std::size_t i = 0; i < units; ++i) {
      const std::uint32_t value = ReadCell(bus, memory, first + i);
      if (words) {
        out[2 * i] = static_cast<std::uint8_t>(value >> 8);
        out[2 * i + 1] = static_cast<std::uint8_t>(value);
      } else {
        out[i] = static_cast<std::uint8_t>(value);
      }
    }
    return true;
  }

  // Takes the stored word through Get, without a bus or ReadCell, and only at the addresses of
  // kSignatureCells. Elsewhere it returns false and leaves value alone.
  bool DirectSignatureWord(std::uint32_t address, std::uint32_t& value) const override {
    if (address < kCharBase) return false;
    const std::size_t cell = address - kCharBase;
    if (std::find(kSignatureCells.begin(), kSignatureCells.end(), cell) == kSignatureCells.end())
      return false;
    value = Get(SimMemory::kChar, cell);
    return true;
  }

  bool DirectWrite(BusContext& bus, std::uint32_t address, bool words, std::size_t units,
                   const std::uint8_t* in) override {
    SimMemory memory{};
    std::size_t first = 0;
    if (!Decode(address, words, memory, first)) return false;
    for (std::size_t i = 0; i < units; ++i) {
      // Bytes 0xAB 0xCD join to 0xABCD, are cut to 0x0BCD and stored as 0xFBCD, so a later read
      // gives 0xFB 0xCD.
      const std::uint32_t value =
          words ? kCharUnused | ((std::uint32_t{in[2 * i]} << 8 | in[2 * i + 1]) & 0x0FFFU) : in[i];
      Program(bus, memory, first + i, value);
    }
    return true;
  }

 private:
  // The access width is part of the address check: char answers only to words, code and P26 only
  // to bytes. Word addresses count words, so 0x800010 is char cell 0x10, while a byte access there
  // is refused.
  static bool Decode(std::uint32_t address, bool words, SimMemory& memory, std::size_t& first) {
    if (words) {
      if (address < kCharBase || address >= kP26Base) return false;
      memory = SimMemory::kChar;
      first = address - kCharBase;
      return true;
    }
    if (address >= kCodeBase && address < kCharBase) {
      memory = SimMemory::kCode;
      first = address - kCodeBase;
      return true;
    }
    if (address >= kP26Base && address < kP26End) {
      memory = SimMemory::kP26;
      first = address - kP26Base;
      return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<ChipModel> MakeUocGroupChip(const ChipRecord& record) {
  return std::make_unique<UocGroupChip>(record);
}

}  // namespace korvane::sim
