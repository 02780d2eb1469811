#pragma once
// What a simulated chip does on the programmer's two buses: the direct
// memory bus of the UOC group and UOC-Leader, and the two-wire bus with its
// programming mode and SPM transfers of UOC-III / UOC-V and UOC-Top. The
// firmware offers every command to every chip in the socket; a chip that is
// not meant answers nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chipdb/chip_record.h"
#include "sim/sim.h"

namespace korvane::sim {

// What the firmware lends a chip for one command.
class BusContext {
 public:
  virtual ~BusContext() = default;
  virtual std::uint8_t ControlState() const = 0;
  // Counts one programming-mode entry attempt; false when the plan refuses it.
  virtual bool AllowPmEntry() = 0;
  // The bits of a cell that keep their value when it is written: the dead
  // code bytes it holds; 0 for a sound cell.
  virtual std::uint32_t DeadBits(SimMemory memory, std::size_t index) const = 0;
  // What a read of the cell gives, from its value: a flaky cell's changes
  // from one read to the next. Each call counts as one read.
  virtual std::uint32_t AsRead(SimMemory memory, std::size_t index, std::uint32_t value) = 0;
};

enum class I2cAnswer : std::uint8_t {
  kNone,  // not addressed, or the byte was not acknowledged
  kAck,
  kRefused,  // addressed, but the chip declined to enter programming mode
};

// Script status codes as the firmware reports them.
inline constexpr std::uint16_t kBusOk = 0;
inline constexpr std::uint16_t kBusNoChip = 4;
inline constexpr std::uint16_t kBusNack = 5;
inline constexpr std::uint16_t kBusNotConfirmed = 6;
inline constexpr std::uint16_t kBusBadScript = 7;

struct SpmReply {
  bool answered = false;  // false: the chip is not in programming mode
  bool ok = false;        // the operation, selector and range were the chip's own
};

// One memory of a chip: cells of up to 32 bits and the value of an erased one.
struct MemoryBank {
  std::vector<std::uint32_t> cells;
  std::uint32_t erased = 0xFF;

  std::uint32_t Get(std::size_t index) const { return index < cells.size() ? cells[index] : erased; }
  void Set(std::size_t index, std::uint32_t value) {
    if (index < cells.size()) cells[index] = value;
  }
};

class ChipModel : public SimChip {
 public:
  ChipModel(const ChipRecord& record, FamilyMask family);

  FamilyMask Family() const override { return family_; }
  std::string_view Name() const override { return name_; }
  std::size_t MemorySize(SimMemory memory) const override;
  std::uint32_t Get(SimMemory memory, std::size_t index) const override;
  void Set(SimMemory memory, std::size_t index, std::uint32_t value) override;
  void Erase() override;
  std::array<std::uint16_t, 4> SignatureWords() const override { return gpf_; }

  // A write command's effect on one cell: a plain store, or on flash only
  // the clearing of bits. Dead bits keep their value.
  void Program(BusContext& bus, SimMemory memory, std::size_t index, std::uint32_t value);
  // A read command's view of one cell, as the bus delivers it.
  std::uint32_t ReadCell(BusContext& bus, SimMemory memory, std::size_t index) const {
    return bus.AsRead(memory, index, Get(memory, index));
  }

  // Direct memory bus. False when the chip does not drive the bus there.
  virtual bool DirectRead(BusContext& /*bus*/, std::uint32_t /*address*/, bool /*words*/,
                          std::size_t /*units*/, std::uint8_t* /*out*/) {
    return false;
  }
  virtual bool DirectWrite(BusContext& /*bus*/, std::uint32_t /*address*/, bool /*words*/,
                           std::size_t /*units*/, const std::uint8_t* /*in*/) {
    return false;
  }
  // The word at a direct-bus word address when it is one of the chip's
  // signature cells; false elsewhere and for chips off that bus.
  virtual bool DirectSignatureWord(std::uint32_t /*address*/, std::uint32_t& /*value*/) const {
    return false;
  }

  // Two-wire bus. The first byte after a start is the address byte.
  virtual void I2cStart() {}
  virtual I2cAnswer I2cWrite(BusContext& /*bus*/, std::uint8_t /*byte*/) { return I2cAnswer::kNone; }
  // The byte the chip drives while addressed for reading; 0xFF leaves the line to the pull-up.
  virtual std::uint8_t I2cRead() { return 0xFF; }
  virtual void I2cStop() {}
  virtual void OnControlState(std::uint8_t /*state*/) {}
  virtual bool InProgrammingMode() const { return false; }

  // SPM transfer of count units; buffer holds the bytes moved.
  virtual SpmReply Spm(BusContext& /*bus*/, std::uint8_t /*operation*/, std::uint16_t /*address*/,
                       std::uint8_t /*selector*/, std::size_t /*count*/, std::uint8_t* /*buffer*/) {
    return {};
  }

