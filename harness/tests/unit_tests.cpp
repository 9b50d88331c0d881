// The pieces of the harness that read raw text: the log's redaction, the
// command word, the config reading, and the fault plan; and the modes of the
// files it writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "config_text.hpp"
#include "faults.hpp"
#include "redact.hpp"
#include "request_log.hpp"
#include "state_file.hpp"

namespace harness {
namespace {

// Each case pairs a raw request line with the exact text expected in the log. A match must be byte
// for byte, so spacing, key order and every untouched value have to come through unchanged. Only
// the values under secret keys become the redaction token, whatever their JSON type: string,
// array, object or number.
TEST(Redaction, SecretValuesGoEverythingElseStaysByteForByte) {
  struct Case {
    std::string line;
    std::string logged;
  };
  // Redacted keys here include config, remote, hooks, local_private, remote_private, preshared,
  // PrivateKey and preshared_key. local_public, remote_port and private_dns are kept, so matching
  // goes by the whole key and not by a shared part such as "private". Lengths of refused lines
  // count every byte: the line with a leading byte-order mark is a 39-byte object plus three mark
  // bytes, which gives "<42 bytes>".
  const Case cases[] = {
      {R"({"command":"add_tunnel","name":"wg1","config":"[Interface]\nPrivateKey = abc=","remote":null})",
       R"({"command":"add_tunnel","name":"wg1","config":"<redacted>","remote":null})"},
      {R"({"command":"add_tunnel","name":"wg1","config":"a","remote":"b"})",
       R"({"command":"add_tunnel","name":"wg1","config":"<redacted>","remote":"<redacted>"})"},
      {R"({"command":"write_hooks","tunnel":"wg0","hooks":"PostUp = echo \"hi\" \\ done"})",
       R"({"command":"write_hooks","tunnel":"wg0","hooks":"<redacted>"})"},
      {R"({ "config" : "s" , "command" : "write_config" , "tunnel":"wg0"})",
       R"({ "config" : "<redacted>" , "command" : "write_config" , "tunnel":"wg0"})"},
      {R"({"command":"set_policy","tunnel":"wg0","policy":{"auto_on":false,"except":[{"ssid":"Home","network":null}]}})",
       R"({"command":"set_policy","tunnel":"wg0","policy":{"auto_on":false,"except":[{"ssid":"Home","network":null}]}})"},
      {R"({"command":"install_issued","config":"k","issued":{"id":"t","region":"nl"}})",
       R"({"command":"install_issued","config":"<redacted>","issued":{"id":"t","region":"nl"}})"},
      // A key written with an escape is still the key.
      {R"({"command":"write_config","tunnel":"wg0","con\u0066ig":"k"})",
       R"({"command":"write_config","tunnel":"wg0","con\u0066ig":"<redacted>"})"},
      // Secrets are secrets at any depth and whatever their type.
      {R"({"command":"x","policy":{"config":"deep"},"config":"top"})",
       R"({"command":"x","policy":{"config":"<redacted>"},"config":"<redacted>"})"},
      {R"({"command":"write_config","tunnel":"wg0","config":["[Interface]","PrivateKey = abc"]})",
       R"({"command":"write_config","tunnel":"wg0","config":"<redacted>"})"},
      {R"({"command":"x","a":[{"b":{"hooks":{"PostUp":"rm"}}}],"n":1})",
       R"({"command":"x","a":[{"b":{"hooks":"<redacted>"}}],"n":1})"},
      {R"({"command":"x","material":{"local_private":"a","local_public":"b","remote_private":"c","preshared":"d","remote_port":1}})",
       R"({"command":"x","material":{"local_private":"<redacted>","local_public":"b","remote_private":"<redacted>","preshared":"<redacted>","remote_port":1}})"},
      {R"({"command":"x","PrivateKey":"a","preshared_key":7,"private_dns":true})",
       R"({"command":"x","PrivateKey":"<redacted>","preshared_key":"<redacted>","private_dns":true})"},
      // Brackets and quotes inside strings are text, not structure.
      {R"({"command":"x","label":"}{\"config\":","remote":"]["})",
       R"({"command":"x","label":"}{\"config\":","remote":"<redacted>"})"},
      {R"({"command":"status"})", R"({"command":"status"})"},
      // Whatever is not one JSON object is kept as its length only: a guess
      // at where a secret begins in a broken line is how it leaks.
      {R"({"command":"write_config","tunnel":"wg0" "config":"PrivateKey = abc"})", "<69 bytes>"},
      {R"({"command":"add_tunnel","name":"a","config":"PrivateKey = abc)", "<61 bytes>"},
      {"\xef\xbb\xbf{\"command\":\"write_config\",\"config\":\"k\"}", "<42 bytes>"},
      {R"([{"command":"write_config","config":"k"}])", "<41 bytes>"},
      {R"({"command":"write_config","config":"k"} {"config":"k"})", "<54 bytes>"},
      {"{\"command\":\"write_config\",\"config\":\"k\xff\"}", "<40 bytes>"},
      {"not json at all", "<15 bytes>"},
      {"", "<0 bytes>"},
  };
  // The line is streamed into the failure message so the failing case can be told apart from the
  // rest.
  for (const auto& c : cases) EXPECT_EQ(redactRequestLine(c.line), c.logged) << c.line;
}

