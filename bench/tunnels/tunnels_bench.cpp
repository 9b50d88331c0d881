// One redraw of the tunnels pane's cards, as it happens once a second: the
// list put in order, then every card's note, details, footnote, badges and
// findings. 200 tunnels, 20 of them purchased, a manual order naming some,
// collisions between some pairs, warnings on some, one card open.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QLocale>
#include <benchmark/benchmark.h>

#include "tunnels/finding.hpp"
#include "tunnels/tunnel_order.hpp"
#include "tunnels/tunnel_words.hpp"

namespace {

constexpr int tunnelCount = 200;
constexpr int purchasedCount = 20;
constexpr std::uint64_t now = 1'760'000'000;

std::vector<Proto::TunnelState> report() {
  static const char* const places[] = {"Office", "Home", "Lab", "Berlin", "\u00d6sterbro", "caf\u00e9", "Studio"};
  std::vector<Proto::TunnelState> tunnels;
  for (int i = 0; i < tunnelCount; ++i) {
    Proto::TunnelState t;
    t.name = "wg" + std::to_string(i);
    t.slot = static_cast<std::uint32_t>(i);
    if (i % 3 != 0) t.label = std::string(places[i % 7]) + " " + std::to_string(i / 7);
    t.allowedIps = {"10." + std::to_string(i) + ".0.0/16", "192.168." + std::to_string(i) + ".0/24"};
    t.desiredUp = i % 4 == 0;
    t.actuallyUp = i % 8 == 0;
    t.autoOn = i % 5 == 0;
    if (i < purchasedCount) {
      t.issued = Proto::Issued{};
      t.issued->id = "ID" + std::to_string(i);
      t.issued->region = "nl-ams";
      t.issued->regionLabel = "Amsterdam";
      t.issued->termEndsAt = now + static_cast<std::uint64_t>(i) * 86400;
      t.defaultRoute = true;
    }
    // Every tenth tunnel clashes with its neighbour, which reports it too.
    if (i % 10 == 1) {
      t.collisions.push_back({"10.99.0.2/32", "wg" + std::to_string(i + 1), Proto::CollisionKind::addressShared});
    }
    if (i % 10 == 2) {
      t.collisions.push_back({"10.99.0.2/32", "wg" + std::to_string(i - 1), Proto::CollisionKind::addressShared});
    }
    if (i % 25 == 3) t.collisions.push_back({"192.168.1.0/24", "192.168.1.0/24", Proto::CollisionKind::carriesNetwork});
    if (i % 6 == 0) t.warnings.push_back({Proto::WarningKind::keepalive, std::nullopt, 25u, std::nullopt});
    if (i % 9 == 0) t.warnings.push_back({Proto::WarningKind::dnsShared, "wg" + std::to_string(i + 8), {}, {}});
    if (i % 17 == 0) t.dnsHeld = Proto::DnsHeld::unanswering;
    if (i % 13 == 0) t.reason = Proto::Reason::excepted;
    tunnels.push_back(std::move(t));
  }
  return tunnels;
}

const std::optional<std::vector<std::string>> manual = std::vector<std::string>{
    "wg150", "wg7", "gone", "wg42", "wg3", "wg199", "wg120", "wg64", "wg5", "wg88"};
const std::optional<std::string> here = "Cafe";
const std::string openCard = "wg2";
const seams::SteppedTimeline& clock = []() -> const seams::SteppedTimeline& {
  static seams::SteppedTimeline held;
  held.setWall(seams::Instant(std::chrono::seconds(now)));
  return held;
}();

void Order(benchmark::State& state) {
  const std::vector<Proto::TunnelState> tunnels = report();
  const QCollator collator = Tunnel::titleCollator(QLocale(QLocale::English, QLocale::UnitedStates));
  for (auto _ : state) {
    std::vector<Proto::TunnelState> ordered = Tunnel::ordered(tunnels, manual, collator);
    benchmark::DoNotOptimize(ordered.data());
  }
}
BENCHMARK(Order)->Unit(benchmark::kMicrosecond);

// Every card's texts over an ordered list.
std::size_t cards(const std::vector<Proto::TunnelState>& ordered) {
  std::size_t words = 0;
  for (const Proto::TunnelState& tunnel : ordered) {
    words += Tunnel::note(tunnel, clock).size();
    words += Tunnel::details(tunnel).size();
    words += Tunnel::footnote(tunnel, ordered).value_or("").size();
    words += Tunnel::badges(tunnel, tunnel.autoOn, false, std::nullopt).size();
    words += Tunnel::findings(tunnel, ordered, here, tunnel.name == openCard).size();
  }
  return words;
}

void Cards(benchmark::State& state) {
  const QCollator collator = Tunnel::titleCollator(QLocale(QLocale::English, QLocale::UnitedStates));
  const std::vector<Proto::TunnelState> ordered = Tunnel::ordered(report(), manual, collator);
  for (auto _ : state) benchmark::DoNotOptimize(cards(ordered));
}
BENCHMARK(Cards)->Unit(benchmark::kMicrosecond);

void WholeRedraw(benchmark::State& state) {
  const std::vector<Proto::TunnelState> tunnels = report();
  const QCollator collator = Tunnel::titleCollator(QLocale(QLocale::English, QLocale::UnitedStates));
  for (auto _ : state) {
    // The pane takes a fresh copy of the model's list on every redraw.
    const std::vector<Proto::TunnelState> ordered = Tunnel::ordered(tunnels, manual, collator);
    benchmark::DoNotOptimize(cards(ordered));
  }
}
BENCHMARK(WholeRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
