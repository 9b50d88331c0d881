// Many clients at once against a large fixture: every reply well formed, and
// the daemon's memory flat from round to round.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "proto/proto.hpp"
#include "testing/harness_process.hpp"

namespace harness {
namespace {

using nlohmann::json;

// Each client sends requestsPerClient / rounds = 40 requests per round, so over 5 rounds every
// client sends all 200; the division must come out even or the request count checked at the end
// will not match.
constexpr int clients = 50;
constexpr int requestsPerClient = 200;
constexpr int rounds = 5;
constexpr std::size_t tunnelCount = 200;

// Builds 200 tunnels with varied shapes: auto_on is false when i % 3 == 0, up_since is set when i
// % 3 == 1, and every tenth tunnel (0, 10, … 190) carries one collision.
std::string bigFixture() {
  json tunnels = json::array();
  for (std::size_t i = 0; i < tunnelCount; ++i) {
    std::string name = "wg" + std::to_string(i);
    json t = {
        {"name", name},
        {"config",
         json::array({"# Name = Tunnel " + std::to_string(i), "[Interface]", "PrivateKey = k" + std::to_string(i),
                      "Address = 10.100." + std::to_string(i) + ".2/32", "[Peer]", "PublicKey = p",
                      "AllowedIPs = 10." + std::to_string(i) + ".0.0/16", "Endpoint = e.example:51820"})},
        {"policy", {{"auto_on", i % 3 != 0}, {"except", json::array()}}},
    };
    // Negative and growing with i, e.g. -240 for i = 4.
    if (i % 3 == 1) t["up_since"] = -static_cast<std::int64_t>(60 * i);
    if (i % 10 == 0)
      t["collisions"] = json::array({{{"range", "10.0.0.0/8"}, {"against", "wg1"}, {"kind", "range_shared"}}});
    tunnels.push_back(std::move(t));
  }
  json fixture = {{"now", 1800000000}, {"network", {{"gateway_mac", "aa:aa"}}}, {"tunnels", tunnels}};
  return fixture.dump();
}

// Returns 0 if the status file can't be read or has no VmRSS line.
std::size_t residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // stoul skips the leading spaces and stops at the trailing unit, so "VmRSS:   1234 kB" yields
    // 1234.
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
  }
  return 0;
}

TEST(Load, ManyClientsGetWellFormedRepliesAndMemoryStaysFlat) {
  HarnessProcess daemon(bigFixture());
  // The first reply is both checked with both decoders and kept as the byte-exact baseline for the
  // load phase.
  const std::string reference = daemon.request(R"({"command":"status"})");
  auto app = Proto::decodeResponse(reference);
  ASSERT_TRUE(app) << app.error().describe();
  ASSERT_TRUE(Proto::Tool::decodeResponse(reference + "\n"));
  ASSERT_EQ(std::get<Proto::Responses::Status>(*app).state.tunnels.size(), tunnelCount);

  std::vector<LineConnection> connections;
  // Connections are opened once and reused across rounds, so each thread drives its own
  // connection.
  for (int i = 0; i < clients; ++i) connections.push_back(daemon.connect());

  std::vector<std::size_t> memory;
  std::atomic<int> badReplies{0};
  std::atomic<int> failures{0};
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::thread> threads;
    for (auto& connection : connections) {
      threads.emplace_back([&] {
        try {
          for (int r = 0; r < requestsPerClient / rounds; ++r) {
            std::string reply = connection.exchange(R"({"command":"status"})", std::chrono::seconds(120));
            // Byte-identical replies skip decoding; only differing ones are parsed and checked.
            if (reply == reference) continue;
            // Only cpu_ms may move; anything else must still read whole.
            auto read = Proto::decodeResponse(reply);
            if (!read || !std::holds_alternative<Proto::Responses::Status>(*read) ||
                std::get<Proto::Responses::Status>(*read).state.tunnels.size() != tunnelCount) {
              ++badReplies;
            }
          }
        } catch (const std::exception&) {
          ++failures;
        }
      });
    }
    for (auto& thread : threads) thread.join();
    // Sampled after every thread has joined, so no request is in flight.
    memory.push_back(residentKiB(daemon.pid()));
  }
  EXPECT_EQ(badReplies.load(), 0);
  EXPECT_EQ(failures.load(), 0);
  // The reference request plus 50 × 200 load requests gives 10001.
  EXPECT_EQ(daemon.control("requests"), std::to_string(1 + clients * requestsPerClient));
  ASSERT_EQ(memory.size(), static_cast<std::size_t>(rounds));
  // The first round warms up; from the second on the daemon must not grow
  // beyond allocator noise.
  const std::size_t second = memory[1];
  const std::size_t last = memory.back();
  // The floor of 4096 KiB applies until the second sample passes 40960 KiB; e.g. second = 30000
  // allows last up to 34096.
  const std::size_t allowance = std::max<std::size_t>(4096, second / 10);
  EXPECT_LE(last, second + allowance) << "VmRSS by round (KiB): " << ::testing::PrintToString(memory);
  std::cout << "VmRSS by round (KiB): " << ::testing::PrintToString(memory) << "\n";
}

}  // namespace
}  // namespace harness
