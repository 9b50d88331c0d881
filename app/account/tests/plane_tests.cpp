/*
 * Checks the account control plane's rules and stored state through table-driven cases. The rules
 * covered are the sentence each sync outcome shows, bracket depth counted in JSON text before it
 * is parsed, the retry back-off sequence, inserting a private key after an interface header, and
 * picking the address out of a config. The store cases build a Plane over Keys with an in-memory
 * store, MemoryDefaults and a stepped clock. They then check which ids count as fresh, and which
 * privacy states survive being written by one Plane and read back by a second Plane over the same
 * defaults.
 */
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_store.hpp"
#include "account/plane.hpp"
#include "account/plane_json.hpp"

namespace {

// Every failed outcome shows the same sentence, whatever its Missed, except a failure whose Missed
// is key(), which asks the user to confirm; a count of 1 takes the singular "tunnel".
TEST(SyncedWords, ByOutcome) {
  const std::pair<Synced, const char*> cases[] = {
      {Synced::syncing(), "Syncing purchased tunnels\u2026"},
      {Synced::nothingNew(), "No new tunnels."},
      {Synced::arrived(1), "1 tunnel arrived."},
      {Synced::arrived(3), "3 tunnels arrived."},
      {Synced{Synced::Kind::failed, 0, std::nullopt}, "Request failed, try again later."},
      {Synced::failed(std::nullopt), "Request failed, try again later."},
      {Synced::failed(Missed::unreached()), "Request failed, try again later."},
      {Synced::failed(Missed::refused(401)), "Request failed, try again later."},
      {Synced::failed(Missed::key()), "Couldn\u2019t confirm it\u2019s you. Try again, and confirm when asked."},
  };
  for (const auto& [synced, words] : cases) EXPECT_EQ(synced.words(), words);
  // arrivedAny follows the kind, not the count: arrived(0) still counts as arrived, while
  // nothingNew does not.
  EXPECT_TRUE(Synced::arrived(0).arrivedAny());
  EXPECT_FALSE(Synced::nothingNew().arrivedAny());
}

TEST(PlaneJson, NestingIsCountedOutsideStringsOnly) {
  struct Case {
    std::string text;
    int most;
    bool within;
  };
  // Each case gives the text, the deepest nesting allowed and whether the text stays within it.
  // Brackets inside strings are not counted, even after an escaped quote. In the fifth case the
  // string holds only an escaped backslash, so the next quote closes it and the three brackets
  // after it count, reaching depth 4. Stray closers do not make later openers count deeper:
  // "[]]]][[" stays within 1.
  const Case cases[] = {
      {R"({"a":[1,{"b":[]}]})", 4, true},
      {R"({"a":[1,{"b":[]}]})", 3, false},
      {R"({"a":"[[[[[[{{{{"})", 1, true},
      {R"({"a":"\"[[[[","b":[]})", 2, true},
      {R"({"a":"\\",[[[]]]})", 3, false},
      {"[]]]][[", 1, true},
      {std::string(planeAnswerDepth, '[') + std::string(planeAnswerDepth, ']'), planeAnswerDepth, true},
      {std::string(200'000, '[') + std::string(200'000, ']'), planeAnswerDepth, false},
  };
  for (const Case& c : cases) EXPECT_EQ(nestsWithin(c.text, c.most), c.within) << c.text.substr(0, 40);
  // planeJson gives a discarded value for text nested deeper than planeAnswerDepth instead of
  // parsing 200000 levels; shallow text comes out the same as nlohmann::json::parse.
  EXPECT_TRUE(planeJson(std::string(200'000, '[') + std::string(200'000, ']')).is_discarded());
  EXPECT_EQ(planeJson(R"({"a":[[1]]})"), nlohmann::json::parse(R"({"a":[[1]]})"));
}

TEST(PlaneRules, BackOffDoublesUpToFiveMinutes) {
  std::vector<double> waits;
  std::optional<double> last;
  // Each call is fed the previous wait: starting from none gives 5, each later wait doubles, and
  // 160 doubled to 320 is held at 300.
  for (int i = 0; i < 9; ++i) waits.push_back(*(last = Plane::nextStep(last)));
  EXPECT_EQ(waits, (std::vector<double>{5, 10, 20, 40, 80, 160, 300, 300, 300}));
  EXPECT_EQ(Plane::nextStep(2.5), 5) << "a failure after a fixed hold";
}

TEST(PlaneRules, KeyedAfterTheInterfaceHeaderHoweverItIsWritten) {
  // PrivateKey goes on the line right after the first header reading [Interface] in any case,
  // after leading comments and with spaces around it. CRLF endings come out as LF, a second header
  // is left alone, and text without the header, empty text included, comes back as given.
  const std::pair<std::string, std::string> cases[] = {
      {"[Interface]\nDNS = 1.1.1.1\n\n[Peer]\nPublicKey = P\n",
       "[Interface]\nPrivateKey = K=\nDNS = 1.1.1.1\n\n[Peer]\nPublicKey = P\n"},
      {"[Interface]\r\nDNS = 1.1.1.1\r\n[Peer]\r\n", "[Interface]\nPrivateKey = K=\nDNS = 1.1.1.1\n[Peer]\n"},
      {"[interface]\nDNS = 1.1.1.1", "[interface]\nPrivateKey = K=\nDNS = 1.1.1.1"},
      {"# note\n  [Interface]  \nDNS = x", "# note\n  [Interface]  \nPrivateKey = K=\nDNS = x"},
      {"[Interface]\n[Interface]\n", "[Interface]\nPrivateKey = K=\n[Interface]\n"},
      {"[Peer]\nPublicKey = P\n", "[Peer]\nPublicKey = P\n"},  // installed unchanged
      {"", ""},
  };
  for (const auto& [config, keyed] : cases) EXPECT_EQ(Plane::keyed(config, "K="), keyed) << config;
}

TEST(PlaneRules, AddressIsTheFirstEntryOfTheFirstAddressLine) {
  // Only a line beginning, after spaces, with exactly "Address" and then "=" counts, and only the
  // first such line. The value after the first "=" is split at commas and the first non-blank
  // piece is taken, then cut at "/" as the cases show. A value of only commas or nothing,
  // lowercase "address", or a line starting with "=" gives none.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"[Interface]\nAddress = 10.64.12.9/32\n", "10.64.12.9"},
      {"Address=10.0.0.1/32, fd00::1/128\nAddress = 10.9.9.9/32", "10.0.0.1"},
      {"  Address \t=  \t10.0.0.2  ", "10.0.0.2"},
      {"Address = fd00::2/128", "fd00::2"},
      {"Address = , 10.0.0.3/32", "10.0.0.3"},
      {"Address = 10.0.0.4", "10.0.0.4"},
      {"Address = /32", "32"},  // empty pieces before the "/" are dropped
      {"Address = /", ""},
      {"Address = ,,", std::nullopt},
      {"Address =", std::nullopt},
      {"address = 10.0.0.5/32", std::nullopt},
      {"Address = a = b", "a = b"},
      {"=Address = 10.0.0.6", std::nullopt},
      {"DNS = 10.0.0.7\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [config, address] : cases) EXPECT_EQ(Plane::address(config), address) << config;
}

TEST(PlaneStore, FreshIdsAreLowerCasedAndWrittenBackOnlyWhenOneLeaves) {
  // Keys gets an in-memory store, an executor that drops every job it is given, and default
  // remaining parts, so nothing Keys posts ever runs here.
  Keys keys(nullptr, std::make_unique<MemoryStore>(std::make_shared<MemoryShelf>()), [](seams::Job) {}, {});
  MemoryDefaults defaults;
  seams::SteppedTimeline clock;
  defaults.setTexts(Plane::freshKey, {"AbC", "def"});
  Plane plane(keys, defaults, clock);
  // Ids stored as "AbC" read back lowercased.
  EXPECT_EQ(plane.fresh(), (std::set<std::string>{"abc", "def"}));
  // Seeing an id that is not fresh writes nothing; seeing "ABC" matches "abc" in any case and
  // writes back only the ids left.
  const int writes = defaults.writes;
  plane.seen("other");
  EXPECT_EQ(defaults.writes, writes);
  plane.seen("ABC");
  EXPECT_EQ(defaults.texts(Plane::freshKey), (std::optional<std::vector<std::string>>{{"def"}}));
}

TEST(PlaneStore, PrivacyByIdInAnyCaseElseFresh) {
  Keys keys(nullptr, std::make_unique<MemoryStore>(std::make_shared<MemoryShelf>()), [](seams::Job) {}, {});
  MemoryDefaults defaults;
  seams::SteppedTimeline clock;
  Plane plane(keys, defaults, clock);
  // An id with nothing kept reads as PrivacyState::fresh(); a state kept under "X1" is found again
  // under "x1".
  EXPECT_EQ(plane.privacy("X1"), PrivacyState::fresh());
  PrivacyState off;
  plane.keepPrivacy("X1", off);
  EXPECT_EQ(plane.privacy("x1"), off);
}

TEST(PlaneStore, PrivacyIsReadOnceAndWrittenWhole) {
  Keys keys(nullptr, std::make_unique<MemoryStore>(std::make_shared<MemoryShelf>()), [](seams::Job) {}, {});
  MemoryDefaults defaults;
  seams::SteppedTimeline clock;
  const PrivacyState filtered{true, {"ads"}, {}, {"x.example"}};
  {
    // This Plane is destroyed at the closing brace, so the second Plane reads only what this one
    // wrote to the shared defaults.
    Plane plane(keys, defaults, clock);
    plane.keepPrivacy("A1", PrivacyState{});
    plane.keepPrivacy("B2", filtered);
  }
  Plane again(keys, defaults, clock);
  EXPECT_EQ(again.privacy("a1"), PrivacyState{});
  EXPECT_EQ(again.privacy("b2"), filtered);
  // A store that does not read whole starts empty.
  const std::string broken = R"({"a1":{"privateDns":false,"dns":[],"allow":[]}})";
  defaults.setBytes(Plane::privacyKey, Defaults::Bytes(broken.begin(), broken.end()));
  Plane empty(keys, defaults, clock);
  EXPECT_EQ(empty.privacy("a1"), PrivacyState::fresh());
}

}  // namespace
