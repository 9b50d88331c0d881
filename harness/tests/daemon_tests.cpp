// The harness daemon as a program: its sockets, many clients at once, the
// control channel, every scripted fault, the request log and restarts.
// Requests are raw lines written by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "proto/proto.hpp"
#include "testing/harness_process.hpp"

namespace harness {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The simulated clock starts at 1800000000. wg0 is on by policy with an exception for the SSID
// "Cafe", and its up_since of -600 is relative to that clock; wg1 is off by policy and has no
// label.
const char* const fixture = R"({
  "now": 1800000000,
  "network": {"gateway_mac": "aa:aa", "gateway_ip": "192.168.1.1", "subnet": "192.168.1.0/24"},
  "tunnels": [
    {"name": "wg0", "config": ["# Name = Office", "[Interface]", "PrivateKey = a", "[Peer]", "PublicKey = b", "AllowedIPs = 10.0.0.0/8"],
     "policy": {"auto_on": true, "except": [{"ssid": "Cafe", "network": null}]}, "up_since": -600},
    {"name": "wg1", "config": ["[Interface]", "PrivateKey = c", "[Peer]", "PublicKey = d", "AllowedIPs = 10.9.0.0/16"],
     "policy": {"auto_on": false, "except": []}}
  ]
})";

json parse(const std::string& line) { return json::parse(line); }

// Gives JSON null when no tunnel has that name, so tests can check a removal with is_null().
json tunnelIn(const json& status, std::string_view name) {
  for (const auto& t : status.at("tunnels")) {
    if (t.at("name") == name) return t;
  }
  return nullptr;
}

class DaemonTest : public ::testing::Test {
 protected:
  // A member, so each test gets a daemon of its own in a fresh directory, started before the test
  // body and stopped after it.
  HarnessProcess daemon{fixture};

  // Each call uses a new connection, so it sees the daemon's state, not the state of any
  // connection the test holds.
  json status() { return parse(daemon.request(R"({"command":"status"})")); }
};

TEST_F(DaemonTest, ConnectionHeldOpenDoesNotBlockAnotherClient) {
  // The SSID set here belongs to this connection, as WifiNameVanishesWhenItsConnectionCloses
  // shows, so keeping it open keeps "Home" for the other client to see.
  auto held = daemon.connect();
  EXPECT_EQ(held.exchange(R"({"command":"set_ssid","ssid":"Home"})"), R"({"result":"ok"})");
  // Half a request, then nothing: the daemon must not wait on this client.
  held.send(R"({"command":"sta)");
  auto other = daemon.connect();
  auto reply = parse(other.exchange(R"({"command":"status"})"));
  EXPECT_EQ(reply["result"], "status");
  EXPECT_EQ(reply["ssid"], "Home");
  // The held client finishes its line later and is answered.
  held.send("tus\"}\n");
  auto late = held.readLine();
  ASSERT_TRUE(late);
  EXPECT_EQ(parse(*late)["result"], "status");
}

TEST_F(DaemonTest, PipelinedRequestsAreAnsweredInOrder) {
  auto connection = daemon.connect();
  // Four requests in one write; the unknown command is answered with an error and does not stop
  // the lines after it.
  connection.send(
      "{\"command\":\"set_label\",\"tunnel\":\"wg1\",\"label\":\"Lab\"}\n"
      "{\"command\":\"nope\"}\n"
      "{\"command\":\"list_policies\"}\n"
      "{\"command\":\"status\"}\n");
  EXPECT_EQ(connection.readLine(), R"({"result":"ok"})");
  EXPECT_EQ(connection.readLine(), R"({"result":"error","message":"unknown command: nope"})");
  EXPECT_EQ(parse(*connection.readLine())["result"], "policies");
  // The fourth reply sees the label set by the first, so the requests were carried out in the
  // order sent.
  EXPECT_EQ(tunnelIn(parse(*connection.readLine()), "wg1")["label"], "Lab");
}

TEST_F(DaemonTest, WifiNameVanishesWhenItsConnectionCloses) {
  {
    auto reporter = daemon.connect();
    EXPECT_EQ(reporter.exchange(R"({"command":"set_ssid","ssid":"Cafe"})"), R"({"result":"ok"})");
    auto s = status();
    EXPECT_EQ(s["ssid"], "Cafe");
    // While the reporter's SSID is "Cafe", wg0's exception applies.
    EXPECT_EQ(tunnelIn(s, "wg0")["reason"], "excepted");
  }
  // wait_closed 0 returns once the daemon counts no open connections, so the reporter's closing at
  // the end of the block has been handled before the next status.
  EXPECT_EQ(daemon.control("wait_closed 0"), "0");
  auto s = status();
  EXPECT_TRUE(s["ssid"].is_null());
  EXPECT_EQ(tunnelIn(s, "wg0")["reason"], "auto");
}

