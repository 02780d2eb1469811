/*
 * Checks FindBulkInterface against a table of hand-built configuration descriptors, with no USB
 * device or fake involved. Each WalkCase pairs a descriptor with the expected verdict and, for a
 * hit, the expected numbers. The one parameterized test body runs once per row, and the row's name
 * becomes part of the test name, so names must be unique and use only letters, digits or
 * underscores.
 */
#include "usb/descriptor_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

constexpr std::uint8_t kBulk = kUsbTransferTypeBulk;
constexpr std::uint8_t kInterrupt = 0x03;
constexpr std::uint8_t kVendor = kUsbClassVendorSpecific;
constexpr std::uint8_t kCdcData = 0x0A;

struct WalkCase {
  std::string name;
  ConfigDescriptor config;
  bool found;
  BulkInterface expected;
};

class DescriptorWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(DescriptorWalk, FindsTheVendorInterfaceAndItsBulkPair) {
  const WalkCase& c = GetParam();
  // Filled with 0xEE, a value no row expects, so a field that FindBulkInterface forgets to set
  // shows up as a mismatch.
  BulkInterface got{0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_EQ(FindBulkInterface(c.config, got), c.found);
  // After a miss the contents of got are left unchecked, which is why the failing rows can give an
  // empty expected value.
  if (!c.found) return;
  EXPECT_EQ(got.interfaceNumber, c.expected.interfaceNumber);
  EXPECT_EQ(got.inEndpoint, c.expected.inEndpoint);
  EXPECT_EQ(got.outEndpoint, c.expected.outEndpoint);
  EXPECT_EQ(got.inPacketSize, c.expected.inPacketSize);
}

// An interface reads as number, alternate setting, class, endpoints; an endpoint as address,
// transfer type, packet size. Bit 0x80 of the address marks IN, so in OutListedFirstOtherNumbers
// 0x82 is the IN side although listed second, and the expected size is its 32, not the 64 of OUT.
INSTANTIATE_TEST_SUITE_P(
    Configs, DescriptorWalk,
    ::testing::Values(
        WalkCase{
            "Plain", {{{0, 0, kVendor, {{0x81, kBulk, 64}, {0x01, kBulk, 64}}}}}, true, {0, 0x81, 0x01, 64}},
        WalkCase{"OutListedFirstOtherNumbers",
                 {{{0, 0, kVendor, {{0x02, kBulk, 64}, {0x82, kBulk, 32}}}}},
                 true,
                 {0, 0x82, 0x02, 32}},
        WalkCase{"SkipsANonVendorInterfaceWithBulkEndpoints",
                 {{{0, 0, kCdcData, {{0x81, kBulk, 64}, {0x01, kBulk, 64}}},
                   {1, 0, kVendor, {{0x83, kBulk, 64}, {0x03, kBulk, 64}}}}},
                 true,
                 {1, 0x83, 0x03, 64}},
        WalkCase{"InterruptInBeforeBulkIn",
                 {{{2, 0, kVendor, {{0x84, kInterrupt, 8}, {0x01, kBulk, 64}, {0x81, kBulk, 64}}}}},
                 true,
                 {2, 0x81, 0x01, 64}},
        WalkCase{"FirstOfTwoBulkIns",
                 {{{0, 0, kVendor, {{0x81, kBulk, 64}, {0x82, kBulk, 64}, {0x01, kBulk, 64}}}}},
                 true,
                 {0, 0x81, 0x01, 64}},
        WalkCase{
            "OnlyInterruptIn", {{{0, 0, kVendor, {{0x81, kInterrupt, 64}, {0x01, kBulk, 64}}}}}, false, {}},
        WalkCase{"NoOutEndpoint", {{{0, 0, kVendor, {{0x81, kBulk, 64}}}}}, false, {}},
        WalkCase{
            "NoVendorInterface", {{{0, 0, kCdcData, {{0x81, kBulk, 64}, {0x01, kBulk, 64}}}}}, false, {}},
        WalkCase{
            "OnlyAnAlternateSetting", {{{0, 1, kVendor, {{0x81, kBulk, 64}, {0x01, kBulk, 64}}}}}, false, {}},
        WalkCase{"ZeroPacketSize", {{{0, 0, kVendor, {{0x81, kBulk, 0}, {0x01, kBulk, 64}}}}}, false, {}},
        WalkCase{"NoInterfaces", {}, false, {}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

}  // namespace
}  // namespace korvane
