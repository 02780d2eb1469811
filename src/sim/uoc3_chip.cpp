// UOC-III / UOC-V: flash code, char and P26 memory reached in programming
// mode through SPM operations 1 and 2. A write only clears bits; the erase
// register writes set whole blocks back to all ones. Char words travel low
// byte first.
#include "sim/chip_model.h"

namespace korvane::sim {

namespace {

constexpr std::uint8_t kWriteAddress = 0x52;
constexpr std::uint8_t kReadAddress = 0x53;
constexpr std::uint8_t kEnterCommand = 0x55;
constexpr std::uint8_t kEntryPulseState = 10;

constexpr std::uint8_t kRead = 1;
constexpr std::uint8_t kWrite = 2;
constexpr std::size_t kReadUnit = 16;
constexpr std::size_t kWriteUnit = 256;
constexpr std::uint8_t kCodeRead = 0xC0;
constexpr std::uint8_t kCharRead = 0xD3;
constexpr std::uint8_t kP26Read = 0xC2;
constexpr std::uint8_t kCodeWrite = 0x80;
constexpr std::uint8_t kCharWrite = 0x93;
constexpr std::uint8_t kP26Write = 0x82;
// P26 block addresses start here, in units of 16 bytes.
constexpr std::size_t kP26Address = 0x4100;

constexpr std::uint8_t kCodeEraseRegister = 0x44;
constexpr std::uint8_t kCharEraseRegister = 0x53;
constexpr std::uint8_t kP26EraseRegister = 0x42;
constexpr std::size_t kCodeEraseBlock = 0x8000;
constexpr std::uint8_t kFirstP26EraseStep = 8;
constexpr std::uint8_t kLastP26EraseStep = 10;

class Uoc3Chip final : public ChipModel {
 public:
  explicit Uoc3Chip(const ChipRecord& record) : ChipModel(record, kFamilyUoc3) {
    AddUocGroupMemories();
    SetFlash(true);
    RestoreSignature();
  }

  void RestoreSignature() override { SetUocSignature(0); }

  std::vector<std::uint8_t> SaveImage() const override { return SaveUocLayout(0x00); }
  bool LoadImage(std::span<const std::uint8_t> image) override { return LoadUocLayout(image, 0x00); }

  void I2cStart() override {
    phase_ = Phase::kAddress;
    dataBytes_ = 0;
  }

  I2cAnswer I2cWrite(BusContext& bus, std::uint8_t byte) override {
    if (phase_ == Phase::kAddress) {
      phase_ = byte == kWriteAddress ? Phase::kWrite : byte == kReadAddress ? Phase::kRead : Phase::kIdle;
      return phase_ == Phase::kIdle ? I2cAnswer::kNone : I2cAnswer::kAck;
    }
    if (phase_ != Phase::kWrite) return I2cAnswer::kNone;
    const std::size_t n = dataBytes_++;
    if (n == 0 && byte == kEnterCommand) {
      if (bus.ControlState() != kEntryPulseState) return I2cAnswer::kNone;
      pm_ = bus.AllowPmEntry();
      return pm_ ? I2cAnswer::kAck : I2cAnswer::kRefused;
    }
    // Registers exist only in programming mode.
    if (!pm_) return I2cAnswer::kNone;
    if (n == 0) register_ = byte;
    if (n == 1) WriteRegister(register_, byte);
    return I2cAnswer::kAck;
  }

  std::uint8_t I2cRead() override { return phase_ == Phase::kRead ? 0x00 : 0xFF; }
  void OnControlState(std::uint8_t /*state*/) override { pm_ = false; }
  bool InProgrammingMode() const override { return pm_; }

