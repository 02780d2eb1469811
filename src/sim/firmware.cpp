/*
 * Plays the programmer's end of the link, byte by byte. Feed gathers host bytes into packets or
 * upload data, OnPacket numbers, traces and checks each packet, Execute carries it out, and Answer
 * queues the reply that TakeReply hands back. Data passes through buffer_: an upload fills it for
 * a later write, script or SPM command, and a read fills it for a later download. CheckPacket only
 * records breaches of the protocol and never changes the answer. The fault plan is consulted along
 * the whole path, against counters that Faults() restarts.
 */
#include "sim/firmware.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace korvane::sim {

namespace {

constexpr std::uint8_t kSetState = 0x80;
constexpr std::uint8_t kReadBytes = 0x81;
constexpr std::uint8_t kReadWords = 0x82;
constexpr std::uint8_t kWriteBytes = 0x83;
constexpr std::uint8_t kWriteWords = 0x84;
constexpr std::uint8_t kUpload = 0x8E;
constexpr std::uint8_t kDownload = 0x8F;
constexpr std::uint8_t kInfo = 0x90;
constexpr std::uint8_t kMasterRate = 0x91;
constexpr std::uint8_t kRunScript = 0x93;
constexpr std::uint8_t kScriptStatus = 0x94;
constexpr std::uint8_t kScriptData = 0x95;
constexpr std::uint8_t kSpm = 0x96;

constexpr int kNoAck = -1;
constexpr std::uint8_t kRefusal = 0xFF;
// Added to a command's code to form its acknowledge byte: 0x81 is answered with 0xA1. kSetState
// differs and is answered with 0x00.
constexpr std::uint8_t kAckOffset = 0x20;

// Script opcodes.
constexpr std::uint8_t kEnd = 0x00;
constexpr std::uint8_t kStart = 0x01;
constexpr std::uint8_t kStop = 0x02;
constexpr std::uint8_t kSend = 0x03;
// Opcodes are numbered apart from packet commands: 0x84 is a receive inside a script but
// kWriteWords as a packet code.
constexpr std::uint8_t kReceive = 0x84;
constexpr std::uint8_t kRelease = 0x42;
constexpr std::uint8_t kLines = 0x43;
constexpr std::uint16_t kBusBadOpcode = 3;

// Turns a packet's count into bytes. Operation 2 with count 0x0103 keeps only the low byte, so 3
// units of 256 make 768 bytes; operation 3 uses the full count, so 259 units of 4 make 1036.
struct SpmShape {
  std::size_t unit;
  bool byteCount;
};

// Bytes per count unit of SPM operations 1..9, and whether only the count's low byte counts.
constexpr std::array<SpmShape, 10> kSpmShapes = {{
    {0, false},
    {16, true},
    {256, true},
    {4, false},
    {128, true},
    {1, false},
    {2, false},
    {128, true},
    {128, true},
    {64, true},
}};

// These operations take their data from buffer_ and so need an upload first; Execute treats the
// other valid ones as reads.
bool IsWriteSpm(std::uint8_t operation) {
  return operation == 2 || operation == 4 || operation == 7 || operation == 8 || operation == 9;
}

// Each byte is widened before its shift, so a top byte of 0x80 or more does not run into a sign
// bit. Bytes 78 56 34 12 give 0x12345678.
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The commands counted in blocks_, which unplugAtBlock refers to. Uploads and downloads that carry
// their data are not counted.
bool IsBlockCommand(std::uint8_t code) { return (code >= kReadBytes && code <= kWriteWords) || code == kSpm; }

bool TargetPowered(std::uint8_t state) { return state == 2 || state == 3 || state == 4; }
constexpr std::uint8_t kProgrammingState = 2;

// The control states the programmer knows.
bool KnownState(std::uint8_t state) { return state <= 5 || state == 7 || state == 10 || state == 11; }

std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Access it only with HandlerMutex held. As function-local statics, both are built at first use,
// whatever order other static objects start in.
ViolationHandler& Handler() {
  static ViolationHandler handler;
  return handler;
}

void Report(const ProtocolViolation& violation) {
  ViolationHandler handler;
  {
    // The handler is copied under the lock and called after it is released, so a handler may
    // itself call SetViolationHandler without locking the same mutex twice.
    const std::lock_guard lock(HandlerMutex());
    handler = Handler();
  }
  if (handler) {
    handler(violation);
    return;
  }
  // Only the variable's presence counts, so an empty value also aborts. Without it, and without a
  // handler, the violation is just kept in the list.
  if (std::getenv("KORVANE_SIM_STRICT") != nullptr) {
    std::fprintf(stderr, "simulated programmer: protocol violation at packet %lld: %s\n",
                 static_cast<long long>(violation.packet), violation.what.c_str());
    std::abort();
  }
}

}  // namespace

