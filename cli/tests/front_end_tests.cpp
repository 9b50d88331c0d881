// The real program against the harness daemon: help, unknown words, every
// way of failing to reach or understand the daemon, and the status report.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_daemon.hpp"
#include "proto/proto.hpp"
#include "status.hpp"
#include "words.hpp"
#include "testing/harness_process.hpp"
#include "tool_checks.hpp"
#include "tool_process.hpp"

namespace {

using clitest::expectFailure;
using clitest::fixture;
using clitest::Launch;
using clitest::Outcome;

// Runs the program with only the socket variable set, pointing it at the harness daemon.
Outcome tool(const harness::HarnessProcess& daemon, std::vector<std::string> args) {
  return clitest::run(Launch{std::move(args), {{"BRAMBLECOT_SOCKET", daemon.socketPath().string()}}, {}, {}, {}});
}

// Like tool(), but the socket variable is set to any given path, including paths nobody listens on
// and the empty string.
Outcome toolAt(const std::string& socket, std::vector<std::string> args) {
  return clitest::run(Launch{std::move(args), {{"BRAMBLECOT_SOCKET", socket}}, {}, {}, {}});
}

// The exact opening of the help text, up to the blank line after the usage list; the sections
// after it are checked piece by piece below.
const char* const helpHead =
    "bramblecot \u2014 control the WireGuard tunnel daemon\n"
    "\n"
    "USAGE\n"
    "    bramblecot status                     what is up right now\n"
    "    bramblecot tunnels                    what each tunnel does on its own\n"
    "    bramblecot add <file.conf> [name]     install a WireGuard config as a tunnel\n"
    "    bramblecot remove <tunnel>            delete it, and all it is keyed to\n"
    "    bramblecot remote <tunnel>            the far side's config, to hand over\n"
    "    bramblecot keys                       fresh keys for both ends, and their shared key\n"
    "    bramblecot auto <tunnel> on|off       start it on its own, or only by hand\n"
    "    bramblecot except <tunnel> [--ssid n] do not auto-start here, or on that name\n"
    "    bramblecot unexcept <tunnel> <n|all>  drop exception <n>, as `tunnels` lists it\n"
    "    bramblecot up <tunnel>                force on now, outranking the policy\n"
    "    bramblecot down <tunnel>              force off now, outranking the policy\n"
    "    bramblecot release <tunnel>           drop the override\n"
    "    bramblecot name <tunnel> [text]       rename it; omit text to reset\n"
    "    bramblecot history <tunnel> [secs]    transfer history, default 1h\n"
    "    bramblecot network                    fingerprint this network\n"
    "    bramblecot ssid <name>                report an SSID; blocks\n"
    "\n";

// Every way of asking for help, including help followed by other words, must print byte-identical
// text, exit 0, write nothing to stderr and send the daemon no request.
TEST(Help, PrintedForEveryWayOfAskingAndNothingSent) {
  harness::HarnessProcess daemon;
  std::string first;
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {}, {"help"}, {"-h"}, {"--help"}, {"help", "status"}, {"--help", "--nonsense"}}) {
    auto outcome = tool(daemon, args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out.rfind(helpHead, 0), 0u);
    if (first.empty()) first = outcome.out;
    EXPECT_EQ(outcome.out, first);
  }
  // No request line proves that help never connects.
  EXPECT_TRUE(daemon.requestLines().empty());

  // The seven sections follow in order, each after an empty line, with their
  // example lines indented eight spaces and spaced as given.
  std::size_t at = std::strlen(helpHead);
  // Each heading is searched for from just past the previous match, so the headings must appear in
  // this order. The leading \n\n of all but the first heading requires a blank line before it.
  for (const char* heading : {"THE MODEL\n", "\n\nEXCEPTIONS\n", "\n\nOVERRIDES\n", "\n\nTHE FAR SIDE\n", "\n\nKEYS\n",
                              "\n\nHOOKS\n", "\n\nREMOVING\n"}) {
    auto found = first.find(heading, at);
    ASSERT_NE(found, std::string::npos) << heading;
    at = found + 1;
  }
  for (const char* example :
       {"\n        bramblecot auto wg1 on            up on every network\n",
        "\n        bramblecot except wg1             except this one\n",
        "\n        bramblecot except wg1 --ssid Home\n", "\n        bramblecot except wg1\n",
        "\n        bramblecot remote wg4             print it\n",
        "\n        bramblecot remote wg4 --from f    replace it with the contents of `f`\n",
        "\n        bramblecot add wg4.conf --remote wg4.remote.conf\n", "\n        bramblecot keys\n"})
    EXPECT_NE(first.find(example), std::string::npos) << example;
  // The text ends in exactly one line feed, with no trailing blank line.
  EXPECT_EQ(first.back(), '\n');
  EXPECT_NE(first.substr(first.size() - 2), "\n\n");
}