TEST_F(DaemonTest, OverrideEndsWhenTheNetworkChanges) {
  EXPECT_EQ(daemon.request(R"({"command":"set_override","tunnel":"wg1","force":"on"})"), R"({"result":"ok"})");
  auto forced = tunnelIn(status(), "wg1");
  EXPECT_EQ(forced["reason"], "override");
  EXPECT_EQ(forced["desired_up"], true);
  EXPECT_EQ(forced["actually_up"], true);

  // Control arguments here: gateway MAC, gateway IP and subnet of the new network.
  daemon.control("network bb:bb 10.1.1.1 10.1.1.0/24");
  auto after = status();
  EXPECT_EQ(after["network"]["gateway_mac"], "bb:bb");
  EXPECT_EQ(tunnelIn(after, "wg1")["reason"], "by_hand");
  EXPECT_EQ(tunnelIn(after, "wg1")["actually_up"], false);
  EXPECT_EQ(parse(daemon.request(R"({"command":"identify_network"})"))["network"]["gateway_ip"], "10.1.1.1");
}

TEST_F(DaemonTest, HistoryOfZeroIsTheLastHour) {
  // advance answers with the new clock: 1800000000 + 7200.
  EXPECT_EQ(daemon.control("advance 7200"), "1800007200");
  auto samples = parse(daemon.request(R"({"command":"history","tunnel":"wg0","window_secs":0})"))["samples"];
  // A window of 0 means the last hour: 360 samples 10 s apart, so the first is 359 × 10 = 3590 s
  // before the last, which is at the current clock.
  ASSERT_EQ(samples.size(), 360u);
  EXPECT_EQ(samples.front()["at"], 1800007200 - 3590);
  EXPECT_EQ(samples.back()["at"], 1800007200);
  auto shorter = parse(daemon.request(R"({"command":"history","tunnel":"wg0","window_secs":60})"))["samples"];
  // 60 s at the same 10 s spacing gives 6 samples.
  EXPECT_EQ(shorter.size(), 6u);
}

TEST_F(DaemonTest, TunnelComesUpAsSimulatedTimeAdvances) {
  daemon.request(R"({"command":"set_override","tunnel":"wg1","force":"on"})");
  auto raising = tunnelIn(status(), "wg1");
  // Forced on, wg1 counts as up at once but has had no handshake yet, so its age is null.
  EXPECT_EQ(raising["actually_up"], true);
  EXPECT_TRUE(raising["last_handshake_age_secs"].is_null());
  daemon.control("advance 10");
  auto up = tunnelIn(status(), "wg1");
  // The age 7 after 10 simulated seconds is what the daemon's simulation gives; rx_bytes shows
  // traffic has begun.
  EXPECT_EQ(up["last_handshake_age_secs"], 7);
  EXPECT_GT(up["rx_bytes"].get<std::uint64_t>(), 0u);
}

// Arms one fault for the next status request, sends it and gives the connection.
class FaultTest : public DaemonTest {
 protected:
  LineConnection faulted(std::string_view fault) {
    // A count of 1 and the command name arm the fault for the next status request only.
    daemon.control("fault " + std::string(fault) + " 1 status");
    auto connection = daemon.connect();
    // The fault waits for a status request: this one passes untouched.
    EXPECT_EQ(connection.exchange(R"({"command":"set_ssid","ssid":null})"), R"({"result":"ok"})");
    // Sent without reading, so the test reads the faulted reply in whatever shape it comes.
    connection.send("{\"command\":\"status\"}\n");
    return connection;
  }
  std::string plainStatus() { return daemon.request(R"({"command":"status"})"); }
  // A status reply less its CPU time, which moves between any two reports.
  static json withoutCpu(const std::string& line) {
    auto reply = parse(line);
    reply.erase("cpu_ms");
    return reply;
  }
};

TEST_F(FaultTest, CloseAfterTheRequest) {
  // Armed for set_label: the daemon closes the connection after reading that request, without a
  // reply.
  daemon.control("fault close 1 set_label");
  auto connection = daemon.connect();
  connection.send("{\"command\":\"set_label\",\"tunnel\":\"wg1\",\"label\":\"Gone\"}\n");
  EXPECT_EQ(connection.readToEnd(), "");
  // Nothing was carried out.
  EXPECT_EQ(tunnelIn(status(), "wg1")["label"], "");
  auto entries = daemon.log();
  auto faulted = std::find_if(entries.begin(), entries.end(),
                              [](const json& e) { return e["command"] == "set_label"; });
  ASSERT_NE(faulted, entries.end());
  // The request log still records the faulted request and which fault it met.
  EXPECT_EQ((*faulted)["fault"], "close");
}

TEST_F(FaultTest, RefusalsOfOneCommandCarryNothingOut) {
  // The text after the command is the message; the two spaces before it and the one after are not
  // kept, as the expected message below shows, and the quotes come back escaped in the JSON reply.
  daemon.control("fault refuse 2 set_label  the \"label\" is taken \u00e9 ");
  auto connection = daemon.connect();
  const std::string rename = R"({"command":"set_label","tunnel":"wg1","label":"Gone"})";
  for (int i = 0; i < 2; ++i) {
    // Other commands pass untouched meanwhile.
    EXPECT_EQ(parse(connection.exchange(R"({"command":"status"})"))["result"], "status");
    const auto refused = parse(connection.exchange(rename));
    EXPECT_EQ(refused, (json{{"result", "error"}, {"message", "the \"label\" is taken \u00e9"}}));
    EXPECT_EQ(tunnelIn(status(), "wg1")["label"], "");
  }
  // With both refusals used up, the third set_label is carried out.
  EXPECT_EQ(parse(connection.exchange(rename))["result"], "ok");
  EXPECT_EQ(tunnelIn(status(), "wg1")["label"], "Gone");
  // A refusal needs a count, a command and a text; each of these lacks one or has a count that is
  // not a number.
  for (const char* bad : {"fault refuse 1 set_label", "fault refuse x set_label no", "fault refuse 1"})
    EXPECT_EQ(daemon.controlRaw(bad), "error usage: fault refuse COUNT COMMAND TEXT") << bad;
}

