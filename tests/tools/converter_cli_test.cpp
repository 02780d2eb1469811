// What both converters share on their command line: --help and --version,
// and inputs that are not regular files refused before they are opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fifo_watch.h"
#include "imgconv/imgconv.h"
#include "ldrconv/ldrconv.h"
#include "tool_test_support.h"

namespace korvane {
namespace {

using namespace testing_tools;

struct Converter {
  const char* name;
  ConverterMain main;
  int failure;  // the exit status of a failed run, as the program gives it
  const char* input;
};

class ConverterCommandLine : public ::testing::TestWithParam<Converter> {
 protected:
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_ = MakeScratchDir();
};

TEST_P(ConverterCommandLine, HelpAndVersionGoToStandardOutputAndSucceed) {
  const Converter& c = GetParam();
  const RunResult help = RunProgram(ToolBinary(c.name), {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_NE(help.console.find(std::string("Usage: ") + c.name + " <"), std::string::npos) << help.console;
  EXPECT_NE(help.console.find("--version"), std::string::npos) << help.console;
  EXPECT_EQ(help.console.find(".exe"), std::string::npos) << "named as installed:\n" << help.console;
  EXPECT_EQ(RunProgram(ToolBinary(c.name), {"-h"}).console, help.console);

  const RunResult version = RunProgram(ToolBinary(c.name), {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.console, std::string(c.name) + " 3.1\n");
  EXPECT_EQ(version.errors, "");
}

TEST_P(ConverterCommandLine, UsageGoesToStandardErrorAndNamesTheProgramAsInstalled) {
  const Converter& c = GetParam();
  const RunResult r = RunProgram(ToolBinary(c.name), {"a", "b", "c"});
  EXPECT_EQ(r.exitCode, c.failure);
  EXPECT_EQ(r.errors.rfind(std::string("Usage: ") + c.name + " <", 0), 0u) << r.errors;
  EXPECT_EQ(r.errors.find(".exe"), std::string::npos) << r.errors;
  EXPECT_EQ(r.console.find("Usage"), std::string::npos) << r.console;
}

// Each refusal names the input and what it is, on standard error; a FIFO is
// never opened, so the run ends at once with nothing to wait for.
TEST_P(ConverterCommandLine, InputsThatAreNotRegularFilesAreRefusedUnopened) {
  const Converter& c = GetParam();
  const test::FifoWatch fifo(dir_ / (std::string("pipe") + c.input));
  ASSERT_TRUE(fifo.Made());
  fs::create_directory(dir_ / (std::string("folder") + c.input));
  const fs::path device = dir_ / (std::string("device") + c.input);  // named so ldrconv takes the extension
  fs::create_symlink("/dev/null", device);
  const struct {
    std::string input;
    const char* says;
  } cases[] = {
      {fifo.Path().string(), " is a named pipe (FIFO), not a regular file!\n"},
      {(dir_ / (std::string("folder") + c.input)).string(), " is a folder, not a file!\n"},
      {device.string(), " is a device, not a regular file!\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.input);
    const std::string output = (dir_ / "out.hex").string();
    const RunResult r = RunProgram(ToolBinary(c.name), {k.input, output});
    EXPECT_EQ(r.exitCode, c.failure);
    EXPECT_NE(r.errors.find(k.input + k.says), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(output));
  }
  EXPECT_FALSE(fifo.WasOpened());
}

INSTANTIATE_TEST_SUITE_P(Converters, ConverterCommandLine,
                         ::testing::Values(Converter{"ldrconv", RunLdrconv, 255, ".bin"},
                                           Converter{"imgconv", RunImgconv, 1, ".bin"}),
                         [](const ::testing::TestParamInfo<Converter>& info) { return info.param.name; });

}  // namespace
}  // namespace korvane
