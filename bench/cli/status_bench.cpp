// The cost of `bramblecot status` on a large daemon: decoding a 1000-tunnel
// status reply with the tool's rule set and rendering the report, next to a
// plain nlohmann DOM parse of the same bytes. The first should stay under
// three times the second.

#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "proto/proto.hpp"
#include "status.hpp"

namespace {

constexpr std::uint64_t now = 1'800'000'000;

std::string statusReply(int tunnels) {
  nlohmann::json reply = {
      {"result", "status"},
      {"updated_at", now},
      {"daemon_version", "1.4.2"},
      {"network", {{"gateway_mac", "a4:2b:b0:11:22:33"}, {"gateway_ip", "192.168.1.1"}, {"subnet", "192.168.1.0/24"}}},
      {"ssid", "Lumen Cafe"},
      {"cpu_ms", 1234},
      {"tunnels", nlohmann::json::array()}};
  for (int i = 0; i < tunnels; ++i) {
    bool up = i % 3 != 0;
    nlohmann::json t = {{"name", "wg" + std::to_string(i)},
                        {"slot", i},
                        {"label", i % 2 ? "Office \u00e0 Gen\u00e8ve " + std::to_string(i) : ""},
                        {"desired_up", up},
                        {"actually_up", up},
                        {"reason", up ? "auto" : "by_hand"},
                        {"policy_up", up},
                        {"auto_on", up},
                        {"allowed_ips", {"10." + std::to_string(i % 250) + ".0.0/16", "fd00::/64"}},
                        {"default_route", false},
                        {"default_route_held_by", nullptr},
                        {"collisions", nlohmann::json::array()},
                        {"warnings", nlohmann::json::array()},
                        {"dns_overridden_by", i % 7 == 0 ? nlohmann::json("system") : nlohmann::json(nullptr)},
                        {"dns_held", i % 11 == 0 ? nlohmann::json("unanswering") : nlohmann::json(nullptr)},
                        {"pre_up_failed", nullptr},
                        {"last_handshake_age_secs", up ? nlohmann::json(i % 180) : nlohmann::json(nullptr)},
                        {"latency_ms", up ? nlohmann::json(20 + i % 50) : nlohmann::json(nullptr)},
                        {"loss_permil", up ? nlohmann::json(i % 20) : nlohmann::json(nullptr)},
                        {"rx_bytes", std::uint64_t(i) * 7'340'033},
                        {"tx_bytes", std::uint64_t(i) * 917'504},
                        {"up_since", up ? nlohmann::json(now - 60 * std::uint64_t(i)) : nlohmann::json(nullptr)},
                        {"issued", nullptr}};
    reply["tunnels"].push_back(std::move(t));
  }
  return reply.dump() + "\n";
}

const std::string& reply() {
  static const std::string text = statusReply(1000);
  return text;
}

void DecodeAndRender(benchmark::State& state) {
  const std::string& line = reply();
  auto first = Proto::Tool::decodeResponse(line);
  if (!first || !std::holds_alternative<Proto::Responses::Status>(*first)) {
    state.SkipWithError(first ? "not a status reply" : first.error().message.c_str());
    return;
  }
  state.counters["report_bytes"] =
      static_cast<double>(cli::statusReport(std::get<Proto::Responses::Status>(*first).state, now).size());
  for (auto _ : state) {
    auto response = Proto::Tool::decodeResponse(line);
    std::string report = cli::statusReport(std::get<Proto::Responses::Status>(*response).state, now);
    benchmark::DoNotOptimize(report);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(DecodeAndRender)->Unit(benchmark::kMicrosecond);

void DomParse(benchmark::State& state) {
  const std::string& line = reply();
  for (auto _ : state) {
    auto document = nlohmann::json::parse(line);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(DomParse)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
