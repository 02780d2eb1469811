/*
 * Sets up the surroundings for engine tests that need no chip: a port without a device, erased
 * memory images that carry chosen signature words, and temporary files named in the operator's
 * presets. The fixture's database is a copy of the made-up table, and the image builders place the
 * same words in the form each family's image uses, so a test can pair an image with a record. The
 * two file helpers write their bytes first and point the presets at the file afterwards. Each
 * fixture object owns one temporary folder, which its destructor removes.
 */
#include "frame_fixture.h"

#include <fstream>
#include <iterator>
#include <random>
#include <string_view>

#include "image/image.h"

namespace korvane::test {

namespace {

// Made-up records for the cases only; never copy them into the shipped table.
constexpr std::string_view kTable =
    "\"UOC-A\";\"UOC\";3;98304;98304;9216;10;1;1919;758;546;0;15\r\n"
    "\"UOC-B\";\"UOC\";3;65536;65536;4608;10;1;291;1110;1929;0;15\r\n"
    "\"UOC3-B\";\"TDA11XXX\";6;131072;131072;16384;10;1;291;1110;1929;2748;10\r\n"
    "\"LEADER-A\";\"UOC\";1;65536;65520;0;0;0;63487;9215;8193;0;9\r\n"
    "\"UOC-Z\";\"UOC\";3;0;0;0;0;0;1111;2222;333;0;15\r\n"
    "\"FIGHTER-A\";\"TDA12XXX\";10;81920;81920;0;0;0;2578;837;1656;0;20\r\n";

// The caller must leave room for two bytes at offset, as nothing is checked here. 0x23FF at 0xFFF2
// is stored as FF, then 23.
void PutLittleEndian(std::vector<std::uint8_t>& image, std::uint32_t offset, std::uint16_t value) {
  image[offset] = static_cast<std::uint8_t>(value & 0xFF);
  image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

// Succeeds with a count of zero, so enumeration finds no device instead of an error.
UsbResult NoDevicePort::CountDevices(std::uint32_t& count) {
  count = 0;
  return UsbResult::kOk;
}
UsbResult NoDevicePort::GetSerialString(std::uint32_t, SerialBuffer&) { return UsbResult::kNoDevice; }
UsbResult NoDevicePort::Open(std::uint32_t, UsbHandle&) { return UsbResult::kNoDevice; }
void NoDevicePort::SetTimeouts(std::uint32_t, std::uint32_t) {}
// The byte count is cleared even on failure, so a caller reading it sees that nothing moved.
UsbResult NoDevicePort::Read(UsbHandle, std::uint8_t*, std::uint32_t, std::uint32_t& done) {
  done = 0;
  return UsbResult::kNoDevice;
}
UsbResult NoDevicePort::Write(UsbHandle, const std::uint8_t*, std::uint32_t, std::uint32_t& done) {
  done = 0;
  return UsbResult::kNoDevice;
}
UsbResult NoDevicePort::Purge(UsbHandle) { return UsbResult::kNoDevice; }
UsbResult NoDevicePort::CheckRxQueue(UsbHandle, std::uint32_t& queued, std::uint32_t& status) {
  queued = 0;
  status = 0;
  return UsbResult::kNoDevice;
}
void NoDevicePort::Close(UsbHandle) {}

// Each word is split over two planes at the same char index. 0x077F with the default highBits puts
// 0x7F at 0x409FE and 0x07 | 0xF0 = 0xF7 at 0x509FE.
std::vector<std::uint8_t> UocGroupImage(const TableWords& words, std::uint8_t highBits) {
  std::vector<std::uint8_t> image(0x61000, 0xFF);
  constexpr std::array<std::uint32_t, 4> kChars = {0x9FE, 0x9FF, 0xBFE, 0xBFF};
  for (std::size_t i = 0; i < kChars.size(); ++i) {
    image[0x40000 + kChars[i]] = static_cast<std::uint8_t>(words[i] & 0xFF);
    image[0x50000 + kChars[i]] = static_cast<std::uint8_t>((words[i] >> 8) | highBits);
  }
  return image;
}

std::vector<std::uint8_t> LeaderImage(const TableWords& words) {
  std::vector<std::uint8_t> image(0x10000, 0xFF);
  // The words fill 0xFFF0 to 0xFFF7; the last eight bytes of the image stay erased.
  for (std::uint32_t i = 0; i < 4; ++i) PutLittleEndian(image, 0xFFF0 + 2 * i, words[i]);
  return image;
}

std::vector<std::uint8_t> FighterImage(const TableWords& words) {
  std::vector<std::uint8_t> image(0x14000, 0xFF);
  // The table spells the first word with its upper byte's low nibble moved up,
  // the second and third shifted by four bits.
  const auto outer = static_cast<std::uint16_t>(((words[0] & 0x0F00) << 4) | (words[0] & 0x00FF));
  // 0x0A12 becomes 0xA012 here, and 0x0345 and 0x0678 become 0x3450 and 0x6780 below. The order in
  // memory is not the table's: the third word comes before the first, and the second ends the
  // image.
  PutLittleEndian(image, 0x13FFC, outer);
  PutLittleEndian(image, 0x13FFE, static_cast<std::uint16_t>(words[1] << 4));
  PutLittleEndian(image, 0x13FFA, static_cast<std::uint16_t>(words[2] << 4));
  // This slot is zero whatever the caller passes; words[3] is not read.
  PutLittleEndian(image, 0x13FF8, 0);
  return image;
}

// The header declares context after everything passed to it, so those members are already
// constructed here. Moving it up would hand it unfinished objects.
FrameFixture::FrameFixture()
    : database(ChipDatabase::Copy(kTable)), context(link, op, op, op, database, clock, shared) {
  std::random_device seed;
  // The random name keeps test processes that run side by side out of each other's folders.
  folder_ = std::filesystem::temp_directory_path() /
            ("korvane-frame-" + std::to_string(seed()) + "-" + std::to_string(seed()));
  std::filesystem::create_directories(folder_);
}

FrameFixture::~FrameFixture() {
  // With an error code, a failed removal is not thrown out of the destructor, which would end the
  // whole test program.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void FrameFixture::WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed ASSERT returns from this function only; the caller carries on in a test already
  // marked as failed.
  ASSERT_TRUE(out.good()) << path;
}

// A file that can't be opened gives an empty vector. Binary mode keeps the bytes as stored, line
// ends included.
std::vector<std::uint8_t> FrameFixture::ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void FrameFixture::UseBinFile(std::span<const std::uint8_t> bytes, std::string_view name) {
  const std::filesystem::path path = TempPath(name);
  WriteFile(path, bytes);
  op.presets.binFormat = true;
  op.presets.fileName = path;
}

void FrameFixture::UseHexFile(std::span<const std::uint8_t> bytes, std::uint32_t address,
                              std::string_view name) {
  const std::filesystem::path path = TempPath(name);
  std::string text;
  // The end record must follow the data. If either step fails, the function returns before a file
  // is written or the presets change.
  ASSERT_EQ(AppendHexRecords(text, true, address, bytes.data(), bytes.size()), FileError::kOk);
  ASSERT_EQ(AppendHexEndRecord(text), FileError::kOk);
  WriteFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  op.presets.binFormat = false;
  op.presets.fileName = path;
}

}  // namespace korvane::test