TEST(Redaction, NestingAsDeepAsALineAllowsIsWalkedWithoutRecursion) {
  // Deep enough that a walk with one stack frame per level would overflow.
  const std::size_t depth = 200'000;
  // The line opens with a command word so requestCommand can be checked on the same deep text at
  // the end.
  std::string line = R"({"command":"x","a":)";
  // Each level opens an object holding a secret and then an array holding the next level, so
  // objects and arrays alternate down to 400,000 open brackets. The next loop closes them in
  // reverse order.
  for (std::size_t i = 0; i < depth; ++i) line += R"({"config":"k","b":[)";
  for (std::size_t i = 0; i < depth; ++i) line += "]}";
  line += "}";
  std::string logged = redactRequestLine(line);
  EXPECT_EQ(logged.find(R"("config":"k")"), std::string::npos);
  // Each of the depth values "k" is three bytes with its quotes and is replaced whole by
  // redactedText, so the log grows by redactedText.size() - 3 per level. Any level skipped or cut
  // short would change this length.
  EXPECT_EQ(logged.size(), line.size() + depth * (redactedText.size() - 3));
  // Reading the command word must also get through the full depth, since it is read from the same
  // top-level object.
  EXPECT_EQ(requestCommand(line), "x");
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
      // A command word in a line that is not an object names nothing.
      {R"({"command":"status" "tunnel":"wg0"})", std::nullopt},
      {R"([{"command":"status"}])", std::nullopt},
      {R"({"nested":{"command":"status"}})", std::nullopt},
      {R"({"command":"status","command":"history"})", "status"},
  };
  // The word may stand after other keys and may be written with escapes. A non-string value, a
  // missing key, a truncated line, a line that is not one object, or a command only inside a
  // nested object each give nullopt. With a repeated key the first occurrence wins.
  for (const auto& c : cases) EXPECT_EQ(requestCommand(c.line), c.command) << c.line;
}

TEST(ConfigText, ReadsAsTheKitsReaderReads) {
  const std::string config =
      "#name=  Office  \n"
      "# Name = Second\n"
      "[Interface]\n"
      "PrivateKey = abc\n"
      "Address = 10.1.0.2/32, fd00::2/128 # both families\n"
      "ListenPort = 51900 # where the far side reaches it\n"
      "[Peer]\n"
      "PublicKey = def\n"
      "AllowedIPs = 10.0.0.0/8,192.168.0.0/16   # what this tunnel carries\n"
      "Endpoint = [2001:db8::1]:51820\n"
      "[Peer]\n"
      "PublicKey = ghi\n"
      "allowedips = ::/0\n"
      "# AllowedIPs = 1.1.1.1/32\n"
      "Endpoint = host.example:51999\n";
  // Name lines are matched without regard to case or to spacing around "=", and the value is
  // trimmed. Text after "#" on a setting line is dropped before the value is split.
  const auto read = readConfig(config);
  ASSERT_TRUE(read) << read.error();
  // The last name line names it; the first peer's lines are the peer's.
  EXPECT_EQ(read->label, "Second");
  // The second peer's lowercase "allowedips = ::/0" is not added, and the commented-out AllowedIPs
  // line is skipped.
  EXPECT_EQ(read->allowedIps, (std::vector<std::string>{"10.0.0.0/8", "192.168.0.0/16"}));
  // The second peer's ::/0 does not count toward the default route, because only the first peer's
  // ranges are judged.
  EXPECT_FALSE(read->carriesDefaultRoute);
  EXPECT_EQ(read->addresses, (std::vector<std::string>{"10.1.0.2/32", "fd00::2/128"}));
  // Ports come from ListenPort (51900) and from the first peer's Endpoint (51820, read after the
  // bracketed IPv6 address). The 51999 of the second peer's endpoint is not collected.
  EXPECT_EQ(read->ports, (std::set<std::uint16_t>{51820, 51900}));
}