TEST_F(FaultTest, RepliesThatCannotBeRead) {
  struct Case {
    const char* fault;
    std::string expected;
  };
  const Case cases[] = {
      {"garbage", "this is not a reply"},
      {"non_utf8", "{\"result\":\"error\",\"message\":\"\xff\xfe\xc3\"}"},
      {"unknown_result", R"({"result":"surprise"})"},
  };
  for (const auto& c : cases) {
    auto connection = faulted(c.fault);
    auto line = connection.readLine();
    ASSERT_TRUE(line) << c.fault;
    EXPECT_EQ(*line, c.expected) << c.fault;
    // Both of the app's decoders must reject each of these lines.
    EXPECT_FALSE(Proto::decodeResponse(*line)) << c.fault;
    EXPECT_FALSE(Proto::Tool::decodeResponse(*line + "\n")) << c.fault;
    // The connection goes on; the next request is answered properly.
    EXPECT_EQ(parse(connection.exchange(R"({"command":"status"})"))["result"], "status") << c.fault;
  }
}

TEST_F(FaultTest, TwoRepliesInOneWrite) {
  auto connection = faulted("two_replies");
  auto first = connection.readLine();
  ASSERT_TRUE(first);
  EXPECT_EQ(parse(*first)["result"], "status");
  // The status reply and a second line arrived in a single read, and the second is left in the
  // connection's buffer.
  EXPECT_EQ(connection.readsForLastLine(), 1u);
  EXPECT_EQ(connection.leftover(), "{\"result\":\"ok\"}\n");
}

TEST_F(FaultTest, ReplySplitOverSeveralWrites) {
  auto connection = faulted("split");
  auto line = connection.readLine();
  ASSERT_TRUE(line);
  // Each piece waits until the one before it has been read: one read per piece.
  EXPECT_EQ(connection.readsForLastLine(), 3u);
  // Put back together, the pieces equal a plain status reply, less cpu_ms.
  EXPECT_EQ(withoutCpu(*line), withoutCpu(plainStatus()));
}

TEST_F(FaultTest, ReplyWithoutFinalLineFeed) {
  auto connection = faulted("no_newline");
  std::string rest = connection.readToEnd();
  // The daemon sends the reply and closes without a line feed, so everything up to end of file is
  // the reply.
  ASSERT_FALSE(rest.empty());
  EXPECT_NE(rest.back(), '\n');
  EXPECT_EQ(withoutCpu(rest), withoutCpu(plainStatus()));
}

TEST_F(FaultTest, HangAnswersNothingUntilReleased) {
  auto connection = faulted("hang");
  // Two requests have reached the daemon: the set_ssid and the held status.
  EXPECT_EQ(daemon.control("wait_requests 2"), "2");
  // Other clients are served while one hangs.
  EXPECT_EQ(parse(plainStatus())["result"], "status");
  daemon.control("release");
  // After release the hanging connection is closed with no reply.
  EXPECT_EQ(connection.readToEnd(), "");
}

TEST_F(FaultTest, EndlessLineGoesOnUntilTheClientLeaves) {
  auto connection = faulted("endless");
  // Well past any piece the daemon writes at once, and past 16 MiB.
  constexpr std::size_t wanted = 20 * 1024 * 1024;
  std::string head;
  std::size_t total = 0;
  bool lineFeed = false;
  std::vector<char> buffer(1 << 16);
  while (total < wanted) {
    // Raw reads on the descriptor, since a readLine would wait for a line feed that never comes.
    ssize_t n = ::read(connection.fd(), buffer.data(), buffer.size());
    ASSERT_GT(n, 0) << "the line ended after " << total << " bytes";
    // Keeps up to 64 bytes from each read while fewer than 64 are held, enough to check how the
    // reply begins.
    if (head.size() < 64) head.append(buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(n), 64));
    // Looks for a line feed in every piece read, not only the first.
    lineFeed = lineFeed || std::find(buffer.begin(), buffer.begin() + n, '\n') != buffer.begin() + n;
    total += static_cast<std::size_t>(n);
  }
  // rfind at position 0 is a prefix test: the reply opens as an error message of x characters.
  EXPECT_EQ(head.rfind("{\"result\":\"error\",\"message\":\"xxx", 0), 0u) << head;
  EXPECT_FALSE(lineFeed);
  // Others are served meanwhile, and the client's leaving ends it.
  EXPECT_EQ(parse(plainStatus())["result"], "status");
  connection.close();
  // Once the client has closed, the daemon stops writing the endless line and counts no open
  // connections.
  EXPECT_EQ(daemon.control("wait_closed 0"), "0");
  EXPECT_EQ(parse(plainStatus())["result"], "status");
}