ViolationHandler SetViolationHandler(ViolationHandler handler) {
  const std::lock_guard lock(HandlerMutex());
  // The swap leaves the previous handler in the parameter, so the caller gets it back and can
  // restore it later.
  std::swap(Handler(), handler);
  return handler;
}

std::vector<ProtocolViolation> Firmware::Violations() const {
  const std::lock_guard lock(mutex_);
  return violations_;
}

// Faults that disturb the exchange itself can make a correct host look wrong, so Violation stays
// quiet while one is planned. Refused entries, dead or flaky cells and an empty socket are not in
// the list: with those, the host is still held to the protocol.
bool Firmware::FaultPlanned() const {
  return plan_.unplugAtCommand >= 0 || plan_.unplugAfterBytes >= 0 || plan_.unplugAtBlock >= 0 ||
         plan_.wrongAckAtCommand >= 0 || plan_.overrunAtCommand >= 0 || plan_.shortReadAtCommand >= 0 ||
         plan_.shortWriteAtCommand >= 0 || plan_.stallAtCommand >= 0 || plan_.randomReplies;
}

void Firmware::Violation(const Pending& pending, std::string what) {
  if (FaultPlanned()) return;
  ProtocolViolation v{std::move(what), pending.index,
                      std::vector<std::uint8_t>(packet_.begin(), packet_.end())};
  violations_.push_back(v);
  Report(v);
}

// Follows what the host owes from one packet to the next through uploaded_, uploadFresh_,
// readLeft_ and readBySpm_. It runs before Execute, so ControlState() here is still the state left
// by earlier packets.
void Firmware::CheckPacket(const Pending& pending) {
  const std::uint8_t code = packet_[0];
  const std::uint8_t* args = &packet_[1];
  const auto unusedFrom = [&](std::size_t first) {
    for (std::size_t i = first; i < packet_.size(); ++i) {
      if (packet_[i] != 0)
        Violation(pending, "packet byte " + std::to_string(i) + " is unused and must be 0");
    }
  };
  // Uses up the upload whatever the outcome, so a second write without a new upload is reported,
  // even with the same length.
  const auto needsUpload = [&](std::size_t bytes, bool fresh, const char* what) {
    if (!fresh || uploaded_ == 0) {
      Violation(pending, std::string(what) + " without an upload just before it");
    } else if (uploaded_ != bytes) {
      Violation(pending, std::string(what) + " of " + std::to_string(bytes) + " bytes after an upload of " +
                             std::to_string(uploaded_));
    }
    uploaded_ = 0;
  };
  // Every packet clears the flag, so an upload is fresh only for the packet right after it.
  const bool fresh = uploadFresh_;
  uploadFresh_ = false;
  // What a read put in the buffer is fetched by the next download; an SPM
  // read's status query may come between.
  if (readLeft_ != 0) {
    if (code == kDownload) {
      if (Le16(args) != readLeft_) {
        Violation(pending, "download of " + std::to_string(Le16(args)) + " bytes after a read of " +
                               std::to_string(readLeft_));
      }
      readLeft_ = 0;
    } else if (!(readBySpm_ && code == kScriptStatus)) {
      Violation(pending, "the " + std::to_string(readLeft_) + " bytes read before were never downloaded");
      readLeft_ = 0;
    }
  } else if (code == kDownload) {
    Violation(pending, "download with nothing read");
  }
  switch (code) {
    case kSetState:
      unusedFrom(2);
      if (!KnownState(args[0]))
        Violation(pending, "control state " + std::to_string(args[0]) + " is unknown");
      return;
    case kReadBytes:
    case kReadWords: {
      // The doubled count is cut to 16 bits exactly as in Execute, so 0x8001 words count as 2
      // bytes in both places.
      const std::size_t bytes =
          code == kReadWords ? static_cast<std::uint16_t>(2 * Le16(args + 4)) : Le16(args + 4);
      // A read that Execute refuses, for a zero or too large length, leaves nothing to download
      // and so sets no debt.
      if (bytes != 0 && bytes <= Capacity()) {
        readLeft_ = bytes;
        readBySpm_ = false;
      }
      return;
    }
    case kWriteBytes:
    case kWriteWords: {
      const std::size_t bytes =
          code == kWriteWords ? static_cast<std::uint16_t>(2 * Le16(args + 4)) : Le16(args + 4);
      needsUpload(bytes, fresh, "direct write");
      // DirectWrite ignores a write in another state and the packet is acknowledged all the same,
      // so this report is what makes the mistake visible.
      if (ControlState() != kProgrammingState) {
        Violation(pending, "direct write in control state " + std::to_string(ControlState()) + ", not 2");
      }
      return;
    }
    case kUpload:
    case kDownload:
    case kScriptData:
      unusedFrom(3);
      return;
    case kRunScript:
      unusedFrom(1);
      // Freshness is not asked for here: other commands may come between the upload and the run,
      // as long as none of them used the upload up.
      if (uploaded_ == 0) Violation(pending, "script run without a script uploaded");
      uploaded_ = 0;
      return;
    case kInfo:
    case kScriptStatus:
      unusedFrom(1);
      return;
    case kMasterRate:
      unusedFrom(2);
      return;
    case kSpm: {
      const std::uint8_t operation = args[0];
      if (operation == 0 || operation >= kSpmShapes.size()) {
        Violation(pending, "SPM operation " + std::to_string(operation) + " is unknown");
        return;
      }
      const SpmShape shape = kSpmShapes[operation];
      const std::size_t units = shape.byteCount ? (Le16(args + 4) & 0xFFU) : Le16(args + 4);
      // A read's debt is not noted here but in Execute, once the status shows that the transfer
      // worked.
      if (IsWriteSpm(operation)) needsUpload(units * shape.unit, fresh, "SPM write");
      return;
    }
    default:
      Violation(pending, "unknown command code");
      return;
  }
}