// Command words are case-sensitive, and the offending word is echoed with escapes: a quote becomes
// \" and a tab becomes \t. The empty word is rejected as well, and none of these cases reaches the
// daemon.
TEST(FrontEnd, UnknownWordsAreQuoted) {
  harness::HarnessProcess daemon;
  expectFailure(tool(daemon, {"Status"}), "unknown command \"Status\". Try `bramblecot help`.");
  expectFailure(tool(daemon, {"st\"at\tus"}), "unknown command \"st\\\"at\\tus\". Try `bramblecot help`.");
  expectFailure(tool(daemon, {""}), "unknown command \"\". Try `bramblecot help`.");
  EXPECT_TRUE(daemon.requestLines().empty());
}

// A word of 100000 sevens is shown as its first 199 characters followed by an ellipsis, inside
// quotes. The socket path does not exist, so any attempt to connect would have printed a different
// error.
TEST(FrontEnd, HugeWordsAreCutInErrorLines) {
  // Refused before any connection, so no daemon is needed.
  const std::string digits(100'000, '7');
  const std::string shown = "\"" + std::string(199, '7') + "\u2026\"";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"history", "wg1", digits}, shown + " is not a number of seconds"},
      {{digits}, "unknown command " + shown + ". Try `bramblecot help`."},
      {{"auto", "wg1", digits},
       "expected `on` or `off`, got " + shown +
           "\n\n`auto` is the durable setting. To force a tunnel just for this \nvisit, use `bramblecot up` or "
           "`bramblecot down`."},
  };
  for (const auto& [args, text] : cases) expectFailure(toolAt("/nonexistent/control.sock", args), text);
}