// A client that has shut its reading side makes every write to it fail at
// once, whatever shape the reply takes.
TEST_F(FaultTest, ClientThatCannotReceiveLeavesTheDaemonWhole) {
  std::size_t sent = 0;
  // The empty entry arms no fault, so a plain reply to a deaf client is checked too.
  for (const char* fault : {"", "split", "two_replies", "no_newline", "garbage"}) {
    if (*fault) daemon.control(std::string("fault ") + fault + " 1 status");
    auto deaf = daemon.connect();
    ASSERT_EQ(::shutdown(deaf.fd(), SHUT_RD), 0);
    deaf.send("{\"command\":\"status\"}\n");
    // sent counts the requests the daemon has received: the deaf client's status and then
    // plainStatus each iteration, so wait_requests expects 1, 3, 5, 7 and 9 in turn.
    const std::string taken = std::to_string(++sent);
    EXPECT_EQ(daemon.control("wait_requests " + taken), taken) << fault;
    EXPECT_EQ(daemon.control("wait_closed 0"), "0") << fault;
    EXPECT_EQ(parse(plainStatus())["result"], "status") << fault;
    // Counts the plainStatus request just answered.
    ++sent;
  }
}

TEST_F(FaultTest, DropClosesEveryConnection) {
  auto a = daemon.connect();
  auto b = daemon.connect();
  a.exchange(R"({"command":"status"})");
  b.exchange(R"({"command":"status"})");
  // Only a and b are open; each request() connection has already closed.
  EXPECT_EQ(daemon.control("connections"), "2");
  daemon.control("drop");
  // drop ends both connections from the daemon's side.
  EXPECT_TRUE(a.closedByPeer());
  EXPECT_TRUE(b.closedByPeer());
  EXPECT_EQ(daemon.control("connections"), "0");
}

TEST_F(FaultTest, FaultsLastForTheirCountAndCanBeCleared) {
  // With no command named, the fault applies to any command: both the status and the list_policies
  // reply are garbage.
  daemon.control("fault garbage 2");
  auto connection = daemon.connect();
  EXPECT_EQ(connection.exchange(R"({"command":"status"})"), "this is not a reply");
  EXPECT_EQ(connection.exchange(R"({"command":"list_policies"})"), "this is not a reply");
  EXPECT_EQ(parse(connection.exchange(R"({"command":"status"})"))["result"], "status");
  daemon.control("fault garbage 5");
  // clear_faults removes the five armed garbage replies, so the next reply is normal.
  daemon.control("clear_faults");
  EXPECT_EQ(parse(connection.exchange(R"({"command":"status"})"))["result"], "status");
  EXPECT_EQ(daemon.controlRaw("fault explode"), "error unknown fault: explode");
}

// A refused control line changes nothing: no fault is armed, no wait is left
// behind, and the next line is read as usual.
TEST_F(FaultTest, ControlLinesWithBadCountsAreRefused) {
  const std::string faultUsage = "error usage: fault MODE [COUNT] [COMMAND]";
  const std::string refuseUsage = "error usage: fault refuse COUNT COMMAND TEXT";
  const struct {
    const char* line;
    std::string reply;
  } cases[] = {
      {"fault garbage -1", faultUsage},
      {"fault garbage 0", faultUsage},
      {"fault garbage +2", faultUsage},
      {"fault garbage 2x", faultUsage},
      {"fault garbage 0x10", faultUsage},
      {"fault garbage 4294967296", faultUsage},
      {"fault garbage 99999999999999999999999", faultUsage},
      {"fault", faultUsage},
      {"fault garbage 1 status more", faultUsage},
      {"fault refuse -1 set_label no", refuseUsage},
      {"fault refuse 0 set_label no", refuseUsage},
      {"fault refuse 2x set_label no", refuseUsage},
      {"fault refuse 0x10 set_label no", refuseUsage},
      {"fault refuse 4294967296 set_label no", refuseUsage},
      {"wait_requests -1", "error usage: wait_requests COUNT"},
      {"wait_requests", "error usage: wait_requests COUNT"},
      {"wait_requests 1 2", "error usage: wait_requests COUNT"},
      {"wait_requests 99999999999999999999999", "error usage: wait_requests COUNT"},
      {"wait_closed -1", "error usage: wait_closed [COUNT]"},
      {"wait_closed 0 0", "error usage: wait_closed [COUNT]"},
  };
  auto connection = daemon.connect();
  // After each refused line, a status on the same connection is answered normally, so no fault was
  // armed by it.
  for (const auto& c : cases) {
    EXPECT_EQ(daemon.controlRaw(c.line), c.reply) << c.line;
    EXPECT_EQ(parse(connection.exchange(R"({"command":"status"})"))["result"], "status") << c.line;
  }
  // The widest count there is still arms.
  EXPECT_EQ(daemon.controlRaw("fault garbage 4294967295 list_policies"), "ok");
  // The armed fault applies to list_policies, the command named in the accepted line.
  EXPECT_EQ(connection.exchange(R"({"command":"list_policies"})"), "this is not a reply");
}

