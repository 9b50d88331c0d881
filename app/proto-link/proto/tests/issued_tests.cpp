/*
 * Tests the Issued record's reader and writer. The checks cover the defaults taken when optional
 * keys are absent and what each rule set does with nulls, wrong types, out-of-range numbers,
 * duplicate keys and unknown keys. They also cover the nested renewal and paid records and the
 * exact text the writer produces. Rows of the ReadCase table go through checkBothRules, which
 * reads each input under both the app's rules and the tool's rules. A value that is read is
 * written and read again, and it must give the same text.
 */
#include <gtest/gtest.h>

#include "cases.hpp"

namespace Proto {
namespace {
using testing::checkBothRules;
using testing::ReadCase;
using testing::reads;
using testing::written;

// The four keys every Issued needs: removing term_ends_at is refused under both rules. issued()
// splices extra keys in after them, so each addition must begin with a comma.
const std::string base = R"("id":"t1","region":"fra","region_label":"Frankfurt","term_ends_at":1700000000)";
std::string issued(const std::string& more = "") { return "{" + base + more + "}"; }

// Absent optional keys still come out in the written text, in a fixed order, as null or as empty
// lists and false.
TEST(IssuedReading, BareTermTakesItsDefaultsAndWritesAllTwelveKeys) {
  for (Rules rules : {Rules::app, Rules::tool}) {
    auto r = decode<Issued>(issued(), rules);
    ASSERT_TRUE(r) << r.error().describe();
    EXPECT_EQ(r->id, "t1");
    EXPECT_EQ(r->regionLabel, "Frankfurt");
    EXPECT_EQ(r->termEndsAt, 1700000000u);
    // Defaults for absent keys: 365 days and one leg.
    EXPECT_EQ(r->termDays, 365u);
    EXPECT_EQ(r->legs, 1u);
    EXPECT_FALSE(r->renewal);
    EXPECT_FALSE(r->privateDns);
    EXPECT_TRUE(r->dns.empty() && r->allow.empty() && r->block.empty());
    EXPECT_FALSE(r->paid);
    EXPECT_EQ(written(*r),
              R"({"id":"t1","region":"fra","region_label":"Frankfurt","term_ends_at":1700000000,"term_days":365,)"
              R"("legs":1,"renewal":null,"private_dns":false,"dns":[],"allow":[],"block":[],"paid":null})");
  }
}

TEST(IssuedReading, RulesPerProgram) {
  // Each row gives a name and an input, then what the app expects and then what the tool expects.
  // That is either `reads`, or words from the refusal. The app takes null for a defaulted key as
  // the default, while the tool refuses it. The app also takes 5.0 as a whole number, and both
  // refuse 5.5.
  const ReadCase cases[] = {
      {"no term end", R"({"id":"t1","region":"fra","region_label":"F"})", "term_ends_at",
       "missing field `term_ends_at`"},
      {"id null", R"({"id":null,"region":"fra","region_label":"F","term_ends_at":1})", "id",
       "invalid type: null, expected a string"},
      {"term_days null", issued(R"(,"term_days":null)"), reads, "invalid type: null, expected u32"},
      {"legs null", issued(R"(,"legs":null)"), reads, "invalid type: null, expected u32"},
      {"private_dns null", issued(R"(,"private_dns":null)"), reads, "invalid type: null, expected a boolean"},
      {"dns null", issued(R"(,"dns":null)"), reads, "invalid type: null, expected a sequence"},
      {"allow null", issued(R"(,"allow":null)"), reads, "invalid type: null, expected a sequence"},
      {"block null", issued(R"(,"block":null)"), reads, "invalid type: null, expected a sequence"},
      {"renewal null", issued(R"(,"renewal":null)"), reads, reads},
      {"renewal empty", issued(R"(,"renewal":{})"), "legs", "missing field `legs`"},
      {"renewal without days", issued(R"(,"renewal":{"legs":2,"from":5})"), reads, reads},
      {"paid minimal", issued(R"(,"paid":{"tx":"0x1","amount":"10","from":"0xa"})"), reads, reads},
      {"paid amount as number", issued(R"(,"paid":{"tx":"0x1","amount":10,"from":"0xa"})"), "amount",
       "invalid type: integer `10`, expected a string"},
      {"paid chain null", issued(R"(,"paid":{"tx":"0x1","amount":"1","from":"0xa","chain":null})"), reads,
       "invalid type: null, expected a string"},
      {"term end as text", R"({"id":"t","region":"r","region_label":"l","term_ends_at":"1"})", "u64",
       "invalid type: string \"1\", expected u64"},
      {"term end negative", R"({"id":"t","region":"r","region_label":"l","term_ends_at":-5})", "out of range",
       "invalid value: integer `-5`, expected u64"},
      {"term end past u64", R"({"id":"t","region":"r","region_label":"l","term_ends_at":18446744073709551616})",
       "out of range", "invalid value: integer `18446744073709551616`, expected u64"},
      {"term days past u32", issued(R"(,"term_days":4294967296)"), "out of range",
       "invalid value: integer `4294967296`, expected u32"},
      {"term days 5.0", issued(R"(,"term_days":5.0)"), reads, "invalid type: floating point `5.0`, expected u32"},
      {"term days 5.5", issued(R"(,"term_days":5.5)"), "whole", "invalid type: floating point `5.5`, expected u32"},
      {"unknown keys at every level",
       issued(
           R"(,"x":{"y":1},"renewal":{"legs":1,"from":2,"z":[]},"paid":{"tx":"a","amount":"b","from":"c","w":null})"),
       reads, reads},
      {"id twice", issued(R"(,"id":"t2")"), "duplicate", "duplicate field `id`"},
      {"record as list", "[]", "object", "invalid type: sequence, expected struct Issued"},
      {"renewal as text", issued(R"(,"renewal":"soon")"), "object",
       "invalid type: string \"soon\", expected struct Renewal"},
      {"paid as number", issued(R"(,"paid":1)"), "object", "invalid type: integer `1`, expected struct Seen"},
  };
  // Each row is checked under both rule sets.
  for (const auto& c : cases) checkBothRules<Issued>(c);
}

TEST(IssuedReading, NestedValuesAndLargestTime) {
  // No rule set is passed here. Since term_days:null is accepted, and the tool's rules refuse it,
  // the default rules are the app's.
  auto r = decode<Issued>(issued(R"(,"renewal":{"legs":2,"from":5},"paid":{"tx":"0x1","amount":"10.50","from":"0xa"},)"
                                 R"("term_days":null,"dns":["ads","malware"],"allow":["a.example"])"));
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->renewal);
  EXPECT_EQ(r->renewal->legs, 2u);
  EXPECT_EQ(r->renewal->from, 5u);
  // A renewal with no days takes the same 365 default as the term.
  EXPECT_EQ(r->renewal->days, 365u);
  ASSERT_TRUE(r->paid);
  EXPECT_EQ(r->paid->amount, "10.50");
  // Absent paid keys take defaults: block 0 and an empty chain.
  EXPECT_EQ(r->paid->atBlock, 0u);
  EXPECT_EQ(r->paid->chain, "");
  EXPECT_EQ(r->termDays, 365u);
  EXPECT_EQ(r->dns, (std::vector<std::string>{"ads", "malware"}));