// /dev/full fails every write with ENOSPC. The shell prefix receives the program and its arguments
// as $0 and $@, execs the program with stdout redirected, and the tool must report the failed
// write as an error.
TEST(FrontEnd, OutputThatCannotBeWrittenIsAFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Launch launch{{"help"}, {}, {}, {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full"}, {}};
  expectFailure(clitest::run(launch), "writing to standard output: No space left on device (os error 28)");
}

// Both runs must give the same output and send the same single status request, so the extra words
// are neither sent nor used.
TEST(FrontEnd, ExtraWordsAfterStatusAreIgnored) {
  harness::HarnessProcess daemon(fixture("no-tunnels.json"));
  auto plain = tool(daemon, {"status"});
  auto extra = tool(daemon, {"status", "extra", "words"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(extra.out, plain.out);
  EXPECT_EQ(daemon.requestLines(), (std::vector<std::string>{R"({"command":"status"})", R"({"command":"status"})"}));
}

// Each test gets its own fresh temporary directory for the socket files it makes, and the
// directory is removed afterwards.
class Unreachable : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = clitest::temporaryDirectory(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A socket file bound at `path`; listening only when asked.
  int bindSocket(const std::string& path, bool listening) {
    // A socket that is bound but not listening leaves a file at the path that refuses connections,
    // which is a different failure from a missing file.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (listening) {
      EXPECT_EQ(listen(fd, 4), 0);
    }
    return fd;
  }

  std::filesystem::path dir_;
};

// A missing socket file gets the "no daemon listening" message together with the hint on how to
// start the daemon.
TEST_F(Unreachable, NoSocketFile) {
  std::string path = (dir_ / "missing.sock").string();
  expectFailure(toolAt(path, {"status"}), "no daemon listening at " + path +
                                              "\nStart it with: sudo launchctl bootstrap system "
                                              "/Library/LaunchDaemons/io.quillfern.bramblecotd.plist");
}

// A nullopt value unsets the variable, so the tool falls back to its default path. The test is
// skipped where a real socket exists there, so that no real daemon is reached.
TEST_F(Unreachable, DefaultPathWhenTheVariableIsUnset) {
  if (std::filesystem::exists("/var/run/bramblecot/control.sock")) GTEST_SKIP() << "a daemon is installed here";
  auto outcome = clitest::run(Launch{{"tunnels"}, {{"BRAMBLECOT_SOCKET", std::nullopt}}, {}, {}, {}});
  expectFailure(outcome,
                "no daemon listening at /var/run/bramblecot/control.sock\nStart it with: sudo launchctl bootstrap "
                "system /Library/LaunchDaemons/io.quillfern.bramblecotd.plist");
}

// Binding and then closing leaves the socket file on disk with nothing behind it, so connect fails
// with ECONNREFUSED, which is os error 111.
TEST_F(Unreachable, SocketFileWithNobodyListening) {
  std::string path = (dir_ / "dead.sock").string();
  close(bindSocket(path, false));
  expectFailure(toolAt(path, {"status"}), "connecting to " + path + ": Connection refused (os error 111)");
}

TEST_F(Unreachable, PathLengthLimit) {
  // 103 bytes is used (and found missing); 104 is refused without trying.
  std::string base = (dir_ / "").string();
  // base ends in a directory separator, so the padding brings the whole path, not just the file
  // name, to exactly 103 and 104 bytes.
  std::string at103 = base + std::string(103 - base.size(), 'a');
  std::string at104 = base + std::string(104 - base.size(), 'b');
  ASSERT_EQ(at103.size(), 103u);
  auto used = toolAt(at103, {"status"});
  // Only the first line is checked, because the start hint follows it.
  EXPECT_EQ(used.err.rfind("error: no daemon listening at " + at103 + "\n", 0), 0u) << used.err;
  expectFailure(toolAt(at104, {"status"}), "connecting to " + at104 + ": path must be shorter than SUN_LEN");
}

TEST_F(Unreachable, EmptyVariableIsNamedAndNothingIsReached) {
  // Someone holding the abstract socket whose name is all zero bytes must not
  // be reached through an empty path.
  int squatter = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The bind is allowed to fail; bound records whether the squatter exists, and only then is it
  // checked for callers.
  bool bound = bind(squatter, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(squatter, 4) == 0;
  expectFailure(toolAt("", {"status"}),
                "BRAMBLECOT_SOCKET is set but empty\nUnset it to use /var/run/bramblecot/control.sock, or set it to "
                "the daemon's socket path.");
  if (bound) {
    // The socket is non-blocking, so accept returns an error at once when no connection is queued
    // instead of hanging.
    EXPECT_LT(accept(squatter, nullptr, nullptr), 0);  // nobody came
  }
  close(squatter);
}

TEST_F(Unreachable, NonUtf8PathIsShownWithReplacements) {
  // The byte 0xff is not valid UTF-8; the message must show it as U+FFFD, which is the bytes EF BF
  // BD.
  std::string path = (dir_ / "bad\xff.sock").string();
  std::string shown = (dir_ / "bad\xEF\xBF\xBD.sock").string();
  auto outcome = toolAt(path, {"status"});
  EXPECT_EQ(outcome.err.rfind("error: no daemon listening at " + shown + "\n", 0), 0u) << outcome.err;
}

// Root ignores the socket's mode, so when running as root the tool is run as nobody through
// setpriv. The directory is opened to 0755 so nobody can reach the path, and the socket is set to
// 0600 so nobody cannot connect. The help probe skips the test where nobody cannot even run the
// program.
TEST_F(Unreachable, PermissionRefused) {
  std::string path = (dir_ / "locked.sock").string();
  int fd = bindSocket(path, true);
  Launch launch{{"status"}, {{"BRAMBLECOT_SOCKET", path}}, {}, {}, {}};
  if (geteuid() == 0) {
    // Root opens any socket; ask as an unprivileged user instead.
    if (!std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
    chmod(dir_.c_str(), 0755);
    chmod(path.c_str(), 0600);
    launch.prefix = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    auto probe = clitest::run(Launch{{"help"}, {}, {}, launch.prefix, {}});
    if (probe.status != 0) GTEST_SKIP() << "cannot run the program as nobody: " << probe.err;
  } else {
    // A mode of 0 denies the current non-root user the connect.
    chmod(path.c_str(), 0);
  }
  expectFailure(clitest::run(launch), "permission denied opening " + path +
                                          "\nThe socket is root:admin 0660, so this needs an admin account.");
  close(fd);
}

// The first two faults must each give one exact error line, no output and exit status 1.
TEST(Replies, BrokenRepliesFromTheDaemon) {
  harness::HarnessProcess daemon(fixture("no-tunnels.json"));
  const std::pair<const char*, std::string> cases[] = {
      {"fault non_utf8", "error: control socket: stream did not contain valid UTF-8\n"},
      {"fault close", "error: the daemon closed the connection\n"},
  };
  for (const auto& [fault, err] : cases) {
    daemon.control(fault);
    auto outcome = tool(daemon, {"status"});
    EXPECT_EQ(outcome.out, "") << fault;
    EXPECT_EQ(outcome.err, err) << fault;
    EXPECT_EQ(outcome.status, 1) << fault;
  }
  // Decoding failures only need to start with the control-message prefix and stay on a single
  // line, whose feed is the last character.
  for (const char* fault : {"fault unknown_result", "fault garbage"}) {
    daemon.control(fault);
    auto outcome = tool(daemon, {"status"});
    EXPECT_EQ(outcome.err.rfind("error: control message: ", 0), 0u) << fault << ": " << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    EXPECT_EQ(outcome.status, 1);
  }
  // A reply without its line feed, just before the daemon closes, still counts.
  daemon.control("fault no_newline");
  auto lastLine = tool(daemon, {"status"});
  EXPECT_EQ(lastLine.status, 0) << lastLine.err;
  // The report starts with the network line.
  EXPECT_EQ(lastLine.out.rfind("network  none\n", 0), 0u);
}

// The cap is 16777216 bytes, which is 16 MiB; the tool must stop reading at the cap and fail
// there.
TEST(Replies, ALineThatNeverEndsFailsAtTheCapWithBoundedMemory) {
  harness::HarnessProcess daemon(fixture("no-tunnels.json"));
  daemon.control("fault endless 1 status");
  auto outcome = tool(daemon, {"status"});
  expectFailure(outcome, "control message: the reply line is longer than 16777216 bytes");
  // The cap's 16 MiB and the program itself, with room for a sanitizer's
  // bookkeeping; without a cap the program would not end at all.
  EXPECT_LT(outcome.maxResidentKiB, 160 * 1024);
  // The daemon saw the tool leave.
  EXPECT_EQ(daemon.control("wait_closed 0"), "0");
}

TEST(Replies, ControlsInTheDaemonsWordsAreEscaped) {
  clitest::FakeDaemon daemon({"{\"result\":\"error\",\"message\":\"no\\r\\u001b[2Kerror: forged\\u202e\"}\n"});
  expectFailure(toolAt(daemon.socketPath(), {"status"}), "no\\r\\u{1b}[2Kerror: forged\\u{202e}");
}

TEST(Replies, ASecondReplyInOneWriteAnswersTheNextRequest) {
  // The harness answers list_policies and adds an `ok` line: that line is
  // taken, unchanged, as the reply to status, which is of the wrong kind.
  harness::HarnessProcess daemon(fixture("policies.json"));
  daemon.control("fault two_replies 1 list_policies");
  // tunnels asks for list_policies and then for status; the Ok meant as extra becomes the status
  // reply and is rejected with its rendering.
  expectFailure(tool(daemon, {"tunnels"}), "unexpected reply from the daemon: Ok");
  // The tool is done before the daemon need have taken its second line.
  daemon.control("wait_requests 2");
  EXPECT_EQ(daemon.requestLines(),
            (std::vector<std::string>{R"({"command":"list_policies"})", R"({"command":"status"})"}));
}

TEST(Replies, WrongKindIsRenderedWithoutSecrets) {
  {
    clitest::FakeDaemon daemon({"{\"result\":\"ok\"}\n"});
    // A reply of the wrong kind is shown through the debug rendering, so a unit variant appears as
    // its bare name.
    expectFailure(toolAt(daemon.socketPath(), {"status"}), "unexpected reply from the daemon: Ok");
  }
  {
    clitest::FakeDaemon daemon(
        {"{\"result\":\"keypair\",\"material\":{\"local_private\":\"SECRET1\",\"local_public\":\"pub1\","
         "\"remote_private\":\"SECRET2\",\"remote_public\":\"pub2\",\"local_address\":\"10.0.0.1/32\","
         "\"remote_address\":\"10.0.0.2/32\",\"remote_port\":51820,\"preshared\":\"SECRET3\"}}\n"});
    expectFailure(toolAt(daemon.socketPath(), {"status"}),
                  "unexpected reply from the daemon: Keypair { material: Material { local_private: <redacted>, "
                  "local_public: \"pub1\", remote_private: <redacted>, remote_public: \"pub2\", local_address: "
                  "\"10.0.0.1/32\", remote_address: \"10.0.0.2/32\", remote_port: 51820, preshared: <redacted> } }");
    // requests() only holds every line once the connection is over. The check shows that exactly
    // one status request was sent.
    daemon.waitUntilDone();
    EXPECT_EQ(daemon.requests(), std::vector<std::string>{R"({"command":"status"})"});
  }
  {
    // The fields are in the opposite order from the other replies, and the message is still
    // printed alone, so the fields are read by name.
    clitest::FakeDaemon daemon({"{\"message\":\"the daemon is busy\",\"result\":\"error\"}\n"});
    expectFailure(toolAt(daemon.socketPath(), {"status"}), "the daemon is busy");
  }
}

TEST(Status, AReplyOnlyTheGeneralReaderTakesPrintsTheSameReport) {
  // A unit variant written as an object is the tool's to take, but not the
  // quick path's; the report must not depend on which of them read it.
  const std::string plain =
      R"({"result":"status","updated_at":1,"daemon_version":"1.4.2","network":null,"ssid":null,"tunnels":[)"
      R"({"name":"wg0","label":"Office","desired_up":true,"actually_up":true,"reason":"auto","rx_bytes":0,)"
      R"("tx_bytes":0,"last_handshake_age_secs":5,"dns_held":"failing"}]})"
      "\n";
  std::string objectForm = plain;
  // Six characters are replaced, covering "auto" with its quotes, by the object form
  // {"auto":null}.
  objectForm.replace(objectForm.find(R"("auto")"), 6, R"({"auto":null})");
  std::string outputs[2];
  int i = 0;
  for (const std::string& reply : {plain, objectForm}) {
    clitest::FakeDaemon daemon({reply});
    auto outcome = toolAt(daemon.socketPath(), {"status"});
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    outputs[i++] = outcome.out;
  }
  // One report row is checked directly to show that the first run printed a real tunnel line, with
  // its label and handshake age.
  EXPECT_NE(outputs[0].find("wg0     Office               5s ago"), std::string::npos) << outputs[0];
  EXPECT_EQ(outputs[1], outputs[0]);
}

// The report's text is status_tests.cpp's to pin; here only that the
// program prints, for what the daemon holds, the report the tool's own
// writer makes of it, having asked for nothing but the status.
TEST(Status, PrintsTheReportOfWhatTheDaemonHolds) {
  // Each fixture gets a fresh harness, so every daemon sees exactly one status request from the
  // tool.
  for (const char* name :
       {"status-example.json", "controls-in-outside-text.json", "status-quit.json", "no-tunnels.json"}) {
    harness::HarnessProcess daemon(fixture(name));
    // The report depends on the current time. before and after bracket the tool's run, and the
    // output must equal the report made at one of the two times.
    const std::uint64_t before = cli::nowSecs();
    auto outcome = tool(daemon, {"status"});
    const std::uint64_t after = cli::nowSecs();
    EXPECT_EQ(outcome.err, "") << name;
    EXPECT_EQ(outcome.status, 0) << name;
    EXPECT_EQ(daemon.requestLines(), std::vector<std::string>{R"({"command":"status"})"}) << name;

    // Simulated time stands still, so asking again gives the same state.
    auto reply = Proto::Tool::decodeResponse(daemon.request(R"({"command":"status"})") + "\n");
    ASSERT_TRUE(reply) << name;
    auto* status = std::get_if<Proto::Responses::Status>(&*reply);
    ASSERT_NE(status, nullptr) << name;
    const std::string early = cli::statusReport(status->state, before);
    EXPECT_TRUE(outcome.out == early || outcome.out == cli::statusReport(status->state, after))
        << name << ":\n"
        << outcome.out << "\nexpected:\n"
        << early;
  }
}

// A German locale would write decimals with a comma; the output under it must match the default
// run byte for byte.
TEST(Status, NumbersIgnoreTheLocaleOfTheEnvironment) {
  harness::HarnessProcess daemon(fixture("status-example.json"));
  auto plain = tool(daemon, {"status"});
  auto localised = clitest::run(
      Launch{{"status"},
             {{"BRAMBLECOT_SOCKET", daemon.socketPath().string()}, {"LC_ALL", "de_DE.UTF-8"}, {"LANG", "de_DE.UTF-8"}},
             {},
             {},
             {}});
  EXPECT_EQ(localised.out, plain.out);
}

}  // namespace