TEST_F(DaemonTest, SurvivesHostileClients) {
  // A client that leaves in the middle of a line.
  {
    auto leaver = daemon.connect();
    // The block ends and the connection closes with half a line sent.
    leaver.send(R"({"command":"set_label","tunnel":"wg1","lab)");
  }
  // Bytes that are no request at all, NULs and invalid UTF-8 included.
  {
    auto noise = daemon.connect();
    // The length 10 is given because the bytes begin with a NUL, which would otherwise end the
    // string at once.
    std::string junk("\x00\x01\xff{{{]]\"\\", 10);
    for (int i = 0; i < 5; ++i) {
      // Each noise line gets an error reply and the connection stays open.
      auto reply = parse(noise.exchange(junk));
      EXPECT_EQ(reply["result"], "error");
    }
  }
  // A client that writes and leaves without reading its replies.
  {
    auto rude = daemon.connect();
    // Two hundred requests whose replies are never read, then the connection closes.
    for (int i = 0; i < 200; ++i) rude.send("{\"command\":\"status\"}\n");
  }
  // A flood of connections, each with one request.
  std::vector<LineConnection> flood;
  // All 300 connections are open at once before any reply is read.
  for (int i = 0; i < 300; ++i) {
    flood.emplace_back(daemon.socketPath());
    flood.back().send("{\"command\":\"status\"}\n");
  }
  for (auto& c : flood) EXPECT_EQ(parse(*c.readLine())["result"], "status");
  flood.clear();
  // ping answers with empty text once the daemon has handled all that came before.
  EXPECT_EQ(daemon.control("ping"), "");
  EXPECT_EQ(parse(daemon.request(R"({"command":"status"})"))["result"], "status");
}

// Out of descriptors, the daemon turns new clients away and keeps serving
// the ones it has.
TEST(DaemonLimits, ConnectionsBeyondTheDescriptorLimitAreTurnedAway) {
  // The pid in the name keeps the folder apart from other test processes.
  auto dir = std::filesystem::temp_directory_path() / ("bramblecot-limit-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto wrapper = dir / "limited";
  // A shell wrapper lowers the descriptor limit to 64 and then execs the daemon with the arguments
  // HarnessProcess passes.
  std::ofstream(wrapper) << "#!/bin/sh\nulimit -n 64\nexec " << BRAMBLECOT_HARNESS_PROGRAM << " \"$@\"\n";
  // owner_all gives the owner execute permission, so posix_spawn can run the script.
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  {
    HarnessOptions options;
    options.binary = wrapper;
    HarnessProcess daemon(fixture, options);
    std::vector<LineConnection> flood;
    for (int i = 0; i < 150; ++i) flood.emplace_back(daemon.socketPath());
    std::size_t answered = 0;
    for (auto& c : flood) {
      try {
        // A turned-away client fails in send or readLine with a runtime_error, which only keeps it
        // out of the count.
        c.send("{\"command\":\"status\"}\n");
        auto line = c.readLine();
        if (line && parse(*line)["result"] == "status") ++answered;
      } catch (const std::runtime_error&) {
        // turned away
      }
    }
    // More than 10 answered shows the daemon served some clients; fewer than 64 follows from its
    // limit of 64 descriptors, some of which it needs for itself.
    EXPECT_GT(answered, 10u);
    EXPECT_LT(answered, 64u);
    flood.clear();
    // After the flood is closed the daemon accepts and serves new clients again.
    EXPECT_EQ(daemon.control("wait_closed 0"), "0");
    EXPECT_EQ(parse(daemon.request(R"({"command":"status"})"))["result"], "status");
  }
  std::filesystem::remove_all(dir);
}

TEST_F(DaemonTest, OverlongLineIsRefusedAndTheConnectionGoesOn) {
  auto connection = daemon.connect();
  std::string big = R"({"command":"add_tunnel","name":"big","config":")";
  // 16 MiB of x plus the JSON around it, so the line is longer than the 16777216-byte limit.
  big.append(16u * 1024u * 1024u, 'x');
  big += "\",\"remote\":null}\n";
  connection.send(big);
  const std::string refusal = *connection.readLine();
  // Written by hand rather than by the encoder: both readers must still take it.
  EXPECT_TRUE(Proto::decodeResponse(refusal));
  EXPECT_TRUE(Proto::Tool::decodeResponse(refusal + "\n"));
  auto refused = parse(refusal);
  EXPECT_EQ(refused["result"], "error");
  EXPECT_EQ(refused["message"], "the request line is longer than 16777216 bytes");
  // Two tunnels: the refused add_tunnel added nothing, and the same connection is still served.
  EXPECT_EQ(parse(connection.exchange(R"({"command":"status"})"))["tunnels"].size(), 2u);
  // The log keeps only how long it was found to be: no part of it can be read safely.
  auto entries = daemon.log();
  // The last entry is the status request just sent, so the overlong line is the one before it.
  auto overlong = entries.at(entries.size() - 2);
  EXPECT_EQ(overlong["oversize"], true);
  EXPECT_TRUE(overlong["command"].is_null());
  const std::string logged = overlong["line"];
  ASSERT_TRUE(logged.starts_with("<") && logged.ends_with(" bytes>")) << logged;
  // stoull reads the digits after "<" and stops at the space.
  EXPECT_GT(std::stoull(logged.substr(1)), 16u * 1024u * 1024u) << logged;
}