void Firmware::HostWaits() {
  // Waiting with a packet or upload half sent is only remembered here; Feed reports it if the host
  // then writes more without a purge, which clears the flag.
  if (packetFill_ != 0 || uploading_) hostOwesStale_ = true;
}

// A new session starts without debts from the last one. Only the bookkeeping for CheckPacket and
// HostWaits is dropped; half-received packets and queued answers are ResetLink's business.
void Firmware::Opened() {
  hostOwesStale_ = false;
  uploaded_ = 0;
  uploadFresh_ = false;
  readLeft_ = 0;
}

// The mutex is the caller's own, held by reference, so it must outlive this object.
Firmware::Firmware(SimIdentity identity, const Clock& clock, std::mutex& portMutex)
    : identity_(std::move(identity)), clock_(clock), mutex_(portMutex) {}

void Firmware::InsertChip(std::unique_ptr<SimChip> chip) { chip_ = std::move(chip); }

void Firmware::InsertSecondChip(std::unique_ptr<SimChip> chip) { second_ = std::move(chip); }

// Ownership passes to the caller and the slot is left null, which Socket() skips. The second chip
// stays in place.
std::unique_ptr<SimChip> Firmware::RemoveChip() { return std::move(chip_); }

// Restarts every counter the plan's numbers are measured against, so command 0 is the next packet
// to arrive. Fetch the plan through here before each experiment; calling it halfway through shifts
// all planned positions.
FaultPlan& Firmware::Faults() {
  commands_ = 0;
  blocks_ = 0;
  bytes_ = 0;
  pmAttempts_ = 0;
  stalled_ = false;
  randomSeeded_ = false;
  flakyReads_.clear();
  return plan_;
}

void Firmware::SetFaults(const FaultPlan& plan) { Faults() = plan; }

void Firmware::Unplug() {
  const std::lock_guard lock(mutex_);
  Vanish();
}

void Firmware::Plug() {
  const std::lock_guard lock(mutex_);
  plugged_.store(true, std::memory_order_release);
  // Plugging in again ends a stall, but a plan that still holds stallAtCommand brings it back with
  // the next packet past that number.
  stalled_ = false;
}

