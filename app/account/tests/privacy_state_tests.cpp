// The DNS privacy rules as tables: the domain test, the refusal and its
// order, the comparison of running and asked values, the stored record and
// the store that reads it whole or not at all.

#include "account/privacy_state.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using List = std::vector<std::string>;

// Builds `count` copies of one entry, to reach the 255-entry list bound and one past it.
List many(std::size_t count, const std::string& entry = "news.example") { return List(count, entry); }

// In this table a domain has at least two labels of ASCII letters, digits or inner hyphens, up to
// 63 characters each, with no empty label. A wildcard is allowed only as a leading "*." before at
// least two labels, so "*.example" fails. Case does not matter, and a dotted IP passes.
TEST(PrivacyDomain, TheSyntaxTable) {
  struct Case {
    std::string text;
    bool domain;
  };
  const std::string label63(63, 'a');
  const std::string label64(64, 'a');
  std::string longName;
  // 100 × "abc." plus "example" makes a 407-character name; the table expects it to pass, so the
  // test holds no cap on the whole name's length.
  for (int i = 0; i < 100; ++i) longName += "abc.";
  longName += "example";
  const std::vector<Case> cases = {
      {"news.example", true},
      {"*.news.example", true},
      {"*.example", false},
      {"*", false},
      {"**.news.example", false},
      {"a*.news.example", false},
      {"news.*.example", false},
      {"news.example.", false},
      {".news.example", false},
      {"news..example", false},
      {"-a.example", false},
      {"a-.example", false},
      {"a-b.example", true},
      {"xn--bcher-kva.example", true},
      {"a.b", true},
      {"NEWS.EXAMPLE", true},
      {"10.0.0.1", true},
      {"b\xC3\xBC"
       "cher.example",
       false},
      {"news_site.example", false},
      {"news example.test", false},
      {"example", false},
      {"", false},
      {"*.", false},
      {label63 + ".example", true},
      {label64 + ".example", false},
      {longName, true},
  };
  for (const Case& c : cases) EXPECT_EQ(PrivacyState::looksLikeDomain(c.text), c.domain) << c.text;
}

// The checks run in a fixed order: the 255 count across both lists first, even over invalid
// entries, then invalid entries, allow before block, then an entry on both lists. Entries are
// checked as stored, untrimmed, and overlap is exact string equality.
TEST(PrivacyRefusal, TheRefusalTable) {
  struct Case {
    const char* what;
    PrivacyState state;
    std::optional<std::string> refusal;
  };
  const std::string count = "A list holds at most 255 domains";
  const std::vector<Case> cases = {
      {"fresh", PrivacyState::fresh(), std::nullopt},
      {"all empty, off", PrivacyState{}, std::nullopt},
      {"255 allowed", {true, {}, many(255), {}}, std::nullopt},
      {"255 and 255", {true, {}, many(255, "a.example"), many(255, "b.example")}, std::nullopt},
      {"256 allowed", {true, {}, many(256), {}}, count},
      {"256 blocked", {true, {}, {}, many(256)}, count},
      {"256 invalid entries: the count first", {true, {}, many(256, "bad"), {}}, count},
      {"invalid in both: allow's is reported", {true, {}, {"ok.example", "bad_a"}, {"bad_b"}}, "bad_a is not a domain"},
      {"invalid in block", {true, {}, {"ok.example"}, {"x.example", "nope"}}, "nope is not a domain"},
      {"the entry as stored", {true, {}, {" News.example"}, {}}, " News.example is not a domain"},
      {"on both lists", {true, {}, {"a.example", "news.example"}, {"news.example"}}, "news.example is on both lists"},
      {"exact: case differs", {true, {}, {"News.example"}, {"news.example"}}, std::nullopt},
      {"exact: wildcard differs", {true, {}, {"*.news.example"}, {"news.example"}}, std::nullopt},
      {"private DNS off is checked the same", {false, {}, {"bad"}, {}}, "bad is not a domain"},
      {"codes are not checked", {true, {"nonsense", "ads", "ads"}, {}, {}}, std::nullopt},
      {"repeats allowed", {true, {}, {"a.example", "a.example"}, {}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.state.refusal(), c.refusal) << c.what;
}

// `resolvesLike` treats two off states as alike whatever their lists. Otherwise it compares codes
// as sets, and allow and block separately, ignoring order, repeats, case and a leading "*.".
TEST(PrivacyResolves, TheComparisonTableBothWays) {
  struct Case {
    const char* what;
    PrivacyState a;
    PrivacyState b;
    bool alike;
  };
  const std::vector<Case> cases = {
      {"both off, lists differ", {false, {"ads"}, {"a.example"}, {}}, {false, {}, {}, {"b.example"}}, true},
      {"on and off", {true, {}, {}, {}}, {false, {}, {}, {}}, false},
      {"kinds as sets", {true, {"ads", "tracking"}, {}, {}}, {true, {"tracking", "ads", "ads"}, {}, {}}, true},
      {"kinds differ", {true, {"ads"}, {}, {}}, {true, {"ads", "adult"}, {}, {}}, false},
      {"wildcard and case", {true, {}, {"*.News.example"}, {}}, {true, {}, {"news.example"}, {}}, true},
      {"block differs", {true, {}, {}, {}}, {true, {}, {}, {"news.example"}}, false},
      {"allow is not block", {true, {}, {"news.example"}, {}}, {true, {}, {}, {"news.example"}}, false},
      {"repeats and order",
       {true, {}, {"b.example", "a.example", "a.example"}, {}},
       {true, {}, {"a.example", "b.example"}, {}},
       true},
  };
  // Each row runs in both directions, so the comparison must be symmetric.
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.resolvesLike(c.b.privateDns, c.b.dns, c.b.allow, c.b.block), c.alike) << c.what;
    EXPECT_EQ(c.b.resolvesLike(c.a.privateDns, c.a.dns, c.a.allow, c.a.block), c.alike) << c.what << " (reversed)";
  }
}