TEST_F(DaemonTest, RequestLogHoldsEveryLineAsReceivedWithSecretsHidden) {
  const std::string policy =
      R"({"command":"set_policy","tunnel":"wg1","policy":{"auto_on":false,"except":[{"ssid":"Home","network":null}]}})";
  const std::string add =
      R"({"command":"add_tunnel","name":"wg5","config":"[Interface]\nPrivateKey = c2VjcmV0\n[Peer]\nPublicKey = x","remote":"[Interface]\nPrivateKey = b3RoZXI=\n[Peer]\nPublicKey = y"})";
  // A comma short: not a request, and no telling where its secret begins.
  const std::string malformed =
      R"({"command":"write_config","tunnel":"wg0" "config":"[Interface]\nPrivateKey = bWFsZm9ybWVk"})";
  // request() opens a connection for each line, so the four entries come from different
  // connections.
  EXPECT_EQ(daemon.request(policy), R"({"result":"ok"})");
  EXPECT_EQ(daemon.request(add), R"({"result":"ok"})");
  daemon.request("not json");
  EXPECT_EQ(parse(daemon.request(malformed))["result"], "error");
  auto lines = daemon.requestLines();
  ASSERT_EQ(lines.size(), 4u);
  // The policy holds no secret and is logged exactly as sent.
  EXPECT_EQ(lines[0], policy);
  EXPECT_EQ(lines[1], R"({"command":"add_tunnel","name":"wg5","config":"<redacted>","remote":"<redacted>"})");
  // "not json" is 8 bytes long, and a line that is not a JSON object is logged only by its length.
  EXPECT_EQ(lines[2], "<8 bytes>");
  // The malformed line is logged the same way, so none of its key text reaches the log.
  EXPECT_EQ(lines[3], "<" + std::to_string(malformed.size()) + " bytes>");
  auto entries = daemon.log();
  EXPECT_EQ(entries[0]["command"], "set_policy");
  EXPECT_TRUE(entries[2]["command"].is_null());
  EXPECT_TRUE(entries[3]["command"].is_null());
  EXPECT_NE(entries[0]["connection"], entries[1]["connection"]);
  std::ifstream raw(daemon.logPath());
  std::string all((std::istreambuf_iterator<char>(raw)), {});
  // The raw log file is searched too, so no field of any entry holds the key values.
  for (const char* secret : {"c2VjcmV0", "b3RoZXI=", "bWFsZm9ybWVk"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
}

TEST_F(DaemonTest, RestartKeepsTheState) {
  EXPECT_EQ(
      daemon.request(
          R"({"command":"add_tunnel","name":"wg5","config":"[Interface]\nPrivateKey = e\n[Peer]\nPublicKey = f\n","remote":null})"),
      R"({"result":"ok"})");
  daemon.request(R"({"command":"set_label","tunnel":"wg0","label":"Work"})");
  // The effect of install_cli is checked after the restart through the control command get.
  daemon.request(R"({"command":"install_cli"})");
  daemon.control("advance 100");
  daemon.restart();
  auto s = status();
  // 1800000000 + 100: the clock advanced before the restart is carried over.
  EXPECT_EQ(s["updated_at"], 1800000100);
  EXPECT_FALSE(tunnelIn(s, "wg5").is_null());
  EXPECT_EQ(tunnelIn(s, "wg0")["label"], "Work");
  // The fixture's relative -600 was kept as the absolute time 1800000000 - 600, not worked out
  // again from the later clock.
  EXPECT_EQ(tunnelIn(s, "wg0")["up_since"], 1800000000 - 600);
  EXPECT_NE(daemon.control("get").find("\"cli_installed\":true"), std::string::npos);
  // The state file is the daemon's alone.
  struct stat st {};
  ASSERT_EQ(::stat((daemon.directory() / "state" / "state.json").c_str(), &st), 0);
  // Only the owner may read or write the state file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DaemonMemory, WithoutStateARestartBeginsAgain) {
  HarnessOptions options;
  // With keepState off, no --state is passed, so nothing outlives the daemon.
  options.keepState = false;
  HarnessProcess daemon(fixture, options);
  daemon.request(R"({"command":"remove_tunnel","tunnel":"wg0"})");
  daemon.restart();
  // Read from the fixture again, wg0 is back although it was removed before the restart.
  EXPECT_FALSE(tunnelIn(parse(daemon.request(R"({"command":"status"})")), "wg0").is_null());
}

TEST_F(DaemonTest, SocketIsGroupReadableAndAStaleOneIsReplaced) {
  struct stat st {};
  ASSERT_EQ(::stat(daemon.socketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // Owner and group may read and write the socket; others have no access.
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  // Killed outright, the daemon leaves its socket file behind.
  ::kill(daemon.pid(), SIGKILL);
  // restart's stop reaps the killed child; the new daemon must then take over the socket path the
  // old one left.
  daemon.restart();
  EXPECT_EQ(parse(daemon.request(R"({"command":"status"})"))["result"], "status");
}

// The exit status of the daemon started with `args`. A daemon that starts
// serving instead of refusing is ended by `timeout`, whose status (124) then
// fails the check rather than hanging the test.
int refusalStatus(const std::string& args) {
  // Standard output and error are discarded; std::system gives a wait status, decoded below.
  std::string command = std::string("timeout 60 ") + BRAMBLECOT_HARNESS_PROGRAM + " " + args + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DaemonStart, RefusesWhatItMustNotReplace) {
  HarnessProcess live(fixture);
  // Another daemon is answering on the path.
  EXPECT_EQ(refusalStatus("--socket " + live.socketPath().native() + " --control " +
                          (live.directory() / "other.control").native()),
            1);
  // The refused start left the live daemon serving.
  EXPECT_EQ(parse(live.request(R"({"command":"status"})"))["result"], "status");
  // A file that is not a socket.
  auto plain = live.directory() / "plain";
  std::ofstream(plain) << "keep me";
  // Exit status 1, and the file's text is unchanged.
  EXPECT_EQ(refusalStatus("--socket " + plain.native()), 1);
  std::ifstream kept(plain);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep me");
  // A fixture that cannot be read.
  auto broken = live.directory() / "broken.json";
  std::ofstream(broken) << R"({"tunnels":[{"name":"a"}]})";
  // A fixture the daemon cannot read also ends with status 1.
  EXPECT_EQ(refusalStatus("--socket " + (live.directory() / "x.sock").native() + " --fixture " + broken.native()), 1);
}

// The daemon started with `args` and no BRAMBLECOT_SOCKET: its exit status
// and what it wrote to standard error.
struct Refusal {
  int status;
  std::string errors;
};
Refusal startRefused(const std::string& args) {
  // env -u takes BRAMBLECOT_SOCKET out of the daemon's environment, so the cases that give no
  // --socket cannot take a path from the test's environment.
  const std::string command = std::string("env -u BRAMBLECOT_SOCKET timeout 60 ") + BRAMBLECOT_HARNESS_PROGRAM + " " +
                              args + " 2>&1 >/dev/null";
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) throw std::runtime_error("popen failed");
  std::string errors;
  char chunk[256];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;) errors.append(chunk, n);
  // pclose gives the wait status of the shell, decoded below.
  const int status = ::pclose(out);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors};
}

TEST(DaemonStart, RefusesACommandLineItCannotRead) {
  const struct {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"--sockets /tmp/x.sock", 2, "bramblecot-harness: unknown argument: --sockets\nusage: bramblecot-harness"},
      {"/tmp/x.sock", 2, "bramblecot-harness: unknown argument: /tmp/x.sock\n"},
      {"--socket", 2, "bramblecot-harness: --socket needs a value\nusage: "},
      {"--socket /tmp/x.sock --fixture", 2, "bramblecot-harness: --fixture needs a value\n"},
      {"--socket /tmp/x.sock --log", 2, "bramblecot-harness: --log needs a value\n"},
      {"", 2, "bramblecot-harness: give --socket PATH or set BRAMBLECOT_SOCKET\n"},
      {"--socket ''", 2, "bramblecot-harness: give --socket PATH or set BRAMBLECOT_SOCKET\n"},
      {"--frozen --control /tmp/x.control", 2, "bramblecot-harness: give --socket PATH or set BRAMBLECOT_SOCKET\n"},
      {"--socket /tmp/x.sock --fixture /nonexistent/fixture.json", 1,
       "bramblecot-harness: no fixture at /nonexistent/fixture.json\n"},
  };
  for (const auto& c : cases) {
    const auto refused = startRefused(c.args);
    EXPECT_EQ(refused.status, c.status) << c.args;
    // Only the start of standard error is compared, since some messages go on with the usage text.
    EXPECT_TRUE(refused.errors.starts_with(c.says)) << c.args << ": " << refused.errors;
  }
  // Asked for, the usage goes to standard output and the daemon starts nothing.
  EXPECT_EQ(startRefused("--help").status, 0);
  // The usage goes to standard output, which startRefused discards, so nothing arrives on standard
  // error.
  EXPECT_EQ(startRefused("--help").errors, "");
}

