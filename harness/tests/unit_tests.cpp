// The pieces of the harness that read raw text: the log's redaction, the
// command word, the config scans, and the fault plan.
#include <gtest/gtest.h>

#include "config_text.hpp"
#include "faults.hpp"
#include "redact.hpp"

namespace harness {
namespace {

TEST(Redaction, SecretValuesGoEverythingElseStaysByteForByte) {
  struct Case {
    std::string line;
    std::string logged;
  };
  const Case cases[] = {
      {R"({"command":"add_tunnel","name":"wg1","config":"[Interface]\nPrivateKey = abc=","remote":null})",
       R"({"command":"add_tunnel","name":"wg1","config":"<redacted>","remote":null})"},
      {R"({"command":"add_tunnel","name":"wg1","config":"a","remote":"b"})",
       R"({"command":"add_tunnel","name":"wg1","config":"<redacted>","remote":"<redacted>"})"},
      {R"({"command":"write_hooks","tunnel":"wg0","hooks":"PostUp = echo \"hi\" \\ done"})",
       R"({"command":"write_hooks","tunnel":"wg0","hooks":"<redacted>"})"},
      {R"({ "config" : "s" , "command" : "write_config" , "tunnel":"wg0"})",
       R"({ "config" : "<redacted>" , "command" : "write_config" , "tunnel":"wg0"})"},
      // Only top-level members are secrets; a nested "config" key is not one of ours.
      {R"({"command":"set_policy","tunnel":"wg0","policy":{"auto_on":false,"except":[{"ssid":"Home","network":null}]}})",
       R"({"command":"set_policy","tunnel":"wg0","policy":{"auto_on":false,"except":[{"ssid":"Home","network":null}]}})"},
      {R"({"command":"x","policy":{"config":"keep"},"config":"go"})", R"({"command":"x","policy":{"config":"keep"},"config":"<redacted>"})"},
      {R"({"command":"install_issued","config":"k","issued":{"id":"t","region":"nl"}})",
       R"({"command":"install_issued","config":"<redacted>","issued":{"id":"t","region":"nl"}})"},
      // A key written with an escape is still the key.
      {R"({"command":"write_config","tunnel":"wg0","con\u0066ig":"k"})", R"({"command":"write_config","tunnel":"wg0","con\u0066ig":"<redacted>"})"},
      // Cut off in the middle of a secret: the rest of the line is hidden.
      {R"({"command":"add_tunnel","name":"a","config":"PrivateKey = abc)", R"({"command":"add_tunnel","name":"a","config":"<redacted>")"},
      {"not json at all", "not json at all"},
      {R"({"command":"status"})", R"({"command":"status"})"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(redactRequestLine(c.line), c.logged) << c.line;
}

TEST(Redaction, CommandWordIsReadWhereverItStands) {
  struct Case {
    std::string line;
    std::optional<std::string> command;
  };
  const Case cases[] = {
      {R"({"command":"status"})", "status"},
      {R"({"tunnel":"wg0","command":"history","window_secs":0})", "history"},
      {R"({"command":"st\u0061tus"})", "status"},
      {R"({"command":7})", std::nullopt},
      {R"({"tunnel":"wg0"})", std::nullopt},
      {"garbage", std::nullopt},
      {R"({"command":"stat)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(requestCommand(c.line), c.command) << c.line;
}

TEST(ConfigText, ReadsNameRangesAddressesAndPorts) {
  const std::string config =
      "#name=  Office  \n"
      "# Name = Second\n"
      "[Interface]\n"
      "PrivateKey = abc\n"
      "Address = 10.1.0.2/32, fd00::2/128\n"
      "ListenPort = 51900\n"
      "[Peer]\n"
      "AllowedIPs = 10.0.0.0/8,192.168.0.0/16\n"
      "Endpoint = [2001:db8::1]:51820\n"
      "[Peer]\n"
      "allowedips = ::/0\n"
      "# AllowedIPs = 1.1.1.1/32\n"
      "Endpoint = host.example:notaport\n";
  EXPECT_EQ(configName(config), "Office");
  EXPECT_EQ(configAllowedIps(config), (std::vector<std::string>{"10.0.0.0/8", "192.168.0.0/16", "::/0"}));
  EXPECT_EQ(configAddresses(config), (std::vector<std::string>{"10.1.0.2/32", "fd00::2/128"}));
  EXPECT_EQ(configPorts(config), (std::set<std::uint16_t>{51820, 51900}));
  EXPECT_EQ(configName("[Interface]\n"), std::nullopt);
  EXPECT_TRUE(isDefaultRoute("0.0.0.0/0"));
  EXPECT_TRUE(isDefaultRoute("::/0"));
  EXPECT_FALSE(isDefaultRoute("0.0.0.0/1"));
}

TEST(FaultPlan, RulesFireInOrderForMatchingCommandsOnly) {
  FaultPlan plan;
  plan.arm(Fault::hang, 1, "status");
  plan.arm(Fault::garbage, 2, "");
  EXPECT_EQ(plan.take(std::string("set_ssid")), Fault::garbage);
  EXPECT_EQ(plan.take(std::string("status")), Fault::hang);
  EXPECT_EQ(plan.take(std::string("status")), Fault::garbage);
  EXPECT_EQ(plan.take(std::nullopt), std::nullopt);
  EXPECT_TRUE(plan.empty());
  plan.arm(Fault::split, 1, "status");
  EXPECT_EQ(plan.take(std::nullopt), std::nullopt);  // an unreadable line names no command
  for (auto word : {"close", "garbage", "non_utf8", "unknown_result", "two_replies", "split", "no_newline", "hang"}) {
    auto fault = faultFromWord(word);
    ASSERT_TRUE(fault) << word;
    EXPECT_EQ(faultWord(*fault), word);
  }
  EXPECT_EQ(faultFromWord("explode"), std::nullopt);
}

}  // namespace
}  // namespace harness