TEST(ConfigText, LabelsAndRoutes) {
  struct Case {
    std::string text;
    std::optional<std::string> label;
    std::vector<std::string> allowedIps;
    bool defaultRoute;
  };
  // A minimal interface and peer, each with its one required key, so every case reads and only the
  // added lines vary.
  const std::string interface = "[Interface]\nPrivateKey = a\n";
  const std::string peer = "[Peer]\nPublicKey = b\n";
  // The CRLF case checks that carriage returns are stripped before keys and values are compared,
  // so "Lab" and "::/0" come out with no trailing \r.
  const Case cases[] = {
      // No identity line, or one cleared at the end: still a config.
      {interface + peer, std::nullopt, {}, false},
      {interface + peer + "# Id =\n", std::nullopt, {}, false},
      // A peer's first remark names it.
      {interface + "[Peer]\n# Home router\nPublicKey = b\n", "Home router", {}, false},
      {interface + peer + "AllowedIPs = 0.0.0.0/0 # everything\n", std::nullopt, {"0.0.0.0/0"}, true},
      {"# Name = Lab\r\n[Interface]\r\nPrivateKey = a\r\n[Peer]\r\nPublicKey = b\r\nAllowedIPs = ::/0\r\n",
       "Lab",
       {"::/0"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = readConfig(c.text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->label, c.label);
    EXPECT_EQ(read->allowedIps, c.allowedIps);
    EXPECT_EQ(read->carriesDefaultRoute, c.defaultRoute);
  }
}

TEST(ConfigText, WhatDoesNotReadIsRefusedWithWhy) {
  struct Case {
    std::string text;
    std::string refused;
  };
  // The refusals follow what is missing. With no [Interface] at all, a bare word or a lone comment
  // line is refused. Then comes a section with no PrivateKey value, where an empty value counts as
  // missing. Last comes a config with no peer holding a PublicKey.
  const std::string noSection = "is not a WireGuard config: it has no [Interface] section";
  const Case cases[] = {
      {"wg-desk", noSection},
      {"# Name = x\n", noSection},
      {"[Peer]\nPublicKey = b\n", "has no [Interface] section with a PrivateKey"},
      {"[Interface]\nPrivateKey =\n[Peer]\nPublicKey = b\n", "has no [Interface] section with a PrivateKey"},
      {"[Interface]\nPrivateKey = a\n", "has no [Peer] section with a PublicKey"},
  };
  for (const Case& c : cases) {
    const auto read = readConfig(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.refused) << c.text;
  }
}

// Rules are tried in the order they were armed, and each firing spends one use of its count. An
// empty command word matches any named command.
TEST(FaultPlan, RulesFireInOrderForMatchingCommandsOnly) {
  FaultPlan plan;
  plan.arm(Fault::hang, 1, "status");
  plan.arm(Fault::garbage, 2, "");
  // set_ssid passes over the hang rule, which matches only status, and takes the first of
  // garbage's two uses.
  EXPECT_EQ(plan.take(std::string("set_ssid")), Fault::garbage);
  // status matches both rules. The earlier one, hang, fires and is spent.
  EXPECT_EQ(plan.take(std::string("status")), Fault::hang);
  // This is garbage's second and last use.
  EXPECT_EQ(plan.take(std::string("status")), Fault::garbage);
  EXPECT_EQ(plan.take(std::nullopt), std::nullopt);
  // Both counts have reached zero, so no rule remains.
  EXPECT_TRUE(plan.empty());
  plan.arm(Fault::split, 1, "status");
  EXPECT_EQ(plan.take(std::nullopt), std::nullopt);  // an unreadable line names no command
  // Each fault word must map to a fault and back to the same word. An unknown word gives nullopt.
  for (auto word : {"close", "garbage", "non_utf8", "unknown_result", "two_replies", "split", "no_newline", "hang"}) {
    auto fault = faultFromWord(word);
    ASSERT_TRUE(fault) << word;
    EXPECT_EQ(faultWord(*fault), word);
  }
  EXPECT_EQ(faultFromWord("explode"), std::nullopt);
}

class FileModes : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX and creates the directory, so each test gets its own
    // directory. TearDown removes it with everything inside.
    std::string pattern = (std::filesystem::temp_directory_path() / "bramblecot-modes-XXXXXX").native();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static mode_t modeOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    // lstat reports a link itself rather than its target. Masking with 07777 keeps the permission,
    // setuid, setgid and sticky bits and drops the file-type bits, so the result compares directly
    // with 0600u.
    return st.st_mode & 07777;
  }
  static void writeFile(const std::filesystem::path& path, std::string_view text, mode_t mode) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // chmod runs.
    std::ofstream(path) << text;
    // The mode is set explicitly because the mode a file gets at creation depends on the process
    // umask.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  static std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
};