 protected:
  MemoryBank& Bank(SimMemory memory) { return banks_[static_cast<std::size_t>(memory)]; }
  const MemoryBank& Bank(SimMemory memory) const { return banks_[static_cast<std::size_t>(memory)]; }
  void AddMemory(SimMemory memory, std::size_t size, std::uint32_t erased);
  void SetFlash(bool flash) { flash_ = flash; }

  // The UOC-group image layout: code, the low and high byte planes of the
  // char words, P26. highSet is ORed into each high byte as the image keeps
  // it (0xF0 for the 12-bit char words of the UOC group), and into the
  // high byte of each word loaded.
  std::vector<std::uint8_t> SaveUocLayout(std::uint8_t highSet) const;
  bool LoadUocLayout(std::span<const std::uint8_t> image, std::uint8_t highSet);
  const ChipRecord& Record() const { return record_; }

  // Code, char and P26 memory as the UOC group and the chips that keep its
  // image layout size them from the record.
  void AddUocGroupMemories();
  // Puts the signature words in their char cells, with unusedBits: the
  // upper bits of a char word that read as ones.
  void SetUocSignature(std::uint32_t unusedBits);

 private:
  ChipRecord record_;  // name and series views cleared; the copies below hold them
  std::string name_;
  FamilyMask family_;
  std::array<std::uint16_t, 4> gpf_;
  std::array<MemoryBank, 5> banks_{};
  bool flash_ = false;
};

// The UOC-Top bus protocol both UOC-Top families share: command 0x60 enters
// programming mode, 0x00 leaves it, registers 0x80 (reads 0x80 in
// programming mode) and 0x81 are read and written through a pointer.
class TopBusChip : public ChipModel {
 public:
  using ChipModel::ChipModel;

  void I2cStart() override;
  I2cAnswer I2cWrite(BusContext& bus, std::uint8_t byte) override;
  std::uint8_t I2cRead() override;
  void OnControlState(std::uint8_t state) override;
  bool InProgrammingMode() const override { return pm_; }

 private:
  enum class Phase : std::uint8_t { kIdle, kAddress, kWrite, kRead };
  Phase phase_ = Phase::kIdle;
  bool commandSeen_ = false;
  bool pm_ = false;
  std::uint8_t pointer_ = 0;
  std::array<std::uint8_t, 256> registers_{};
};

std::unique_ptr<ChipModel> MakeUocGroupChip(const ChipRecord& record);
std::unique_ptr<ChipModel> MakeLeaderChip(const ChipRecord& record);
std::unique_ptr<ChipModel> MakeUoc3Chip(const ChipRecord& record);
std::unique_ptr<ChipModel> MakeTopPainterChip(const ChipRecord& record);
std::unique_ptr<ChipModel> MakeTopFighterChip(const ChipRecord& record);

// Char words a chip keeps: the record's size, and always the signature cells
// 0x9FE..0xBFF, which identify the chip whatever the record says of its size.
inline std::size_t CharCellsFor(const ChipRecord& record) {
  constexpr std::size_t kPastSignature = 0xC00;
  return record.charSize > kPastSignature ? record.charSize : kPastSignature;
}

// The char cells that hold the four signature words.
inline constexpr std::array<std::size_t, 4> kSignatureCells = {0x9FE, 0x9FF, 0xBFE, 0xBFF};

// A record that outlives the reader that found it. A reader's views point
// into its own line buffer when the table line had to be cleaned (a tab, a
// control byte), so the texts are copied here and the record's views point
// at the copies; neither copied nor moved, so that they stay valid.
struct FoundRecord {
  FoundRecord() = default;
  FoundRecord(const FoundRecord&) = delete;
  FoundRecord& operator=(const FoundRecord&) = delete;

  // Takes found, whose views may be about to dangle.
  void Keep(const ChipRecord& found);

  ChipRecord record;
  std::string name;
  std::string series;
};

// The record chip= or family= names.
bool FindChipRecord(const ChipDatabase& database, std::string_view name, FoundRecord& out);
bool FindFamilyRecord(const ChipDatabase& database, ChipMode family, FoundRecord& out);

// Reads a HEX or BIN image file whole, by its name as LoadChipImageFile does.
FileError ReadImageFile(const std::filesystem::path& file, std::vector<std::uint8_t>& image);

// Sizes of the family image layouts.
inline constexpr std::size_t kUocImageSize = 0x61000;
inline constexpr std::size_t kLeaderImageSize = 0x10000;
inline constexpr std::size_t kFighterImageSize = 0x14000;

}  // namespace korvane::sim