// `offered()` is in code order here, while the editor lists its switches in label order.
TEST(PrivacyKinds, TheEightOfferedInOrder) {
  std::vector<std::string> codes;
  for (const auto& kind : PrivacyKind::offered()) codes.push_back(kind.code);
  EXPECT_EQ(codes, (List{"ads", "tracking", "threats", "adult", "piracy", "gambling", "drugs", "videosocial"}));
  EXPECT_EQ(PrivacyKind::offered().front().label, "Ads & popups");
  EXPECT_EQ(PrivacyKind::offered().back().label, "Video social apps");
}

// A tunnel's record in the store: one JSON object with all four members.
// Reading needs all four with their types; other members are ignored.
TEST(PrivacyRecord, ReadsOnlyWholeRecords) {
  // The saver receives the whole store as JSON, with members in alphabetical order.
  const PrivacyState state{true, {"ads"}, {"a.example"}, {"b.example"}};
  std::string saved;
  PrivacyStore store(std::nullopt, [&](const std::string& text) { saved = text; });
  store.keep("t", state);
  EXPECT_EQ(saved, R"({"t":{"allow":["a.example"],"block":["b.example"],"dns":["ads"],"privateDns":true}})");
  EXPECT_EQ(PrivacyStore::read(saved), (std::map<std::string, PrivacyState>{{"t", state}}));
  struct Case {
    const char* text;
    bool reads;
  };
  // A record reads with extra members but fails if one of the four is missing or null, has the
  // wrong type, or holds a non-string array element.
  const std::vector<Case> cases = {
      {R"({"privateDns":false,"dns":[],"allow":[],"block":[]})", true},
      {R"({"privateDns":false,"dns":[],"allow":[],"block":[],"extra":1})", true},
      {R"({"privateDns":false,"dns":[],"allow":[]})", false},
      {R"({"privateDns":"yes","dns":[],"allow":[],"block":[]})", false},
      {R"({"privateDns":true,"dns":[1],"allow":[],"block":[]})", false},
      {R"({"privateDns":true,"dns":[],"allow":{},"block":[]})", false},
      {R"({"privateDns":true,"dns":null,"allow":[],"block":[]})", false},
      {R"([])", false},
      {R"(not json)", false},
  };
  // Each case is wrapped as the record under "t", so one bad record makes the whole read empty.
  for (const Case& c : cases)
    EXPECT_EQ(PrivacyStore::read(std::string(R"({"t":)") + c.text + "}").has_value(), c.reads) << c.text;
}

// Ids are lower-cased both when kept and when looked up, and an unknown id gives the fresh state.
TEST(PrivacyStore, KeysByLowerCasedIdAndWritesTheWholeObject) {
  std::vector<std::string> saved;
  PrivacyStore store(std::nullopt, [&](const std::string& text) { saved.push_back(text); });
  EXPECT_EQ(store.privacy("ABC"), PrivacyState::fresh());
  const PrivacyState off{false, {}, {}, {}};
  const PrivacyState filtered{true, {"ads"}, {}, {"x.example"}};
  store.keep("ABC", off);
  store.keep("def", filtered);
  EXPECT_EQ(store.privacy("abc"), off);
  EXPECT_EQ(store.privacy("DEF"), filtered);
  // Each `keep` calls the saver once.
  ASSERT_EQ(saved.size(), 2u);
  // The last write holds both; read back it gives the same store.
  const auto read = PrivacyStore::read(saved.back());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 2u);
  EXPECT_EQ(read->at("abc"), off);
  // A store built from saved text with an empty saver reads back the same records.
  PrivacyStore again(saved.back(), {});
  EXPECT_EQ(again.privacy("Def"), filtered);
}

// Reading is all or nothing: one record missing "block" empties the store, including the good
// "aaa".
TEST(PrivacyStore, StartsEmptyWhenAnyPartFailsToRead) {
  const std::string good = R"({"privateDns":false,"dns":[],"allow":[],"block":[]})";
  struct Case {
    const char* what;
    std::optional<std::string> stored;
  };
  const std::vector<Case> cases = {
      {"absent", std::nullopt},
      {"not json", std::string("{")},
      {"not an object", std::string("[]")},
      {"one record lacks block", R"({"aaa":)" + good + R"(,"bbb":{"privateDns":false,"dns":[],"allow":[]}})"},
  };
  for (const Case& c : cases) {
    PrivacyStore store(c.stored, {});
    EXPECT_TRUE(store.states().empty()) << c.what;
    EXPECT_EQ(store.privacy("aaa"), PrivacyState::fresh()) << c.what;
  }
  // The control case: fresh has private DNS on, so reading false proves "aaa" came from the text.
  PrivacyStore whole(R"({"aaa":)" + good + "}", {});
  EXPECT_EQ(whole.privacy("aaa").privateDns, false);
}

}  // namespace