  SpmReply Spm(BusContext& bus, std::uint8_t operation, std::uint16_t address, std::uint8_t selector,
               std::size_t count, std::uint8_t* buffer) override {
    if (!pm_) return {};
    SimMemory memory{};
    std::size_t first = 0;
    if (operation == kRead && Decode(selector, kCodeRead, kCharRead, kP26Read, address, memory, first)) {
      const std::size_t bytes = count * kReadUnit;
      if (memory == SimMemory::kChar) {
        for (std::size_t i = 0; i < bytes / 2; ++i) {
          const std::uint32_t word = ReadCell(bus, memory, first + i);
          buffer[2 * i] = static_cast<std::uint8_t>(word);
          buffer[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
        }
      } else {
        for (std::size_t i = 0; i < bytes; ++i) {
          buffer[i] = static_cast<std::uint8_t>(ReadCell(bus, memory, first + i));
        }
      }
      return {true, true};
    }
    if (operation == kWrite && Decode(selector, kCodeWrite, kCharWrite, kP26Write, address, memory, first)) {
      const std::size_t bytes = count * kWriteUnit;
      if (memory == SimMemory::kChar) {
        for (std::size_t i = 0; i < bytes / 2; ++i) {
          Program(bus, memory, first + i, std::uint32_t{buffer[2 * i + 1]} << 8 | buffer[2 * i]);
        }
      } else {
        for (std::size_t i = 0; i < bytes; ++i) Program(bus, memory, first + i, buffer[i]);
      }
      return {true, true};
    }
    return {true, false};
  }

 private:
  enum class Phase : std::uint8_t { kIdle, kAddress, kWrite, kRead };

  // The first cell a block address names. A P26 address below its base
  // lies outside every memory; SIZE_MAX reads as erased and ignores writes.
  static bool Decode(std::uint8_t selector, std::uint8_t code, std::uint8_t chars, std::uint8_t p26,
                     std::uint16_t address, SimMemory& memory, std::size_t& first) {
    if (selector == code) {
      memory = SimMemory::kCode;
      first = std::size_t{address} * 16;
    } else if (selector == chars) {
      memory = SimMemory::kChar;
      first = std::size_t{address} * 8;
    } else if (selector == p26) {
      memory = SimMemory::kP26;
      first = address >= kP26Address ? (std::size_t{address} - kP26Address) * 16 : SIZE_MAX / 2;
    } else {
      return false;
    }
    return true;
  }

  void EraseRange(SimMemory memory, std::size_t first, std::size_t count) {
    const std::uint32_t erased = Bank(memory).erased;
    for (std::size_t i = 0; i < count; ++i) Set(memory, first + i, erased);
  }

  void WriteRegister(std::uint8_t reg, std::uint8_t value) {
    if (reg == kCodeEraseRegister) {
      EraseRange(SimMemory::kCode, std::size_t{value} * kCodeEraseBlock, kCodeEraseBlock);
    } else if (reg == kCharEraseRegister) {
      // The identification cells survive the char erase, as on the chips: a
      // blank chip still carries them, and the Write after an Erase compares
      // the file's words against them.
      std::array<std::uint32_t, kSignatureCells.size()> kept{};
      for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = Get(SimMemory::kChar, kSignatureCells[i]);
      EraseRange(SimMemory::kChar, 0, MemorySize(SimMemory::kChar));
      for (std::size_t i = 0; i < kept.size(); ++i) Set(SimMemory::kChar, kSignatureCells[i], kept[i]);
    } else if (reg == kP26EraseRegister && value >= kFirstP26EraseStep && value <= kLastP26EraseStep) {
      // Each of the three P26 steps clears the whole of the small P26 memory;
      // the three are the sequence the chip documents, not three parts.
      EraseRange(SimMemory::kP26, 0, MemorySize(SimMemory::kP26));
    }
  }

  Phase phase_ = Phase::kIdle;
  std::size_t dataBytes_ = 0;
  std::uint8_t register_ = 0;
  bool pm_ = false;
};

}  // namespace

std::unique_ptr<ChipModel> MakeUoc3Chip(const ChipRecord& record) {
  return std::make_unique<Uoc3Chip>(record);
}

}  // namespace korvane::sim
