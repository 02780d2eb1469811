/*
 * Keeps a simulated chip's memories as banks of cells and supplies the behaviour its families
 * share. Program gives the effect of a write command with its flash and dead-bit rules, while Set,
 * Erase and the layout functions store straight into the banks. SaveUocLayout and LoadUocLayout
 * turn the code, char and P26 banks into one flat image and back. TopBusChip adds a small state
 * machine: a start, an address byte, a command byte, then data through a register pointer, with
 * programming mode deciding whether the registers can be reached.
 */
#include "sim/chip_model.h"

namespace korvane::sim {

namespace {

constexpr std::uint8_t kWriteAddress = 0x52;
constexpr std::uint8_t kReadAddress = 0x53;
constexpr std::uint8_t kEnterCommand = 0x60;
constexpr std::uint8_t kLeaveCommand = 0x00;
constexpr std::uint8_t kIdRegister = 0x80;
constexpr std::uint8_t kScratchRegister = 0x81;
constexpr std::uint8_t kEntryPulseState = 10;
constexpr std::uint8_t kEntryResetState = 11;

constexpr std::size_t kCharLowPlane = 0x40000;
constexpr std::size_t kCharHighPlane = 0x50000;
constexpr std::size_t kP26Plane = 0x60000;
constexpr std::size_t kPlaneSize = 0x10000;
constexpr std::size_t kP26Size = 0x1000;

}  // namespace

ChipModel::ChipModel(const ChipRecord& record, FamilyMask family)
    : record_(record), name_(record.name), family_(family), gpf_(record.gpf) {
  // The copied record's views still point at text owned elsewhere, so they are emptied; name_ has
  // taken its own copy by now.
  record_.name = {};
  record_.series = {};
}

std::size_t ChipModel::MemorySize(SimMemory memory) const { return Bank(memory).cells.size(); }

std::uint32_t ChipModel::Get(SimMemory memory, std::size_t index) const { return Bank(memory).Get(index); }

void ChipModel::Set(SimMemory memory, std::size_t index, std::uint32_t value) {
  Bank(memory).Set(index, value);
}

void ChipModel::Erase() {
  for (MemoryBank& bank : banks_) {
    for (std::uint32_t& cell : bank.cells) cell = bank.erased;
  }
  // The fill above wipes every cell, the signature's included, so this has to come after it.
  RestoreSignature();
}

void ChipModel::Program(BusContext& bus, SimMemory memory, std::size_t index, std::uint32_t value) {
  MemoryBank& bank = Bank(memory);
  const std::uint32_t old = bank.Get(index);
  const std::uint32_t dead = bus.DeadBits(memory, index);
  // Flash can only turn ones into zeros: 0xF0 written with 0x3C becomes 0x30, where a plain store
  // gives 0x3C. Dead bits then get their old value back in either case.
  const std::uint32_t programmed = flash_ ? old & value : value;
  bank.Set(index, (programmed & ~dead) | (old & dead));
}

void ChipModel::AddMemory(SimMemory memory, std::size_t size, std::uint32_t erased) {
  MemoryBank& bank = Bank(memory);
  bank.erased = erased;
  bank.cells.assign(size, erased);
}

void ChipModel::AddUocGroupMemories() {
  AddMemory(SimMemory::kCode, record_.code, 0xFF);
  AddMemory(SimMemory::kChar, CharCellsFor(record_), 0xFFFF);
  // The record's p26 value only says whether the memory exists; its size is fixed.
  AddMemory(SimMemory::kP26, record_.p26 != 0 ? kP26Size : 0, 0xFF);
}

void ChipModel::SetUocSignature(std::uint32_t unusedBits) {
  for (std::size_t i = 0; i < gpf_.size(); ++i)
    Set(SimMemory::kChar, kSignatureCells[i], unusedBits | gpf_[i]);
}

std::vector<std::uint8_t> ChipModel::SaveUocLayout(std::uint8_t highSet) const {
  std::vector<std::uint8_t> image(kUocImageSize, 0xFF);
  const MemoryBank& code = Bank(SimMemory::kCode);
  for (std::size_t i = 0; i < code.cells.size() && i < kCharLowPlane; ++i) {
    image[i] = static_cast<std::uint8_t>(code.cells[i]);
  }
  const MemoryBank& chars = Bank(SimMemory::kChar);
  for (std::size_t i = 0; i < chars.cells.size() && i < kPlaneSize; ++i) {
    // A char word is split over two planes: cell 5 holding 0x0123, with highSet 0xF0, puts 0x23 at
    // 0x40005 and 0xF1 at 0x50005.
    image[kCharLowPlane + i] = static_cast<std::uint8_t>(chars.cells[i]);
    image[kCharHighPlane + i] = static_cast<std::uint8_t>((chars.cells[i] >> 8) | highSet);
  }
  const MemoryBank& p26 = Bank(SimMemory::kP26);
  for (std::size_t i = 0; i < p26.cells.size() && i < kP26Size; ++i) {
    image[kP26Plane + i] = static_cast<std::uint8_t>(p26.cells[i]);
  }
  return image;
}

bool ChipModel::LoadUocLayout(std::span<const std::uint8_t> image, std::uint8_t highSet) {
  // Refused before Erase, so an oversized image leaves the chip as it was. A short image is
  // accepted, and its missing tail reads as 0xFF.
  if (image.size() > kUocImageSize) return false;
  Erase();
  const auto at = [&image](std::size_t offset) -> std::uint32_t {
    return offset < image.size() ? image[offset] : 0xFF;
  };
  MemoryBank& code = Bank(SimMemory::kCode);
  for (std::size_t i = 0; i < code.cells.size() && i < kCharLowPlane; ++i) code.cells[i] = at(i);
  MemoryBank& chars = Bank(SimMemory::kChar);
  for (std::size_t i = 0; i < chars.cells.size() && i < kPlaneSize; ++i) {
    chars.cells[i] = ((at(kCharHighPlane + i) | highSet) << 8) | at(kCharLowPlane + i);
  }
  MemoryBank& p26 = Bank(SimMemory::kP26);
  for (std::size_t i = 0; i < p26.cells.size() && i < kP26Size; ++i) p26.cells[i] = at(kP26Plane + i);
  return true;
}

void TopBusChip::I2cStart() {
  phase_ = Phase::kAddress;
  // Programming mode and the pointer outlive a start, so a script can send a register number,
  // start again with the read address and read from that register.
  commandSeen_ = false;
}

I2cAnswer TopBusChip::I2cWrite(BusContext& bus, std::uint8_t byte) {
  switch (phase_) {
    case Phase::kAddress:
      if (byte == kWriteAddress) {
        phase_ = Phase::kWrite;
        return I2cAnswer::kAck;
      }
      if (byte == kReadAddress) {
        phase_ = Phase::kRead;
        return I2cAnswer::kAck;
      }
      phase_ = Phase::kIdle;
      return I2cAnswer::kNone;
    case Phase::kWrite:
      break;
    default:
      return I2cAnswer::kNone;
  }
  if (commandSeen_) {
    if (pm_) registers_[pointer_] = byte;
    // The eight-bit pointer wraps from 0xFF to 0x00 and so stays inside the 256 registers. Outside
    // programming mode the byte is acknowledged and dropped, yet the pointer still moves.
    ++pointer_;
    return I2cAnswer::kAck;
  }
  commandSeen_ = true;
  switch (byte) {
    case kEnterCommand:
      // The entry command is heard only during the entry pulse; a refused
      // attempt is acknowledged but leaves the chip outside programming
      // mode, so its identification register reads wrong.
      if (bus.ControlState() != kEntryPulseState) return I2cAnswer::kNone;
      pm_ = bus.AllowPmEntry();
      if (pm_) registers_[kIdRegister] = kIdRegister;
      return I2cAnswer::kAck;
    case kLeaveCommand:
      pm_ = false;
      return I2cAnswer::kAck;
    case kIdRegister:
    case kScratchRegister:
      pointer_ = byte;
      return I2cAnswer::kAck;
    default:
      return I2cAnswer::kNone;
  }
}

std::uint8_t TopBusChip::I2cRead() {
  if (phase_ != Phase::kRead) return 0xFF;
  // Addressed but outside programming mode, the chip drives zeros, unlike the 0xFF of a line
  // nobody drives.
  const std::uint8_t value = pm_ ? registers_[pointer_] : 0x00;
  ++pointer_;
  return value;
}

void TopBusChip::OnControlState(std::uint8_t state) {
  if (state == kEntryResetState) pm_ = false;
}

}  // namespace korvane::sim
