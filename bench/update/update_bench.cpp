// Saving and verifying a 512 MiB update image: the time the move into the
// download folder and the digest take, and the memory the check needs,
// which must stay flat (one read's worth), whatever the image's size.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "settings-update/updates.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t imageSize = 512ull << 20;

// The high-water mark of this process's resident memory, in KiB.
long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

fs::path makeFolder() {
  std::string pattern = (fs::temp_directory_path() / "update-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// Writes the image in small pieces, so that writing it raises no peak.
void writeImage(const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> piece(64 << 10);
  for (std::uint64_t written = 0; written < imageSize; written += piece.size()) {
    for (std::size_t i = 0; i < piece.size(); i += 4096) piece[i] = static_cast<char>(written >> 12);
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  }
}

void SaveAndVerify512MiB(benchmark::State& state) {
  const fs::path folder = makeFolder();
  const fs::path downloads = folder / "Downloads";
  const fs::path first = folder / "arrived";
  writeImage(first);
  // A digest that cannot match: the check still reads every byte, and no
  // digest has to be taken outside it.
  const Updates::Manifest manifest{"2.0", imageSize, "0"};
  long growthKiB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!fs::exists(first)) writeImage(first);
    const long before = peakKiB();
    state.ResumeTiming();
    auto saved = Updates::keep(first, manifest, downloads);
    if (!saved) {
      state.SkipWithError(saved.error().c_str());
      break;
    }
    const auto why = Updates::verify(*saved, manifest);
    benchmark::DoNotOptimize(why);
    state.PauseTiming();
    // Every byte was read: only the digest differs.
    if (why != "checksum did not match the manifest") state.SkipWithError(why ? why->c_str() : "matched");
    growthKiB = std::max(growthKiB, peakKiB() - before);
    fs::rename(*saved, first);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * imageSize));
  state.counters["peak_growth_KiB"] = static_cast<double>(growthKiB);
  state.counters["image_MiB"] = static_cast<double>(imageSize >> 20);
  fs::remove_all(folder);
}
BENCHMARK(SaveAndVerify512MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
