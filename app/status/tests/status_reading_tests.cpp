/*
 * Tests how one tunnel's daemon state becomes a TunnelReading, how a StatusReading sums and
 * summarises several of them, and how StatusReader keeps flows between reports. A TunnelReading is
 * built from a Proto::TunnelState plus an optional pointer to that tunnel's samples, and has a
 * flow only when those samples yield at least one counted pair. StatusReading works over its
 * tunnels list and counts only carrying tunnels in its sums and worst figures. StatusReader::read
 * takes the states, a map of histories keyed by tunnel name, and a generation, and reuses earlier
 * flows while the generation stays the same.
 */
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "status/status_reading.hpp"
#include "readings.hpp"

namespace {

using statustest::ids;
using statustest::reading;

using Kind = TunnelReading::Standing::Kind;

TEST(TunnelReadingFromState, TakesEveryField) {
  Proto::TunnelState state;
  state.name = "wg3";
  // The padding is trimmed from the label.
  state.label = "  Office  ";
  // This slot is above the 32-bit signed range, and it must come through whole.
  state.slot = 4'000'000'000;
  state.reason = Proto::Reason::awaitingConfig;
  state.actuallyUp = true;
  state.latencyMs = 42;
  state.lossPermil = 7;
  state.rxBytes = 10;
  state.txBytes = 20;
  state.upSince = 1'700'000'000;
  state.issued = Proto::Issued{};
  // A region is issued, so a flag is expected; without one the flag stays unset.
  state.issued->region = "nl-ams";
  const std::vector<Proto::Sample> history{{100, 0, 0}, {110, 5000, 100}};

  // The flow comes from the two samples: 5000 bytes received over 10 seconds is 500 per second,
  // and 100 bytes sent over 10 seconds is 10.
  const TunnelReading r(state, &history);
  EXPECT_EQ(r.id, "wg3");
  EXPECT_EQ(r.label, "Office");
  EXPECT_EQ(r.slot, 4'000'000'000);
  EXPECT_TRUE(r.wanted);  // awaiting its config counts as wanted
  EXPECT_TRUE(r.up);
  EXPECT_EQ(r.latencyMs, 42);
  EXPECT_EQ(r.lossPermil, 7);
  EXPECT_EQ(r.rxBytes, 10u);
  EXPECT_EQ(r.txBytes, 20u);
  EXPECT_EQ(r.upSince, Date(Date::duration(1'700'000'000.0)));
  EXPECT_EQ(r.flag, "\U0001F1F3\U0001F1F1");
  ASSERT_TRUE(r.flow);
  EXPECT_EQ(r.flow->received, std::vector<double>{500});
}

TEST(TunnelReadingFromState, MissingPartsStayAbsent) {
  Proto::TunnelState state;
  state.name = "wg0";
  const std::vector<Proto::Sample> tooShort{{100, 0, 0}};
  const struct {
    const char* what;
    const std::vector<Proto::Sample>* history;
  } cases[] = {{"no history", nullptr}, {"one sample", &tooShort}};
  for (const auto& c : cases) {
    const TunnelReading r(state, c.history);
    EXPECT_EQ(r.label, "wg0") << c.what;
    // With only a name, the label falls back to the name and every optional figure stays unset.
    // This holds whether the history is missing or holds a single sample, since one sample makes
    // no pair.
    EXPECT_FALSE(r.wanted || r.up || r.latencyMs || r.lossPermil || r.upSince || r.flag || r.flow) << c.what;
  }
}

// A row shows the start of a long title; the id keys it by the whole name.
TEST(TunnelReadingFromState, ALongTitleShowsItsStart) {
  Proto::TunnelState state;
  state.name = std::string(200, 'n');
  // A label over 128 characters shows 127 of them plus one ending character. An empty label falls
  // back to the 200-character name and is cut the same way, while a label of exactly 128 stays
  // whole.
  for (const auto& [label, shown] : {std::pair{std::string(1'000'000, 'm'), std::string(127, 'm') + "\u2026"},
                                     std::pair{std::string(), std::string(127, 'n') + "\u2026"},
                                     std::pair{std::string(128, 'm'), std::string(128, 'm')}}) {
    state.label = label;
    const TunnelReading r(state, nullptr);
    EXPECT_EQ(r.label, shown);
    EXPECT_EQ(r.id, state.name);
  }
}

TEST(TunnelReadingStanding, ByUpAndWanted) {
  const Date since(Date::duration(1000.0));
  TunnelReading upWithStart = reading("a", false, true);
  upWithStart.upSince = since;
  const struct {
    const char* what;
    TunnelReading r;
    TunnelReading::Standing standing;
    const char* said;
    TunnelReading::Standing::Tone tone;
  } cases[] = {
      {"up", upWithStart, {Kind::carrying, since}, "45s", TunnelReading::Standing::Tone::muted},
      {"up without a start",
       reading("b", true, true),
       {Kind::carrying, std::nullopt},
       "\u2014",
       TunnelReading::Standing::Tone::muted},
      {"wanted",
       reading("c", true, false),
       {Kind::waiting, std::nullopt},
       "Not carrying yet",
       TunnelReading::Standing::Tone::warn},
      {"off", reading("d", false, false), {Kind::off, std::nullopt}, "Off", TunnelReading::Standing::Tone::muted},
  };
  seams::SteppedTimeline clock;
  // The wall clock stands 45 seconds after the start at 1000, so the carrying case says 45s. A
  // carrying tunnel with no start shows a placeholder instead.
  clock.setWall(seams::Instant(std::chrono::seconds(1045)));
  for (const auto& c : cases) {
    const auto standing = c.r.standing();
    EXPECT_EQ(standing, c.standing) << c.what;
    EXPECT_EQ(standing.said(clock), c.said) << c.what;
    EXPECT_EQ(standing.tone(), c.tone) << c.what;
    // Only carrying tunnels count as measured.
    EXPECT_EQ(standing.measured(), c.standing.kind == Kind::carrying) << c.what;
  }
}

TEST(WholeReading, WantedButNothingUp) {
  const StatusReading whole{{reading("off", false, false, 5, 5), reading("wanted", true, false, 7, 7)}};
  // One wanted tunnel is enough to make the reading not quiet. With nothing carrying, the sums are
  // 0 and latency and loss have no value.
  EXPECT_FALSE(whole.quiet());
  EXPECT_EQ(ids(whole.asked()), std::vector<std::string>{"wanted"});
  EXPECT_TRUE(whole.carrying().empty());
  EXPECT_EQ(whole.rxBytes(), 0u);
  EXPECT_EQ(whole.txBytes(), 0u);
  EXPECT_EQ(whole.latencyMs(), std::nullopt);
  EXPECT_EQ(whole.lossPermil(), std::nullopt);
}

TEST(WholeReading, QuietLists) {
  EXPECT_TRUE(StatusReading{}.quiet());
  // Quiet holds for an empty list and for tunnels that are neither wanted nor up; a single up
  // tunnel, even an unwanted one, breaks it.
  EXPECT_TRUE((StatusReading{{reading("a", false, false), reading("b", false, false)}}.quiet()));
  EXPECT_FALSE((StatusReading{{reading("a", false, true)}}.quiet()));
}

TEST(WholeReading, SumsAndWorstOverCarryingOnly) {
  TunnelReading a = reading("a", true, true, 100, 1);
  a.latencyMs = 30;
  a.lossPermil = 2;
  TunnelReading b = reading("b", true, true, 200, 2);
  TunnelReading c = reading("c", true, true, 300, 3);
  c.latencyMs = 80;
  c.lossPermil = 1;
  TunnelReading waiting = reading("w", true, false, 1000, 1000);
  waiting.latencyMs = 999;
  const StatusReading whole{{a, b, waiting, c}};
  // The waiting tunnel is in asked, which keeps input order, but it is not carrying, so its 1000
  // bytes and 999 ms are ignored. rx is 100+200+300 = 600 and tx is 1+2+3 = 6. Latency is the
  // worst of 30 and 80, loss the worst of 2 and 1, and b has neither figure, so it is skipped.
  EXPECT_EQ(ids(whole.carrying()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ids(whole.asked()), (std::vector<std::string>{"a", "b", "w", "c"}));
  EXPECT_EQ(whole.rxBytes(), 600u);
  EXPECT_EQ(whole.txBytes(), 6u);
  EXPECT_EQ(whole.latencyMs(), 80);
  EXPECT_EQ(whole.lossPermil(), 2);
}

TEST(WholeReading, SumsSaturate) {
  const std::uint64_t top = ~std::uint64_t{0};
  const StatusReading whole{{reading("a", true, true, top - 1, top), reading("b", true, true, 5, 5)}};
  // top - 1 plus 5 would wrap in unsigned arithmetic; the sums stop at the maximum instead. One
  // tunnel's traffic does the same, here top - 1 received plus top sent.
  EXPECT_EQ(whole.rxBytes(), top);
  EXPECT_EQ(whole.txBytes(), top);
  EXPECT_EQ(whole.tunnels[0].traffic(), top);
}

}  // namespace

namespace {

TEST(TunnelReadingEquality, FlowsCompareByValue) {
  Proto::TunnelState state;
  state.name = "wg0";
  const std::vector<Proto::Sample> history{{100, 0, 0}, {110, 5000, 100}};
  const std::vector<Proto::Sample> faster{{100, 0, 0}, {110, 9000, 100}};
  // Readings made from equal samples are equal even though each builds its own flow, so flows
  // compare by their rates. A reading with no flow differs from one with a flow.
  EXPECT_EQ(TunnelReading(state, &history), TunnelReading(state, &history));
  EXPECT_NE(TunnelReading(state, &history), TunnelReading(state, &faster));
  EXPECT_NE(TunnelReading(state, &history), TunnelReading(state, nullptr));
}

}  // namespace

namespace {

Proto::TunnelState tunnelNamed(std::string name, std::uint64_t rx) {
  Proto::TunnelState state;
  state.name = std::move(name);
  // Both desired and actually up, so each tunnel carries.
  state.desiredUp = state.actuallyUp = true;
  state.rxBytes = rx;
  return state;
}

TEST(StatusReaderFlows, KeptUntilTheHistoriesAreReadAgain) {
  StatusReader reader;
  StatusReader::Histories histories{{"wg0", {{100, 0, 0}, {110, 5000, 100}}}, {"wg1", {{100, 0, 0}}}};
  const std::vector<Proto::TunnelState> first{tunnelNamed("wg0", 1), tunnelNamed("wg1", 2), tunnelNamed("wg2", 3)};
  // Generation 7: wg0 has two samples, wg1 has one, and wg2 is absent from the map.
  const StatusReading one = reader.read(first, histories, 7);
  // Read the same way as one reading made directly from the samples.
  StatusReading direct;
  for (const auto& t : first) {
    const auto found = histories.find(t.name);
    direct.tunnels.emplace_back(t, found == histories.end() ? nullptr : &found->second);
  }
  EXPECT_EQ(one, direct);
  ASSERT_TRUE(one.tunnels[0].flow);
  EXPECT_FALSE(one.tunnels[1].flow);  // one sample is too little
  EXPECT_FALSE(one.tunnels[2].flow);  // no history at all

  // A later report under the same histories: new figures, the same rates,
  // not worked out again.
  const StatusReading two = reader.read({tunnelNamed("wg0", 50)}, histories, 7);
  EXPECT_EQ(two.tunnels[0].rxBytes, 50u);
  // The generation is the same, so the flow is the one kept from the first read, while the byte
  // count is new.
  EXPECT_EQ(two.tunnels[0].flow, one.tunnels[0].flow);

  // The histories are read again: every rate comes from the new samples,
  // and a tunnel left out of them loses its flow.
  histories = {{"wg1", {{100, 0, 0}, {110, 0, 800}}}};
  // Generation 8 makes the reader use the new map. wg1 now sends 800 bytes over 10 seconds, 80 per
  // second, and wg0, no longer listed, has no flow.
  const StatusReading three = reader.read(first, histories, 8);
  EXPECT_FALSE(three.tunnels[0].flow);
  ASSERT_TRUE(three.tunnels[1].flow);
  EXPECT_EQ(three.tunnels[1].flow->sent, std::vector<double>{80});
  EXPECT_FALSE(three.tunnels[2].flow);
}

TEST(StatusReaderFlows, AnyChangeOfGenerationCounts) {
  // The generation is a name, not a count: going back to an earlier number
  // still means new histories.
  StatusReader reader;
  const std::vector<Proto::TunnelState> tunnels{tunnelNamed("wg0", 0)};
  const StatusReader::Histories slow{{"wg0", {{0, 0, 0}, {10, 100, 0}}}};
  const StatusReader::Histories fast{{"wg0", {{0, 0, 0}, {10, 900, 0}}}};
  // slow gives 100 bytes over 10 seconds, 10 per second, and fast gives 90. Moving from 5 to 4 and
  // back to 5 recomputes each time, so no flow is reused across a change.
  EXPECT_EQ(reader.read(tunnels, slow, 5).tunnels[0].flow->current, 10);
  EXPECT_EQ(reader.read(tunnels, fast, 4).tunnels[0].flow->current, 90);
  EXPECT_EQ(reader.read(tunnels, slow, 5).tunnels[0].flow->current, 10);
}

}  // namespace
