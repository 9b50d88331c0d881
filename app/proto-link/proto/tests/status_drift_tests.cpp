// A status line told apart from the one before by its bytes alone: whenever
// the comparison says only live figures moved, both lines read whole give
// the same report but for those figures, and `after`'s time.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "proto/proto.hpp"
#include "proto/status_drift.hpp"

namespace Proto {
namespace {

// A report whose tunnels use every member that is not a figure, and every
// figure at a value that leaves room to move either way.
State report() {
  State state;
  state.updatedAt = 1'800'000'000;
  state.daemonVersion = "1.4.2";
  state.network = NetworkFingerprint{"a4:2b:b0:11:22:33", "192.168.1.1", std::nullopt};
  state.ssid = "Caf\u00e9 \"rx_bytes\":12";
  state.cpuMs = 77;

  TunnelState up;
  up.name = "wg0";
  up.slot = 3;
  // Text that reads like a figure's key, as a label may.
  up.label = "x,\"rx_bytes\":5 {\"tx_bytes\":6";
  up.desiredUp = up.actuallyUp = up.policyUp = true;
  up.allowedIps = {"10.0.0.0/8"};
  up.warnings = {Warning{WarningKind::mtu, std::nullopt, 1500, 1420}};
  up.dnsHeld = DnsHeld::handshake;
  up.lastHandshakeAgeSecs = 12;
  up.latencyMs = 40;
  up.lossPermil = 5;
  up.rxBytes = 123'456;
  up.txBytes = 7'890;
  up.upSince = 1'799'990'000;

  TunnelState coming = up;
  coming.name = "wg1";
  coming.slot = 4;
  coming.label = "";
  coming.lastHandshakeAgeSecs.reset();
  coming.latencyMs.reset();
  coming.lossPermil.reset();

  TunnelState bought;
  bought.name = "wg2";
  bought.reason = Reason::termEnded;
  Issued issued;
  issued.id = "t-9";
  issued.region = "fra";
  issued.regionLabel = "Frankfurt";
  issued.termEndsAt = 1'700'000'000;
  issued.renewal = Renewal{2, 1'700'000'000, 30};
  bought.issued = issued;

  state.tunnels = {up, coming, bought};
  return state;
}

std::string line(const State& state) { return *encodeResponse(Responses::Status{state}); }

// The report with every live figure left out: what the app keeps while
// nothing shows them.
State withoutFigures(State state) {
  state.updatedAt = 0;
  state.cpuMs.reset();
  for (TunnelState& tunnel : state.tunnels) {
    tunnel.rxBytes = tunnel.txBytes = 0;
    tunnel.latencyMs.reset();
    tunnel.lossPermil.reset();
    // Whether a handshake was seen is more than a figure (a tunnel coming
    // up has none yet); only its age is one.
    if (tunnel.lastHandshakeAgeSecs) tunnel.lastHandshakeAgeSecs = 0;
  }
  return state;
}

std::optional<State> read(const std::string& text) {
  std::string copy = text;
  auto decoded = decodeResponse(copy);
  if (!decoded) return std::nullopt;
  const auto* status = std::get_if<Responses::Status>(&static_cast<const Response::variant&>(*decoded));
  if (!status) return std::nullopt;
  return status->state;
}

// Whatever the comparison says of the two lines, it says nothing false:
// lines it takes for figures moved read whole as the same report but for
// figures, `after` with the time it gives.
void holds(const std::string& before, const std::string& after) {
  const auto at = figuresMovedOnly(before, after);
  if (!at) return;
  SCOPED_TRACE("before: " + before + "\nafter:  " + after);
  const auto was = read(before);
  const auto is = read(after);
  ASSERT_TRUE(was.has_value());
  ASSERT_TRUE(is.has_value()) << "taken, yet the line does not read";
  EXPECT_EQ(*at, is->updatedAt);
  EXPECT_EQ(line(withoutFigures(*was)), line(withoutFigures(*is)));
}

TEST(StatusDrift, TellsFiguresThatMovedFromEverythingElse) {
  const State base = report();
  const std::string before = line(base);
  ASSERT_TRUE(before.starts_with(R"({"result":"status","updated_at":)")) << before;
  ASSERT_TRUE(read(before).has_value());

  struct Case {
    const char* what;
    void (*change)(State&);
    bool figuresOnly;
  };
  const Case cases[] = {
      {"nothing", [](State&) {}, true},
      {"the time", [](State& s) { s.updatedAt += 1; }, true},
      {"the time gains a digit", [](State& s) { s.updatedAt = 10'000'000'000; }, true},
      {"the daemon's CPU", [](State& s) { s.cpuMs = 1'000'000; }, true},
      {"every figure of every tunnel",
       [](State& s) {
         for (TunnelState& t : s.tunnels) {
           t.rxBytes += 99'999'999;
           t.txBytes = 1;
           if (t.lastHandshakeAgeSecs) t.lastHandshakeAgeSecs = 0;
           if (t.latencyMs) t.latencyMs = 4'294'967'295u;
           if (t.lossPermil) t.lossPermil = 65'535;
         }
       },
       true},
      {"a byte count falls to zero", [](State& s) { s.tunnels[0].rxBytes = 0; }, true},
      {"the largest byte count", [](State& s) { s.tunnels[0].rxBytes = 18'446'744'073'709'551'615u; }, true},
      {"a first handshake", [](State& s) { s.tunnels[1].lastHandshakeAgeSecs = 1; }, false},
      {"a latency appears", [](State& s) { s.tunnels[1].latencyMs = 30; }, false},
      {"a latency goes", [](State& s) { s.tunnels[0].latencyMs.reset(); }, false},
      {"a tunnel goes down", [](State& s) { s.tunnels[0].actuallyUp = false; }, false},
      {"a tunnel is no longer wanted", [](State& s) { s.tunnels[0].desiredUp = false; }, false},
      {"a slot", [](State& s) { s.tunnels[0].slot = 30; }, false},
      {"a label's digit", [](State& s) { s.tunnels[0].label = "x,\"rx_bytes\":6 {\"tx_bytes\":6"; }, false},
      {"the Wi-Fi name's digits", [](State& s) { s.ssid = "Caf\u00e9 \"rx_bytes\":13"; }, false},
      {"a warning's figure", [](State& s) { s.tunnels[0].warnings[0].figure = 1400; }, false},
      {"the time carrying since", [](State& s) { s.tunnels[0].upSince = 1'799'990'001; }, false},
      {"a term's end", [](State& s) { s.tunnels[2].issued->termEndsAt += 1; }, false},
      {"a tunnel more", [](State& s) { s.tunnels.push_back(s.tunnels[2]), s.tunnels.back().name = "wg3"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State changed = base;
    c.change(changed);
    const std::string after = line(changed);
    const auto at = figuresMovedOnly(before, after);
    EXPECT_EQ(at.has_value(), c.figuresOnly);
    if (at) {
      EXPECT_EQ(*at, changed.updatedAt);
    }
    holds(before, after);
  }
}

TEST(StatusDrift, ANumberWrittenOtherwiseOrOutOfRangeIsReadWhole) {
  const std::string before = line(report());
  struct Case {
    const char* what;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"a leading zero", R"("rx_bytes":123456)", R"("rx_bytes":0123456)"},
      {"a fraction", R"("rx_bytes":123456)", R"("rx_bytes":123456.5)"},
      {"an exponent", R"("rx_bytes":123456)", R"("rx_bytes":123456e1)"},
      {"a sign", R"("rx_bytes":123456)", R"("rx_bytes":-123456)"},
      {"past 64 bits", R"("rx_bytes":123456)", R"("rx_bytes":18446744073709551616)"},
      {"loss past 16 bits", R"("loss_permil":5)", R"("loss_permil":65536)"},
      {"latency past 32 bits", R"("latency_ms":40)", R"("latency_ms":4294967296)"},
      {"a figure as text", R"("rx_bytes":123456)", R"("rx_bytes":"123456")"},
      {"a figure made null", R"("latency_ms":40)", R"("latency_ms":null)"},
      {"white space", R"("rx_bytes":123456)", R"("rx_bytes": 123456)"},
      {"a key renamed", R"("rx_bytes":123456)", R"("rx_byte":123456)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string after = before;
    const auto at = after.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    after.replace(at, std::string_view(c.from).size(), c.to);
    EXPECT_FALSE(figuresMovedOnly(before, after).has_value()) << after;
    holds(before, after);
  }
  // Another layout is read whole every time, the same line too.
  const std::string spaced = R"({ "result":"status")" + before.substr(std::string_view(R"({"result":"status")").size());
  EXPECT_FALSE(figuresMovedOnly(spaced, spaced).has_value());
}

// Lines made by changing digits and other bytes of a report at random: the
// comparison never takes a change that is more than figures.
TEST(StatusDrift, RandomEditsAreNeverTakenForMoreThanTheyAre) {
  const std::string before = line(report());
  std::mt19937 random(20261216);
  const std::string digits = "0123456789";
  const std::string others = "0123456789-.e\",:{}[]nulx ";
  // Half the rounds change digits where digits stand, figures or not.
  std::vector<std::size_t> numbers;
  for (std::size_t i = 0; i < before.size(); ++i)
    if (digits.find(before[i]) != std::string::npos) numbers.push_back(i);
  std::size_t taken = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string after = before;
    const int edits = 1 + int(random() % 4);
    for (int e = edits - 1; e >= 0; --e) {
      // From the line's end back, so an edit leaves the places of the next
      // still digits.
      std::size_t at = random() % after.size();
      if (round % 2)
        at = numbers[numbers.size() * std::size_t(e) / std::size_t(edits) +
                     random() % (numbers.size() / std::size_t(edits))];
      const std::string& from = round % 2 ? digits : others;
      const char c = from[random() % from.size()];
      switch (random() % 3) {
        case 0: after[at] = c; break;
        case 1: after.insert(after.begin() + std::ptrdiff_t(at), c); break;
        default: after.erase(at, 1); break;
      }
    }
    if (figuresMovedOnly(before, after)) ++taken;
    holds(before, after);
    if (HasFatalFailure()) return;
  }
  // Enough of them move only figures for the property to be tried.
  EXPECT_GT(taken, 100u);
}

}  // namespace
}  // namespace Proto
