// The firmware as the host's bytes meet it: framing, replies and
// acknowledges, the buffer, control states, bus scripts and identity.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>
#include <utility>

#include "sim_test_support.h"
#include "strict_sim.h"

namespace korvane {
namespace {

using test::Packet;
using test::RawHost;
using test::SimFixture;
using Bytes = std::vector<std::uint8_t>;

TEST(SimFirmware, AnswersEachCommandWithItsReplyAndAcknowledge) {
  // Downloads of a buffer nothing was read into, and an unknown code.
  const testing::ExpectedViolations probing;
  VirtualClock clock;
  sim::SimPort port(clock);
  port.AddProgrammer(sim::SimIdentity{"KORVANE-1", 3, 1024});
  struct Case {
    const char* what;
    Bytes packet;
    Bytes answer;
  };
  const Case cases[] = {
      {"control state", Packet(0x80, 4), {0x00}},
      {"info", Packet(0x90), {3, 0x00, 0x04, 0, 0, 0xB0}},
      {"master rate", Packet(0x91, 15), {0xB1}},
      {"script status before any script", Packet(0x94), {0, 0, 0, 0, 0, 0xB4}},
      {"download of the buffer size", {0x8F, 0x00, 0x04, 0, 0, 0, 0}, {}},  // checked below
      {"download above the buffer", {0x8F, 0x01, 0x04, 0, 0, 0, 0}, {0xFF}},
      {"download of nothing", Packet(0x8F), {0xFF}},
      {"direct read above the buffer", test::Packet(0x81, 0x7C0000, 1025), {0xFF}},
      {"unknown command", Packet(0x85), {}},
  };
  RawHost host(port);
  ASSERT_TRUE(host.Opened());
  for (const Case& c : cases) {
    const Bytes answer = host.Exchange(c.packet);
    if (c.packet[0] == 0x8F && c.answer.empty()) {
      ASSERT_EQ(answer.size(), 1025u) << c.what;
      EXPECT_EQ(answer.back(), 0xAF) << c.what;
    } else {
      EXPECT_EQ(answer, c.answer) << c.what;
    }
  }
}

TEST(SimFirmware, BufferKeepsUploadedBytesAcrossCommands) {
  const testing::ExpectedViolations readingBack;  // no host downloads what it uploaded
  VirtualClock clock;
  sim::SimPort port(clock);
  port.AddProgrammer();
  RawHost host(port);
  // The data may arrive in any pieces after its packet.
  host.Send({0x8E, 4, 0, 0, 0, 0, 0, 0x11, 0x22});
  EXPECT_TRUE(host.Answer().empty());
  EXPECT_EQ(host.Exchange({0x33, 0x44}), Bytes{0xAE});
  EXPECT_EQ(host.Exchange(Packet(0x80, 1)), Bytes{0x00});
  EXPECT_EQ(host.Exchange({0x8F, 4, 0, 0, 0, 0, 0}), (Bytes{0x11, 0x22, 0x33, 0x44, 0xAF}));
}

TEST(SimFirmware, OldDeviceIgnoresTheInfoCommand) {
  VirtualClock clock;
  sim::SimPort port(clock);
  port.AddProgrammer(sim::SimIdentity{"KORVANE-00000042", 0, 2400}).KeepTrace(true);
  ProgrammerLink link(port, clock);
  ASSERT_NE(OpenProgrammer(link), kNoUsbHandle);
  EXPECT_EQ(link.version, 0);
  EXPECT_EQ(link.bufferSize, 512);
  EXPECT_EQ(link.serial, "00000042");
  const auto trace = port.Programmer(0).Trace();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.front().packet[0], 0x90);
  EXPECT_FALSE(trace.front().answered);
}

TEST(SimFirmware, IdentityReachesTheLink) {
  VirtualClock clock;
  sim::SimPort port(clock);
  port.AddProgrammer(sim::SimIdentity{"korvane-12345678", 7, 2048});
  ProgrammerLink link(port, clock);
  ASSERT_NE(OpenProgrammer(link), kNoUsbHandle);
  EXPECT_EQ(link.serial, "12345678");
  EXPECT_EQ(link.version, 7);
  EXPECT_EQ(link.bufferSize, 2048);
}

TEST(SimFirmware, SecondProgrammerIsPickedBySerial) {
  VirtualClock clock;
  sim::SimPort port(clock);
  port.AddProgrammer(sim::SimIdentity{"KORVANE-00000001", 1, 2400});
  port.AddProgrammer(sim::SimIdentity{"KORVANE-00000002", 1, 1024});
  ProgrammerLink link(port, clock);
  ASSERT_NE(OpenProgrammer(link, "00000002"), kNoUsbHandle);
  EXPECT_EQ(link.bufferSize, 1024);
  ASSERT_EQ(SetControlState(link, 4), LinkStatus::kOk);
  EXPECT_EQ(port.Programmer(1).ControlState(), 4);
  EXPECT_EQ(port.Programmer(0).ControlState(), 0);
  // Opened once, a programmer is busy until closed.
  UsbHandle again = kNoUsbHandle;
  EXPECT_NE(port.Open(1, again), UsbResult::kOk);
}

// Hosts that get the protocol wrong in ways a lenient device would let pass:
// each is caught at its packet, and a correct host is not.
TEST(SimFirmware, CatchesAHostThatBreaksTheProtocol) {
  struct Case {
    const char* host;
    std::vector<Bytes> sends;  // each answered before the next
    std::int64_t packet;       // where it is caught, or -1 for a correct host
    const char* what;
  };
  const Bytes upload4 = {0x8E, 4, 0, 0, 0, 0, 0, 1, 2, 3, 4};
  const Bytes upload512 = [] {
    Bytes b = {0x8E, 0x00, 0x02, 0, 0, 0, 0};
    b.resize(7 + 512, 0x5A);
    return b;
  }();
  const Bytes upload1024 = [] {
    Bytes b = {0x8E, 0x00, 0x04, 0, 0, 0, 0};
    b.resize(7 + 1024, 0x5A);
    return b;
  }();
  const Case cases[] = {
      {"correct word write", {Packet(0x80, 2), upload512, Packet(0x84, 0x800000, 256)}, -1, ""},
      {"word count given in bytes",
       {Packet(0x80, 2), upload512, Packet(0x84, 0x800000, 512)},
       2,
       "direct write of 1024 bytes after an upload of 512"},
      {"write without its upload", {Packet(0x80, 2), Packet(0x83, 0x7C0000, 4)}, 1, "without an upload"},
      {"upload not just before the write",
       {Packet(0x80, 2), upload4, Packet(0x91, 4), Packet(0x83, 0x7C0000, 4)},
       3,
       "without an upload just before"},
      {"write outside state 2", {Packet(0x80, 4), upload4, Packet(0x83, 0x7C0000, 4)}, 2, "control state 4"},
      {"doubled SPM count",
       {upload1024, {0x96, 7, 0, 0, 136, 16, 0}},
       1,
       "SPM write of 2048 bytes after an upload of 1024"},
      {"read never downloaded",
       {Packet(0x80, 4), Packet(0x81, 0x7C0000, 4), Packet(0x80, 1)},
       2,
       "never downloaded"},
      {"download shorter than the read",
       {Packet(0x80, 4), Packet(0x82, 0x800000, 256), {0x8F, 0x00, 0x01, 0, 0, 0, 0}},
       2,
       "download of 256 bytes after a read of 512"},
      {"unused byte set", {{0x90, 0, 0, 1, 0, 0, 0}}, 0, "packet byte 3 is unused"},
      {"unknown control state", {Packet(0x80, 9)}, 0, "control state 9 is unknown"},
      {"script run without a script", {Packet(0x93)}, 0, "without a script"},
  };
  for (const Case& c : cases) {
    const testing::ExpectedViolations expected;
    VirtualClock clock;
    sim::SimPort port(clock);
    port.AddProgrammer();
    RawHost host(port);
    ASSERT_TRUE(host.Opened());
    for (const Bytes& send : c.sends) host.Exchange(send);
    const std::vector<sim::ProtocolViolation> seen = expected.Seen();
    if (c.packet < 0) {
      EXPECT_TRUE(seen.empty()) << c.host << ": " << seen[0].what;
      continue;
    }
    ASSERT_EQ(seen.size(), 1U) << c.host;
    EXPECT_EQ(seen[0].packet, c.packet) << c.host;
    EXPECT_NE(seen[0].what.find(c.what), std::string::npos) << c.host << ": " << seen[0].what;
    EXPECT_EQ(port.Programmer(0).Violations().size(), 1U) << c.host;
  }
}

// A host may leave out the purge before an exchange only when neither side
// owes the other a byte: not with an answer unread, nor after giving up on
// a packet or block half-way (it waited for an answer with the rest unsent).
TEST(SimFirmware, CatchesAHostThatSkipsAPurgeWithBytesOwed) {
  const Bytes halfBlock(300, 0x5A);
  struct Case {
    const char* host;
    std::function<void(RawHost&, sim::SimPort&)> run;
    const char* what;  // empty for a correct host
  };
  const Case cases[] = {
      {"answer left unread",
       [](RawHost& h, sim::SimPort&) {
         h.Send(Packet(0x91, 4));
         h.Send(Packet(0x91, 4));
       },
       "1 bytes of an earlier answer were still unread"},
      {"answer purged",
       [](RawHost& h, sim::SimPort& p) {
         h.Send(Packet(0x91, 4));
         p.Purge(h.Handle());
         h.Exchange(Packet(0x91, 4));
       },
       ""},
      {"block given up half-way",
       [&](RawHost& h, sim::SimPort&) {
         h.Send({0x8E, 0x00, 0x02, 0, 0, 0, 0});
         h.Send(halfBlock);
         h.Answer();
         h.Send(Packet(0x91, 4));
       },
       "wrote on after waiting"},
      {"block given up and purged",
       [&](RawHost& h, sim::SimPort& p) {
         h.Send({0x8E, 0x00, 0x02, 0, 0, 0, 0});
         h.Send(halfBlock);
         h.Answer();
         p.Purge(h.Handle());
         h.Exchange(Packet(0x91, 4));
       },
       ""},
      {"block in two writes",
       [](RawHost& h, sim::SimPort&) {
         h.Send({0x8E, 0x00, 0x02, 0, 0, 0, 0});
         h.Send(Bytes(256, 1));
         h.Send(Bytes(256, 2));
         h.Answer();
         h.Exchange(Packet(0x91, 4));
       },
       ""},
  };
  for (const Case& c : cases) {
    const testing::ExpectedViolations expected;
    VirtualClock clock;
    sim::SimPort port(clock);
    port.AddProgrammer();
    RawHost host(port);
    ASSERT_TRUE(host.Opened());
    c.run(host, port);
    const std::vector<sim::ProtocolViolation> seen = expected.Seen();
    if (*c.what == '\0') {
      EXPECT_TRUE(seen.empty()) << c.host << ": " << seen[0].what;
      continue;
    }
    ASSERT_EQ(seen.size(), 1U) << c.host;
    EXPECT_NE(seen[0].what.find(c.what), std::string::npos) << c.host << ": " << seen[0].what;
  }
}

class SimDirectMemory : public SimFixture {
 protected:
  void SetUp() override {
    Insert(test::kUocName);
    OpenLink();
  }
};

TEST_F(SimDirectMemory, ChipAnswersOnlyWhilePoweredAndProgramsOnlyInState2) {
  const testing::ExpectedViolations outsideState2;
  Chip().Set(sim::SimMemory::kCode, 0, 0x5A);
  std::array<std::uint8_t, 1> byte{};
  ASSERT_EQ(SetControlState(link, 1), LinkStatus::kOk);
  ASSERT_EQ(ReadChipBytes(link, byte.data(), kCodeBase, 1), LinkStatus::kOk);
  EXPECT_EQ(byte[0], 0x00) << "an unpowered target reads as zeros";

  ASSERT_EQ(PrepareUocTarget(link), LinkStatus::kOk);
  ASSERT_EQ(ReadChipBytes(link, byte.data(), kCodeBase, 1), LinkStatus::kOk);
  EXPECT_EQ(byte[0], 0x5A);

  const std::array<std::uint8_t, 1> value = {0x33};
  ASSERT_EQ(WriteChipBytes(link, value.data(), kCodeBase, 1), LinkStatus::kOk);
  EXPECT_EQ(Chip().Get(sim::SimMemory::kCode, 0), 0x5Au) << "state 4 does not program";
  ASSERT_EQ(outsideState2.Seen().size(), 1U);
  EXPECT_NE(outsideState2.Seen()[0].what.find("control state 4"), std::string::npos);
  ASSERT_EQ(SetControlState(link, 2), LinkStatus::kOk);
  ASSERT_EQ(WriteChipBytes(link, value.data(), kCodeBase, 1), LinkStatus::kOk);
  EXPECT_EQ(Chip().Get(sim::SimMemory::kCode, 0), 0x33u);
}

TEST_F(SimDirectMemory, CharWordsTravelHighByteFirstWithTwelveBits) {
  ASSERT_EQ(PrepareUocTarget(link), LinkStatus::kOk);
  ASSERT_EQ(SetControlState(link, 2), LinkStatus::kOk);
  const std::array<std::uint8_t, 4> words = {0x01, 0x23, 0x0A, 0xBC};
  ASSERT_EQ(WriteChipWords(link, words.data(), kCharBase + 0x10, 2), LinkStatus::kOk);
  EXPECT_EQ(Chip().Get(sim::SimMemory::kChar, 0x10), 0xF123u);
  EXPECT_EQ(Chip().Get(sim::SimMemory::kChar, 0x11), 0xFABCu);
  std::array<std::uint8_t, 4> back{};
  ASSERT_EQ(ReadChipWords(link, back.data(), kCharBase + 0x10, 2), LinkStatus::kOk);
  EXPECT_EQ(back, (std::array<std::uint8_t, 4>{0xF1, 0x23, 0xFA, 0xBC}));
}

// The entry scripts against each kind of socket: only the chip the script
// is meant for enters programming mode; the others look absent.
TEST_F(SimFixture, EntryScriptsAnswerAsTheChipInTheSocket) {
  struct Case {
    std::string_view chip;  // empty: nothing in the socket
    LinkStatus top;
    LinkStatus uoc3;
  };
  const Case cases[] = {
      {"", LinkStatus::kChipNotFound, LinkStatus::kChipNotFound},
      {test::kUocName, LinkStatus::kChipNotFound, LinkStatus::kChipNotFound},
      {test::kLeaderName, LinkStatus::kChipNotFound, LinkStatus::kChipNotFound},
      {test::kUoc3Name, LinkStatus::kBusFailure, LinkStatus::kOk},
      {test::kTopPainterName, LinkStatus::kOk, LinkStatus::kBusFailure},
      {test::kTopFighterName, LinkStatus::kOk, LinkStatus::kBusFailure},
  };
  OpenLink();
  for (const Case& c : cases) {
    programmer.RemoveChip();
    if (!c.chip.empty()) Insert(c.chip);
    EXPECT_EQ(EnterTopPm(link), c.top) << c.chip;
    EXPECT_EQ(EnterUoc3Pm(link), c.uoc3) << c.chip;
  }
}

TEST_F(SimFixture, EmptySocketReportsStatusFourWithTheErrorByte) {
  OpenLink();
  ScriptStatus status;
  const std::array<std::uint8_t, 8> entry = {0x02, 0x01, 0x03, 0x52, 0x03, 0x55, 0x02, 0x00};
  ASSERT_EQ(LinkUploadBlock(link, entry.data(), entry.size()), LinkStatus::kOk);
  ASSERT_EQ(RunI2cScript(link, status), LinkStatus::kOk);
  EXPECT_EQ(status.code, 4);
  EXPECT_NE(status.error, 0);
}

TEST_F(SimFixture, TopEntryScriptReceivesTheTwoConfirmationBytes) {
  Insert(test::kTopFighterName);
  OpenLink();
  ASSERT_EQ(EnterTopPm(link), LinkStatus::kOk);
  std::array<std::uint8_t, 2> confirmation{};
  ASSERT_EQ(ReadScriptData(link, confirmation.data(), 2), LinkStatus::kOk);
  EXPECT_EQ(confirmation, (std::array<std::uint8_t, 2>{0x80, 0x67}));
}

TEST_F(SimFixture, ProgrammingModeLastsAsEachFamilyKeepsIt) {
  std::array<std::uint8_t, 16> block{};
  Insert(test::kUoc3Name);
  OpenLink();
  EXPECT_EQ(SpmTransfer(link, SpmOperation::kReadUoc3, block.data(), 0xC0, 0, 1), LinkStatus::kBusFailure)
      << "no SPM before the entry";
  ASSERT_EQ(EnterUoc3Pm(link), LinkStatus::kOk);
  EXPECT_EQ(SpmTransfer(link, SpmOperation::kReadUoc3, block.data(), 0xC0, 0, 1), LinkStatus::kOk);
  ASSERT_EQ(SetControlState(link, 2), LinkStatus::kOk);
  EXPECT_EQ(SpmTransfer(link, SpmOperation::kReadUoc3, block.data(), 0xC0, 0, 1), LinkStatus::kBusFailure)
      << "a UOC-III leaves programming mode at the next control state";

  programmer.RemoveChip();
  Insert(test::kTopFighterName);
  ASSERT_EQ(EnterTopPm(link), LinkStatus::kOk);
  ASSERT_EQ(SetControlState(link, 2), LinkStatus::kOk);
  EXPECT_EQ(SpmTransfer(link, SpmOperation::kReadTop, block.data(), 12, 0, 2), LinkStatus::kOk)
      << "a UOC-Top stays in programming mode while the host writes";
  ASSERT_EQ(LeaveTopPm(link), LinkStatus::kOk);
  EXPECT_EQ(SpmTransfer(link, SpmOperation::kReadTop, block.data(), 12, 0, 2), LinkStatus::kBusFailure);
}

TEST_F(SimFixture, SpmRefusesWhatTheChipDoesNotHave) {
  Insert(test::kTopPainterName);
  OpenLink();
  ASSERT_EQ(EnterTopPm(link), LinkStatus::kOk);
  std::array<std::uint8_t, 1024> block{};
  EXPECT_EQ(SpmTransfer(link, SpmOperation::kReadBytes, block.data(), 20, 0, 16), LinkStatus::kBusFailure)
      << "selector 20 is the char memory, read by words";
  EXPECT_EQ(SpmTransfer(link, SpmOperation::kReadUoc3, block.data(), 0xC0, 0, 1), LinkStatus::kBusFailure);
  EXPECT_EQ(SpmTransfer(link, SpmOperation::kReadBytes, block.data(), 12, 0, 1024), LinkStatus::kOk);
}

TEST(SimPort, CancelWakesABlockedReadAndFailsLaterCallsUntilReopened) {
  SteadyClock clock;
  sim::SimPort port(clock);
  port.AddProgrammer();
  UsbHandle handle = kNoUsbHandle;
  ASSERT_EQ(port.Open(0, handle), UsbResult::kOk);
  // Without the cancel this read would wait an hour for a byte never sent.
  port.SetTimeouts(3600 * 1000, 1000);
  std::thread canceller([&port] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    port.CancelPendingIo();
  });
  std::array<std::uint8_t, 1> byte{};
  std::uint32_t done = 0;
  EXPECT_NE(port.Read(handle, byte.data(), 1, done), UsbResult::kOk);
  canceller.join();
  EXPECT_EQ(done, 0u);
  std::uint32_t queued = 0;
  std::uint32_t status = 0;
  EXPECT_NE(port.CheckRxQueue(handle, queued, status), UsbResult::kOk);
  port.Close(handle);
  ASSERT_EQ(port.Open(0, handle), UsbResult::kOk);
  EXPECT_EQ(port.CheckRxQueue(handle, queued, status), UsbResult::kOk);
}