void Firmware::KeepTrace(bool on) {
  const std::lock_guard lock(mutex_);
  keepTrace_ = on;
  if (!on) trace_.clear();
}

std::vector<TraceEntry> Firmware::Trace() const {
  const std::lock_guard lock(mutex_);
  return trace_;
}

void Firmware::ClearTrace() {
  const std::lock_guard lock(mutex_);
  trace_.clear();
}

// The count goes up with each attempt, refused or not: with refusePmEntries at 2, the first two
// attempts fail and the third succeeds.
bool Firmware::AllowPmEntry() { return pmAttempts_++ >= plan_.refusePmEntries; }

namespace {

// Code bytes a cell of the memory holds, by their image addresses, low byte
// first (UOC-Leader and UOC-Top Fighter keep their code in their one memory);
// 0 for a memory that holds no code.
std::size_t CodeBytesPerCell(SimMemory memory) {
  switch (memory) {
    case SimMemory::kCode:
      return 1;
    case SimMemory::kLeader:
      return 2;
    case SimMemory::kFighter:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

std::uint32_t Firmware::DeadBits(SimMemory memory, std::size_t index) const {
  const std::size_t bytes = CodeBytesPerCell(memory);
  std::uint32_t dead = 0;
  for (const std::size_t address : plan_.deadCodeCells) {
    // Testing bytes first keeps the division away from zero. Address 7 falls in cell 3 of a
    // two-byte memory with mask 0xFF00, and in cell 1 of a four-byte memory with mask 0xFF000000.
    if (bytes == 0 || address / bytes != index) continue;
    dead |= std::uint32_t{0xFF} << (8 * (address % bytes));
  }
  return dead;
}

std::uint32_t Firmware::AsRead(SimMemory memory, std::size_t index, std::uint32_t value) {
  if (plan_.flakyCodeCells.empty()) return value;
  const std::size_t bytes = CodeBytesPerCell(memory);
  if (bytes == 0) return value;
  const std::size_t first = index * bytes;
  // Sized to match the plan, one read count per flaky address; Faults() empties it, so the counts
  // begin again at zero.
  flakyReads_.resize(plan_.flakyCodeCells.size());
  for (std::size_t k = 0; k < plan_.flakyCodeCells.size(); ++k) {
    const std::size_t address = plan_.flakyCodeCells[k];
    if (address < first || address >= first + bytes) continue;
    // Right at the first read, wrong at the second, and so on.
    if (++flakyReads_[k] % 2 == 0) value ^= std::uint32_t{1} << (8 * (address - first));
  }
  return value;
}

// The pointers are borrowed and hold only while the chips stay inserted. The first chip comes
// first, which matters to RunSpm, where the first to answer settles the result.
std::vector<ChipModel*> Firmware::Socket() const {
  std::vector<ChipModel*> chips;
  if (plan_.emptySocket) return chips;
  for (const auto* slot : {&chip_, &second_}) {
    if (auto* model = dynamic_cast<ChipModel*>(slot->get())) chips.push_back(model);
  }
  return chips;
}

// Seeding waits for the first use, so a seed set through the reference from Faults() still takes
// effect, and the same seed repeats the same bytes.
std::uint8_t Firmware::NextRandom() {
  if (!randomSeeded_) {
    random_.seed(plan_.seed);
    randomSeeded_ = true;
  }
  return static_cast<std::uint8_t>(random_());
}

// Drops what is in transit in both directions. The contents of buffer_, the control state and the
// fault counters survive.
void Firmware::ResetLink() {
  hostOwesStale_ = false;
  packetFill_ = 0;
  uploading_ = false;
  rx_.clear();
  overrun_ = false;
  shortRead_ = false;
}

void Firmware::Purge() {
  // The device-side flush drops a half-received packet too, so one broken
  // exchange does not shift every later packet.
  ResetLink();
}

std::size_t Firmware::Feed(const std::uint8_t* data, std::size_t count, bool& vanished) {
  vanished = false;
  if (hostOwesStale_ && count > 0) {
    hostOwesStale_ = false;
    Violation(
        {commands_, trace_.size()},
        "the host wrote on after waiting for an answer to a packet or block it left unfinished, with no "
        "purge between");
  }
  std::size_t taken = 0;
  while (taken < count) {
    // Tested before each byte, so a limit of 100 lets exactly 100 bytes in. The same test after
    // the loop catches a limit reached on the last byte of this call.
    if (plan_.unplugAfterBytes >= 0 && bytes_ >= plan_.unplugAfterBytes) Vanish();
    if (!Plugged()) {
      vanished = true;
      return taken;
    }
    const std::uint8_t byte = data[taken];
    if (uploading_) {
      // Bytes beyond the buffer are counted but not stored. An oversized upload is thus swallowed
      // whole and refused at its end, instead of its tail being taken for packets.
      if (uploadFill_ < buffer_.size()) buffer_[uploadFill_] = byte;
      ++uploadFill_;
      ++taken;
      ++bytes_;
      ++costBytes_;
      if (uploadFill_ == uploadLength_) OnUploadDone();
      continue;
    }
    // A planned short write takes the packet's last byte away.
    if (packetFill_ == packet_.size() - 1 && plan_.shortWriteAtCommand == commands_) {
      plan_.shortWriteAtCommand = -1;
      return taken;
    }
    packet_[packetFill_++] = byte;
    ++taken;
    ++bytes_;
    ++costBytes_;
    if (packetFill_ == packet_.size()) {
      packetFill_ = 0;
      OnPacket();
    }
  }
  if (plan_.unplugAfterBytes >= 0 && bytes_ >= plan_.unplugAfterBytes) Vanish();
  vanished = !Plugged();
  return taken;
}

// Takes no lock, because Unplug calls it with mutex_ already held and a std::mutex cannot be
// locked twice by one thread.
void Firmware::Vanish() {
  plugged_.store(false, std::memory_order_release);
  ++generation_;
  ResetLink();
}

void Firmware::OnPacket() {
  // Without a trace the index points past its end, and nothing is noted.
  Pending pending{commands_++, keepTrace_ ? trace_.size() : std::numeric_limits<std::size_t>::max()};
  const std::uint8_t code = packet_[0];
  const std::int64_t block = IsBlockCommand(code) ? blocks_++ : -1;
  if (keepTrace_) {
    // Noted before any fault strikes, so the packet that unplugs or stalls the device still shows
    // in the trace.
    trace_.push_back(
        TraceEntry{clock_.NowMs(), std::vector<std::uint8_t>(packet_.begin(), packet_.end()), 0, 0, 0});
  }
  ++costExchanges_;
  // Other commands have block -1, which would equal an unplugAtBlock that is switched off; hence
  // the test for block >= 0.
  if (pending.index == plan_.unplugAtCommand || (block >= 0 && block == plan_.unplugAtBlock)) {
    Vanish();
    return;
  }
  if (plan_.stallAtCommand >= 0 && pending.index >= plan_.stallAtCommand) stalled_ = true;
  // Only a purge makes the device forget an answer the host never took.
  if (!rx_.empty() || overrun_) {
    Violation(pending, "a new command while " + std::to_string(rx_.size()) +
                           " bytes of an earlier answer were still unread" +
                           (overrun_ ? " after an overrun" : "") + ", with no purge between");
  }
  CheckPacket(pending);
  if (code == kUpload) {
    if (buffer_.size() < Capacity()) buffer_.resize(Capacity(), 0);
    uploadLength_ = Le16(&packet_[1]);
    uploadFill_ = 0;
    upload_ = pending;
    // No data byte will follow a zero length, so the refusal has to be sent from here; Feed would
    // never reach the end of such an upload.
    if (uploadLength_ == 0) {
      OnUploadDone();
    } else {
      uploading_ = true;
    }
    return;
  }
  Execute(pending);
}

// The upload is answered only now, after its last data byte, with 0xAE or the refusal. Only an
// accepted length counts as an upload for later commands.
void Firmware::OnUploadDone() {
  uploading_ = false;
  if (upload_.trace < trace_.size()) trace_[upload_.trace].dataUp = uploadFill_;
  const bool accepted = uploadLength_ != 0 && uploadLength_ <= Capacity();
  uploaded_ = accepted ? uploadLength_ : 0;
  uploadFresh_ = accepted;
  Answer(upload_, {}, accepted ? kUpload + kAckOffset : kRefusal);
}

// The acknowledge byte goes last, behind the data. A planned wrong one has its lowest bit flipped,
// 0xA1 becoming 0xA0, while random replies replace every byte but keep the length.
void Firmware::Answer(const Pending& pending, const std::vector<std::uint8_t>& reply, int ack) {
  if (stalled_) return;
  std::vector<std::uint8_t> out = reply;
  if (ack != kNoAck) {
    std::uint8_t byte = static_cast<std::uint8_t>(ack);
    if (pending.index == plan_.wrongAckAtCommand) byte ^= 0x01;
    out.push_back(byte);
  }
  if (plan_.randomReplies) {
    for (std::uint8_t& b : out) b = NextRandom();
  }
  // Fails when no trace is kept, since the index is then the largest size_t, and also when the
  // trace was cleared after the packet arrived.
  if (pending.trace < trace_.size()) {
    trace_[pending.trace].dataDown = reply.size();
    trace_[pending.trace].ack = ack != kNoAck ? out.back() : 0;
    trace_[pending.trace].answered = !out.empty();
  }
  costBytes_ += out.size();
  rx_.insert(rx_.end(), out.begin(), out.end());
  if (pending.index == plan_.overrunAtCommand) overrun_ = true;
  if (pending.index == plan_.shortReadAtCommand) shortRead_ = true;
}

void Firmware::Execute(const Pending& pending) {
  // A stalled device neither answers nor acts, so chips and control state stay untouched.
  if (stalled_) return;
  if (buffer_.size() < Capacity()) buffer_.resize(Capacity(), 0);
  const std::uint8_t code = packet_[0];
  const std::uint8_t* args = &packet_[1];
  const int ack = code + kAckOffset;
  switch (code) {
    case kSetState:
      controlState_.store(args[0], std::memory_order_release);
      for (ChipModel* chip : Socket()) chip->OnControlState(args[0]);
      Answer(pending, {}, 0x00);
      return;
    case kReadBytes:
    case kReadWords:
    case kWriteBytes:
    case kWriteWords: {
      const bool words = code == kReadWords || code == kWriteWords;
      const std::size_t bytes = words ? static_cast<std::uint16_t>(2 * Le16(args + 4)) : Le16(args + 4);
      if (bytes == 0 || bytes > Capacity()) {
        Answer(pending, {}, kRefusal);
        return;
      }
      if (code == kReadBytes || code == kReadWords) {
        DirectRead(Le32(args), words, bytes);
      } else {
        DirectWrite(Le32(args), words, bytes);
      }
      // The acknowledge says only that the command was taken; it is the same whether or not a chip
      // responded.
      Answer(pending, {}, ack);
      return;
    }
    case kDownload: {
      const std::size_t length = Le16(args);
      if (length == 0 || length > Capacity()) {
        Answer(pending, {}, kRefusal);
        return;
      }
      Answer(pending, std::vector<std::uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<long>(length)),
             ack);
      return;
    }
    case kInfo:
      // An old device knows no info command and stays silent.
      if (identity_.version == 0) return;
      // The buffer size goes out low byte first: 0x1000 is sent as 00 10.
      Answer(pending,
             {identity_.version, static_cast<std::uint8_t>(identity_.bufferSize),
              static_cast<std::uint8_t>(identity_.bufferSize >> 8), 0, 0},
             ack);
      return;
    case kMasterRate:
      masterRate_.store(args[0], std::memory_order_release);
      Answer(pending, {}, ack);
      return;
    case kRunScript:
      RunScript();
      Answer(pending, {}, ack);
      return;
    case kScriptStatus:
      Answer(pending, std::vector<std::uint8_t>(scriptStatus_.begin(), scriptStatus_.end()), ack);
      return;
    case kScriptData: {
      const std::size_t length = Le16(args);
      if (length == 0 || length > Capacity()) {
        Answer(pending, {}, kRefusal);
        return;
      }
      // Asking for more than the script received is allowed, and the rest of the reply stays 0xFF.
      std::vector<std::uint8_t> reply(length, 0xFF);
      std::copy_n(scriptData_.begin(), std::min(length, scriptData_.size()), reply.begin());
      Answer(pending, reply, ack);
      return;
    }
    case kSpm:
      RunSpm(args[0], Le16(args + 1), args[3], Le16(args + 4));
      // Byte 4 of the status is the error flag that RunSpm has just set. A failed read left
      // nothing in the buffer to fetch, so only a successful one obliges the host to download.
      if (args[0] < kSpmShapes.size() && !IsWriteSpm(args[0]) && scriptStatus_[4] == 0) {
        const SpmShape shape = kSpmShapes[args[0]];
        readLeft_ = (shape.byteCount ? (Le16(args + 4) & 0xFFU) : Le16(args + 4)) * shape.unit;
        readBySpm_ = true;
      }
      Answer(pending, {}, ack);
      return;
    default:
      return;
  }
}

void Firmware::DirectRead(std::uint32_t address, bool words, std::size_t bytes) {
  const std::size_t units = words ? bytes / 2 : bytes;
  if (!TargetPowered(ControlState())) {
    // Without power the lines read as zeros, not as the 0xFF of a powered bus where no chip
    // answers.
    std::fill_n(buffer_.begin(), bytes, 0x00);
    return;
  }
  // Two chips on one bus pull the lines together: their bytes AND.
  std::fill_n(buffer_.begin(), bytes, 0xFF);
  std::vector<std::uint8_t> driven(bytes);
  const std::vector<ChipModel*> chips = Socket();
  for (ChipModel* chip : chips) {
    if (!chip->DirectRead(*this, address, words, units, driven.data())) continue;
    for (std::size_t i = 0; i < bytes; ++i) buffer_[i] &= driven[i];
  }
  // The second chip is there to be found: a scan must see its family,
  // whatever the first chip holds where the second keeps its signature.
  // With the AND alone, data of the first chip at those addresses hid the
  // second from every scan, while the second's words still changed what a
  // read of the first gave: a fault no host could see coming.
  auto* second = dynamic_cast<ChipModel*>(second_.get());
  // The list of chips is tested as well because a planned empty socket hides second_ without
  // removing it. Byte reads keep the plain AND.
  if (!words || second == nullptr || chips.empty()) return;
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t value = 0;
    if (!second->DirectSignatureWord(address + static_cast<std::uint32_t>(i), value)) continue;
    // Words lie in the buffer high byte first, so signature word 0xF123 is stored as F1 23.
    buffer_[2 * i] = static_cast<std::uint8_t>(value >> 8);
    buffer_[2 * i + 1] = static_cast<std::uint8_t>(value);
  }
}

void Firmware::DirectWrite(std::uint32_t address, bool words, std::size_t bytes) {
  if (ControlState() != kProgrammingState) return;
  const std::size_t units = words ? bytes / 2 : bytes;
  for (ChipModel* chip : Socket()) {
    // Programming cost is added for each chip that takes the write, so two accepting chips count
    // double.
    if (chip->DirectWrite(*this, address, words, units, buffer_.data())) costProgrammed_ += bytes;
  }
}

// Builds the five status bytes: code and received count, both low byte first, then the error flag.
// Failure 4 after two received bytes gives 04 00 02 00 01. The count comes from scriptData_, so
// call it once receiving is over.
void Firmware::SetStatus(std::uint16_t code, bool error) {
  const auto received = static_cast<std::uint16_t>(scriptData_.size());
  scriptStatus_ = {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8),
                   static_cast<std::uint8_t>(received), static_cast<std::uint8_t>(received >> 8),
                   static_cast<std::uint8_t>(error ? 1 : 0)};
}

