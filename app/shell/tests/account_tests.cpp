#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_store.hpp"
#include "shell/account.hpp"

namespace {

TEST(SyncedWords, ByOutcome) {
  // Both "1 tunnel" and "3 tunnels" are listed, so that singular and plural wording are each
  // pinned.
  const std::pair<Synced, const char*> cases[] = {
      {Synced{Synced::Kind::syncing}, "Syncing purchased tunnels\u2026"},
      {Synced{Synced::Kind::nothingNew}, "No new tunnels."},
      {Synced::arrived(1), "1 tunnel arrived."},
      {Synced::arrived(3), "3 tunnels arrived."},
      {Synced{Synced::Kind::failed}, "Request failed, try again later."},
  };
  for (const auto& [synced, words] : cases) EXPECT_EQ(synced.words(), words);
  // arrived(0) still counts as an arrival, although nothing came; nothingNew does not.
  EXPECT_TRUE(Synced::arrived(0).arrivedAny());
  EXPECT_FALSE(Synced{Synced::Kind::nothingNew}.arrivedAny());
}

TEST(PlaneStandIn, FreshIdsAreLowerCasedAndWrittenBackOnlyWhenOneLeaves) {
  Keys keys(nullptr, std::make_unique<MemoryStore>(std::make_shared<MemoryShelf>()), [](seams::Job) {}, {});
  MemoryDefaults defaults;
  defaults.setTexts(Plane::freshKey, {"AbC", "def"});
  Plane plane(keys, defaults);
  // Ids are lower-cased as they are read, so "AbC" becomes "abc".
  EXPECT_EQ(plane.fresh(), (std::set<std::string>{"abc", "def"}));
  const int writes = defaults.writes;
  // An id outside the set changes nothing, and the write counter shows that nothing was written
  // back.
  plane.seen("other");
  EXPECT_EQ(defaults.writes, writes);
  // "ABC" matches "abc" in any case, so it is removed and only "def" is written back.
  plane.seen("ABC");
  EXPECT_EQ(defaults.texts(Plane::freshKey), (std::optional<std::vector<std::string>>{{"def"}}));
}

TEST(PlaneStandIn, PrivacyByIdInAnyCaseElseFresh) {
  Keys keys(nullptr, std::make_unique<MemoryStore>(std::make_shared<MemoryShelf>()), [](seams::Job) {}, {});
  MemoryDefaults defaults;
  Plane plane(keys, defaults);
  EXPECT_EQ(plane.privacy("X1"), PrivacyState::fresh());
  PrivacyState off;
  plane.keepPrivacy("X1", off);
  // A state kept under "X1" is found under "x1".
  EXPECT_EQ(plane.privacy("x1"), off);
}

TEST(PlaneStandIn, PrivacyIsReadOnceAndWrittenWhole) {
  Keys keys(nullptr, std::make_unique<MemoryStore>(std::make_shared<MemoryShelf>()), [](seams::Job) {}, {});
  MemoryDefaults defaults;
  const PrivacyState filtered{true, {"ads"}, {}, {"x.example"}};
  {
    // The scope destroys this plane before the next one reads, so the second plane sees only what
    // reached the defaults.
    Plane plane(keys, defaults);
    plane.keepPrivacy("A1", PrivacyState{});
    plane.keepPrivacy("B2", filtered);
  }
  Plane again(keys, defaults);
  EXPECT_EQ(again.privacy("a1"), PrivacyState{});
  EXPECT_EQ(again.privacy("b2"), filtered);
  // A store that does not read whole starts empty.
  const std::string broken = R"({"a1":{"privateDns":false,"dns":[],"allow":[]}})";
  defaults.setBytes(Plane::privacyKey, Defaults::Bytes(broken.begin(), broken.end()));
  Plane empty(keys, defaults);
  EXPECT_EQ(empty.privacy("a1"), PrivacyState::fresh());
}

}  // namespace