TEST(SimPort, TimingModelSpendsDeviceTimeOnTheClockOnlyWhenOn) {
  for (const bool enabled : {false, true}) {
    VirtualClock clock;
    sim::SimPort port(clock);
    port.AddProgrammer();
    sim::TimingModel timing;
    timing.enabled = enabled;
    port.SetTiming(timing);
    RawHost host(port);
    const std::uint64_t before = clock.NowMs();
    Bytes upload = {0x8E, 0x00, 0x04, 0, 0, 0, 0};
    upload.resize(7 + 1024, 0x55);
    host.Send(upload);
    // 1031 bytes at 1000 bytes/ms and one exchange of two 1 ms frames.
    EXPECT_EQ(clock.NowMs() - before, enabled ? 3u : 0u) << enabled;
  }
}

// Two programmers of one port, each with a raw host on its own handle, and
// a timing model in which every exchange costs 0.6 ms of device time and
// nothing else: whole milliseconds are slept only once a programmer's own
// exchanges add up to them.
class TwoTimedProgrammers : public ::testing::Test {
 protected:
  void SetUp() override {
    port.AddProgrammer(sim::SimIdentity{"KORVANE-A"});
    port.AddProgrammer(sim::SimIdentity{"KORVANE-B"});
    sim::TimingModel timing;
    timing.enabled = true;
    timing.latencyUs = 300;
    timing.bytesPerMs = 0;
    timing.programUsPer256 = 0;
    port.SetTiming(timing);
    for (std::uint32_t i = 0; i < handles.size(); ++i) ASSERT_EQ(port.Open(i, handles[i]), UsbResult::kOk);
  }