// Runs the uploaded opcodes until kEnd, the end of the buffer or the first failure. For example,
// 01 03 52 03 80 01 03 53 84 02 00 selects register 0x80 of a TopBusChip, starts again for
// reading, receives one byte and stops; in programming mode that byte is 0x80.
void Firmware::RunScript() {
  scriptData_.clear();
  const std::vector<ChipModel*> chips = Socket();
  bool addressByte = false;
  std::uint16_t failure = kBusOk;
  std::size_t pc = 0;
  const std::size_t end = std::min(Capacity(), buffer_.size());
  while (pc < end && failure == kBusOk) {
    const std::uint8_t op = buffer_[pc++];
    if (op == kEnd) break;
    switch (op) {
      case kStart:
        for (ChipModel* chip : chips) chip->I2cStart();
        addressByte = true;
        break;
      case kStop:
        for (ChipModel* chip : chips) chip->I2cStop();
        break;
      case kSend: {
        const std::uint8_t byte = pc < end ? buffer_[pc++] : 0;
        bool acked = false;
        bool refused = false;
        for (ChipModel* chip : chips) {
          const I2cAnswer answer = chip->I2cWrite(*this, byte);
          acked = acked || answer == I2cAnswer::kAck;
          refused = refused || answer == I2cAnswer::kRefused;
        }
        // A refusal outranks an acknowledge from another chip. With neither, the position decides:
        // an unanswered first byte after a start means no chip is there, a later one means the
        // byte was not accepted.
        if (refused) {
          failure = kBusNotConfirmed;
        } else if (!acked) {
          failure = addressByte ? kBusNoChip : kBusNack;
        }
        addressByte = false;
        break;
      }
      case kReceive: {
        std::uint8_t byte = 0xFF;
        // Chips share the line, so their bytes are ANDed, and an empty socket reads 0xFF.
        for (ChipModel* chip : chips) byte &= chip->I2cRead();
        scriptData_.push_back(byte);
        break;
      }
      case kRelease:
        break;
      case kLines:
        // This opcode carries one operand, skipped here so that it is not run as the next opcode.
        ++pc;
        break;
      default:
        failure = kBusBadOpcode;
        break;
    }
  }
  if (failure != kBusOk) {
    // A failed script never reaches its own stop, so the chips are given one here.
    for (ChipModel* chip : chips) chip->I2cStop();
  }
  SetStatus(failure, failure != kBusOk);
}

