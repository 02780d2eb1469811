// UOC-Top Painter: code, 12-bit char and P26 memory reached in programming
// mode through SPM operations 3 and 5..9. Operation 6 delivers a char word
// high part first, operation 8 takes it low byte first.
#include "sim/chip_model.h"

namespace korvane::sim {

namespace {

// Operations 5 and 6 count single cells, so their data is count and 2 x count bytes long. The
// others count in the units below: 4 bytes for operation 3, 128 for 7 and 8, 64 for 9.
constexpr std::uint8_t kReadDoubles = 3;
constexpr std::uint8_t kReadBytes = 5;
constexpr std::uint8_t kReadWords = 6;
constexpr std::uint8_t kWriteCode = 7;
constexpr std::uint8_t kWriteChar = 8;
constexpr std::uint8_t kWriteP26 = 9;
constexpr std::size_t kDoubleUnit = 4;
constexpr std::size_t kCodeCharUnit = 128;
constexpr std::size_t kP26Unit = 64;

// A selector names the memory and the direction together, so a read selector is refused by a write
// operation. Each write selector is its read selector plus 124.
constexpr std::uint8_t kCodeRead = 12;
constexpr std::uint8_t kCharRead = 20;
constexpr std::uint8_t kP26Read = 28;
constexpr std::uint8_t kCodeWrite = 136;
constexpr std::uint8_t kCharWrite = 144;
constexpr std::uint8_t kP26Write = 152;

constexpr std::uint32_t kCharUnused = 0xF000;

// Adds the three memories and the SPM operations to TopBusChip. InProgrammingMode comes from the
// base and gates every operation.
class TopPainterChip final : public TopBusChip {
 public:
  explicit TopPainterChip(const ChipRecord& record) : TopBusChip(record, kFamilyTopPainter) {
    // The memories have to exist before the signature can be put into them.
    AddUocGroupMemories();
    RestoreSignature();
  }

  void RestoreSignature() override { SetUocSignature(kCharUnused); }

  // The image keeps the high-part byte as the chip delivers it.
  std::vector<std::uint8_t> SaveImage() const override { return SaveUocLayout(0x00); }
  bool LoadImage(std::span<const std::uint8_t> image) override { return LoadUocLayout(image, 0xF0); }

  // In programming mode the first reply flag is true even for a refused request; the second is
  // true only when operation and selector match and the cells were handled. The caller provides a
  // buffer long enough for count units.
  SpmReply Spm(BusContext& bus, std::uint8_t operation, std::uint16_t address, std::uint8_t selector,
               std::size_t count, std::uint8_t* buffer) override {
    if (!InProgrammingMode()) return {};
    const std::size_t first = address;
    switch (operation) {
      // kLeader is no target here: it marks a selector that matched none of the three memories,
      // and the next test refuses it.
      case kReadDoubles: {
        // One cell a unit, in the form its own read gives, padded with zeros.
        const SimMemory memory = selector == kCodeRead   ? SimMemory::kCode
                                 : selector == kCharRead ? SimMemory::kChar
                                 : selector == kP26Read  ? SimMemory::kP26
                                                         : SimMemory::kLeader;
        if (memory == SimMemory::kLeader) return {true, false};
        for (std::size_t i = 0; i < count; ++i) {
          std::uint8_t* unit = buffer + i * kDoubleUnit;
          std::fill(unit, unit + kDoubleUnit, 0);
          const std::uint32_t value = ReadCell(bus, memory, first + i);
          // A char value 0xFABC fills its unit as FA BC 00 00, a code value 0x5A as 5A 00 00 00.
          if (memory == SimMemory::kChar) {
            unit[0] = static_cast<std::uint8_t>(value >> 8);
            unit[1] = static_cast<std::uint8_t>(value);
          } else {
            unit[0] = static_cast<std::uint8_t>(value);
          }
        }
        return {true, true};
      }
      case kReadBytes: {
        if (selector != kCodeRead && selector != kP26Read) return {true, false};
        const SimMemory memory = selector == kCodeRead ? SimMemory::kCode : SimMemory::kP26;
        for (std::size_t i = 0; i < count; ++i) {
          buffer[i] = static_cast<std::uint8_t>(ReadCell(bus, memory, first + i));
        }
        return {true, true};
      }
      case kReadWords:
        if (selector != kCharRead) return {true, false};
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint32_t value = ReadCell(bus, SimMemory::kChar, first + i);
          buffer[2 * i] = static_cast<std::uint8_t>(value >> 8);
          buffer[2 * i + 1] = static_cast<std::uint8_t>(value);
        }
        return {true, true};
      case kWriteCode:
      case kWriteP26: {
        const bool code = operation == kWriteCode;
        // The selector must belong to the same memory as the operation, so a P26 selector cannot
        // redirect a code write. With count 2, 256 code bytes or 128 P26 bytes are programmed.
        if (selector != (code ? kCodeWrite : kP26Write)) return {true, false};
        const std::size_t bytes = count * (code ? kCodeCharUnit : kP26Unit);
        const SimMemory memory = code ? SimMemory::kCode : SimMemory::kP26;
        for (std::size_t i = 0; i < bytes; ++i) Program(bus, memory, first + i, buffer[i]);
        return {true, true};
      }
      case kWriteChar:
        if (selector != kCharWrite) return {true, false};
        // A word takes two bytes, so count 1 programs 64 cells. The bytes BC FA become 0xFABC;
        // data read through operation 6 has to be swapped before it is written back here.
        for (std::size_t i = 0; i < count * kCodeCharUnit / 2; ++i) {
          Program(bus, SimMemory::kChar, first + i, std::uint32_t{buffer[2 * i + 1]} << 8 | buffer[2 * i]);
        }
        return {true, true};
      default:
        return {true, false};
    }
  }
};

}  // namespace

std::unique_ptr<ChipModel> MakeTopPainterChip(const ChipRecord& record) {
  return std::make_unique<TopPainterChip>(record);
}

}  // namespace korvane::sim