  // Sends one info packet on programmer i and takes its answer.
  Bytes Exchange(std::size_t i) {
    Bytes packet = Packet(0x90);
    std::uint32_t done = 0;
    EXPECT_EQ(port.Write(handles[i], packet.data(), 7, done), UsbResult::kOk);
    std::uint32_t queued = 0;
    std::uint32_t status = 0;
    EXPECT_EQ(port.CheckRxQueue(handles[i], queued, status), UsbResult::kOk);
    Bytes answer(queued);
    if (queued > 0) {
      EXPECT_EQ(port.Read(handles[i], answer.data(), queued, done), UsbResult::kOk);
    }
    return answer;
  }

  // A virtual clock that lets the test act while a programmer sleeps.
  class HookClock final : public Clock {
   public:
    std::uint64_t NowMs() const override { return inner_.NowMs(); }
    bool SleepMs(std::uint32_t ms, const StopFlag* stop) override {
      if (std::function<void()> once = std::exchange(onSleep, nullptr)) once();
      return inner_.SleepMs(ms, stop);
    }
    void Pause() override { inner_.Pause(); }
    std::function<void()> onSleep;

   private:
    VirtualClock inner_;
  };

  HookClock clock;
  sim::SimPort port{clock};
  std::array<UsbHandle, 2> handles{kNoUsbHandle, kNoUsbHandle};
};

