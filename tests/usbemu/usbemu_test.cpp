// korvane-cli through libusb against the programmer emulated at the usbdevfs
// level, the simulated firmware behind the device: what the program does
// over the real path must be what it does over the in-process simulator.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chipdb/chipdb.h"
#include "emulated_bus.h"
#include "host/programmer_lock.h"
#include "program_spawn.h"
#include "summary_row.h"

namespace korvane::usbemu {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// Loaded on the first call and kept for the life of the process. Every fixture's bus holds a
// reference to it rather than a copy, so it has to outlive them all, which the static sees to.
const ChipDatabase& Database() {
  static const ChipDatabase db = [] {
    ChipDatabase d;
    LoadChipDatabase(d);
    return d;
  }();
  return db;
}

// A file that can't be opened comes back as an empty vector, not as an error. A check that
// compares the result must therefore also ask for a size, or two missing files would look equal.
Bytes Load(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Store(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A pattern no erased or zeroed memory shows, over the first bytes of the image.
Bytes Patterned(Bytes image, std::size_t length) {
  // The second term tells the 256-byte pages apart. As 7 * 256 is 0 modulo 256, the first alone
  // would repeat on each page and hide data written to the wrong one. Offset 0 gives 0x5A, offset
  // 1 gives 0x5D, and offset 256 gives 0x5B. A length beyond the image is cut to its end.
  for (std::size_t i = 0; i < length && i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>((i * 7 + (i >> 8)) ^ 0x5A);
  }
  return image;
}

// Declared ahead because the two types need each other: the functions in a Case take the fixture,
// and the fixture is parameterised on Case.
class OverUsb;

// One run of the program and what must come of it. The rows below fill it by position, so a new
// field belongs at the end, with a default, or the existing rows would shift.
struct Case {
  std::string name;
  // Runs in the test process before the program starts. An ASSERT that fails in here returns from
  // the lambda alone; the test body looks for the failure afterwards and stops.
  std::function<void(OverUsb&)> prepare;  // adds the devices, writes the files
  std::vector<std::string> args;
  int exitCode = 0;
  // Looked for as a substring of both streams joined, output first, so a match does not tell which
  // stream it came from. A row that cares about the stream looks at it in check.
  std::string says;  // on standard output or error
  // May be nullptr when the exit code and the text say enough; the test body tests it before the
  // call.
  std::function<void(OverUsb&, const ProgramResult&)> check;
  // Takes effect only when the tests run as root, since only root can hand the run to another
  // user.
  bool asAnotherUser = false;  // the run cannot open root-only nodes
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Each case gets a bus, a home folder and a lock of its own. The members that prepare and check
// use are public because those lambdas stand outside the class and are no friends of it.
class OverUsb : public ::testing::TestWithParam<Case> {
 public:
  sim::SimPort& Add(const DeviceSetup& setup) {
    std::string error;
    sim::SimPort* port = bus_.Add(setup, error);
    if (port == nullptr) ADD_FAILURE() << setup.simOptions << ": " << error;
    return *port;
  }
  // The cases name files in args relative to the home folder, and reach the same files from the
  // test side through Path: "test.bin" in args is Path("test.bin") here.
  ProgramResult Run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return RunProgram(KORVANE_CLI_PATH, args, home_, options);
  }
  fs::path Path(const std::string& name) const { return home_ / name; }
  // The chip of device i (programmer k of its port) as its family's image layout holds it.
  Bytes Chip(std::size_t i, sim::SimPort& port, std::size_t k = 0) {
    // The index i serves only to name the file, so that chips saved in one case don't overwrite
    // each other; k is what selects the programmer. With a single device both are 0.
    const fs::path file = Path("chip" + std::to_string(i) + ".bin");
    EXPECT_EQ(port.SaveChip(k, file), FileError::kOk);
    return Load(file);
  }
  // The same command over the in-process simulator.
  ProgramResult RunOnSim(const std::string& simOptions, std::vector<std::string> args) {
    // The arguments are taken by value because the port option goes in front of them: {"sign"}
    // with "family=uoc" becomes --programmer sim:family=uoc sign. The run shares the home folder
    // with the USB run, so files it writes under the same names land on the same paths.
    args.insert(args.begin(), {"--programmer", "sim:" + simOptions});
    return Run(args);
  }

  EmulatedBus bus_{Database()};
  // Borrowed from bus_, which owns the ports. There is one entry for each AddOne call, not for
  // each device: after AddThree the three devices are programmers 0 to 2 of ports_[0].
  std::vector<sim::SimPort*> ports_;
  ProgrammerLock lock_;  // held by this process, as another run would hold it
  // The counters of the bus only grow, so a case that counts purges notes the value at the end of
  // its prepare and subtracts it later. countsBefore_ serves the read rows in the same way.
  std::uint64_t purgesBefore_ = 0;
  TransferCounts countsBefore_;

 protected:
  void SetUp() override {
    std::string name = GetParam().name;
    // The process id and the case name together keep cases apart that run side by side in several
    // processes. A folder left over from an earlier process with the same id is cleared first,
    // since an old dump or settings file would change what the program does.
    home_ = fs::temp_directory_path() / ("korvane-usbemu-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(home_);
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  fs::path home_;
};

// The braces fill only the first two fields of DeviceSetup, so the vendor and product ids stay at
// 10C4:EA61, which the doctor and permission rows expect in the text. An empty serial leaves the
// simulator's own, seen by the program as 00000001.
void AddOne(OverUsb& t, const std::string& options, const std::string& serial = {}) {
  t.ports_.push_back(&t.Add({options, serial}));
}

// Three devices from one simulated port (count=3), each with a chip of its
// own family, so that a run shows which one it reached.
constexpr std::array<ChipMode, 3> kThreeFamilies{ChipMode::kLeader, ChipMode::kUoc3, ChipMode::kPainter1};
// Goes index by index with kThreeFamilies: entry k is what signing the chip of family k prints. A
// change of order in one needs the same change in the other.
constexpr std::array<const char*, 3> kThreeDescriptions{"Signature by UOC-Leader description",
                                                        "Signature by UOC-III description",
                                                        "Signature by Painter-I description"};

// Options come without a leading comma: "faulty=2" becomes "count=3,faulty=2", and none gives
// "count=3". The chips go into ports_[0], so this has to be the first device added in a case.
void AddThree(OverUsb& t, const std::string& options = {}) {
  AddOne(t, "count=3" + (options.empty() ? std::string() : "," + options));
  for (std::size_t k = 0; k < kThreeFamilies.size(); ++k) {
    t.ports_[0]->Programmer(k).InsertChip(sim::MakeChipOfFamily(Database(), kThreeFamilies[k]));
  }
}

// Takes the index from zero and gives the number from one: 0 becomes "00000001". The padding is
// fixed, so the result has eight digits only for k up to 8.
std::string SerialNumber(std::size_t k) { return "0000000" + std::to_string(k + 1); }

std::vector<Case> SeveralDeviceRows() {
  std::vector<Case> rows;
  rows.push_back({"EveryDeviceOfTheBusIsListed",
                  [](OverUsb& t) { AddThree(t); },
                  {"programmers"},
                  0,
                  SerialNumber(0) + "                 version 1  buffer 2400 bytes\n",
                  [](OverUsb&, const ProgramResult& usb) {
                    for (std::size_t k = 0; k < 3; ++k) {
                      const std::string line = SerialNumber(k) + "                 version 1";
                      const std::size_t at = usb.out.find(line);
                      EXPECT_NE(at, std::string::npos) << usb.out;
                      // Looks for a second copy after the first. If the line was not there at all,
                      // at is npos and at + 1 wraps to 0, so this searches from the start, again
                      // finds nothing, and only the expectation above reports.
                      EXPECT_EQ(usb.out.find(line, at + 1), std::string::npos) << "listed twice: " << usb.out;
                    }
                  }});
  // The lambdas run long after this loop has ended, so they hold k by value. The suffix counts
  // from 1 and keeps the three test names distinct, as GoogleTest demands.
  for (std::size_t k = 0; k < kThreeFamilies.size(); ++k) {
    rows.push_back({"TheSerialChoosesAmongThree_" + std::to_string(k + 1),
                    [](OverUsb& t) { AddThree(t); },
                    {"--serial", SerialNumber(k), "sign"},
                    0,
                    kThreeDescriptions[k],
                    [k](OverUsb&, const ProgramResult& usb) {
                      for (std::size_t other = 0; other < kThreeDescriptions.size(); ++other) {
                        if (other == k) continue;
                        EXPECT_EQ(usb.out.find(kThreeDescriptions[other]), std::string::npos) << usb.out;
                      }
                    }});
  }
  // The fault is the second device's alone: its unplug takes no other device with it.
  rows.push_back({"OneOfThreeUnpluggedMidWriteLeavesTheOthers",
                  [](OverUsb& t) {
                    // faulty counts from one while Programmer and SerialNumber count from zero, so
                    // faulty=2 is Programmer(1) with the serial 00000002. The image is made from
                    // that device's own chip, as the three families differ.
                    AddThree(t, "faults=unplug@block40,faulty=2");
                    Store(t.Path("test.bin"),
                          Patterned(t.ports_[0]->Programmer(1).Chip()->SaveImage(), 0x4000));
                  },
                  {"--serial", SerialNumber(1), "--yes", "write", "test.bin"},
                  3,
                  "Fatal error! USB connection lost! Trying reconnect!",
                  [](OverUsb& t, const ProgramResult&) {
                    // The firmware's disappearance only queues the removal, which the bus carries
                    // out on a thread of its own. The program may have exited before that, and
                    // without this wait the listing below could still find the device.
                    t.bus_.SettleUnplugs();
                    const ProgramResult listed = t.Run({"programmers"});
                    EXPECT_EQ(listed.out.find(SerialNumber(1) + " "), std::string::npos) << listed.out;
                    for (const std::size_t k : {0U, 2U}) {
                      EXPECT_NE(listed.out.find(SerialNumber(k) + " "), std::string::npos) << listed.out;
                      const ProgramResult sign = t.Run({"--serial", SerialNumber(k), "sign"});
                      EXPECT_EQ(sign.exitCode, 0) << sign.out << sign.err;
                      EXPECT_NE(sign.out.find(kThreeDescriptions[k]), std::string::npos) << sign.out;
                    }
                  }});
  return rows;
}

// Serial and outcome of every row, in the order of the devices.
std::vector<std::string> Outcomes(const std::string& out) {
  // Gives three entries whatever the number of devices; a serial without a row, or with a row of
  // fewer than three columns, becomes "(no row)". A case with fewer devices has to cut the result
  // down.
  std::vector<std::string> outcomes;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::vector<std::string> row = SummaryRow(out, SerialNumber(k));
    outcomes.push_back(SerialNumber(k) + " " + (row.size() > 2 ? row[2] : "(no row)"));
  }
  return outcomes;
}

// One command on every device at once, each device through its own thread
// and handle of the one libusb port.
std::vector<Case> GangRows() {
  std::vector<Case> rows;
  rows.push_back(
      {"AGangSignsOnEveryDevice",
       [](OverUsb& t) { AddThree(t); },
       {"--all", "sign"},
       0,
       "3 of 3 programmers completed.\n",
       [](OverUsb&, const ProgramResult& usb) {
         // Collects the chip column of the rows. A set drops duplicates, so a size of 3 at the end
         // means that no two devices reported the same chip, as they would if two threads had
         // reached one device.
         std::set<std::string> chips;
         for (std::size_t k = 0; k < 3; ++k) {
           const std::vector<std::string> row = SummaryRow(usb.out, SerialNumber(k));
           ASSERT_GE(row.size(), 3U) << usb.out;
           EXPECT_EQ(row[2], "completed") << usb.out;
           chips.insert(row[1]);
           // The device's own log, whole, under its serial.
           EXPECT_NE(usb.out.find(SerialNumber(k) + ": " + kThreeDescriptions[k]), std::string::npos)
               << usb.out;
         }
         EXPECT_EQ(chips.size(), 3U) << "each device reports its own chip: " << usb.out;
       }});
  // Painter-I chips, the smallest the table has: what a gang case shows is
  // the same on any family, and over the emulated bus every byte costs.
  const std::string faulty = "count=3,family=painter1,faults=unplug@block20,faulty=2";
  // The same option string goes to the emulated device and to the in-process run in the check, so
  // both meet the fault at the same block. The image comes from programmer 0 but suits all three,
  // since they share one family.
  rows.push_back(
      {"AGangWriteOutlivesOneDeviceUnpluggedMidWrite",
       [faulty](OverUsb& t) {
         AddOne(t, faulty);
         Store(t.Path("test.bin"), Patterned(t.ports_[0]->Programmer(0).Chip()->SaveImage(), 0x4000));
       },
       {"--all", "--yes", "write", "test.bin"},
       3,
       "2 of 3 programmers completed.\n",
       [faulty](OverUsb& t, const ProgramResult& usb) {
         EXPECT_EQ(Outcomes(usb.out),
                   (std::vector<std::string>{SerialNumber(0) + " completed", SerialNumber(1) + " failed",
                                             SerialNumber(2) + " completed"}));
         const Bytes image = Load(t.Path("test.bin"));
         // Only the two survivors are compared, over the whole image and not just the patterned
         // part. The chip of the unplugged device was left partly written, so its content is not
         // looked at.
         for (const std::size_t k : {0U, 2U}) {
           const Bytes chip = t.Chip(k, *t.ports_[0], k);
           EXPECT_EQ(chip, image) << SerialNumber(k);
         }
         // As over the in-process simulator.
         const ProgramResult sim = t.RunOnSim(faulty, {"--all", "--yes", "write", "test.bin"});
         EXPECT_EQ(sim.exitCode, usb.exitCode);
         EXPECT_EQ(Outcomes(sim.out), Outcomes(usb.out)) << sim.out;
       }});
  // Each device's reading goes to its own file; the flaky one saves nothing.
  rows.push_back({"AGangReadThatChecksItselfSavesNothingForTheFlakyDevice",
                  [](OverUsb& t) { AddOne(t, "count=2,family=painter1,faults=flakycell@0x1234,faulty=2"); },
                  {"--all", "--twice", "read"},
                  2,
                  SerialNumber(1) + ": The two readings differ at 1 address; nothing is saved.",
                  [](OverUsb& t, const ProgramResult& usb) {
                    std::vector<std::string> outcomes = Outcomes(usb.out);
                    // Outcomes reports on three serials, and the third here would read "(no row)".
                    outcomes.resize(2);  // of the two devices there are
                    EXPECT_EQ(outcomes, (std::vector<std::string>{SerialNumber(0) + " completed",
                                                                  SerialNumber(1) + " differences"}));
                    for (std::size_t k = 0; k < 2; ++k) {
                      // A dump must exist for the first device and must not for the second: the
                      // comparison is with k != 1, true for 0 and false for 1.
                      EXPECT_EQ(fs::exists(t.Path("dump-" + SerialNumber(k) + ".hex")), k != 1)
                          << SerialNumber(k);
                    }
                  }});
  return rows;
}

// The decoded exchanges of a -vv run, their times left out: those of real
// time differ from run to run.
std::vector<std::string> TraceLines(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    // Keeps only the lines that begin with a command byte such as 0x90; whatever else is on
    // standard error is dropped before the comparison.
    if (line.rfind("0x", 0) != 0) continue;
    const std::size_t after = line.find(" after ");
    const std::size_t ms = line.find(" ms, ", after);
    // Cuts from the space before "after" through the comma behind "ms": "ack 0xB0 after 3 ms, ok"
    // becomes "ack 0xB0 ok". The 4 is the length of " ms,", which leaves the following space in
    // place. A line without both marks stays whole.
    if (after != std::string::npos && ms != std::string::npos) line.erase(after, ms + 4 - after);
    lines.push_back(line);
  }
  return lines;
}

std::vector<Case> SignRows() {
  std::vector<Case> rows;
  for (const char* family : {"uoc", "painter1", "painter2", "leader", "uoc3", "top-painter", "top-fighter"}) {
    const std::string options = std::string("family=") + family;
    std::string name = std::string("SignsLikeTheSimulator_") + family;
    // GoogleTest takes only letters, digits and underscores in a test name, so top-painter becomes
    // top_painter there. The options were built before this and keep the dash the simulator
    // expects.
    for (char& c : name) {
      if (c == '-') c = '_';
    }
    rows.push_back({name,
                    [options](OverUsb& t) { AddOne(t, options); },
                    {"sign"},
                    0,
                    "Operation complete.",
                    [options](OverUsb& t, const ProgramResult& usb) {
                      // Standard output has to agree to the byte. Anything the USB path added to
                      // the log, such as a port name or a retry, would fail here.
                      EXPECT_EQ(usb.out, t.RunOnSim(options, {"sign"}).out);
                    }});
  }
  // One place in the link decodes every exchange, whatever carries it.
  rows.push_back({"ASignsTraceIsTheSimulatorsTrace",
                  [](OverUsb& t) { AddOne(t, "family=uoc3"); },
                  {"-vv", "sign"},
                  0,
                  "0x90 info, reply: version 1, buffer 2400 bytes: ack 0xB0 after ",
                  [](OverUsb& t, const ProgramResult& usb) {
                    const std::vector<std::string> lines = TraceLines(usb.err);
                    // Two empty traces would be equal as well, so a minimum length is asked for
                    // before the comparison means anything.
                    EXPECT_GT(lines.size(), 20U) << usb.err;
                    EXPECT_EQ(lines, TraceLines(t.RunOnSim("family=uoc3", {"-vv", "sign"}).err));
                    // The reference run is without -vv: the trace belongs on standard error and
                    // must leave standard output untouched.
                    EXPECT_EQ(usb.out, t.RunOnSim("family=uoc3", {"sign"}).out) << "the log stays as it was";
                  }});
  return rows;
}

// Read of a patterned chip: the dump is the chip.
Case ReadRow(const std::string& family, std::size_t patterned) {
  return {"ReadsTheChip_" + family,
          [family, patterned](OverUsb& t) {
            AddOne(t, "family=" + family);
            sim::SimChip& chip = *t.ports_[0]->Programmer(0).Chip();
            // The pattern covers the image from its first byte, so the signature is restored after
            // the load; the other way round the load could overwrite it again.
            ASSERT_TRUE(chip.LoadImage(Patterned(chip.SaveImage(), patterned)));
            chip.RestoreSignature();
            // Taken last, so that the difference in the check holds the requests of the program's
            // run alone.
            t.countsBefore_ = t.bus_.Counts();
          },
          {"read", "dump.bin"},
          0,
          "Operation complete.",
          [](OverUsb& t, const ProgramResult&) {
            const Bytes dump = Load(t.Path("dump.bin"));
            const Bytes chip = t.Chip(0, *t.ports_[0]);
            // The comparison below walks the chip for the length of the dump, so the chip must be
            // at least that long. The next line rules out a missing or short dump, since an empty
            // range would compare equal to anything.
            ASSERT_GE(chip.size(), dump.size());
            ASSERT_GT(dump.size(), 0x8000U);
            EXPECT_TRUE(std::equal(dump.begin(), dump.end(), chip.begin()));
            // Each answer comes back with its command's own completion: the IN
            // transfer is in flight before the command goes out, so no
            // exchange costs a submit and reap of its own for the answer
            // (six ioctls an exchange when it did).
            const TransferCounts counts = t.bus_.Counts();
            // The simulated programmer keeps one trace entry for an exchange, because the bus
            // turns tracing on when it adds a port. That makes the limits below a ratio: for 1000
            // exchanges 5499 ioctls pass and 6000 fail, and 1099 IN transfers pass while 1100 do
            // not.
            const auto exchanges = static_cast<double>(t.ports_[0]->Programmer(0).Trace().size());
            const auto ioctls = static_cast<double>(counts.ioctls - t.countsBefore_.ioctls);
            const auto ins = static_cast<double>(counts.inTransfers - t.countsBefore_.inTransfers);
            EXPECT_LT(ioctls / exchanges, 5.5) << exchanges << " exchanges";
            EXPECT_LT(ins / exchanges, 1.1) << exchanges << " exchanges";
          }};
}

// Write (which verifies) of a patterned image: the chip is the image.
Case WriteRow(const std::string& family, std::size_t patterned) {
  return {"WritesTheChip_" + family,
          [family, patterned](OverUsb& t) {
            AddOne(t, "family=" + family);
            Store(t.Path("test.bin"), Patterned(t.ports_[0]->Programmer(0).Chip()->SaveImage(), patterned));
          },
          {"--yes", "write", "test.bin"},
          0,
          "Operation complete.",
          [patterned](OverUsb& t, const ProgramResult&) {
            const Bytes image = Load(t.Path("test.bin"));
            const Bytes chip = t.Chip(0, *t.ports_[0]);
            // Has to be an ASSERT: the sizes must agree before the ranges are walked. Only the
            // patterned bytes are then compared, 0x4000 or 16384 of them for the rows below, so
            // patterned must not exceed the image.
            ASSERT_EQ(chip.size(), image.size());
            EXPECT_TRUE(std::equal(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(patterned),
                                   chip.begin()));
          }};
}

// The kernel's own short name for this process, cut at 15 characters, without the newline. It need
// not be the file name of the binary: after the restart in preload_main.cpp it comes from the path
// given to execv. Reading it here gives the name another process sees.
std::string OwnProgramName() {
  std::ifstream in("/proc/self/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// The check-up over the emulated bus: what it finds, the fix it gives and its exit code.
std::vector<Case> DoctorRows() {
  std::vector<Case> rows;
  rows.push_back({"DoctorFindsEverythingInOrder",
                  [](OverUsb& t) { AddOne(t, "family=uoc3"); },
                  {"doctor"},
                  0,
                  "OK    Device 10C4:EA61 at bus 1, device 2: serial number 00000001.\n",
                  [](OverUsb&, const ProgramResult& usb) {
                    // Pieces of the report, each looked for on its own, so their order is not
                    // checked. The space in front of "0 FAIL." keeps a count such as 10 from
                    // matching.
                    for (const char* line :
                         {"OK    libusb started.\n",
                          "OK    /dev/bus/usb/001/002: owner root, group root, mode ",
                          "OK    Programmer 00000001 is free: no other process holds it.\n",
                          "OK    Programmer 00000001 answers: firmware version 1, buffer 2400 bytes.\n",
                          "UOC-III 0xFFFF/0x7FFF/0x3815/0xFFFA", " 0 FAIL.\n"}) {
                      EXPECT_NE(usb.out.find(line), std::string::npos) << line << "\n" << usb.out;
                    }
                  }});
  rows.push_back({"DoctorWithoutADeviceSaysWhatToCheck",
                  [](OverUsb&) {},
                  {"doctor"},
                  3,
                  "FAIL  No device with the programmer's USB ids is attached.\n      Plug the programmer in",
                  nullptr});
  rows.push_back(
      {"DoctorNamesThePrefixThatWouldAcceptADevice",
       [](OverUsb& t) { AddOne(t, "", "ACMEPRG-00001234"); },
       {"doctor"},
       3,
       "FAIL  Device 10C4:EA61 at bus 1, device 2: its serial string \"ACMEPRG-00001234\" does not begin "
       "with KORVANE.\n",
       [](OverUsb&, const ProgramResult& usb) {
         // The prefix the program offers is the part of the serial string before the dash, ready
         // to be given back to it.
         EXPECT_NE(usb.out.find("accept its prefix with --programmer usb:prefix=ACMEPRG"), std::string::npos)
             << usb.out;
       }});
  rows.push_back(
      {"DoctorTellsWhyTheUserMayNotOpenTheNode",
       [](OverUsb& t) {
         AddOne(t, "");
         // The mode is set on the file inside the bed's tree, not on the /dev path the program
         // sees. It survives ShareWithAnyone, which runs later and leaves the device nodes alone.
         ASSERT_EQ(::chmod(t.bus_.NodeFile(0).c_str(), 0600), 0);
       },
       {"doctor"},
       3,
       "FAIL  /dev/bus/usb/001/002: owner root, group root, mode 0600, no ACL; nobody may not open it.\n"
       "      The udev rule ",
       nullptr,
       true});
  rows.push_back(
      {"DoctorNamesTheProcessThatHoldsTheProgrammer",
       [](OverUsb& t) {
         AddOne(t, "");
         // The lock goes into run/korvane under the home folder given to the program, so that the
         // two meet on the same file. It stays held through the run because the fixture owns it,
         // and the expected text names this process as the holder.
         ASSERT_EQ(t.lock_.Acquire("00000001", t.Path("run/korvane")), LockStatus::kOk);
       },
       {"--json", "doctor"},
       3,
       "{\"topic\":\"lock\",\"result\":\"fail\",\"text\":\"Programmer 00000001 is in use by process " +
           std::to_string(::getpid()) + " (" + OwnProgramName() + ").\"",
       [](OverUsb&, const ProgramResult& usb) {
         EXPECT_EQ(usb.out.find("answers: firmware"), std::string::npos) << "a held one is not opened";
         EXPECT_NE(usb.out.find("\"exitCode\":3}"), std::string::npos) << usb.out;
       }});
  return rows;
}

// The purge control requests a run sent, against its exchanges: only where
// one is needed, or before every exchange when told to.
std::vector<Case> PurgeRows() {
  std::vector<Case> rows;
  for (const bool always : {false, true}) {
    rows.push_back({always ? "UsbPurgeAlwaysPurgesEveryExchange" : "APurgeOnlyWhereOneIsNeeded",
                    [](OverUsb& t) {
                      AddOne(t, "family=uoc");
                      // The count starts after the device is in place, so only purges sent by the
                      // program's run are weighed against its exchanges.
                      t.purgesBefore_ = t.bus_.Counts().purges;
                    },
                    {"--programmer", always ? "usb:purge=always" : "usb", "sign"},
                    0,
                    "Operation complete.",
                    [always](OverUsb& t, const ProgramResult&) {
                      const std::uint64_t purges = t.bus_.Counts().purges - t.purgesBefore_;
                      const std::vector<sim::TraceEntry> trace = t.ports_[0]->Programmer(0).Trace();
                      const std::size_t exchanges = trace.size();
                      // With only a few exchanges the bounds below would say little: half of 3 is
                      // 1, less than the two purges expected in any case.
                      ASSERT_GT(exchanges, 10U);
                      if (always) {
                        // All but the exchanges that collect the answer of the command before.
                        const auto collecting = std::count_if(trace.begin(), trace.end(), [](const auto& e) {
                          return e.packet[0] == 0x94 || e.packet[0] == 0x95;
                        });
                        // A lower bound only, since opening the device may purge too. With 100
                        // exchanges of which 30 collect an earlier answer, at least 70 purges are
                        // due.
                        EXPECT_GE(purges, exchanges - static_cast<std::size_t>(collecting));
                      } else {
                        // The opens, and the exchanges after one that failed (the
                        // signature scan tries families that do not answer).
                        EXPECT_LT(purges, exchanges / 2) << exchanges << " exchanges";
                        EXPECT_GE(purges, 2U);
                      }
                    }});
  }
  rows.push_back({"ABadPurgeValueIsRefused",
                  [](OverUsb& t) { AddOne(t, ""); },
                  {"--programmer", "usb:purge=never", "sign"},
                  64,
                  "Bad USB port option purge=never",
                  nullptr});
  return rows;
}

// Verify of a chip that holds the patterned image finds no difference. A
// case of its own rather than a second command after the Write, so the two
// run side by side.
Case VerifyRow(const std::string& family, std::size_t patterned) {
  return {"VerifiesTheChip_" + family,
          [family, patterned](OverUsb& t) {
            AddOne(t, "family=" + family);
            sim::SimChip& chip = *t.ports_[0]->Programmer(0).Chip();
            const Bytes image = Patterned(chip.SaveImage(), patterned);
            ASSERT_TRUE(chip.LoadImage(image));
            chip.RestoreSignature();
            // The file is saved back from the chip instead of being the image made above:
            // restoring the signature may have changed bytes, and those would then count as
            // differences.
            Store(t.Path("test.bin"), t.Chip(0, *t.ports_[0]));
          },
          {"verify", "test.bin"},
          0,
          "Operation complete.",
          nullptr};
}

// Runs when GoogleTest registers the cases, before any fixture exists. The lambdas are only stored
// here, so whatever needs a device or the home folder has to wait for prepare or check.
std::vector<Case> Rows() {
  std::vector<Case> rows = SignRows();
  for (Case& row : PurgeRows()) rows.push_back(std::move(row));
  for (Case& row : SeveralDeviceRows()) rows.push_back(std::move(row));
  for (Case& row : GangRows()) rows.push_back(std::move(row));
  rows.push_back(ReadRow("leader", 0x10000));
  rows.push_back(ReadRow("uoc3", 0x8000));
  rows.push_back(WriteRow("leader", 0x4000));
  rows.push_back(WriteRow("uoc3", 0x4000));
  rows.push_back(VerifyRow("leader", 0x4000));
  rows.push_back(VerifyRow("uoc3", 0x4000));
  // An old device never answers the info command: it costs one deadline and
  // is taken with the smallest buffer.
  rows.push_back({"AnOldDeviceIsTakenWithTheSmallestBuffer",
                  [](OverUsb& t) { AddOne(t, "version=0"); },
                  {"programmers"},
                  0,
                  "00000001                 version old device  buffer 512 bytes\n",
                  nullptr});
  // One below and one above the sizes other rows see accepted, 512 for an old device and 2400 for
  // a current one. Signing fails with exit code 3, while listing still succeeds, as the fault is
  // the device's and not the command's.
  for (const char* buffer : {"511", "2401"}) {
    rows.push_back(
        {std::string("AReportedBufferOf") + buffer + "IsRejected",
         [buffer](OverUsb& t) { AddOne(t, std::string("buffer=") + buffer); },
         {"sign"},
         3,
         std::string("can't open programmer 00000001. It reports a buffer of ") + buffer + " bytes",
         nullptr});
    // Nobody else holds it: the list says what is wrong with it.
    rows.push_back(
        {std::string("AReportedBufferOf") + buffer + "IsListedAsUnusable",
         [buffer](OverUsb& t) { AddOne(t, std::string("buffer=") + buffer); },
         {"programmers"},
         0,
         std::string("00000001                 can't be opened: It reports a buffer of ") + buffer + " bytes",
         nullptr});
  }
  rows.push_back(
      {"ASerialOfAnotherPrefixIsNamed",
       [](OverUsb& t) { AddOne(t, "", "ACMEPRG-00001234"); },
       {"sign"},
       3,
       "its serial string \"ACMEPRG-00001234\" does not begin with KORVANE. If it is your programmer, "
       "accept its prefix with --programmer usb:prefix=ACMEPRG\n",
       nullptr});
  // The prefix is given in small letters although the device has capitals, so the row also shows
  // that case does not matter.
  rows.push_back({"AnotherPrefixIsAcceptedWhenGiven",
                  [](OverUsb& t) { AddOne(t, "", "ACMEPRG-00001234"); },
                  {"--programmer", "usb:prefix=acmeprg", "programmers"},
                  0,
                  "00001234                 version 1  buffer 2400 bytes\n",
                  nullptr});
  rows.push_back({"TheSerialChoosesAmongTwoDevices",
                  [](OverUsb& t) {
                    // Two ports with one device each, unlike AddThree. A port left to itself
                    // starts at 00000001, so both serials are given here to tell the devices
                    // apart.
                    AddOne(t, "family=leader", "KORVANE-00000001");
                    AddOne(t, "family=uoc3", "KORVANE-00000002");
                  },
                  {"--serial", "00000002", "sign"},
                  0,
                  "Signature by UOC-III description",
                  [](OverUsb& t, const ProgramResult& usb) {
                    EXPECT_EQ(usb.out.find("UOC-Leader description"), std::string::npos) << usb.out;
                    const ProgramResult listed = t.Run({"programmers"});
                    EXPECT_NE(listed.out.find("00000001 "), std::string::npos) << listed.out;
                    EXPECT_NE(listed.out.find("00000002 "), std::string::npos) << listed.out;
                  }});
  rows.push_back(
      {"AnUnplugMidReadIsFatalAndSparesTheOldDump",
       [](OverUsb& t) {
         AddOne(t, "family=leader,faults=unplug@block40");
         Store(t.Path("dump.bin"), Bytes(100, 0x42));
       },
       // Even with YES to replacing it, the old dump outlives the failed read.
       {"--overwrite", "read", "dump.bin"},
       3,
       "Fatal error! USB connection lost! Trying reconnect!",
       [](OverUsb& t, const ProgramResult& usb) {
         EXPECT_EQ(Load(t.Path("dump.bin")), Bytes(100, 0x42));
         // The simulator's run writes to x.bin, a file that does not exist yet, so it needs no
         // permission to replace anything and leaves dump.bin out of it.
         EXPECT_EQ(usb.out, t.RunOnSim("family=leader,faults=unplug@block40", {"read", "x.bin"}).out);
       }});
  for (Case& row : DoctorRows()) rows.push_back(std::move(row));
  rows.push_back({"ANodeTheUserMayNotOpenIsExplained",
                  [](OverUsb& t) {
                    AddOne(t, "");
                    ASSERT_EQ(::chmod(t.bus_.NodeFile(0).c_str(), 0600), 0);
                  },
                  {"sign"},
                  3,
                  "No permission to open the USB programmer 10C4:EA61",
                  nullptr,
                  true});
  rows.push_back({"ANodeTheUserMayNotOpenIsExplainedInTheList",
                  [](OverUsb& t) {
                    AddOne(t, "");
                    ASSERT_EQ(::chmod(t.bus_.NodeFile(0).c_str(), 0600), 0);
                  },
                  {"programmers"},
                  0,
                  "No permission to open the USB programmer 10C4:EA61",
                  [](OverUsb&, const ProgramResult& usb) {
                    EXPECT_EQ(usb.out.find("in use"), std::string::npos) << usb.out;
                  },
                  true});
  return rows;
}

TEST_P(OverUsb, RunsAsOverTheSimulator) {
  const Case& c = GetParam();
  c.prepare(*this);
  // A failed ASSERT in prepare ends only the lambda. Without this the program would run against a
  // half-built case and bury the cause under later failures.
  if (HasFatalFailure()) return;
  RunOptions options;
  if (c.asAnotherUser && ::geteuid() == 0) {
    // Root opens any node: the run goes as nobody, who may still read the
    // bed's tree and its own folder.
    options.uid = 65534;
    options.gid = 65534;
    // Comes after prepare because it opens the tree as it stands at this moment; files of a device
    // added later would keep their modes.
    bus_.ShareWithAnyone();
    // Without this the program, run as nobody, could not create its settings, locks or dumps in a
    // folder that belongs to root. The walk yields only what lies inside, so the folder itself
    // follows on its own.
    for (const auto& entry : fs::recursive_directory_iterator(home_)) {
      (void)::chown(entry.path().c_str(), options.uid, options.gid);
    }
    (void)::chown(home_.c_str(), options.uid, options.gid);
  }
  std::vector<std::string> args = c.args;
  // A case that chooses its own port must put --programmer first, as only that place is looked at.
  // Otherwise {"sign"} becomes --programmer usb sign.
  if (args.size() < 2 || args[0] != "--programmer") args.insert(args.begin(), {"--programmer", "usb"});
  const ProgramResult result = Run(args, options);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
  EXPECT_NE((result.out + result.err).find(c.says), std::string::npos) << result.out << result.err;
  // Reached even when the expectations above failed, so one run reports the exit code, the text
  // and the state of the device together.
  if (c.check) c.check(*this, result);
}

// The case name becomes part of the test's name, so it must be unique across all the row functions
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OverUsb, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace korvane::usbemu
