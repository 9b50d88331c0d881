// What the status panel works out, for 100 tunnels with an hour of samples
// each: the reading rebuilt on every redraw of the pane (each second), apart
// from the rates, which are worked out once per history poll (every 15 s);
// its rows and spots; one step of a 200-spot field; and one frame of the
// spots field at 560 x 160 on a scale-2 screen.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "status/spots.hpp"
#include "status/status_panel_parts.hpp"
#include "status/status_reading.hpp"

namespace {

constexpr int tunnelCount = 100;
constexpr int sampleCount = 3600;

struct Report {
  std::vector<Proto::TunnelState> tunnels;
  std::map<std::string, std::vector<Proto::Sample>> histories;
};

const Report& report() {
  static const Report made = [] {
    Report r;
    for (int i = 0; i < tunnelCount; ++i) {
      Proto::TunnelState t;
      t.name = "wg" + std::to_string(i);
      t.label = "Tunnel " + std::to_string(i);
      t.slot = static_cast<std::uint32_t>(i);
      t.desiredUp = true;
      t.actuallyUp = i % 5 != 0;
      t.latencyMs = 20 + i;
      t.lossPermil = i % 7;
      t.rxBytes = 1'000'000ull * static_cast<std::uint64_t>(i + 1);
      t.txBytes = 300'000ull * static_cast<std::uint64_t>(i + 1);
      t.upSince = 1'760'000'000 - 60ull * static_cast<std::uint64_t>(i);
      std::vector<Proto::Sample> samples;
      std::uint64_t rx = 0, tx = 0;
      for (int s = 0; s < sampleCount; ++s) {
        rx += static_cast<std::uint64_t>((s * 7919 + i * 104729) % 50'000);
        tx += static_cast<std::uint64_t>((s * 6007 + i * 1299709) % 9'000);
        samples.push_back({1'760'000'000ull - sampleCount + static_cast<std::uint64_t>(s), rx, tx});
      }
      r.histories.emplace(t.name, std::move(samples));
      r.tunnels.push_back(std::move(t));
    }
    return r;
  }();
  return made;
}

// A reader that has already read these histories once, as after the first
// redraw that follows a poll.
StatusReader warmReader() {
  StatusReader reader;
  reader.read(report().tunnels, report().histories, 1);
  return reader;
}

// Every second: a new status report, the same histories.
void ReadingEachSecond(benchmark::State& state) {
  const Report& r = report();
  StatusReader reader = warmReader();
  for (auto _ : state) benchmark::DoNotOptimize(reader.read(r.tunnels, r.histories, 1));
}
BENCHMARK(ReadingEachSecond)->Unit(benchmark::kMicrosecond);

// Once per history poll: the first reading after new histories, which
// works out every tunnel's rates.
void ReadingAfterPoll(benchmark::State& state) {
  const Report& r = report();
  StatusReader reader;
  std::uint64_t generation = 0;
  for (auto _ : state) benchmark::DoNotOptimize(reader.read(r.tunnels, r.histories, ++generation));
}
BENCHMARK(ReadingAfterPoll)->Unit(benchmark::kMicrosecond);

void RowsAndSpots(benchmark::State& state) {
  const StatusReading reading = warmReader().read(report().tunnels, report().histories, 1);
  StatusOpening opening;
  opening.appear(reading);
  for (auto _ : state) {
    const auto rows = opening.rows(reading);
    const auto spots = StatusPanelParts::spots(rows);
    benchmark::DoNotOptimize(StatusPanelParts::steppingKey(spots, true));
    benchmark::DoNotOptimize(reading.rxBytes() + reading.txBytes());
  }
}
BENCHMARK(RowsAndSpots)->Unit(benchmark::kMicrosecond);

// The whole of each second's work for the panel: reading, rows, spots.
void ReadingRowsAndSpotsEachSecond(benchmark::State& state) {
  const Report& r = report();
  StatusReader reader = warmReader();
  for (auto _ : state) {
    const StatusReading reading = reader.read(r.tunnels, r.histories, 1);
    StatusOpening opening;
    opening.appear(reading);
    const auto spots = StatusPanelParts::spots(opening.rows(reading));
    benchmark::DoNotOptimize(spots);
  }
}
BENCHMARK(ReadingRowsAndSpotsEachSecond)->Unit(benchmark::kMicrosecond);

void SpotsStep200(benchmark::State& state) {
  std::vector<double> radii;
  for (int i = 0; i < 200; ++i) radii.push_back(10 + i % 40);
  Spots spots;
  spots.set(radii, 560, 160);
  for (auto _ : state) spots.advance(560, 160);
}
BENCHMARK(SpotsStep200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
