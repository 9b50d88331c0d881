// Generated hostile input for every reader: truncations, flipped bytes,
// inserted bytes and deep nesting, from a fixed seed. Each reader must give a
// value or a clean refusal; a value must write and read back.

#include <gtest/gtest.h>

#include <random>

#include "cases.hpp"

namespace Proto {
namespace {

const std::vector<std::string> seeds = {
    R"({"result":"status","updated_at":1,"daemon_version":"1.0","network":{"gateway_mac":"aa:bb","gateway_ip":"10.0.0.1","subnet":null},)"
    R"("ssid":"Caf\u00e9","cpu_ms":12,"tunnels":[{"name":"wg0","slot":1,"label":" Office ","desired_up":true,"actually_up":true,)"
    R"("reason":"override","policy_up":false,"auto_on":true,"allowed_ips":["0.0.0.0/0"],"default_route":true,)"
    R"("default_route_held_by":null,"collisions":[{"range":"10.0.0.0/8","against":"wg1","kind":"range_shared"}],)"
    R"("warnings":[{"kind":"mtu","other":null,"figure":1500,"instead":1420}],"dns_overridden_by":{"tunnel":"wg1"},)"
    R"("dns_held":"handshake","pre_up_failed":null,"last_handshake_age_secs":null,"latency_ms":20,"loss_permil":3,)"
    R"("rx_bytes":18446744073709551615,"tx_bytes":0,"up_since":1700000000,"issued":{"id":"i","region":"fra",)"
    R"("region_label":"F","term_ends_at":1,"term_days":30,"legs":2,"renewal":{"legs":1,"from":2,"days":3},)"
    R"("private_dns":true,"dns":["ads"],"allow":[],"block":["x"],"paid":{"tx":"t","amount":"1","from":"f",)"
    R"("at_block":4,"chain":"eth","link":"l"}}}]})",
    R"({"result":"offer","offer":{"regions":[{"code":"fra","label":"F","lat":50.11,"lon":-8.6e0,"callout":"",)"
    R"("sale":"open","closing":false,"costly":true}],"term_days":365,"price":"49","terms":[{"days":30,"price":"5"}],)"
    R"("legs":1,"dns":[{"code":"ads","label":"Ads","on":true}],"wallets":[{"chain":"eth","label":"E","fee":"1",)"
    R"("fee_unit":"g","fee_worth":"$","tokens":[{"code":"u","label":"U","contract":"0x"}]}],"crypto_link":"c",)"
    R"("promotions_link":"p"}})",
    R"({"result":"policies","policies":{"policies":{"wg0":{"auto_on":true,"except":[{"ssid":"Home","network":null}]}}}})",
    R"({"result":"keypair","material":{"local_private":"a","local_public":"b","remote_private":"c","remote_public":"d",)"
    R"("local_address":"e","remote_address":"f","remote_port":51820,"preshared":"g"}})",
    R"({"result":"error","message":"no such tunnel \"wg9\"\n\ud83d\ude00"})",
    R"({"command":"set_policy","tunnel":"wg0","policy":{"auto_on":false,"except":[{"ssid":null,"network":{"gateway_mac":"m"}}]}})",
    R"({"command":"install_issued","config":"[Interface]\n","issued":{"id":"i","region":"r","region_label":"l","term_ends_at":5}})",
    // Bare records, as the control plane's answers hand them to the app.
    R"({"id":"i","region":"fra","region_label":"F","term_ends_at":18446744073709551615,"term_days":365,"legs":1,)"
    R"("renewal":{"legs":2,"from":5,"days":30},"private_dns":false,"dns":[],"allow":["a"],"block":[],)"
    R"("paid":{"tx":"t","amount":"1.5","from":"f","at_block":0,"chain":"","link":""}})",
    R"({"policies":{"wg0":{"auto_on":true,"except":[{"ssid":"","network":{"gateway_mac":"m","gateway_ip":null}}]},"wg1":{}}})",
};

// A record reader must refuse with words or give a value that writes.
template <class T>
void feedRecord(const std::string& input) {
  for (Rules rules : {Rules::app, Rules::tool}) {
    auto value = decode<T>(input, rules);
    if (value) EXPECT_TRUE(encode(*value)) << input;
    else EXPECT_FALSE(value.error().message.empty());
  }
}

// Every reader must either refuse with words or give a value that writes and
// reads back to the same text.
void feed(const std::string& input) {
  auto app = decodeResponse(input);
  if (app) {
    auto text = encodeResponse(*app);
    ASSERT_TRUE(text) << input;
    auto again = decodeResponse(*text);
    ASSERT_TRUE(again) << *text;
    EXPECT_EQ(encodeResponse(*again).value(), *text);
  } else {
    EXPECT_FALSE(app.error().message.empty());
  }
  auto tool = Tool::decodeResponse(input);
  if (tool) {
    auto text = encodeResponse(*tool);
    ASSERT_TRUE(text) << input;
    EXPECT_TRUE(Tool::decodeResponse(*text)) << *text;
  } else {
    EXPECT_FALSE(tool.error().message.empty());
  }
  auto request = decodeRequest(input);
  if (request) {
    auto text = encodeRequest(*request);
    ASSERT_TRUE(text) << input;
    EXPECT_TRUE(decodeRequest(*text)) << *text;
  } else {
    EXPECT_FALSE(request.error().message.empty());
  }
  feedRecord<State>(input);
  feedRecord<Offer>(input);
  feedRecord<Issued>(input);
  feedRecord<Policies>(input);
  feedRecord<Material>(input);
}

TEST(ReaderRobustness, SeedsAreReadable) {
  for (const auto& seed : seeds) {
    bool some = decodeResponse(seed) || decodeRequest(seed) || decode<Issued>(seed) || decode<Policies>(seed);
    EXPECT_TRUE(some) << seed;
  }
}

TEST(ReaderRobustness, TruncatedInput) {
  for (const auto& seed : seeds)
    for (std::size_t n = 0; n < seed.size(); ++n) feed(seed.substr(0, n));
}

TEST(ReaderRobustness, FlippedAndInsertedBytes) {
  std::mt19937 random(20261212);
  static const std::string tokens[] = {
      "{",     "}",   "[",          "]",   ",",       ":",    "\"",   "\\", "null", "-1",
      "1e999", "0.5", "\"result\"", "\\u", "\\ud800", "\xFF", "\xC3", "\n", " ",    "18446744073709551616"};
  for (int round = 0; round < 3000; ++round) {
    std::string text = seeds[random() % seeds.size()];
    int edits = 1 + random() % 4;
    for (int e = 0; e < edits && !text.empty(); ++e) {
      std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = static_cast<char>(random() % 256); break;
        case 1: text.insert(at, tokens[random() % std::size(tokens)]); break;
        case 2: text.erase(at, 1 + random() % 8); break;
      }
    }
    feed(text);
  }
}

TEST(ReaderRobustness, DeepNestingIsRefusedNotRecursed) {
  for (const std::string& open : {std::string("["), std::string("{\"a\":"), std::string("{\"result\":")}) {
    std::string deep;
    for (int i = 0; i < 200000; ++i) deep += open;
    feed(deep);
    auto r = Tool::decodeResponse(deep);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("recursion limit exceeded"), std::string::npos) << r.error().message;
  }
  // Nesting within the cap still reads: 120 arrays deep as an unknown member.
  std::string nested = R"({"result":"ok","x":)" + std::string(120, '[') + std::string(120, ']') + "}";
  EXPECT_TRUE(decodeResponse(nested));
  EXPECT_TRUE(Tool::decodeResponse(nested));
}

}  // namespace
}  // namespace Proto
