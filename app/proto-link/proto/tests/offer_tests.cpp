/*
 * Tests reading and writing of the Offer record and its nested regions, terms, DNS kinds, wallets
 * and tokens. It also covers QuoteAsk, Quote, Payment and DnsKind values. A region's sale is one
 * of the texts open, codes or shut, matched by exact case. The table records where the app's rules
 * and the tool's rules part: the app fills defaults for nulls, and only the tool turns a boolean
 * sale into a Sale. The writing tests fix the key order and what absent values become, and they
 * show that a NaN coordinate cannot be written.
 */
#include <gtest/gtest.h>

#include "cases.hpp"

namespace Proto {
namespace {
using testing::checkBothRules;
using testing::ReadCase;
using testing::reads;
using testing::written;

// Builds the smallest offer: the four keys without which it is refused, such as legs. `more` is
// spliced in before the closing brace.
std::string offer(const std::string& more = "") {
  return R"({"regions":[],"term_days":365,"price":"49.00","legs":1)" + more + "}";
}
// A region without sale, which is required, so callers must add it (or leave it out on purpose)
// through `more`.
std::string region(const std::string& more) {
  return R"({"code":"fra","label":"Frankfurt","lat":50,"lon":8.68)" + more + "}";
}
std::string offerWithRegion(const std::string& more) {
  return R"({"regions":[)" + region(more) + R"(],"term_days":365,"price":"49.00","legs":1})";
}

TEST(OfferReading, MinimalOfferAndRegionDefaults) {
  for (Rules rules : {Rules::app, Rules::tool}) {
    auto o = decode<Offer>(offer(), rules);
    ASSERT_TRUE(o) << o.error().describe();
    EXPECT_TRUE(o->terms.empty() && o->dns.empty() && o->wallets.empty());
    EXPECT_EQ(o->cryptoLink, "");
    EXPECT_EQ(o->promotionsLink, "");
    EXPECT_EQ(o->price, "49.00");

    auto r = decode<Region>(region(R"(,"sale":"codes")"), rules);
    ASSERT_TRUE(r);
    // The whole number 50 in the text reads as a double.
    EXPECT_EQ(r->lat, 50.0);
    EXPECT_EQ(r->lon, 8.68);
    EXPECT_EQ(r->sale, Sale::codes);
    EXPECT_EQ(r->callout, "");
    EXPECT_FALSE(r->closing || r->costly);
  }
}

TEST(OfferReading, RulesPerProgram) {
  // sale:true and sale:false are refused by the app and read by the tool. Null, a number, or a
  // text other than the three exact words is refused by both.
  const ReadCase cases[] = {
      {"no legs", R"({"regions":[],"term_days":365,"price":"1"})", "legs", "missing field `legs`"},
      {"sale Codes", offerWithRegion(R"(,"sale":"Codes")"), "Codes", "Codes is not open, codes or shut"},
      {"sale soon", offerWithRegion(R"(,"sale":"soon")"), "soon", "soon is not open, codes or shut"},
      {"sale true", offerWithRegion(R"(,"sale":true)"), "text", reads},
      {"sale false", offerWithRegion(R"(,"sale":false)"), "text", reads},
      {"sale null", offerWithRegion(R"(,"sale":null)"), "sale", "data did not match any variant of untagged enum Said"},
      {"sale number", offerWithRegion(R"(,"sale":1)"), "sale", "data did not match any variant of untagged enum Said"},
      {"no sale", offerWithRegion(""), "sale", "missing field `sale`"},
      {"callout null", offerWithRegion(R"(,"sale":"open","callout":null)"), reads,
       "invalid type: null, expected a string"},
      {"closing null", offerWithRegion(R"(,"sale":"open","closing":null)"), reads,
       "invalid type: null, expected a boolean"},
      {"costly null", offerWithRegion(R"(,"sale":"open","costly":null)"), reads,
       "invalid type: null, expected a boolean"},
      {"terms null", offer(R"(,"terms":null)"), reads, "invalid type: null, expected a sequence"},
      {"dns null", offer(R"(,"dns":null)"), reads, "invalid type: null, expected a sequence"},
      {"wallets null", offer(R"(,"wallets":null)"), reads, "invalid type: null, expected a sequence"},
      {"crypto link null", offer(R"(,"crypto_link":null)"), reads, "invalid type: null, expected a string"},
      {"promotions link null", offer(R"(,"promotions_link":null)"), reads, "invalid type: null, expected a string"},
      {"fee null", offer(R"(,"wallets":[{"chain":"eth","label":"Ethereum","fee":null}])"), reads,
       "invalid type: null, expected a string"},
      {"fee unit null", offer(R"(,"wallets":[{"chain":"eth","label":"E","fee_unit":null}])"), reads,
       "invalid type: null, expected a string"},
      {"fee worth null", offer(R"(,"wallets":[{"chain":"eth","label":"E","fee_worth":null}])"), reads,
       "invalid type: null, expected a string"},
      {"tokens null", offer(R"(,"wallets":[{"chain":"eth","label":"E","tokens":null}])"), reads,
       "invalid type: null, expected a sequence"},
      {"contract null",
       offer(R"(,"wallets":[{"chain":"eth","label":"E","tokens":[{"code":"u","label":"U","contract":null}]}])"), reads,
       "invalid type: null, expected a string"},
      {"dns kind without on", offer(R"(,"dns":[{"code":"ads","label":"Ads"}])"), "on", "missing field `on`"},
      {"term as float", offer(R"(,"terms":[{"days":30.0,"price":"5"}])"), reads,
       "invalid type: floating point `30.0`, expected u32"},
      {"lat as text",
       R"({"regions":[{"code":"c","label":"l","lat":"50","lon":1,"sale":"open"}],"term_days":1,"price":"1","legs":1})",
       "number", "invalid type: string \"50\", expected f64"},
      {"price as number", R"({"regions":[],"term_days":365,"price":49,"legs":1})", "price",
       "invalid type: integer `49`, expected a string"},
      {"unknown keys everywhere",
       offer(R"(,"new":1,"wallets":[{"chain":"c","label":"l","x":2,"tokens":[{"code":"a","label":"b","y":3}]}])"),
       reads, reads},
      {"region twice keyed", offerWithRegion(R"(,"sale":"open","code":"x")"), "duplicate", "duplicate field `code`"},
  };
  // After the table, the tool's reading of a boolean sale is pinned down: true becomes open and
  // false becomes shut.
  for (const auto& c : cases) checkBothRules<Offer>(c);
  EXPECT_EQ(decode<Region>(region(R"(,"sale":true)"), Rules::tool).value().sale, Sale::open);
  EXPECT_EQ(decode<Region>(region(R"(,"sale":false)"), Rules::tool).value().sale, Sale::shut);
}

TEST(OfferWriting, EveryKeyAndNullsForMissingQuoteTexts) {
  // days is the only key a QuoteAsk needs: points defaults to empty and tunnel and code to none.
  // Those three are written as an empty list and nulls.
  auto ask = decode<QuoteAsk>(R"({"days":30})");
  ASSERT_TRUE(ask);
  EXPECT_TRUE(ask->points.empty());
  EXPECT_FALSE(ask->tunnel || ask->code);
  EXPECT_EQ(written(*ask), R"({"points":[],"tunnel":null,"code":null,"days":30})");
  EXPECT_FALSE(decode<QuoteAsk>(R"({"points":[]})"));

  // A null term reads as an empty text. Each absent quote text (term, raise, off) is then written
  // as "", not as null.
  auto quote = decode<Quote>(R"({"price":"1","term":null})");
  ASSERT_TRUE(quote);
  EXPECT_EQ(written(*quote), R"({"price":"1","term":"","raise":"","off":""})");
  // chain and token alone do not make a Payment, so at least one more key is needed.
  EXPECT_FALSE(decode<Payment>(R"({"chain":"c","token":"t"})"));

  // DnsKind is built from code, label and the on flag, in that order.
  EXPECT_EQ(written(DnsKind("ads", "Ads", true)), R"({"code":"ads","label":"Ads","on":true})");
  Region r;
  r.code = "x";
  r.lat = 50.5;
  r.lon = -0.25;
  r.sale = Sale::shut;
  // The label is never set here, so it is written as the empty default. All eight region keys
  // appear.
  EXPECT_EQ(
      written(r),
      R"({"code":"x","label":"","lat":50.5,"lon":-0.25,"callout":"","sale":"shut","closing":false,"costly":false})");
  // JSON has no form for NaN, so encoding the region fails rather than producing text.
  r.lat = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(encode(r)) << "JSON has no form for a NaN coordinate";
}

}  // namespace
}  // namespace Proto
