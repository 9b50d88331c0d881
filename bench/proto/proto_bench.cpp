// Cost of the protocol coding on the app's hottest path: the status reply,
// read once a second, for reports of growing size, under both rule sets (and
// by the general reader alone, for comparison); and
// writing it, as the harness daemon does for every poll.

#include <benchmark/benchmark.h>

#include "proto/proto.hpp"

namespace {

Proto::State report(int tunnels) {
  Proto::State state;
  state.updatedAt = 1700000000;
  state.daemonVersion = "1.4.2";
  state.network = Proto::NetworkFingerprint{"aa:bb:cc:dd:ee:ff", "192.168.1.1", "192.168.1.0/24"};
  state.ssid = "Home";
  for (int i = 0; i < tunnels; ++i) {
    Proto::TunnelState t;
    t.name = "wg" + std::to_string(i);
    t.slot = i;
    t.label = "Office " + std::to_string(i);
    t.desiredUp = t.actuallyUp = i % 2 == 0;
    t.reason = Proto::Reason::override;
    t.allowedIps = {"10.0.0.0/8", "fd00::/8"};
    t.collisions = {Proto::Collision{"10.0.0.0/8", "wg1", Proto::CollisionKind::rangeShared}};
    t.warnings = {Proto::Warning{Proto::WarningKind::mtu, std::nullopt, 1500, 1420}};
    t.lastHandshakeAgeSecs = 12;
    t.rxBytes = 1ull << 40;
    t.txBytes = 1ull << 30;
    if (i % 4 == 0) {
      Proto::Issued issued;
      issued.id = "t" + std::to_string(i);
      issued.region = "fra";
      issued.regionLabel = "Frankfurt";
      issued.termEndsAt = 1800000000;
      issued.dns = {"ads", "malware"};
      t.issued = issued;
    }
    state.tunnels.push_back(std::move(t));
  }
  return state;
}

std::string line(int tunnels) { return *Proto::encodeResponse(Proto::Responses::Status{report(tunnels)}); }

void AppDecodeStatus(benchmark::State& s) {
  std::string text = line(static_cast<int>(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(Proto::decodeResponse(text));
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * text.size()));
}

// The same reads by the general readers alone, without the quick path that
// both programs take for a well-formed status reply.
void AppDecodeStatusGenerally(benchmark::State& s) {
  std::string text = line(static_cast<int>(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(Proto::decodeResponseGenerally(text, Proto::Rules::app));
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * text.size()));
}

void ToolDecodeStatus(benchmark::State& s) {
  std::string text = line(static_cast<int>(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(Proto::Tool::decodeResponse(text));
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * text.size()));
}

void EncodeStatus(benchmark::State& s) {
  Proto::Response reply = Proto::Responses::Status{report(static_cast<int>(s.range(0)))};
  for (auto _ : s) benchmark::DoNotOptimize(Proto::encodeResponse(reply));
}

void EncodeSetPolicy(benchmark::State& s) {
  Proto::Request request = Proto::Requests::SetPolicy{
      "wg0", Proto::TunnelPolicy(true, {Proto::Place("Cafe", std::nullopt), Proto::Place("Home", std::nullopt)})};
  for (auto _ : s) benchmark::DoNotOptimize(Proto::Tool::encodeRequest(request));
}

}  // namespace

BENCHMARK(AppDecodeStatus)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(AppDecodeStatusGenerally)->Arg(1000);
BENCHMARK(ToolDecodeStatus)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(EncodeStatus)->Arg(10)->Arg(1000);
BENCHMARK(EncodeSetPolicy);
BENCHMARK_MAIN();
