/*
 * Tests AccountCodeState against PendingLinks, a fake link source that queues each request with
 * its callback so the test answers later, out of order or never. Cases cover appearing with zero,
 * one or several accounts, a late answer for an earlier pick, refusal and retry, repeated draws,
 * an answer after the state is destroyed, an immediate answer, and overKeys turning key reads into
 * links.
 */
#include "passphrase/account_code_state.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace {

using Shows = AccountCodeState::Shows;

// A link that answers only when the test says so, in any order.
struct PendingLinks {
  struct Asked {
    std::string id;
    std::function<void(std::optional<std::string>)> answer;
  };
  std::deque<Asked> asked;

  AccountCodeState::Link link() {
    // Captures this, so PendingLinks must outlive every state using the returned link.
    return [this](const std::string& id, std::function<void(std::optional<std::string>)> answer) {
      asked.push_back({id, std::move(answer)});
    };
  }
  // at() throws for a request never made, failing the test instead of reading past the deque.
  void answer(std::size_t index, std::optional<std::string> link) { asked.at(index).answer(std::move(link)); }
};

TEST(AccountCodeState, NoAccountsStaysIdle) {
  PendingLinks links;
  AccountCodeState state({}, links.link());
  state.appear();
  EXPECT_EQ(state.shows(), Shows::idle);
  EXPECT_FALSE(state.tiles());
  EXPECT_TRUE(links.asked.empty());
}

TEST(AccountCodeState, OneAccountIsAskedForOnAppearingWithoutTiles) {
  PendingLinks links;
  int changes = 0;
  AccountCodeState state({"A"}, links.link(), [&](bool) { ++changes; });
  EXPECT_EQ(state.shows(), Shows::idle);
  state.appear();
  EXPECT_FALSE(state.tiles());
  EXPECT_EQ(state.shows(), Shows::reading);
  ASSERT_EQ(links.asked.size(), 1u);
  EXPECT_EQ(links.asked[0].id, "A");
  links.answer(0, "LINK-A");
  EXPECT_EQ(state.shows(), Shows::drawn);
  EXPECT_EQ(state.drawn(), "LINK-A");
  // The change callback fires once on entering reading and once on drawing.
  EXPECT_EQ(changes, 2);
  // Appearing again keeps the choice and asks nothing more.
  state.appear();
  EXPECT_EQ(links.asked.size(), 1u);
}

TEST(AccountCodeState, LateAnswerForAnEarlierPickIsDropped) {
  PendingLinks links;
  AccountCodeState state({"A", "B", "C"}, links.link());
  EXPECT_TRUE(state.tiles());
  state.appear();
  EXPECT_EQ(state.chosen(), "A");
  state.pick("B");
  EXPECT_EQ(state.shows(), Shows::reading);
  ASSERT_EQ(links.asked.size(), 2u) << "a second pick asks at once; the first is not cancelled";
  links.answer(0, "LINK-A");
  EXPECT_EQ(state.shows(), Shows::reading) << "A's answer came after B was picked";
  EXPECT_FALSE(state.drawn());
  links.answer(1, std::nullopt);
  EXPECT_EQ(state.shows(), Shows::refused);
  EXPECT_EQ(state.chosen(), "B");
}

TEST(AccountCodeState, RefusalThenTryAgainAsksForTheSameAccount) {
  PendingLinks links;
  AccountCodeState state({"A", "B"}, links.link());
  state.appear();
  state.pick("B");
  // Index 1 is B's request, since appearing asked for A at index 0.
  links.answer(1, std::nullopt);
  ASSERT_EQ(state.shows(), Shows::refused);
  state.retry();
  EXPECT_EQ(state.shows(), Shows::reading);
  ASSERT_EQ(links.asked.size(), 3u);
  EXPECT_EQ(links.asked[2].id, "B");
  links.answer(2, "LINK-B");
  EXPECT_EQ(state.shows(), Shows::drawn);
  EXPECT_EQ(state.drawn(), "LINK-B");
}

TEST(AccountCodeState, PickingFromDrawnReadsAgainAndCountsEachLink) {
  PendingLinks links;
  AccountCodeState state({"A", "B"}, links.link());
  state.appear();
  links.answer(0, "LINK-A");
  EXPECT_EQ(state.draws(), 1u);
  state.pick("A");
  EXPECT_EQ(state.shows(), Shows::reading);
  EXPECT_FALSE(state.drawn());
  links.answer(1, "LINK-A");
  // draws counts answered links, not distinct ones.
  EXPECT_EQ(state.draws(), 2u) << "the same link again still makes a fresh card";
}

TEST(AccountCodeState, AnswerAfterThePanelIsGoneDoesNothing) {
  PendingLinks links;
  {
    AccountCodeState state({"A"}, links.link());
    state.appear();
  }
  // The state's scope has ended, so this passes only if its queued callback notices that it is
  // gone.
  links.answer(0, "LINK-A");  // must not touch the freed state
  SUCCEED();
}

TEST(AccountCodeState, AnAnswerGivenAtOnceDrawsAtOnce) {
  // The link answers inside the request itself, so appear() must already cope with a synchronous
  // answer.
  AccountCodeState state({"A"}, [](const std::string& id, auto answer) { answer("LINK-" + id); });
  state.appear();
  EXPECT_EQ(state.shows(), Shows::drawn);
  EXPECT_EQ(state.drawn(), "LINK-A");
}

TEST(AccountCodeState, LinksOverKeyReads) {
  struct Case {
    const char* what;
    std::optional<std::string> key;
    bool linked;
  };
  // Each case feeds a key read through overKeys; only the second case expects a link.
  const Case cases[] = {
      {"no key", std::nullopt, false},
      {"a 32-byte key", std::string(32, '\x11'), true},
      {"a key of another length", std::string(31, '\x11'), false},
      {"a key the curve refuses", std::string(32, '\0'), false},
  };
  for (const Case& c : cases) {
    std::string askedFor;
    const auto link = AccountCodeState::overKeys([&](const std::string& id, auto done) {
      askedFor = id;
      if (!c.key) return done(std::nullopt);
      // The key is copied into a SecretText sized to it before being handed on.
      SecretText secret(c.key->size());
      secret.text() = *c.key;
      done(std::move(secret));
    });
    // The outer optional tells "never answered" apart from "answered with no link".
    std::optional<std::optional<std::string>> answered;
    link("ID", [&](std::optional<std::string> answer) { answered = std::move(answer); });
    EXPECT_EQ(askedFor, "ID") << c.what;
    ASSERT_TRUE(answered) << c.what;
    EXPECT_EQ(answered->has_value(), c.linked) << c.what;
    if (c.linked) {
      // A link made from a key carries this fixed prefix.
      EXPECT_TRUE((*answered)->starts_with("BRAMBLECOT")) << **answered;
    }
  }
}

}  // namespace
