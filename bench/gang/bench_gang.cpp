// A production line's Write + Verify of one UOC-III image on 1, 2, 4, ... 64
// simulated programmers at once, with the simulator's timing model on, run
// as the line runs it: the built korvane-cli, one `--all` process per
// command. What a gang run must keep is that more sockets cost no more time
// and next to no host: the table gives the wall time against one programmer
// and the host CPU the process used per programmer, next to the goals.
//
//   bench_gang [--cli PATH] [--counts 1,2,4,8,16,32,64] [--repeat R] [--separate] [--keep]
//              [--benchmark_filter=REGEX]
//
// With --repeat each count is run R times and the fastest run is shown:
// other work on the host only ever adds to a run's time.
//
// --benchmark_filter=REGEX, as scripts/bench passes it to every benchmark,
// runs this one (named GangWriteVerify) only when the regex matches its name.
//
// --separate runs N single-programmer processes side by side instead of one
// gang process: the way a line worked before gang runs, and a floor to hold
// the gang run against.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/text_table.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;

constexpr double kWallGoal = 1.05;              // 64 programmers against one
constexpr double kCpuGoalPercent = 1.0;         // of one core, per programmer
constexpr unsigned long kMostProgrammers = 64;  // as many as the simulator attaches
constexpr const char* kCodeSize = "128K";
constexpr std::size_t kCodeBytes = 0x20000;

struct Settings {
  fs::path cli = KORVANE_CLI_PATH;
  std::vector<unsigned> counts{1, 2, 4, 8, 16, 32, 64};
  unsigned repeat = 1;
  bool separate = false;
  bool keep = false;
  bool filteredOut = false;
};

// One program run's cost: its wall time and the CPU its process used.
struct Cost {
  double wallS = 0;
  double cpuS = 0;
  bool ok = true;
};

// A run started, with the home its output goes to.
struct Started {
  fs::path home;
  std::unique_ptr<korvane::e2e::StartedProgram> program;
};

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Settings, history and locks go to home's own folders, never to the user's:
// started as the end-to-end tests start the program.
Started Spawn(const fs::path& cli, const std::vector<std::string>& args, const fs::path& home) {
  // StartedProgram does not move: it is made in place.
  return {home, std::unique_ptr<korvane::e2e::StartedProgram>(
                    new korvane::e2e::StartedProgram(korvane::e2e::StartProgram(cli, args, home)))};
}

// Waits for every one; the wall time runs from before the first was started.
Cost WaitAll(const std::vector<Started>& runs, std::chrono::steady_clock::time_point start) {
  Cost cost;
  for (const Started& run : runs) {
    const korvane::e2e::ProgramResult result = run.program->Wait();
    cost.cpuS += result.cpuSeconds;
    if (result.exitCode != 0) {
      cost.ok = false;
      std::fprintf(stderr, "bench_gang: a run in %s ended with exit code %d (signal %d):\n%s%s\n",
                   run.home.c_str(), result.exitCode, result.endSignal, result.out.c_str(),
                   result.err.c_str());
    }
  }
  cost.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return cost;
}

std::vector<std::string> CommandArgs(const std::string& programmer, bool gang, const std::string& command,
                                     const fs::path& image) {
  std::vector<std::string> args{"--programmer", programmer, "--chip", "uoc3",
                                "--code-size",  kCodeSize,  "--yes"};
  if (gang) args.push_back("--all");
  args.push_back(command);
  args.push_back(image.string());
  return args;
}

// One command on n programmers: one gang process, or n processes side by side.
Cost RunCommand(const Settings& settings, const fs::path& root, unsigned n, const std::string& command,
                const fs::path& image) {
  // The chip of a verify holds the image already, as a Write left it.
  const std::string loaded = command == "verify" ? ",image=" + image.string() : "";
  std::vector<Started> runs;
  const auto start = std::chrono::steady_clock::now();
  if (settings.separate) {
    for (unsigned i = 1; i <= n; ++i) {
      const std::string programmer =
          "sim:family=uoc3,timing=on,serial=" + std::to_string(90000000 + i) + loaded;
      const fs::path home = root / (command + "-" + std::to_string(n) + "-" + std::to_string(i));
      runs.push_back(Spawn(settings.cli, CommandArgs(programmer, false, command, image), home));
    }
  } else {
    const std::string programmer = "sim:count=" + std::to_string(n) + ",family=uoc3,timing=on" + loaded;
    const fs::path home = root / (command + "-" + std::to_string(n));
    runs.push_back(Spawn(settings.cli, CommandArgs(programmer, true, command, image), home));
  }
  Cost cost = WaitAll(runs, start);
  // The exit code says every attached programmer completed; the summary
  // says they were all attached.
  if (!settings.separate && cost.ok &&
      Slurp(runs.front().home / "stdout.txt").find(korvane::FormatText<22464>(n, n)) == std::string::npos) {
    std::fprintf(stderr, "bench_gang: %s on %u programmers: the summary does not show them all completed\n",
                 command.c_str(), n);
    cost.ok = false;
  }
  return cost;
}

