// The cost of `bramblecot status` on a large daemon, for a 1000-tunnel reply
// (about 450 KB) and a 200,000-tunnel one (about 55 MB, every tunnel with a
// nested member the tool does not know):
// - DecodeAndRender: what the tool does with the reply line, read straight
//   from the bytes and rendered as the tunnels arrive;
// - DomParse: a plain nlohmann DOM parse of the same bytes, the floor the
//   first is held to (at most a quarter of it);
// - GeneralDecode and Render: the general reader alone, and rendering alone,
//   to see where time goes;
// - PeakMemory: peak resident memory of a process that holds the reply line
//   and decodes and renders it (or DOM-parses it), against the reply's size
//   (at most three times it for DecodeAndRender); and, for comparison, the
//   general reader's whole tree of records rendered afterwards.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "proto/proto.hpp"
#include "status.hpp"

namespace {

constexpr std::uint64_t now = 1'800'000'000;
constexpr int small = 1000, huge = 200'000;

void appendTunnel(std::string& out, int i, bool extra) {
  auto n = [](std::uint64_t v) { return std::to_string(v); };
  bool up = i % 3 != 0;
  std::string name = "wg" + n(i);
  out += "{\"name\":\"" + name + "\"";
  if (!extra) out += ",\"slot\":" + n(i);
  if (i % 2 == 0) out += ",\"label\":\"\"";
  else out += extra ? ",\"label\":\"Office " + n(i) + "\"" : ",\"label\":\"Office \u00e0 Gen\u00e8ve " + n(i) + "\"";
  out += up ? ",\"desired_up\":true,\"actually_up\":true,\"reason\":\"auto\""
            : ",\"desired_up\":false,\"actually_up\":false,\"reason\":\"by_hand\"";
  if (!extra) {
    out += ",\"allowed_ips\":[\"10." + n(i % 250) + ".0.0/16\"]";
    // Every member written, as the daemon does, nulls and empty lists too.
    out += ",\"policy_up\":" + std::string(up ? "true" : "false") + ",\"auto_on\":" + (up ? "true" : "false");
    out += ",\"default_route\":false,\"default_route_held_by\":null,\"collisions\":[],\"warnings\":[]";
    out += i % 7 == 0 ? ",\"dns_overridden_by\":\"system\"" : ",\"dns_overridden_by\":null";
    out += i % 11 == 0 ? ",\"dns_held\":\"unanswering\"" : ",\"dns_held\":null";
    out += ",\"pre_up_failed\":null";
  }
  out += up ? ",\"last_handshake_age_secs\":" + n(i % 180) + ",\"latency_ms\":" + n(20 + i % 50) +
                  ",\"loss_permil\":" + n(i % 20)
            : ",\"last_handshake_age_secs\":null,\"latency_ms\":null,\"loss_permil\":null";
  out += ",\"rx_bytes\":" + n(std::uint64_t(i) * 7'340'033) + ",\"tx_bytes\":" + n(std::uint64_t(i) * 917'504);
  out += up ? ",\"up_since\":" + n(now - 60 * std::uint64_t(i % 5000)) : ",\"up_since\":null";
  if (extra) out += ",\"probe\":{\"path\":[3,1,4],\"via\":{\"hop\":\"relay-" + n(i % 9) + "\",\"rtt_ms\":12.5}}";
  else out += ",\"issued\":null";
  out += '}';
}

// The reply line as the daemon sends it, line feed included. The larger one
// gives every tunnel a member of a newer daemon that the tool passes over.
std::string statusReply(int tunnels) {
  bool extra = tunnels > small;
  std::string out;
  out.reserve(static_cast<std::size_t>(tunnels) * (extra ? 300 : 480) + 512);
  out += "{\"result\":\"status\",\"updated_at\":" + std::to_string(now) + ",\"daemon_version\":\"1.4.2\"";
  out +=
      ",\"network\":{\"gateway_mac\":\"a4:2b:b0:11:22:33\",\"gateway_ip\":\"192.168.1.1\",\"subnet\":\"192.168.1.0/"
      "24\"}";
  out += ",\"ssid\":\"Lumen Cafe\",\"cpu_ms\":1234,\"tunnels\":[";
  for (int i = 0; i < tunnels; ++i) {
    if (i) out += ',';
    appendTunnel(out, i, extra);
  }
  out += "]}\n";
  return out;
}

std::string& reply(int tunnels) {
  static std::string smallReply = statusReply(small);
  static std::string hugeReply;
  if (tunnels == small) return smallReply;
  if (hugeReply.empty()) hugeReply = statusReply(huge);
  return hugeReply;
}

// What `bramblecot status` does with a reply line once it has it: the report's
// text, in the three parts it prints. Empty when the fast reader declines.
std::size_t decodeAndRender(std::string& line) {
  cli::StatusReport report(now);
  Proto::State head;
  if (!cli::readReport(line, head, report)) return 0;
  std::string top = report.head(head), bottom = report.tail();
  benchmark::DoNotOptimize(top);
  benchmark::DoNotOptimize(bottom);
  return top.size() + report.rows().size() + bottom.size();
}

void DecodeAndRender(benchmark::State& state) {
  std::string& line = reply(static_cast<int>(state.range(0)));
  line.reserve(line.size() + 64);  // room to read past the end, made once rather than per run
  std::size_t bytes = decodeAndRender(line);
  if (bytes == 0) {
    state.SkipWithError("the fast reader declined the reply");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(decodeAndRender(line));
  state.counters["reply_bytes"] = static_cast<double>(line.size());
  state.counters["report_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void DomParse(benchmark::State& state) {
  const std::string& line = reply(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto document = nlohmann::json::parse(line);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void GeneralDecode(benchmark::State& state) {
  const std::string& line = reply(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Proto::decodeResponseGenerally(line, Proto::Rules::tool));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void Render(benchmark::State& state) {
  auto response = Proto::decodeResponseGenerally(reply(static_cast<int>(state.range(0))), Proto::Rules::tool);
  const Proto::State& report = std::get<Proto::Responses::Status>(*response).state;
  for (auto _ : state) benchmark::DoNotOptimize(cli::statusReport(report, now));
}

// A figure from /proc/self/status, in bytes.
double procStatus(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) * 1024;
  return 0;
}

constexpr std::string_view peakChild = "--peak-child";

// The child's side: a fresh process builds the reply, clears its peak so
// that only the line and what follows count, runs the work and prints its
// peak resident memory in bytes.
int runPeakChild(std::string_view work, int tunnels) {
  std::string line = statusReply(tunnels);
  line.shrink_to_fit();
  line.reserve(line.size() + 64);
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak becomes what is resident now
  if (work == "dom") {
    auto document = nlohmann::json::parse(line);
    benchmark::DoNotOptimize(document);
  } else if (work == "general") {
    auto response = Proto::decodeResponseGenerally(line, Proto::Rules::tool);
    if (!response) return 1;
    std::string report = cli::statusReport(std::get<Proto::Responses::Status>(*response).state, now);
    benchmark::DoNotOptimize(report);
  } else if (decodeAndRender(line) == 0) {
    return 1;
  }
  std::printf("%.0f\n", procStatus("VmHWM"));
  return 0;
}

// Runs the work in a fresh copy of this program, so that nothing this
// process has held counts; its peak resident memory in bytes, or -1.
double peakOf(std::string_view work, int tunnels) {
  std::error_code error;
  std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error) return -1;
  std::string command = "'" + self + "' " + std::string(peakChild) + " " + std::string(work) + " " +
                        std::to_string(tunnels);
  FILE* child = ::popen(command.c_str(), "r");
  if (!child) return -1;
  double peak = -1;
  if (std::fscanf(child, "%lf", &peak) != 1) peak = -1;
  return ::pclose(child) == 0 ? peak : -1;
}

void PeakMemory(benchmark::State& state, std::string_view work) {
  int tunnels = static_cast<int>(state.range(0));
  double replyBytes = static_cast<double>(reply(tunnels).size());
  double peak = 0;
  for (auto _ : state) peak = peakOf(work, tunnels);
  if (peak < 0) {
    state.SkipWithError("the measuring process failed");
    return;
  }
  state.counters["reply_MB"] = replyBytes / 1e6;
  state.counters["peak_rss_MB"] = peak / 1e6;
  state.counters["peak_per_reply"] = peak / replyBytes;
}
void PeakMemoryDecodeAndRender(benchmark::State& state) { PeakMemory(state, "decode"); }
void PeakMemoryDomParse(benchmark::State& state) { PeakMemory(state, "dom"); }
void PeakMemoryGeneralDecodeAndRender(benchmark::State& state) { PeakMemory(state, "general"); }

}  // namespace

BENCHMARK(DecodeAndRender)->Arg(small)->Arg(huge)->Unit(benchmark::kMicrosecond);
BENCHMARK(DomParse)->Arg(small)->Arg(huge)->Unit(benchmark::kMicrosecond);
BENCHMARK(GeneralDecode)->Arg(small)->Unit(benchmark::kMicrosecond);
BENCHMARK(Render)->Arg(small)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeakMemoryDecodeAndRender)->Arg(small)->Arg(huge)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PeakMemoryDomParse)->Arg(small)->Arg(huge)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PeakMemoryGeneralDecodeAndRender)->Arg(huge)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (argc == 4 && argv[1] == peakChild) return runPeakChild(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
