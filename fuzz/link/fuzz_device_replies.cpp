// A whole programmer session against a device that answers from the fuzz
// input: discovery and identity, every signature read, direct and SPM chip
// transfers, bus scripts and programming-mode entry. Each step may fail with
// a status; none may touch memory outside the host's own buffers, leak or
// double-close a handle, or run without bound.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/null_console.h"
#include "fuzz_port.h"
#include "link/link.h"

using namespace korvane;
using korvane::fuzz::Check;
using korvane::fuzz::FuzzPort;

namespace {

// Every byte of the report is looked at, so a bad view shows up under ASan.
class TouchingConsole final : public NullConsole {
 public:
  void AppendLog(std::string_view text) override { Touch(text); }
  void SetStatusBarText(std::string_view text) override { Touch(text); }
  std::uint32_t sum = 0;

 private:
  void Touch(std::string_view text) {
    for (const char c : text) sum += static_cast<unsigned char>(c);
  }
};

// What the caller asks for; taken from the input before the device speaks.
struct Session {
  SpmPresets presets;
  std::string wantedSerial;
  unsigned stopAtCall = 0;
  bool forceOpen = false;
  std::uint8_t forcedVersion = 0;
  std::uint16_t forcedBufferSize = 0;
  std::uint32_t address = 0;
  std::uint16_t readBytes = 0;
  std::uint16_t readWords = 0;
  std::uint16_t writeBytes = 0;
  std::uint16_t writeWords = 0;
  std::uint16_t blockLength = 0;
  std::uint16_t scriptLength = 0;
  std::uint8_t reg = 0;
  std::uint8_t value = 0;
};

Session TakeSession(FuzzedDataProvider& in) {
  Session s;
  // Few login repeats: each one is a full bus exchange.
  s.presets.loginRepeats = in.ConsumeIntegralInRange<std::uint8_t>(0, 3);
  s.presets.loginDelay = in.ConsumeIntegral<std::uint8_t>();
  s.presets.masterRate = in.ConsumeIntegral<std::uint8_t>();
  if (in.ConsumeBool()) s.wantedSerial = in.ConsumeRandomLengthString(16);
  if (in.ConsumeBool()) s.stopAtCall = in.ConsumeIntegralInRange<unsigned>(1, FuzzPort::kMaxCalls);
  s.forceOpen = in.ConsumeBool();
  s.forcedVersion = in.ConsumeIntegral<std::uint8_t>();
  s.forcedBufferSize = in.ConsumeIntegral<std::uint16_t>();
  s.address = in.ConsumeIntegral<std::uint32_t>();
  s.readBytes = in.ConsumeIntegral<std::uint16_t>();
  s.readWords = in.ConsumeIntegral<std::uint16_t>();
  s.writeBytes = in.ConsumeIntegral<std::uint16_t>();
  s.writeWords = in.ConsumeIntegral<std::uint16_t>();
  s.blockLength = in.ConsumeIntegral<std::uint16_t>();
  s.scriptLength = in.ConsumeIntegral<std::uint16_t>();
  s.reg = in.ConsumeIntegral<std::uint8_t>();
  s.value = in.ConsumeIntegral<std::uint8_t>();
  return s;
}

void Seen(LinkStatus status) { Check(TextExists(static_cast<unsigned>(LinkStatusMessage(status)))); }

bool SoundBufferSize(std::uint16_t size) { return size >= kDefaultBufferSize && size <= kMaxBufferSize; }

// Code points of a UTF-8 string.
std::size_t Characters(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Exactly the bytes the caller promises, on the heap, so one byte more is an overrun.
std::vector<std::uint8_t> Buffer(std::size_t bytes, std::uint8_t fill) {
  return std::vector<std::uint8_t>(bytes, fill);
}

void Discover(ProgrammerLink& link, FuzzPort& port, const Session& s) {
  for (const AttachedProgrammer& p : AttachedProgrammers(port)) Check(Characters(p.serial) <= 15);
  for (const ProgrammerIdentity& p : ListProgrammers(link)) Check(SoundBufferSize(p.bufferSize));
  Check(!link.IsOpen() && !port.AnyOpen());

  const UsbHandle handle = OpenProgrammer(link, s.wantedSerial);
  Check(handle == link.handle);
  if (link.IsOpen()) {
    Check(SoundBufferSize(link.bufferSize));
    Check(Characters(link.serial) <= 15);
    return;
  }
  Check(!port.AnyOpen() && link.serial.empty());
  if (!s.forceOpen) return;
  // An identity no sound device reports, to see that every transfer still
  // holds to its bounds.
  link.handle = 1;
  port.Adopt(link.handle);
  link.version = s.forcedVersion;
  link.bufferSize = s.forcedBufferSize;
}

void ReadSignatures(ProgrammerLink& link, const Session& s) {
  ChipSignature signature;
  Seen(ReadUocSignature(link, signature));
  Seen(ReadLeaderSignature(link, signature));
  Seen(ReadTopSignature(link, s.presets, signature));
  Seen(ReadUoc3Signature(link, s.presets, signature));
}

void DirectMemory(ProgrammerLink& link, const Session& s) {
  auto bytes = Buffer(s.readBytes, 0);
  Seen(ReadChipBytes(link, bytes.data(), s.address, s.readBytes));
  auto words = Buffer(std::size_t{s.readWords} * 2, 0);
  Seen(ReadChipWords(link, words.data(), s.address, s.readWords));
  const auto source = Buffer(s.writeBytes, 0xA5);
  Seen(WriteChipBytes(link, source.data(), s.address, s.writeBytes));
  const auto wordSource = Buffer(std::size_t{s.writeWords} * 2, 0x5A);
  Seen(WriteChipWords(link, wordSource.data(), s.address, s.writeWords));
  auto block = Buffer(s.blockLength, 0);
  Seen(LinkDownloadBlock(link, block.data(), block.size()));
  Seen(LinkUploadBlock(link, block.data(), block.size()));
}

void SpmTransfers(ProgrammerLink& link, FuzzedDataProvider& in) {
  // The known operations and one on each side of them.
  for (unsigned code = 0; code <= 10; ++code) {
    const auto operation = static_cast<SpmOperation>(code);
    const std::uint32_t unit = std::max<std::uint32_t>(SpmUnitBytes(operation), 1);
    // Counts up to one past a byte, times the unit, stay within 64 KiB of buffer.
    const auto count = in.ConsumeIntegralInRange<std::uint16_t>(
        0, static_cast<std::uint16_t>(std::min<std::uint32_t>(0xFFFF, 0x10000 / unit)));
    const auto selector = in.ConsumeIntegral<std::uint8_t>();
    const auto address = in.ConsumeIntegral<std::uint16_t>();
    auto buffer = Buffer(std::size_t{count} * unit, 0x3C);
    Seen(SpmTransfer(link, operation, buffer.data(), selector, address, count));
  }
}

void Scripts(ProgrammerLink& link, const Session& s) {
  Seen(ApplyMasterRate(link, s.presets.masterRate));
  Seen(PrepareUocTarget(link));
  ScriptStatus status;
  Seen(RunI2cScript(link, status));
  // What a caller does with a script's answer: fetch as many bytes as it says it received.
  auto received = Buffer(status.received, 0);
  Seen(ReadScriptData(link, received.data(), status.received));
  Seen(QueryScriptStatus(link, status));
  auto data = Buffer(s.scriptLength, 0);
  Seen(ReadScriptData(link, data.data(), s.scriptLength));

  Seen(EnterTopPm(link));
  Seen(EnterTopPmWithRetry(link, s.presets));
  Seen(LeaveTopPm(link));
  Seen(EnterUoc3Pm(link));
  Seen(EnterUoc3PmWithRetry(link, s.presets));
  Seen(WriteUoc3Register(link, s.reg, s.value));
  Seen(SetIdleState(link));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const Session s = TakeSession(in);
  FuzzPort port(in);
  VirtualClock clock;
  StopFlag stop{false};
  WatchdogCounter watchdog{0};
  port.RaiseStopAt(s.stopAtCall, &stop);
  ProgrammerLink link(port, clock);
  link.SetStopFlag(&stop);
  link.SetWatchdog(&watchdog);

  Discover(link, port, s);
  TouchingConsole console;
  ShowProgrammerStatus(link, console, true);
  ReadSignatures(link, s);
  DirectMemory(link, s);
  SpmTransfers(link, in);
  Scripts(link, s);

  const LinkStatus info = QueryProgrammerInfo(link);
  Seen(info);
  if (info == LinkStatus::kOk) Check(SoundBufferSize(link.bufferSize));
  CloseProgrammer(link);
  Check(!link.IsOpen() && !port.AnyOpen());
  return 0;
}