TEST_F(FileModes, StateFileIsOwnerOnlyWhateverTheLastRunLeftBehind) {
  const auto state = dir_ / "state.json";
  const auto temporary = dir_ / "state.json.tmp";
  const auto elsewhere = dir_ / "elsewhere";
  struct Case {
    const char* left;
    std::function<void()> leave;
  };
  // Each case leaves a different leftover from an earlier run before writeAtomically runs:
  // nothing, a loose temporary file, a state file readable by all, or a symbolic link at the
  // temporary path pointing to another file.
  const Case cases[] = {
      {"nothing", [] {}},
      {"a temporary file readable by all", [&] { writeFile(temporary, "old", 0644); }},
      {"a temporary file writable by all", [&] { writeFile(temporary, "old", 0666); }},
      {"a state file readable by all", [&] { writeFile(state, "old", 0644); }},
      {"a link at the temporary path",
       [&] {
         writeFile(elsewhere, "not the state", 0644);
         std::filesystem::create_symlink(elsewhere, temporary);
       }},
  };
  // The state file is removed at the end of each round so every case starts without one. Leftovers
  // at the temporary path are expected to be gone after each write.
  for (const auto& c : cases) {
    c.leave();
    ASSERT_TRUE(writeAtomically(state, "{\"secret\":1}")) << c.left;
    EXPECT_EQ(modeOf(state), 0600u) << c.left;
    EXPECT_EQ(readFile(state), "{\"secret\":1}") << c.left;
    // symlink_status does not follow links, so a leftover link counts as present even when its
    // target exists.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary))) << c.left;
    // Only the link case creates this file. Its content and mode must be unchanged, which shows
    // the write did not go through the link.
    if (std::filesystem::exists(elsewhere)) {
      EXPECT_EQ(readFile(elsewhere), "not the state") << c.left;
      EXPECT_EQ(modeOf(elsewhere), 0644u) << c.left;
    }
    std::filesystem::remove(state);
  }
  // What cannot be cleared away is reported, and the old state stays.
  writeFile(state, "old", 0600);
  // A non-empty directory at the temporary path can be neither removed nor replaced as a file, so
  // writeAtomically must fail.
  std::filesystem::create_directory(temporary);
  std::ofstream(temporary / "inside") << "x";
  auto blocked = writeAtomically(state, "new");
  ASSERT_FALSE(blocked);
  // The error text must name the temporary path that blocked the write.
  EXPECT_NE(blocked.error().find(temporary.native()), std::string::npos) << blocked.error();
  EXPECT_EQ(readFile(state), "old");
}

TEST_F(FileModes, RequestLogIsOwnerOnlyEvenWhenTheFileWasThere) {
  const auto log = dir_ / "requests.log";
  // The earlier log is readable by all and holds text from a previous run.
  writeFile(log, "an earlier run\n", 0644);
  {
    RequestLog requests(log);
    ASSERT_TRUE(requests.ok());
    // The braces end the log's lifetime before its mode and content are checked.
    requests.record({.connection = 1, .at = 5, .line = R"({"command":"status"})", .fault = std::nullopt});
  }
  EXPECT_EQ(modeOf(log), 0600u);
  // The old content is gone, so opening the log truncates it rather than appending.
  EXPECT_EQ(readFile(log).find("an earlier run"), std::string::npos);
  // A device is not the daemon's to change.
  RequestLog devNull("/dev/null");
  // Opening /dev/null still succeeds, and the mode check shows it was left at 0666.
  EXPECT_TRUE(devNull.ok());
  EXPECT_EQ(modeOf("/dev/null"), 0666u);
}

}  // namespace
}  // namespace harness