void Firmware::RunSpm(std::uint8_t operation, std::uint16_t address, std::uint8_t selector,
                      std::uint16_t count) {
  scriptData_.clear();
  if (operation == 0 || operation >= kSpmShapes.size()) {
    SetStatus(kBusNack, true);
    return;
  }
  const SpmShape shape = kSpmShapes[operation];
  const std::size_t units = shape.byteCount ? (count & 0xFFU) : count;
  const std::size_t bytes = units * shape.unit;
  // A count of 0x0100 is zero units for an operation that uses only the low byte, and is turned
  // down here.
  if (units == 0 || bytes > Capacity()) {
    SetStatus(kBusNack, true);
    return;
  }
  for (ChipModel* chip : Socket()) {
    // Chips outside programming mode are passed over. The first one that answers settles the
    // status, good or bad, and the rest are not asked.
    if (!chip->InProgrammingMode()) continue;
    const SpmReply reply = chip->Spm(*this, operation, address, selector, units, buffer_.data());
    if (!reply.answered) continue;
    if (reply.ok && IsWriteSpm(operation)) costProgrammed_ += bytes;
    SetStatus(reply.ok ? kBusOk : kBusNack, !reply.ok);
    return;
  }
  SetStatus(kBusNoChip, true);
}

// Collects the cost since the last call and clears it, carrying the part below a millisecond
// forward. Three exchanges at a latency of 125 us cost 750 us and return 0; three more bring the
// total to 1500 us, return 1 and leave 500. With timing disabled the counts are dropped unpaid.
std::uint32_t Firmware::TakeCostMs(const TimingModel& timing) {
  if (timing.enabled) {
    // Each exchange pays a frame each way; the bytes at the bulk rate; the
    // flash its programming time per 256 bytes.
    carryUs_ += costExchanges_ * 2 * timing.latencyUs;
    // A rate of zero means the bytes cost nothing, which also avoids dividing by it.
    if (timing.bytesPerMs != 0) carryUs_ += costBytes_ * 1000 / timing.bytesPerMs;
    carryUs_ += costProgrammed_ * timing.programUsPer256 / 256;
  }
  costExchanges_ = 0;
  costBytes_ = 0;
  costProgrammed_ = 0;
  const std::uint64_t ms = carryUs_ / 1000;
  carryUs_ %= 1000;
  return static_cast<std::uint32_t>(ms);
}

std::size_t Firmware::TakeReply(std::uint8_t* out, std::size_t count) {
  std::size_t n = std::min(count, rx_.size());
  // The byte held back stays queued for the next call: of 6 bytes waiting, 5 are given now and the
  // last one later. An empty queue leaves the planned fault pending.
  if (shortRead_ && n > 0) {
    --n;
    shortRead_ = false;
  }
  std::copy_n(rx_.begin(), n, out);
  rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(n));
  return n;
}

}  // namespace korvane::sim
