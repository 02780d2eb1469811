// Bus scripts, programming-mode entry and exit, and the login repetitions.
#include <gtest/gtest.h>

#include "scripted_port.h"

namespace korvane {
namespace {

using test::Reply;
using test::ScriptedLink;
using test::SeenCommand;

// The first two bytes form the code, low byte first: 04 01 gives 0x0104. The third lands in
// received, the fifth in error, and the sixth is the acknowledge.
TEST(QueryScriptStatus, ReadsTheFiveBytesWithoutPurging) {
  ScriptedLink t;
  t.port.respond = [](const SeenCommand&) { return Reply::Bytes({0x04, 0x01, 0x22, 0x00, 0x07, 0xB4}); };
  ScriptStatus status;
  ASSERT_EQ(QueryScriptStatus(t.link, status), LinkStatus::kOk);
  EXPECT_EQ(t.port.purges, 0);
  EXPECT_EQ(status.code, 0x0104);
  EXPECT_EQ(status.received, 0x22);
  EXPECT_EQ(status.error, 7);
}

// The reply ends in 0xB3 where 0xB4 is due. The fields start at 9 so that any write to them would
// show.
TEST(QueryScriptStatus, WrongAcknowledgeLeavesTheOutputsAlone) {
  ScriptedLink t;
  t.port.respond = [](const SeenCommand&) { return Reply::Bytes({4, 0, 2, 0, 1, 0xB3}); };
  ScriptStatus status{9, 9, 9};
  EXPECT_EQ(QueryScriptStatus(t.link, status), LinkStatus::kSynchronization);
  EXPECT_EQ(status.code, 9);
  EXPECT_EQ(status.received, 9);
  EXPECT_EQ(status.error, 9);
}

// 0xB4, the acknowledge of the status query, must not pass for that of the data read. The packet
// carries the byte count right after the command code.
TEST(ReadScriptData, AcknowledgeMustBeB5) {
  for (const auto& [ack, expected] : std::vector<std::pair<std::uint8_t, LinkStatus>>{
           {0xB5, LinkStatus::kOk}, {0xB4, LinkStatus::kSynchronization}}) {
    ScriptedLink t;
    t.port.respond = [ack = ack](const SeenCommand&) { return Reply::Bytes({0x80, 0x67, ack}); };
    std::array<std::uint8_t, 2> data{};
    EXPECT_EQ(ReadScriptData(t.link, data.data(), 2), expected) << int{ack};
    EXPECT_EQ(t.port.commands[0].packet, (CommandPacket{0x95, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(t.port.purges, 0);
  }
}

// One script status with the result expected from three different calls, which do not judge the
// same code alike.
struct EntryCase {
  const char* name;
  ScriptStatus status;
  std::vector<std::uint8_t> answer;
  LinkStatus top;
  LinkStatus uoc3;
  LinkStatus registerWrite;
};

class Entries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(Entries, ScriptStatusDecidesTheResult) {
  const EntryCase& c = GetParam();
  ScriptedLink top;
  top.port.scriptStatus = c.status;
  // The answer is set up for the first call alone; the other two are expected to reach their
  // result from the status.
  top.port.scriptData = c.answer;
  EXPECT_EQ(EnterTopPm(top.link), c.top);
  ScriptedLink uoc3;
  uoc3.port.scriptStatus = c.status;
  EXPECT_EQ(EnterUoc3Pm(uoc3.link), c.uoc3);
  ScriptedLink reg;
  reg.port.scriptStatus = c.status;
  EXPECT_EQ(WriteUoc3Register(reg.link, 0x21, 0x5A), c.registerWrite);
}

constexpr LinkStatus kOk = LinkStatus::kOk;
constexpr LinkStatus kBus = LinkStatus::kBusFailure;
constexpr LinkStatus kNoChip = LinkStatus::kChipNotFound;
constexpr LinkStatus kNoPm = LinkStatus::kNoProgrammingMode;

// A status lists code, received and error. With code 0, the top entry still needs two bytes, 0x80
// then 0x67: swapped bytes mean no programming mode, and a single byte is a bus failure. Code 4 is
// a missing chip for all three calls. Code 6 is a bus failure for the top entry but no programming
// mode for the other two, and code 9 is that for the register write alone.
INSTANTIATE_TEST_SUITE_P(Cases, Entries,
                         ::testing::Values(EntryCase{"Confirmed", {0, 2, 0}, {0x80, 0x67}, kOk, kOk, kOk},
                                           EntryCase{"WrongAnswer", {0, 2, 0}, {0x67, 0x80}, kNoPm, kOk, kOk},
                                           EntryCase{"OneByteReceived", {0, 1, 0}, {0x80}, kBus, kOk, kOk},
                                           EntryCase{"NoChip", {4, 0, 1}, {}, kNoChip, kNoChip, kNoChip},
                                           EntryCase{"Code3", {3, 0, 1}, {}, kBus, kBus, kBus},
                                           EntryCase{"Code5", {5, 0, 1}, {}, kBus, kBus, kBus},
                                           EntryCase{"Code6", {6, 0, 1}, {}, kBus, kNoPm, kNoPm},
                                           EntryCase{"Code9", {9, 0, 1}, {}, kBus, kBus, kNoPm}),
                         [](const auto& info) { return std::string(info.param.name); });

// The script is uploaded with 0x8E before the bus state is set to 11 and then 10; after that 0x93
// runs it, 0x94 reads the status and 0x95 fetches the answer.
TEST(EnterTopPm, UploadsTheScriptSetsTheBusAndFetchesTheAnswer) {
  ScriptedLink t;
  t.port.scriptStatus = {0, 2, 0};
  ASSERT_EQ(EnterTopPm(t.link), LinkStatus::kOk);
  EXPECT_EQ(t.port.CommandCodes(), (std::vector<std::uint8_t>{0x8E, 0x80, 0x80, 0x93, 0x94, 0x95}));
  EXPECT_EQ(t.port.commands[0].data.size(), 36u);
  EXPECT_EQ(t.port.commands[0].data.back(), 0x00);
  EXPECT_EQ(t.port.commands[1].packet[1], 11);
  EXPECT_EQ(t.port.commands[2].packet[1], 10);
}

// Register and value are the fifth and seventh script bytes, 0x21 and 0x5A. No 0x80 appears among
// the commands, so the bus state is not touched.
TEST(WriteUoc3Register, FillsRegisterAndValueAndLeavesTheBusStateAlone) {
  ScriptedLink t;
  ASSERT_EQ(WriteUoc3Register(t.link, 0x21, 0x5A), LinkStatus::kOk);
  EXPECT_EQ(t.port.CommandCodes(), (std::vector<std::uint8_t>{0x8E, 0x93, 0x94}));
  EXPECT_EQ(t.port.commands[0].data,
            (std::vector<std::uint8_t>{0x01, 0x03, 0x52, 0x03, 0x21, 0x03, 0x5A, 0x02, 0x00}));
}

struct ExitCase {
  const char* name;
  ScriptStatus status;
  std::uint8_t idleAck;
  LinkStatus expected;
};

class Exits : public ::testing::TestWithParam<ExitCase> {};

TEST_P(Exits, EndInTheIdleState) {
  const ExitCase& c = GetParam();
  ScriptedLink t;
  t.port.scriptStatus = c.status;
  // Only the bus-state command gets the answer under test; the rest take the port's normal
  // replies.
  t.port.respond = [&](const SeenCommand& command) {
    return command.packet[0] == 0x80 ? Reply::Bytes({c.idleAck}) : t.port.Normal(command);
  };
  // A bus error while leaving is not a failure: status {6, 0, 1} still gives kOk as long as the
  // idle state is acknowledged. The closing 0x80 with state 1 goes out in every case.
  EXPECT_EQ(LeaveTopPm(t.link), c.expected);
  EXPECT_EQ(t.port.CommandCodes(), (std::vector<std::uint8_t>{0x8E, 0x93, 0x94, 0x80}));
  EXPECT_EQ(t.port.commands[0].data.size(), 11u);
  EXPECT_EQ(t.port.commands[3].packet[1], 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Exits,
    ::testing::Values(ExitCase{"Clean", {0, 0, 0}, 0x00, kOk}, ExitCase{"BusErrorLow", {6, 0, 1}, 0x00, kOk},
                      ExitCase{"BusErrorHigh", {7, 0, 1}, 0x00, kOk},
                      ExitCase{"IdleRefused", {6, 0, 1}, 0xA0, LinkStatus::kSynchronization}),
    [](const auto& info) { return std::string(info.param.name); });

// The upload itself is refused here, and no further command may follow it.
TEST(LeaveTopPm, LinkFailureSkipsTheIdleState) {
  ScriptedLink t;
  t.port.respond = [](const SeenCommand&) { return Reply::Bytes({0xAF}); };
  EXPECT_EQ(LeaveTopPm(t.link), LinkStatus::kSynchronization);
  EXPECT_EQ(t.port.CommandCodes(), (std::vector<std::uint8_t>{0x8E}));
}

// A chip that never answers, entered with the given presets.
struct Login {
  // The whole login runs inside the constructor, so result, clock and counter are final once the
  // object exists. The presets are repetitions, delay in milliseconds and master rate.
  explicit Login(SpmPresets presets) {
    t.port.scriptStatus = {4, 0, 1};
    t.port.watchdog = &watchdog;
    t.link.SetWatchdog(&watchdog);
    result = EnterUoc3PmWithRetry(t.link, presets);
  }
  ScriptedLink t;
  WatchdogCounter watchdog{0};
  LinkStatus result = LinkStatus::kOk;
};

TEST(EnterWithRetry, ThreeRepetitionsMakeFourAttemptsWithThreeDelays) {
  // The run without a delay is the baseline: subtracting its clock cancels the time of the
  // exchanges and leaves 3 * 7 = 21 ms of waiting.
  Login quick({3, 0, 0});
  Login paced({3, 7, 0});
  EXPECT_EQ(paced.result, LinkStatus::kChipNotFound);
  EXPECT_EQ(paced.t.port.CountOf(0x93), 4u);
  EXPECT_EQ(paced.t.clock.NowMs() - quick.t.clock.NowMs(), 3u * 7u);
  // Reset before every attempt: only the last attempt's five exchanges count.
  EXPECT_EQ(paced.watchdog.load(), 5u);
}

// The delay of 50 must not show in the clock, as it belongs between attempts and there is just
// one.
TEST(EnterWithRetry, NoRepetitionsTryOnceWithoutDelay) {
  Login quick({0, 0, 0});
  Login once({0, 50, 0});
  EXPECT_EQ(once.result, LinkStatus::kChipNotFound);
  EXPECT_EQ(once.t.port.CountOf(0x93), 1u);
  EXPECT_EQ(once.t.clock.NowMs(), quick.t.clock.NowMs());
}

// Five repetitions are allowed, yet 0x93 is seen once: a wrong acknowledge ends the login, while a
// bad script status would lead to another attempt.
TEST(EnterWithRetry, MasterRateGoesFirstAndLinkFailuresAreNotRepeated) {
  ScriptedLink t;
  t.port.respond = [&](const SeenCommand& c) {
    return c.packet[0] == 0x93 ? Reply::Bytes({0x00}) : t.port.Normal(c);
  };
  EXPECT_EQ(EnterTopPmWithRetry(t.link, {5, 5, 15}), LinkStatus::kSynchronization);
  EXPECT_EQ(t.port.commands[0].packet, (CommandPacket{0x91, 15, 0, 0, 0, 0, 0}));
  EXPECT_EQ(t.port.CountOf(0x93), 1u);
}

TEST(EnterWithRetry, SucceedsOnTheAttemptThatIsConfirmed) {
  ScriptedLink t;
  int runs = 0;
  t.port.respond = [&](const SeenCommand& c) {
    // The status changes when the script is started, in time for the query that follows. Runs 1
    // and 2 end with code 6, and run 3 reports two received bytes.
    if (c.packet[0] == 0x93) t.port.scriptStatus = ++runs < 3 ? ScriptStatus{6, 0, 1} : ScriptStatus{0, 2, 0};
    return t.port.Normal(c);
  };
  EXPECT_EQ(EnterTopPmWithRetry(t.link, {5, 5, 0}), LinkStatus::kOk);
  EXPECT_EQ(runs, 3);
}

}  // namespace
}  // namespace korvane