  // 18446744073709551615 is the largest u64. It must read exactly and be written back digit for
  // digit, with no rounding through a double.
  auto largest = decode<Issued>(R"({"id":"t","region":"r","region_label":"l","term_ends_at":18446744073709551615})",
                                Rules::tool);
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->termEndsAt, UINT64_MAX);
  EXPECT_NE(written(*largest).find(R"("term_ends_at":18446744073709551615,)"), std::string::npos);
}

TEST(IssuedWriting, RecordsReadAreWrittenWithoutUnknownKeys) {
  // Unknown keys, at the top level and inside paid, are dropped. The absent paid keys are then
  // written with their defaults.
  auto r = decode<Issued>(issued(R"(,"extra":"gone","paid":{"tx":"a","amount":"b","from":"c","more":1})"));
  ASSERT_TRUE(r);
  std::string out = written(*r);
  EXPECT_EQ(out.find("extra"), std::string::npos);
  EXPECT_EQ(out.find("more"), std::string::npos);
  EXPECT_NE(out.find(R"("paid":{"tx":"a","amount":"b","from":"c","at_block":0,"chain":"","link":""})"),
            std::string::npos);
  // What is written reads back to the same text under both rule sets.
  for (Rules rules : {Rules::app, Rules::tool}) {
    auto again = decode<Issued>(out, rules);
    ASSERT_TRUE(again);
    EXPECT_EQ(written(*again), out);
  }
}

}  // namespace
}  // namespace Proto
