// HEX reading and writing throughput for a full 0x80000-byte image written
// with extended linear address records; bytes/s count the HEX text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "image/image.h"

namespace korvane {
namespace {

// The generator has a fixed seed, so each run works on the same bytes and its figures can be
// compared with earlier ones. The vector is built on the first call and shared afterwards.
const std::vector<std::uint8_t>& Image() {
  static const std::vector<std::uint8_t> image = [] {
    std::mt19937 gen(2024);
    std::vector<std::uint8_t> bytes(kImageCapacity);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
    return bytes;
  }();
  return image;
}

// Made with the same two append calls that BM_FormatHexInMemory times, so its size is the right
// byte count for the reading and the writing benchmarks alike.
const std::string& Text() {
  static const std::string text = [] {
    std::string t;
    AppendHexRecords(t, true, 0, Image().data(), Image().size());
    AppendHexEndRecord(t);
    return t;
  }();
  return text;
}

// The process id keeps two runs at the same time off each other's files: process 4321 with
// "-read.hex" gets korvane-bench-4321-read.hex.
std::filesystem::path ScratchFile(const char* name) {
  return std::filesystem::temp_directory_path() /
         (std::string("korvane-bench-") + std::to_string(::getpid()) + name);
}

void BM_ParseHexImage(benchmark::State& state) {
  std::vector<std::uint8_t> dest(kImageCapacity);
  for (auto _ : state) {
    // The length goes in as the capacity of dest and is overwritten by the parser, so it must be
    // set again on each pass.
    std::uint32_t length = kImageCapacity;
    if (ParseHexImage(Text(), dest.data(), length) != FileError::kOk) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_ParseHexImage)->Unit(benchmark::kMicrosecond);

void BM_ReadHexImage(benchmark::State& state) {
  const auto file = ScratchFile("-read.hex");
  // The file is written once, ahead of the loop, so only the reads are timed.
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(Text().data(), 1, Text().size(), f);
    std::fclose(f);
  }
  std::vector<std::uint8_t> dest(kImageCapacity);
  for (auto _ : state) {
    std::uint32_t length = kImageCapacity;
    if (ReadHexImage(file, dest.data(), length) != FileError::kOk) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text().size()));
  std::filesystem::remove(file);
}
BENCHMARK(BM_ReadHexImage)->Unit(benchmark::kMicrosecond);

void BM_FormatHexInMemory(benchmark::State& state) {
  std::string text;
  // clear() keeps the capacity, so with the room reserved here the loop measures formatting and
  // not the growth of the string.
  text.reserve(Text().size());
  for (auto _ : state) {
    text.clear();
    AppendHexRecords(text, true, 0, Image().data(), Image().size());
    AppendHexEndRecord(text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_FormatHexInMemory)->Unit(benchmark::kMicrosecond);

// The whole save: temporary file, records, rename; the flush to disk is made
// only when an existing file is replaced (state.range(0) == 1).
void BM_WriteHexFile(benchmark::State& state) {
  const bool replace = state.range(0) == 1;
  const auto file = ScratchFile("-write.hex");
  std::filesystem::remove(file);
  for (auto _ : state) {
    if (!replace) {
      // The removal is part of the set-up for a fresh save, so the clock stands still while it
      // runs.
      state.PauseTiming();
      std::filesystem::remove(file);
      state.ResumeTiming();
    }
    HexWriterPtr writer;
    // The order of the || chain matters: writer is dereferenced only after the open succeeded, and
    // it is moved into the close only after the records went out.
    if (OpenHexWriter(file, true, writer) != FileError::kOk ||
        WriteHexRecords(*writer, 0, Image().data(), Image().size()) != FileError::kOk ||
        CloseHexWriter(std::move(writer)) != FileError::kOk) {
      state.SkipWithError("write failed");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text().size()));
  std::filesystem::remove(file);
}
// Wall time is used because a save also waits for the disk, which CPU time would not show.
BENCHMARK(BM_WriteHexFile)->ArgName("replace")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace korvane