// A directory of the test's own, removed afterwards.
struct ScratchDir {
  ScratchDir() {
    // A fixed short base under /tmp, and mkdtemp makes the name unique.
    std::string pattern = (std::filesystem::path("/tmp") / "bramblecot-start-XXXXXX").native();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

mode_t modeOf(const std::filesystem::path& path) {
  struct stat st {};
  // lstat reads a symbolic link's own mode, not its target's; the 07777 mask keeps the sticky and
  // set-id bits so 01777 can be compared whole.
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(DaemonStart, LiveSocketOfAnotherKindIsLeftAlone) {
  ScratchDir scratch;
  struct Case {
    const char* kind;
    int type;
  };
  for (const Case& c : {Case{"datagram", SOCK_DGRAM}, Case{"seqpacket", SOCK_SEQPACKET}}) {
    const auto path = scratch.path / (std::string(c.kind) + ".sock");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The scratch path under /tmp is short enough for sun_path.
    std::strcpy(address.sun_path, path.c_str());
    int other = ::socket(AF_UNIX, c.type | SOCK_CLOEXEC, 0);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << c.kind;
    if (c.type == SOCK_SEQPACKET) {
      // A seqpacket socket must listen before a client can connect to it below; a datagram socket
      // needs no listen.
      ASSERT_EQ(::listen(other, 4), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    // A live socket of another type on the path still makes the daemon refuse, with status 1.
    EXPECT_EQ(refusalStatus("--socket " + path.native() + " --control " + (scratch.path / "harness.control").native()),
              1)
        << c.kind;

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0) << c.kind << " socket was removed";
    // The same inode shows the file was neither removed nor replaced.
    EXPECT_EQ(after.st_ino, before.st_ino) << c.kind;
    // Its program can still be reached there.
    int client = ::socket(AF_UNIX, c.type | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << c.kind;
    if (c.type == SOCK_DGRAM) {
      ASSERT_EQ(::send(client, "hi", 2, 0), 2);
      char got[4] = {};
      // MSG_DONTWAIT: the two bytes must already be waiting, with no blocking.
      EXPECT_EQ(::recv(other, got, sizeof got, MSG_DONTWAIT), 2) << c.kind;
    } else {
      int taken = ::accept4(other, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      EXPECT_GE(taken, 0) << c.kind;
      if (taken >= 0) ::close(taken);
    }
    ::close(client);
    ::close(other);
  }
}

TEST(DaemonStart, StateDirectoryModeIsSetOnlyWhenTheDaemonMakesIt) {
  ScratchDir scratch;
  struct Case {
    const char* name;
    // In the missing case the state folder is dir/state, so the daemon must create both the folder
    // and its parent.
    std::optional<mode_t> existing;  // none: missing, and its parent too
    mode_t expected;
  };
  const Case cases[] = {
      {"missing", std::nullopt, 0700},
      {"open to read", 0755, 0755},
      {"owner only", 0700, 0700},
  };
  for (const auto& c : cases) {
    auto dir = scratch.path / c.name;
    // For an existing folder, the folder itself is the state folder.
    auto state = c.existing ? dir : dir / "state";
    if (c.existing) {
      std::filesystem::create_directory(dir);
      ASSERT_EQ(::chmod(dir.c_str(), *c.existing), 0);
    }
    HarnessOptions options;
    // keepState off keeps HarnessProcess from adding its own --state; extraArgs supplies this one.
    options.keepState = false;
    options.extraArgs = {"--state", state.native()};
    HarnessProcess daemon(fixture, options);
    // The daemon is stopped before the modes are read.
    daemon.stop();
    EXPECT_EQ(modeOf(dir), c.expected) << c.name;
    // A folder the daemon creates is given 0700; a folder that already exists keeps its mode, 0755
    // included.
    EXPECT_EQ(modeOf(state), c.expected) << c.name;
    // The state file is 0600 in every case.
    EXPECT_EQ(modeOf(state / "state.json"), 0600u) << c.name;
  }
}

TEST(DaemonStart, RefusesAStateDirectoryThatOthersCouldChange) {
  ScratchDir scratch;
  auto target = scratch.path / "target";
  std::filesystem::create_directory(target);
  ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
  };
  auto directory = [](mode_t mode) {
    return [mode](const std::filesystem::path& path) {
      std::filesystem::create_directory(path);
      // ASSERT_EQ inside the lambda only returns from the lambda; the loop goes on to the refusal
      // check.
      ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    };
  };
  const Case cases[] = {
      {"writable by all", directory(0777)},
      {"writable by all, sticky", directory(01777)},
      {"writable by the group", directory(0775)},
      {"a link to a directory",
       [&](const std::filesystem::path& path) { std::filesystem::create_directory_symlink(target, path); }},
      {"a plain file", [](const std::filesystem::path& path) { std::ofstream(path) << "x"; }},
  };
  for (const auto& c : cases) {
    auto path = scratch.path / c.name;
    c.make(path);
    const mode_t before = modeOf(path);
    // The names contain spaces and commas, hence the single quotes for the shell.
    EXPECT_EQ(refusalStatus("--socket " + (scratch.path / "s.sock").native() + " --state '" + path.native() + "'"), 1)
        << c.name;
    // The daemon changed no mode on the refused path.
    EXPECT_EQ(modeOf(path), before) << c.name;
    std::error_code ignored;
    EXPECT_FALSE(std::filesystem::exists(path / "state.json", ignored)) << c.name;
  }
  // The link's target was left as it was.
  EXPECT_EQ(modeOf(target), 0755u);
}

TEST(DaemonStart, HelperReportsADaemonThatCannotStart) {
  try {
    // "tunnels" must be a list, so the daemon ends at once and startUntilFirstLine reports it by
    // name.
    HarnessProcess broken(R"({"tunnels":5})");
    // Reached only when the constructor did not throw.
    ADD_FAILURE() << "a daemon started on a broken fixture";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("ended before it was ready"), std::string::npos) << error.what();
  }
}

TEST(DaemonStart, DemoFixtureShowsEachKindOfTunnel) {
  HarnessProcess daemon(readFixture("demo.json"));
  auto s = parse(daemon.request(R"({"command":"status"})"));
  std::map<std::string, json> byName;
  // Indexed by name, so the checks do not depend on the order of the tunnels.
  for (const auto& t : s["tunnels"]) byName[t["name"]] = t;
  EXPECT_EQ(byName["wg0"]["actually_up"], true);
  EXPECT_EQ(byName["wg1"]["reason"], "excepted");
  EXPECT_FALSE(byName["wg2"]["issued"].is_null());
  EXPECT_FALSE(byName["wg3"]["pre_up_failed"].is_null());
  EXPECT_EQ(byName["wg3"]["actually_up"], false);
  auto history = parse(daemon.request(R"({"command":"history","tunnel":"wg0","window_secs":0})"));
  EXPECT_FALSE(history["samples"].empty());
  // Both decoders of the app must accept the status of a fixture that holds each kind of tunnel.
  EXPECT_TRUE(Proto::decodeResponse(daemon.request(R"({"command":"status"})")));
  EXPECT_TRUE(Proto::Tool::decodeResponse(daemon.request(R"({"command":"status"})") + "\n"));
}

}  // namespace
}  // namespace harness