TEST_F(TwoTimedProgrammers, EachProgrammerIsChargedTheTimeOfItsOwnExchangesOnly) {
  struct Step {
    std::size_t programmer;
    std::uint64_t sleptMs;  // slept in this exchange: the programmer's own 0.6 ms steps, summed
  };
  // Time owed by one programmer is never slept by the other: with one
  // account for the port, the second exchange would already sleep 1 ms.
  const Step steps[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 1}};
  for (std::size_t n = 0; n < std::size(steps); ++n) {
    SCOPED_TRACE(n);
    const std::uint64_t before = clock.NowMs();
    EXPECT_EQ(Exchange(steps[n].programmer).size(), 6u);
    EXPECT_EQ(clock.NowMs() - before, steps[n].sleptMs);
  }
}

TEST_F(TwoTimedProgrammers, OneProgrammersDeviceTimeHoldsNoOtherProgrammerUp) {
  // Bring programmer A to the edge of a whole millisecond, so its next
  // exchange sleeps.
  Exchange(0);
  Bytes answerOfB;
  clock.onSleep = [&] {
    // Programmer B's whole exchange, on a thread of its own as a gang run
    // has, while A's thread sleeps its device time. Were the port still
    // locked, this would never come back.
    std::thread other([&] {
      Exchange(1);
      answerOfB = Exchange(1);
    });
    other.join();
  };
  const std::uint64_t before = clock.NowMs();
  EXPECT_EQ(Exchange(0).size(), 6u);
  EXPECT_EQ(answerOfB.size(), 6u) << "B was answered while A slept";
  // A's millisecond and B's, each slept by its own programmer.
  EXPECT_EQ(clock.NowMs() - before, 2u);
}

}  // namespace
}  // namespace korvane