// The chip's own read gives the family's layout; its code memory then gets
// bytes that are neither erased nor alike, so every page is programmed.
bool MakeImage(const Settings& settings, const fs::path& root, fs::path& image) {
  const fs::path home = root / "image";
  const fs::path base = home / "erased.bin";
  std::vector<Started> read;
  read.push_back(Spawn(
      settings.cli,
      {"--programmer", "sim:family=uoc3", "--chip", "uoc3", "--code-size", kCodeSize, "read", base.string()},
      home));
  if (!WaitAll(read, std::chrono::steady_clock::now()).ok) return false;
  std::string bytes = Slurp(base);
  if (bytes.size() < kCodeBytes) return false;
  std::uint32_t state = 0x2545F491;
  for (std::size_t i = 0; i < kCodeBytes; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = static_cast<char>(state);
  }
  image = root / "image.bin";
  std::ofstream(image, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return fs::file_size(image) == bytes.size();
}

bool ParseCounts(const std::string& text, std::vector<unsigned>& counts) {
  counts.clear();
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || n < 1 || n > kMostProgrammers) return false;
    counts.push_back(static_cast<unsigned>(n));
  }
  // Every figure is held against one programmer's, so that run comes first.
  counts.erase(std::remove(counts.begin(), counts.end(), 1U), counts.end());
  counts.insert(counts.begin(), 1U);
  return true;
}

bool ParseArgs(int argc, char** argv, Settings& settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cli" && i + 1 < argc) {
      settings.cli = argv[++i];
    } else if (arg == "--counts" && i + 1 < argc) {
      if (!ParseCounts(argv[++i], settings.counts)) return false;
    } else if (arg == "--repeat" && i + 1 < argc) {
      settings.repeat = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
      if (settings.repeat < 1 || settings.repeat > 100) return false;
    } else if (arg == "--separate") {
      settings.separate = true;
    } else if (arg == "--keep") {
      settings.keep = true;
    } else if (arg.starts_with("--benchmark_filter=")) {
      try {
        settings.filteredOut = !std::regex_search("GangWriteVerify", std::regex(arg.substr(19)));
      } catch (const std::regex_error&) {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!ParseArgs(argc, argv, settings)) {
    std::fprintf(
        stderr,
        "usage: bench_gang [--cli PATH] [--counts 1,2,4,8,16,32,64] [--repeat R] [--separate] [--keep] "
        "[--benchmark_filter=REGEX]\n");
    return 2;
  }
  if (settings.filteredOut) return 0;
  std::string pattern = (fs::temp_directory_path() / "korvane-bench-gang-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("bench_gang: temporary folder");
    return 1;
  }
  const fs::path root = pattern;
  fs::path image;
  if (!MakeImage(settings, root, image)) {
    std::fprintf(stderr, "bench_gang: the UOC-III image could not be made in %s\n", root.c_str());
    return 1;
  }

  std::printf("Write + Verify of a UOC-III image (%s code) on simulated programmers, timing model on\n",
              kCodeSize);
  std::printf("%s; host: %u cores\n",
              settings.separate ? "one korvane-cli process per programmer, side by side"
                                : "one korvane-cli --all process per command",
              std::thread::hardware_concurrency());
  std::printf("goals: %.2f x the wall time of one programmer; %.1f %% of a core per programmer\n", kWallGoal,
              kCpuGoalPercent);
  std::printf("each row: the fastest of %u run(s) of Write then Verify\n\n", settings.repeat);
  std::printf("%4s %9s %9s %9s %8s %8s %10s\n", "N", "write s", "verify s", "total s", "vs N=1", "CPU s",
              "CPU %/prog");
  double oneS = 0;
  bool allOk = true;
  bool goalsMet = true;
  for (const unsigned n : settings.counts) {
    Cost write;
    Cost verify;
    for (unsigned r = 0; r < settings.repeat; ++r) {
      const Cost w = RunCommand(settings, root, n, "write", image);
      const Cost v = RunCommand(settings, root, n, "verify", image);
      allOk = allOk && w.ok && v.ok;
      if (r == 0 || w.wallS + v.wallS < write.wallS + verify.wallS) {
        write = w;
        verify = v;
      }
    }
    const double totalS = write.wallS + verify.wallS;
    const double cpuS = write.cpuS + verify.cpuS;
    if (n == 1) oneS = totalS;
    const double ratio = totalS / oneS;
    const double cpuPercent = 100.0 * cpuS / totalS / n;
    const bool wallMet = ratio <= kWallGoal;
    const bool cpuMet = cpuPercent <= kCpuGoalPercent;
    goalsMet = goalsMet && wallMet && cpuMet;
    std::printf("%4u %9.2f %9.2f %9.2f %7.3fx %8.2f %9.2f%%  %s%s\n", n, write.wallS, verify.wallS, totalS,
                ratio, cpuS, cpuPercent, wallMet ? "" : "wall over goal ", cpuMet ? "" : "CPU over goal");
    std::fflush(stdout);
  }
  if (!allOk) std::printf("\nsome runs failed (see above): their figures do not count\n");
  std::printf("\n%s\n", goalsMet && allOk ? "goals met" : "goals missed");
  if (settings.keep) {
    std::printf("runs kept in %s\n", root.c_str());
  } else {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  return allOk ? 0 : 1;
}
