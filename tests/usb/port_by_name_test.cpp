/*
 * Checks how a textual port name becomes a port. A table feeds names to MakeNamedPort and expects
 * a libusb port, a simulated port, or no port with an error text that quotes the offending part.
 * Two further tests go through MakePortByName, one to read back the model prefix and one to use
 * the simulated port through the plain interface.
 */
#include "usb/port_by_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usb/libusb_port.h"

namespace korvane {
namespace {

enum class Kind { kNone, kUsb, kSim };

struct NameCase {
  std::string name;
  Kind kind;
  std::vector<std::string> mentions;  // in the error text
};

class PortByName : public ::testing::TestWithParam<NameCase> {
 protected:
  // Loaded once for the whole suite and shared by its cases through the static member; a failed
  // load is reported here rather than as a puzzling port error.
  static void SetUpTestSuite() { ASSERT_EQ(LoadChipDatabase(db), ChipDbStatus::kOk); }
  static ChipDatabase db;
  VirtualClock clock;
};

ChipDatabase PortByName::db;

TEST_P(PortByName, MakesTheNamedPortOrSaysWhy) {
  const NameCase& c = GetParam();
  // Starts non-empty so that the success cases prove the call clears an old error.
  std::string error = "stale";
  NamedPort made = MakeNamedPort(c.name, db, clock, error);
  switch (c.kind) {
    case Kind::kUsb:
      EXPECT_EQ(error, "");
      EXPECT_NE(dynamic_cast<LibusbPort*>(made.port.get()), nullptr);
      EXPECT_EQ(made.sim, nullptr);
      break;
    case Kind::kSim:
      EXPECT_EQ(error, "");
      ASSERT_NE(made.sim, nullptr);
      // The sim pointer is a second view of the object that port owns, not another object. The
      // cast to the base makes the two addresses comparable.
      EXPECT_EQ(static_cast<UsbPort*>(made.sim), made.port.get());
      break;
    case Kind::kNone:
      EXPECT_EQ(made.port, nullptr);
      EXPECT_EQ(made.sim, nullptr);
      EXPECT_NE(error, "");
      for (const std::string& m : c.mentions)
        EXPECT_NE(error.find(m), std::string::npos) << m << " in " << error;
      break;
  }
}

// Names match whole and in lower case, so "USB" and "usbx" fail. In the option form a comma
// separates options and a plus separates ids, so in "ids=10C4:EA61,10C4:EA60" the second pair is
// taken as an option of its own and rejected. The accepted prefixes have seven letters or digits:
// "ACMEPR" is one short, and "ACME-PR" has the length but contains a hyphen.
INSTANTIATE_TEST_SUITE_P(
    Names, PortByName,
    ::testing::Values(NameCase{"", Kind::kUsb, {}}, NameCase{"usb", Kind::kUsb, {}},
                      NameCase{"usb:", Kind::kUsb, {}}, NameCase{"usb:10C4:EA61,10C4:EA60", Kind::kUsb, {}},
                      NameCase{"usb:10C4", Kind::kNone, {"\"10C4\"", "10C4:EA61"}},
                      NameCase{"usb:10C4:EA61,", Kind::kNone, {"\"10C4:EA61,\""}},
                      NameCase{"usb:prefix=acmeprg,ids=10C4:EA61+10C4:EA60", Kind::kUsb, {}},
                      NameCase{"usb:ids=10C4:EA60,prefix=UOCPRG2", Kind::kUsb, {}},
                      NameCase{"usb:prefix=ACMEPR", Kind::kNone, {"\"ACMEPR\"", "prefix=KORVANE"}},
                      NameCase{"usb:prefix=ACME-PR", Kind::kNone, {"\"ACME-PR\""}},
                      NameCase{"usb:ids=", Kind::kNone, {"\"\""}},
                      NameCase{"usb:ids=10C4:EA61,10C4:EA60", Kind::kNone, {"\"10C4:EA60\""}},
                      NameCase{"usb:speed=full", Kind::kNone, {"\"speed=full\"", "prefix=TEXT"}},
                      NameCase{"sim", Kind::kSim, {}}, NameCase{"sim:", Kind::kSim, {}},
                      NameCase{"sim:no-such-option=1", Kind::kNone, {}},
                      NameCase{"USB", Kind::kNone, {"\"USB\"", "usb", "sim:<options>"}},
                      NameCase{"usbx", Kind::kNone, {"\"usbx\""}},
                      NameCase{"simulator", Kind::kNone, {"simulator"}},
                      NameCase{"serial:/dev/ttyUSB0", Kind::kNone, {"/dev/ttyUSB0"}}));

TEST(PortByNameUsb, TheGivenPrefixIsTheOneTheDeviceWalkCompares) {
  ChipDatabase db;
  VirtualClock clock;
  std::string error;
  EXPECT_EQ(MakePortByName("usb", db, clock, error)->ModelPrefix(), "KORVANE");
  // A prefix given in mixed case is stored in upper case, the same form as the default.
  EXPECT_EQ(MakePortByName("usb:prefix=AcmePr1", db, clock, error)->ModelPrefix(), "ACMEPR1");
}

TEST(PortByNameSim, TheSimulatedProgrammerAnswersThroughThePort) {
  ChipDatabase db;
  ASSERT_EQ(LoadChipDatabase(db), ChipDbStatus::kOk);
  VirtualClock clock;
  std::string error;
  std::unique_ptr<UsbPort> port = MakePortByName("sim", db, clock, error);
  ASSERT_NE(port, nullptr) << error;
  std::uint32_t count = 0;
  ASSERT_EQ(port->CountDevices(count), UsbResult::kOk);
  EXPECT_GE(count, 1U);
}

}  // namespace
}  // namespace korvane
