// Every tunnel, policy and exception command of the real program against the
// harness daemon: standard output, standard error, exit status and the exact
// request lines the daemon received, in order, on one connection.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fake_daemon.hpp"
#include "testing/harness_process.hpp"
#include "tool_checks.hpp"
#include "tool_process.hpp"

namespace {

using clitest::expectFailure;
using clitest::expectSuccess;
using clitest::fixture;
using clitest::Launch;
using clitest::Outcome;
using Lines = std::vector<std::string>;

// Exact request lines that the tool sends. Each test compares them byte for byte with what the
// daemon logged, so key order and spacing are part of the check.
constexpr const char* status = R"({"command":"status"})";
constexpr const char* listPolicies = R"({"command":"list_policies"})";
constexpr const char* identifyNetwork = R"({"command":"identify_network"})";

// The wire form of wg2's three exceptions in policies.json.
constexpr const char* office =
    R"({"ssid":"Office","network":{"gateway_mac":"00:11:22:33:44:55","gateway_ip":"10.0.0.1","subnet":"10.0.0.0/24"}})";
// An exception by Wi-Fi name alone. It has no recorded network, so `network` is null rather than
// an object.
constexpr const char* home = R"({"ssid":"Home","network":null})";
// An exception by gateway MAC alone, with the other network fields null. The three lines are
// joined as office, home, router, in that order, to rebuild wg2's `except` array in the expected
// set_policy lines.
constexpr const char* router =
    R"({"ssid":null,"network":{"gateway_mac":"66:77:88:99:aa:bb","gateway_ip":null,"subnet":null}})";

// Runs the real tool against a harness daemon and reads back the daemon's request log. Most tests
// call start() first, then tool() one or more times, then requests(). A call to start() replaces
// the daemon, so later checks see only the new one.
class Commands : public ::testing::Test {
 protected:
  // Assigning to the unique_ptr destroys any daemon started earlier. The harness is built from the
  // fixture's text; History builds one from a JSON dump instead.
  void start(const std::string& name) { daemon_ = std::make_unique<harness::HarnessProcess>(fixture(name)); }

  // Needs start() to have run: the socket path comes from daemon_. The environment variable is how
  // the tool finds this daemon rather than a system one.
  Launch launch(Lines args) {
    Launch l;
    l.args = std::move(args);
    l.env = {{"BRAMBLECOT_SOCKET", daemon_->socketPath().string()}};
    return l;
  }
  // Runs the tool to completion with no input given. The remove test notes that standard input is
  // then /dev/null, not a terminal.
  Outcome tool(Lines args) { return clitest::run(launch(std::move(args))); }
  // The input is piped in. The remove tests use this to show that piped text never stands in for a
  // terminal answer.
  Outcome toolWithInput(Lines args, std::string input) {
    auto l = launch(std::move(args));
    l.input = std::move(input);
    return clitest::run(l);
  }
  // The daemon's logged requests, in the order received, across every run since this daemon's log
  // began.
  Lines requests() { return daemon_->requestLines(); }
  // Every request of the run came on one connection.
  void expectOneConnection() {
    // Each log entry carries the id of its connection. Every entry is compared with the first, so
    // an empty log passes trivially.
    auto entries = daemon_->log();
    for (const auto& entry : entries) EXPECT_EQ(entry["connection"], entries.front()["connection"]);
  }
  // The daemon's own refusal for a request line, as it would answer it.
  std::string refusal(const std::string& line) {
    // Sends the line straight to the daemon, bypassing the tool. The reply's `message` is the text
    // the tool is expected to pass through unchanged. at() throws if the reply has none, which
    // fails the test.
    auto reply = nlohmann::json::parse(daemon_->request(line));
    return reply.at("message").get<std::string>();
  }

  // Null until start() runs. History sets it in SetUp without calling start().
  std::unique_ptr<harness::HarnessProcess> daemon_;
};

// --- tunnels and network

TEST_F(Commands, TunnelsListsEachPolicy) {
  // The fixture has four tunnels. wg2 carries the three exceptions defined above, and its label is
  // shown beside its name.
  start("policies.json");
  // The extra word after `tunnels` is accepted and ignored. Exceptions are numbered from 1, and
  // each network part is joined with a middle dot.
  expectSuccess(tool({"tunnels", "extra"}),
                "wg1\n"
                "    start    only by hand\n"
                "wg2  Home NAS\n"
                "    start    on its own, wherever it is not excepted\n"
                "    except 1  Office \u00B7 00:11:22:33:44:55 \u00B7 10.0.0.1 on 10.0.0.0/24\n"
                "    except 2  Home\n"
                "    except 3  66:77:88:99:aa:bb\n"
                "wg3\n"
                "    start    on its own, wherever it is not excepted\n"
                "    except   nothing \u2014 it comes up everywhere\n"
                "wg4\n"
                "    start    only by hand\n");
  // `tunnels` asks for policies first, then status, both on the one connection checked next.
  EXPECT_EQ(requests(), (Lines{listPolicies, status}));
  expectOneConnection();
}

// With no tunnel set to start on its own, the listing ends with a blank line and advice on how to
// turn one on.
TEST_F(Commands, TunnelsAdvisesWhenNothingStartsOnItsOwn) {
  // The fixture holds a single tunnel that starts only by hand.
  start("one-by-hand.json");
  expectSuccess(tool({"tunnels"}),
                "wg1\n"
                "    start    only by hand\n"
                "\n"
                "No tunnel starts on its own, so nothing comes up until you ask.\n"
                "Set one going with: bramblecot auto <tunnel> on\n");
}

TEST_F(Commands, TunnelsShowsControlsInLabelsAndPlacesEscaped) {
  start("controls-in-outside-text.json");
  expectSuccess(tool({"tunnels"}),
                "wg1  a\\u{1b}b\\rc\\u{202e}\n"
                "    start    only by hand\n"
                "    except 1  Cafe\\u{1b}[2J\n"
                "wg2  Office\n"
                "    start    only by hand\n"
                "\n"
                "No tunnel starts on its own, so nothing comes up until you ask.\n"
                "Set one going with: bramblecot auto <tunnel> on\n");
  // A name given on the command line is shown the same way.
  expectFailure(tool({"remove", "wg\x1b[2J", "--yes"}), "no tunnel called \"wg\\u{1b}[2J\". Installed: wg1, wg2");
  // `unexcept` on a name it does not know reports that the tunnel has no exceptions, rather than
  // that no such tunnel exists. The escaping still applies to the name.
  expectFailure(tool({"unexcept", "wg\x1b[2J", "1"}), "wg\\u{1b}[2J has no exceptions");
}

// Characters that show as nothing, or as nothing in particular: fillers,
// joiners, variation selectors, noncharacters and private use. A label of
// fillers alone would print as a blank, and one that adds them to another
// tunnel's name would pass for that name.
TEST_F(Commands, TunnelsShowsUnseenCharactersEscaped) {
  // Every character in these labels is printed as an escape, including one appended to another
  // tunnel's name. That makes wg2's label visibly different from `wg1`.
  start("unseen-in-outside-text.json");
  // The same escapes appear in the `tunnels` listing, one escape per character.
  expectSuccess(tool({"tunnels"}),
                "wg1  \\u{3164}\\u{115f}\\u{1160}\\u{ffa0}\n"
                "    start    only by hand\n"
                "    except 1  Cafe\\u{fffe}\\u{10fffd}\n"
                "    except 2  Cafe\\u{34f}\\u{fe0f}\\u{17b4}\n"
                "wg2  wg1\\u{e0100}\\u{2065}\n"
                "    start    only by hand\n"
                "\n"
                "No tunnel starts on its own, so nothing comes up until you ask.\n"
                "Set one going with: bramblecot auto <tunnel> on\n");
  // `status` must escape the same way, both in the SSID row and in the tunnel rows.
  auto shown = tool({"status"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  // The SSID reported by the daemon ends in a private-use character, which is escaped too.
  EXPECT_NE(shown.out.find("\nssid     Lumen\\u{e000}\n"), std::string::npos) << shown.out;
  // The status table shortens a long label after escaping it and ends it with an ellipsis. Only
  // the start is checked, so the width of the cut is not pinned here.
  EXPECT_NE(shown.out.find("\nwg1     \\u{3164}\\u{115f}\u2026 "), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\nwg2     wg1\\u{e0100}\u2026 "), std::string::npos) << shown.out;
  // A name given on the command line is shown the same way.
  expectFailure(tool({"remove", "wg1\u3164", "--yes"}), "no tunnel called \"wg1\\u{3164}\". Installed: wg1, wg2");
  // A variation selector after plain letters is escaped as well.
  expectFailure(tool({"unexcept", "wg\uFE0F", "1"}), "wg\\u{fe0f} has no exceptions");
}

// A daemon with no tunnels gives a plain one-line answer instead of an empty listing.
TEST_F(Commands, TunnelsWithNoneInstalled) {
  start("no-tunnels.json");
  // This fixture has no tunnels and, as the Network test shows, no network either.
  expectSuccess(tool({"tunnels"}), "No tunnel configs found.\n");
}

// Three fixtures, three shapes of network identity.
TEST_F(Commands, Network) {
  start("policies.json");
  // With a gateway IP and a subnet known, both follow the MAC.
  expectSuccess(tool({"network"}), "a4:2b:b0:11:22:33  via 192.168.1.1  on 192.168.1.0/24\n");
  // Only the first daemon's log is checked: one identify_network request and nothing else.
  EXPECT_EQ(requests(), Lines{identifyNetwork});
  start("one-by-hand.json");
  // Here the fixture's network has only a MAC, so only the MAC is printed.
  expectSuccess(tool({"network"}), "a4:2b:b0:11:22:33\n");
  start("no-tunnels.json");
  // No network at all is a failure, not empty output.
  expectFailure(tool({"network"}), "this Mac is on no network");
}

// --- add

class Add : public Commands {
 protected:
  // Every Add test starts from a daemon with no tunnels and a fresh directory. caf\xE9.conf has a
  // Latin-1 byte in its name, so the stem is not UTF-8. latin1.conf has the same byte in its text.
  // folder.conf is a directory with a .conf name.
  void SetUp() override {
    start("no-tunnels.json");
    dir_ = clitest::temporaryDirectory();
    write("wg4.conf", here("10.40.0.2/32"));
    write("wg4.remote.conf", here("10.40.0.1/32"));
    write("b.conf", here("10.50.0.1/32"));
    write("caf\xE9.conf", here("10.60.0.1/32"));
    write("latin1.conf", "# caf\xE9\n[Interface]\n");
    std::filesystem::create_directory(dir_ / "folder.conf");
  }
  // Removes the directory with everything written into it, including the FIFO made by one test.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // A config of one end at `address`.
  static std::string here(const std::string& address) {
    // Only the address differs between files, so the daemon's stored copy shows which file was
    // sent. The key lines are fixed text that gives the config the sections the daemon looks for.
    return "[Interface]\nPrivateKey = 6Cs7X2hWLvyLocXB9fEefBzGpRPeDk4Vl+ZqJUoQWJN=\nAddress = " + address +
           "\n\n[Peer]\nPublicKey = QO1gmiHaqTLFBOprbqFpXLbJZ4vBk/sBQDuFGxrMfTk=\n";
  }
  // The temporary stream flushes and closes at the end of the statement, before any tool run reads
  // the file.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  // Runs `add` with the temporary directory as working directory, so bare file names in the cases
  // resolve there.
  Outcome add(Lines args) {
    args.insert(args.begin(), "add");
    auto l = launch(std::move(args));
    l.cwd = dir_.string();
    return clitest::run(l);
  }
  // The request the daemon logs for an install. Config texts appear as `<redacted>` in the log.
  // `remote` is null when no far-side file was given.
  static std::string line(const std::string& name, bool remote) {
    return R"({"command":"add_tunnel","name":")" + name + R"(","config":"<redacted>","remote":)" +
           (remote ? R"("<redacted>")" : "null") + "}";
  }

  std::filesystem::path dir_;
};

// The tunnel name defaults to the file name minus its last extension. A second word overrides it.
TEST_F(Add, NamesTheTunnelAfterTheFileStem) {
  struct Case {
    Lines args;
    std::string name;
  };
  // wg4.remote.conf gives `wg4.remote`, because only `.conf` is dropped. A full path works like a
  // bare name. The non-UTF-8 stem falls back to `wg`. `--remote=b.conf` is not read as a flag,
  // because the flag takes its value as the next word only.
  const Case cases[] = {
      {{"wg4.conf"}, "wg4"},
      {{(dir_ / "wg4.remote.conf").string()}, "wg4.remote"},
      {{"wg4.conf", "office"}, "office"},
      {{"caf\xE9.conf"}, "wg"},  // a stem that is not UTF-8
      {{"./b.conf"}, "b"},
      {{"wg4.conf", "--remote=b.conf"}, "--remote=b.conf"},  // not the flag: the name
  };
  for (const auto& c : cases) {
    // Each case clears the log and starts a new empty daemon. Installing the same file again is
    // then not refused, and only this case's request is seen.
    std::filesystem::remove(daemon_->logPath());
    start("no-tunnels.json");
    expectSuccess(add(c.args),
                  c.name + " installed.\nIt does not start on its own yet:\n    bramblecot auto " + c.name + " on\n");
    EXPECT_EQ(requests(), Lines{line(c.name, false)}) << c.name;
  }
}

// The `--remote` pair may come before or after the positional words. The output gains a line
// pointing at `remote`.
TEST_F(Add, WithTheFarSideAndFlagsAnywhere) {
  const std::string out =
      "wg9 installed, with the far side's half beside it:\n    bramblecot remote wg9\n"
      "It does not start on its own yet:\n    bramblecot auto wg9 on\n";
  expectSuccess(add({"--remote", "wg4.remote.conf", "wg4.conf", "wg9"}), out);
  EXPECT_EQ(requests(), Lines{line("wg9", true)});
  // A new empty daemon, so wg9 can be installed a second time.
  start("no-tunnels.json");
  expectSuccess(add({"wg4.conf", "wg9", "--remote", "wg4.remote.conf"}), out);
  EXPECT_EQ(requests(), Lines{line("wg9", true)});
}

// Usage errors and read errors are caught in the tool before it opens a connection, as the empty
// log afterwards shows.
TEST_F(Add, RefusesBeforeConnecting) {
  const std::string usage = "usage: bramblecot add <file.conf> [name] [--remote <file.conf>]";
  struct Case {
    Lines args;
    std::string error;
  };
  const Case cases[] = {
      {{}, usage},
      {{"a.conf", "b", "c"}, usage},
      {{"a.conf"}, "reading a.conf: No such file or directory (os error 2)"},
      {{"folder.conf"}, "reading folder.conf: Is a directory (os error 21)"},
      {{"latin1.conf"}, "reading latin1.conf: stream did not contain valid UTF-8"},
      {{"wg4.conf", "--remote", "missing.conf"}, "reading missing.conf: No such file or directory (os error 2)"},
      {{"wg4.conf", "--remote"}, "--remote needs a file after it"},
      {{"wg4.conf", "--remote", "b.conf", "--remote", "c.conf"}, "--remote given twice"},
      // The word after the flag is its value, whatever it is.
      {{"wg4.conf", "--remote", "--remote"}, "reading --remote: No such file or directory (os error 2)"},
  };
  // Each case runs in the temporary directory through add(). a.conf and missing.conf do not exist
  // there.
  for (const auto& c : cases) expectFailure(add(c.args), c.error);
  EXPECT_TRUE(requests().empty());
}

// The file has no permission bits, so only a user who bypasses permissions could read it.
TEST_F(Add, RefusesAFileItMayNotRead) {
  write("locked.conf", "[Interface]\n");
  std::filesystem::permissions(dir_ / "locked.conf", std::filesystem::perms::none);
  // The directory stays searchable by others, so that the unprivileged user below can reach the
  // file and be refused at the file itself, not at the directory.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  auto l = launch({"add", "locked.conf"});
  l.cwd = dir_.string();
  // geteuid() of 0 means the test runs as root, where permission bits would not stop the read.
  if (geteuid() == 0) {
    // Root reads every file; read as an unprivileged user instead.
    if (!std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
    // setpriv drops to nobody/nogroup with no supplementary groups before the tool starts.
    l.prefix = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  }
  expectFailure(clitest::run(l), "reading locked.conf: Permission denied (os error 13)");
  EXPECT_TRUE(requests().empty());
}

// A FIFO with no writer would block any open or read. /dev/zero would never reach end of file. The
// tool must refuse both by file type before reading.
TEST_F(Add, RefusesWhatIsNoRegularFileAtOnce) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe.conf").c_str(), 0600), 0);
  struct Case {
    Lines args;
    std::string error;
  };
  // Neither reads on: /dev/zero never ends, and a named pipe without a writer
  // would wait for one. The guard of finish() turns a hang into a failure.
  const Case cases[] = {
      {{"/dev/zero"}, "reading /dev/zero: a character device, not a regular file"},
      {{"pipe.conf"}, "reading pipe.conf: a named pipe, not a regular file"},
      {{"wg4.conf", "--remote", "pipe.conf"}, "reading pipe.conf: a named pipe, not a regular file"},
  };
  // A blocked tool would otherwise hang the suite, so each case runs through Running, whose finish
  // takes a time limit.
  for (const auto& c : cases) {
    Lines args = c.args;
    args.insert(args.begin(), "add");
    auto l = launch(args);
    l.cwd = dir_.string();
    // Started without a terminal, so standard input plays no part here.
    clitest::Running running(l);
    expectFailure(running.finish(std::chrono::seconds(30)), c.error);
  }
  EXPECT_TRUE(requests().empty());
}

// One leading UTF-8 byte-order mark is stripped from each file before sending, for both the
// tunnel's own half and the far side's.
TEST_F(Add, DropsALeadingByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  write("marked.conf", bom + here("10.40.0.2/32"));
  write("marked.remote.conf", bom + here("10.40.0.1/32"));
  // The mark left over stands before a remark, which no reader looks at.
  write("twice.conf", bom + bom + "# twice\n" + here("10.40.0.3/32"));
  expectSuccess(add({"marked.conf", "--remote", "marked.remote.conf"}),
                "marked installed, with the far side's half beside it:\n    bramblecot remote marked\n"
                "It does not start on its own yet:\n    bramblecot auto marked on\n");
  expectSuccess(add({"twice.conf"}),
                "twice installed.\nIt does not start on its own yet:\n    bramblecot auto twice on\n");
  // What the daemon keeps is what it was sent.
  auto config = [&](const std::string& command, const std::string& tunnel) {
    auto reply = nlohmann::json::parse(
        daemon_->request(R"({"command":")" + command + R"(","tunnel":")" + tunnel + R"("})"));
    return reply.at("config").get<std::string>();
  };
  // The stored text equals here() exactly, with no mark in front.
  EXPECT_EQ(config("read_config", "marked"), here("10.40.0.2/32"));
  EXPECT_EQ(config("read_remote_config", "marked"), here("10.40.0.1/32"));
  EXPECT_EQ(config("read_config", "twice"), bom + "# twice\n" + here("10.40.0.3/32"));  // only one is dropped
}

// policies.json already has wg4, so the install is refused, and the tool's error must be the
// daemon's message word for word.
TEST_F(Add, TheDaemonsRefusalIsTheError) {
  start("policies.json");
  auto outcome = add({"wg4.conf"});
  // The refusal is fetched by sending the same add_tunnel line with `x` in place of `<redacted>`.
  // That placeholder is 10 characters long, hence the 10 passed to replace().
  expectFailure(outcome, refusal(line("wg4", false).replace(line("wg4", false).find("<redacted>"), 10, "x")));
}

// The daemon reads a config as the tool and the app read one: a comment
// after a range is no part of it.
TEST_F(Add, TheDaemonReportsTheRangesWithoutTheirComment) {
  // The allowed range is followed by spaces and a `#` comment on the same line.
  write("commented.conf",
        "[Interface]\nPrivateKey = k\nAddress = 10.200.2.2/32\n\n[Peer]\nPublicKey = p\n"
        "AllowedIPs = 10.200.2.1/32             # what this tunnel carries\n");
  expectSuccess(add({"commented.conf", "wg5"}),
                "wg5 installed.\nIt does not start on its own yet:\n    bramblecot auto wg5 on\n");
  // The daemon's status reply lists the newly added tunnel as its only one.
  const auto reported = nlohmann::json::parse(daemon_->request(status));
  ASSERT_EQ(reported["tunnels"].size(), 1u);
  // The range is reported without the trailing spaces or comment.
  EXPECT_EQ(reported["tunnels"][0]["allowed_ips"], nlohmann::json::array({"10.200.2.1/32"}));
}

// A text that is no config is refused with the daemon's words for why, the
// tool fails with them, and nothing is installed.
TEST_F(Add, ATextThatIsNoConfigIsRefusedWithWhy) {
  // No section header at all, then only an [Interface] section, then keys before any section
  // header.
  write("garbage.conf", "garbage text\n");
  write("half.conf", "[Interface]\nPrivateKey = k\n");
  write("headless.conf", "PrivateKey = k\n[Peer]\nPublicKey = p\n");
  struct Case {
    Lines args;
    std::string error;
  };
  const Case cases[] = {
      {{"garbage.conf", "junk"}, "the config of junk is not a WireGuard config: it has no [Interface] section"},
      {{"half.conf"}, "the config of half has no [Peer] section with a PublicKey"},
      {{"headless.conf"}, "the config of headless has no [Interface] section with a PrivateKey"},
      {{"wg4.conf", "--remote", "garbage.conf"},
       "the far side's config of wg4 is not a WireGuard config: it has no [Interface] section"},
  };
  for (const auto& c : cases) {
    // The trace names the first argument, so a failure shows which file was being added.
    SCOPED_TRACE(c.args.front());
    expectFailure(add(c.args), c.error);
    // After every refusal the daemon still has no tunnels, so nothing was half-installed.
    EXPECT_EQ(nlohmann::json::parse(daemon_->request(status))["tunnels"], nlohmann::json::array());
  }
}

// --- remove

TEST_F(Commands, RemoveWithYesSendsOnlyStatusThenRemove) {
  // With --yes there is no prompt and no policy lookup. The tool sends status, to check the name
  // and see whether the tunnel is up, then the removal.
  start("policies.json");
  expectSuccess(tool({"remove", "wg1", "--yes"}),
                "wg1 is gone.\n"
                "\n"
                "It is up for a moment yet. Its config is gone, so the next pass finds\n"
                "it running and unwanted and drops it \u2014 which is what takes its routes\n"
                "back.\n");
  EXPECT_EQ(requests(), (Lines{status, R"({"command":"remove_tunnel","tunnel":"wg1"})"}));
  expectOneConnection();
  // wg4 gets only the short line, while wg1 also gets the note about still being up. The prompt
  // test shows wg1 is up in this fixture.
  start("policies.json");
  // --yes may come before the name and may be repeated.
  expectSuccess(tool({"remove", "--yes", "wg4", "--yes"}), "wg4 is gone.\n");
}

TEST_F(Commands, RemoveRefusals) {
  start("policies.json");
  // Two names, or no name, is a usage error, and it is caught before any request is sent.
  expectFailure(tool({"remove", "wg1", "wg2"}), "usage: bramblecot remove <tunnel> [--yes]");
  expectFailure(tool({"remove", "--yes"}), "usage: bramblecot remove <tunnel> [--yes]");
  EXPECT_TRUE(requests().empty());
  // Name matching is exact and case-sensitive. The refusal lists every installed tunnel, in the
  // daemon's order.
  expectFailure(tool({"remove", "WG1", "--yes"}), "no tunnel called \"WG1\". Installed: wg1, wg2, wg3, wg4");
  EXPECT_EQ(requests(), Lines{status});
  start("no-tunnels.json");
  // With nothing installed, the message says so instead of listing names.
  expectFailure(tool({"remove", "wg1", "--yes"}), "no tunnel called \"wg1\"; none are installed");
}

// Without a terminal, remove will not prompt. Even piped text that matches the name is not taken
// as confirmation.
TEST_F(Commands, RemoveWithoutATerminalAsksNobody) {
  start("policies.json");
  const std::string text =
      "remove asks for the name back, and there is nobody to ask.\n\nTo mean it from a script: bramblecot remove wg1 "
      "--yes";
  // Both runs still query status before refusing, so the log holds two status lines and no
  // removal.
  expectFailure(toolWithInput({"remove", "wg1"}, "wg1\n"), text);
  expectFailure(tool({"remove", "wg1"}), text);  // standard input is /dev/null
  EXPECT_EQ(requests(), (Lines{status, status}));
}

// What the name typed back at the prompt does: only the name itself, white
// space around it allowed, removes the tunnel.
TEST_F(Commands, RemoveAtATerminalTakesOnlyTheNameTypedBack) {
  // Builds the prompt text. The middle line names what the tunnel does on its own, plus its
  // exception count when it has any.
  const auto asks = [](const std::string& tunnel, const std::string& onItsOwn) {
    return tunnel +
           " is up, and deleting it takes:\n"
           "    its config, and the far side's half if it has one\n"
           "    " +
           onItsOwn +
           "\n"
           "    its name, any override, and its whole history\n"
           "\n"
           "None of that comes back.\n"
           "Type " +
           tunnel + " to confirm: ";
  };
  const std::string wg1 = asks("wg1", "what it does on its own");
  // wg2 has three exceptions in the fixture, so the prompt counts them.
  const std::string wg2 = asks("wg2", "what it does on its own, and its 3 exception(s)");
  const std::string gone =
      "wg1 is gone.\n"
      "\n"
      "It is up for a moment yet. Its config is gone, so the next pass finds\n"
      "it running and unwanted and drops it \u2014 which is what takes its routes\n"
      "back.\n";
  const std::string removeWg1 = R"({"command":"remove_tunnel","tunnel":"wg1"})";
  // Each case types text at the prompt. A Ctrl-D after typed text hands that text over without a
  // line feed, and a Ctrl-D on an empty line ends the input. Only an exact match of the name, with
  // white space trimmed, removes the tunnel.
  const struct {
    const char* what;
    std::string tunnel;
    std::string typed;  // Ctrl-D (\x04) ends the input
    int status;
    std::string out;
    Lines requests;
  } cases[] = {
      {"the name among white space", "wg1", "  wg1  \n", 0, wg1 + gone, {status, listPolicies, removeWg1}},
      {"the name, then the end of input", "wg1", "wg1\x04\x04", 0, wg1 + gone, {status, listPolicies, removeWg1}},
      {"another spelling",
       "wg2",
       "WG2\n",
       1,
       wg2 + "error: that is not wg2, so nothing was removed\n",
       {status, listPolicies}},
      {"only white space",
       "wg1",
       " \t \n",
       1,
       wg1 + "error: that is not wg1, so nothing was removed\n",
       {status, listPolicies}},
      {"the end of input",
       "wg1",
       "\x04",
       1,
       wg1 + "error: that is not wg1, so nothing was removed\n",
       {status, listPolicies}},
      {"bytes that are not UTF-8",
       "wg1",
       "wg1\xff\n",
       1,
       wg1 + "error: reading the terminal: stream did not contain valid UTF-8\n",
       {status, listPolicies}},
  };
  // A new daemon per case, so a removal in one case does not affect the next.
  for (const auto& c : cases) {
    start("policies.json");
    // The true argument runs the tool at a terminal, where remove is willing to ask.
    clitest::Running running(launch({"remove", c.tunnel}), true);
    // The test types only after the prompt appears, so the input cannot be read early or lost.
    ASSERT_TRUE(running.waitForOutput("Type " + c.tunnel + " to confirm: ")) << c.what;
    running.write(c.typed);
    // finish() takes the tool's output and status after the typed answer has been handled.
    auto outcome = running.finish();
    EXPECT_EQ(outcome.status, c.status) << c.what;
    EXPECT_EQ(outcome.out, c.out) << c.what;
    // Status and the policy lookup come before the prompt. remove_tunnel follows only when the
    // answer matched.
    EXPECT_EQ(requests(), c.requests) << c.what;
  }
}

// --- remote

TEST_F(Commands, RemoteReadsTheFarSide) {
  // wg4 has a far-side config kept by the daemon. `remote` prints it exactly as stored.
  start("policies.json");
  expectSuccess(tool({"remote", "wg4"}),
                "[Interface]\nPrivateKey = LZTIFmJOtIJViRYgrGwzCJk5gpa73dwT5RchPJgg8Hn=\nAddress = 10.40.0.1/32\n"
                "ListenPort = 51821\n\n[Peer]\nPublicKey = 00w1ujp7cOnBC4PTabjrgkb5iIc7pFk+4t5AV3oAdLQ=\n");
  // Status is sent first, to check the name, before the config is read.
  EXPECT_EQ(requests(), (Lines{status, R"({"command":"read_remote_config","tunnel":"wg4"})"}));
  expectOneConnection();
}

// The daemon refuses to read a far side for wg1. The tool wraps that refusal in an explanation and
// a hint about --from.
TEST_F(Commands, RemoteWithoutAFarSide) {
  start("policies.json");
  std::string said = refusal(R"({"command":"read_remote_config","tunnel":"wg1"})");
  expectFailure(tool({"remote", "wg1"}),
                "wg1 has no far side recorded \u2014 the daemon said: " + said +
                    "\n\nOnly a tunnel this daemon made keeps one. A config installed with `add` came\n"
                    "from somewhere else, and its other end belongs to a machine set up elsewhere.\n\n"
                    "To give it one:\n    bramblecot remote wg1 --from <file.conf>");
}

// An unknown name is refused after the status lookup, whether or not --from is given.
TEST_F(Commands, RemoteChecksTheNameFirst) {
  start("policies.json");
  expectFailure(tool({"remote", "wg9"}), "no tunnel called \"wg9\". Installed: wg1, wg2, wg3, wg4");
  // The --from file here exists, so it is the name check that fails, not the read.
  expectFailure(tool({"remote", "wg9", "--from", CLI_FIXTURES "/policies.json"}),
                "no tunnel called \"wg9\". Installed: wg1, wg2, wg3, wg4");
  // One status lookup per run above.
  EXPECT_EQ(requests(), (Lines{status, status}));
  expectFailure(tool({"remote"}), "usage: bramblecot remote <tunnel> [--from <file.conf>]");
  expectFailure(tool({"remote", "a", "b"}), "usage: bramblecot remote <tunnel> [--from <file.conf>]");
  expectFailure(tool({"remote", "wg4", "--from"}), "--from needs a file after it");
  // The --from file is read before any connection is opened. This failure, and the usage errors
  // above it, add no requests.
  expectFailure(tool({"remote", "wg4", "--from", "/nonexistent/f"}),
                "reading /nonexistent/f: No such file or directory (os error 2)");
  // Still only the two status lines from the first pair of runs.
  EXPECT_EQ(requests().size(), 2u);
}

TEST_F(Commands, RemoteWrittenThenReadAtATerminal) {
  start("policies.json");
  auto dir = clitest::temporaryDirectory();
  std::string path = (dir / "far.conf").string();
  const std::string far = "[Interface]\nPrivateKey = x\nListenPort = 51999\n[Peer]\nPublicKey = y";
  // The file ends without a final line feed, so the output tests below can show whether one is
  // added.
  std::ofstream(path) << far;  // no final line feed
  // --from may come before the tunnel name.
  expectSuccess(tool({"remote", "--from", path, "wg4"}), "wg4: the far side's half is now what " + path + " holds.\n");
  // The written config is redacted in the log, just as an added one is.
  EXPECT_EQ(requests(), (Lines{status, R"({"command":"write_remote_config","tunnel":"wg4","config":"<redacted>"})"}));

  // Piped, the text comes alone; at a terminal a line feed ends it and the hint follows.
  expectSuccess(tool({"remote", "wg4"}), far);
  // At a terminal the tool appends a line feed and then a reminder of where the text belongs.
  clitest::Running running(launch({"remote", "wg4"}), true);
  auto outcome = running.finish();
  EXPECT_EQ(outcome.status, 0);
  const std::string hint =
      "\n"
      "That is the far side's half, and it carries the far side's private\n"
      "key. It belongs on the machine at the other end and nowhere else.\n"
      "    bramblecot remote wg4 > wg4.remote.conf\n";
  EXPECT_EQ(outcome.out, far + "\n" + hint);
  std::filesystem::remove_all(dir);
}

// A far side that is no config is refused, and the one kept stays.
TEST_F(Commands, RemoteFromATextThatIsNoConfigIsRefused) {
  // The far side kept before the attempt, read directly from the daemon.
  start("policies.json");
  const std::string kept = nlohmann::json::parse(
      daemon_->request(R"({"command":"read_remote_config","tunnel":"wg4"})"))["config"];
  auto dir = clitest::temporaryDirectory();
  const std::string path = (dir / "stray.conf").string();
  // One bare word, with no sections.
  std::ofstream(path) << "wg-desk\n";
  expectFailure(tool({"remote", "wg4", "--from", path}),
                "the far side's config of wg4 is not a WireGuard config: it has no [Interface] section");
  // Reading again gives back the text kept before, so the refused write replaced nothing.
  expectSuccess(tool({"remote", "wg4"}), kept);
  std::filesystem::remove_all(dir);
}

// --- keys

TEST_F(Commands, KeysPrintsTheBlockAndHintsOnlyAtATerminal) {
  // The extra word is accepted and ignored. Keys come from the daemon in one generate_keypair
  // request.
  start("policies.json");
  auto outcome = tool({"keys", "extra"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(requests(), Lines{R"({"command":"generate_keypair"})"});
  std::vector<std::string> lines;
  std::istringstream in(outcome.out);
  // Splits the output into lines, without their line feeds, to compare with the expected shape.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The expected prefix of each line, in order. Blank entries stand for blank separator lines.
  const char* const shape[] = {"# this end", "PrivateKey = ", "PublicKey = ",   "Address = ", "",
                               "# far side", "PrivateKey = ", "PublicKey = ",   "Address = ", "ListenPort = ",
                               "",           "# both ends",   "PresharedKey = "};
  // The line count must match exactly, so an extra or missing line fails here.
  ASSERT_EQ(lines.size(), std::size(shape)) << outcome.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // rfind with position 0 can only match at the start, so this checks that the line begins with
    // the prefix.
    EXPECT_EQ(lines[i].rfind(shape[i], 0), 0u) << lines[i];
    if (std::string_view(shape[i]).ends_with(" = ")) {
      // Every `key = ` line must carry a value after the prefix.
      EXPECT_GT(lines[i].size(), std::strlen(shape[i])) << lines[i];
    }
  }
  // Unlike the daemon's log, the output contains the real keys, not the placeholder.
  EXPECT_EQ(outcome.out.find("<redacted>"), std::string::npos);
  // Piped output still ends with a line feed.
  EXPECT_EQ(outcome.out.back(), '\n');

  // At a terminal, the same block is followed by a hint to save it to a file.
  clitest::Running running(launch({"keys"}), true);
  auto atTerminal = running.finish();
  EXPECT_NE(atTerminal.out.find("PresharedKey = "), std::string::npos);
  // The hint starts after a blank line and is the last thing printed.
  EXPECT_EQ(atTerminal.out.substr(atTerminal.out.find("\n\nBoth private keys")),
            "\n\nBoth private keys are there, and nothing keeps a copy of any of it.\n"
            "    bramblecot keys > wg4.keys\n");
}

// --- up, down, release, name

TEST_F(Commands, OverridesAndRelease) {
  // up and down set an override that lasts only on the current network. release clears it.
  start("policies.json");
  expectSuccess(tool({"up", "wg4"}),
                "wg4 forced up. Undo with: bramblecot release wg4\n"
                "Only on this network; leaving it or sleeping hands wg4 back\n"
                "to its policy. To change what it does on every visit: bramblecot auto/except.\n");
  expectSuccess(tool({"down", "wg2"}),
                "wg2 forced down. Undo with: bramblecot release wg2\n"
                "Only on this network; leaving it or sleeping hands wg2 back\n"
                "to its policy. To change what it does on every visit: bramblecot auto/except.\n");
  expectSuccess(tool({"release", "wg2"}), "wg2 follows its own policy again.\n");
  // Each command sends exactly one request, with no status lookup before it.
  EXPECT_EQ(requests(), (Lines{R"({"command":"set_override","tunnel":"wg4","force":"on"})",
                               R"({"command":"set_override","tunnel":"wg2","force":"off"})",
                               R"({"command":"clear_override","tunnel":"wg2"})"}));
  // For an unknown tunnel, the daemon's refusal becomes the tool's error.
  std::string said = refusal(R"({"command":"set_override","tunnel":"wg9","force":"on"})");
  expectFailure(tool({"up", "wg9"}), said);
  // A missing name or an extra word is a usage error.
  for (Lines args : {Lines{"up"}, Lines{"down", "a", "b"}})
    expectFailure(tool(args), "usage: bramblecot up|down <tunnel>");
  expectFailure(tool({"release"}), "usage: bramblecot release <tunnel>");
  expectFailure(tool({"release", "a", "b"}), "usage: bramblecot release <tunnel>");
}

// The words after the tunnel name are joined with single spaces into one label. Giving no text
// sends a null label, which resets the name.
TEST_F(Commands, Name) {
  start("policies.json");
  expectSuccess(tool({"name", "wg1", "Home", "office"}), "wg1 is now \"Home office\".\n");
  // A single argument keeps its inner spacing. Quotes are escaped both in the printed answer and
  // in the JSON request.
  expectSuccess(tool({"name", "wg1", "two  spaces \"quoted\""}), "wg1 is now \"two  spaces \\\"quoted\\\"\".\n");
  expectSuccess(tool({"name", "wg1"}), "wg1 goes back to the name its config gives it.\n");
  EXPECT_EQ(requests(), (Lines{R"({"command":"set_label","tunnel":"wg1","label":"Home office"})",
                               R"({"command":"set_label","tunnel":"wg1","label":"two  spaces \"quoted\""})",
                               R"({"command":"set_label","tunnel":"wg1","label":null})"}));
  // No request is checked after this point.
  expectFailure(tool({"name"}), "usage: bramblecot name <tunnel> [text]");
}

// A name written with emoji prints as the user wrote it, in the answer to
// `name` and in `tunnels`: the presentation selector of a heart, the
// joiners of a family, a keycap and a subdivision flag's tags. The same
// selector after a letter, or a joiner with nothing to join, is still
// escaped.
TEST_F(Commands, EmojiInANamePrintAsThemselves) {
  // Each emoji sequence is printed raw because its selectors, joiners and tags attach to an emoji.
  start("policies.json");
  const std::string heart = "\u2764\uFE0F Home";
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467 1\uFE0F\u20E3";
  const std::string scotland = "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F Office";
  expectSuccess(tool({"name", "wg1", heart}), "wg1 is now \"" + heart + "\".\n");
  expectSuccess(tool({"name", "wg2", family}), "wg2 is now \"" + family + "\".\n");
  expectSuccess(tool({"name", "wg3", scotland}), "wg3 is now \"" + scotland + "\".\n");
  // A presentation selector after a plain letter, and a joiner after a space, are escaped. The
  // emoji after the joiner is still printed raw.
  expectSuccess(tool({"name", "wg4", "Cafe\uFE0F \u200D\U0001F469"}),
                "wg4 is now \"Cafe\\u{fe0f} \\u{200d}\U0001F469\".\n");
  // The listing shows the same labels as the answers to `name`, with the same escaping.
  expectSuccess(tool({"tunnels"}), "wg1  " + heart +
                                       "\n"
                                       "    start    only by hand\n"
                                       "wg2  " +
                                       family +
                                       "\n"
                                       "    start    on its own, wherever it is not excepted\n"
                                       "    except 1  Office \u00B7 00:11:22:33:44:55 \u00B7 10.0.0.1 on 10.0.0.0/24\n"
                                       "    except 2  Home\n"
                                       "    except 3  66:77:88:99:aa:bb\n"
                                       "wg3  " +
                                       scotland +
                                       "\n"
                                       "    start    on its own, wherever it is not excepted\n"
                                       "    except   nothing \u2014 it comes up everywhere\n"
                                       "wg4  Cafe\\u{fe0f} \\u{200d}\U0001F469\n"
                                       "    start    only by hand\n");
}

// Uses a fake daemon with one canned reply, and no harness, to capture the exact bytes of one
// request.
TEST(Escaping, RequestTextsAreEscapedExactly) {
  // The single scripted reply answers the one set_label request the tool sends.
  clitest::FakeDaemon daemon({"{\"result\":\"ok\"}\n"});
  Launch l;
  // The label covers every JSON escape case: quote, backslash, tab, a low control byte, slash,
  // UTF-8 text, DEL, backspace, form feed, carriage return and line feed.
  l.args = {"name", "wg1", "q\" b\\ t\t \x01 / \xC3\xA9 \x7f \x08\x0c\r\n"};
  l.env = {{"BRAMBLECOT_SOCKET", daemon.socketPath()}};
  auto outcome = clitest::run(l);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // Waits until the fake daemon has finished its script before reading what it received.
  daemon.waitUntilDone();
  EXPECT_EQ(daemon.requests(),
            Lines{"{\"command\":\"set_label\",\"tunnel\":\"wg1\",\"label\":\"q\\\" b\\\\ t\\t \\u0001 / \xC3\xA9 \x7f "
                  "\\b\\f\\r\\n\"}"});
}

// --- history

class History : public Commands {
 protected:
  // Builds the daemon's world by hand, so sample times sit at known distances from the current
  // wall clock.
  void SetUp() override {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    auto at = static_cast<std::uint64_t>(now.count());
    nlohmann::json world = nlohmann::json::parse(fixture("one-by-hand.json"));
    // The daemon's notion of the current time is set to the same second as the samples are
    // measured from.
    world["now"] = at;
    // The tool measures ages from its own clock; ages well inside a minute
    // bucket keep the rows the same however slowly the run goes.
    world["tunnels"][0]["samples"] = {{{"at", at - 200}, {"rx_bytes", 1258291}, {"tx_bytes", 90112}},
                                      {{"at", at - 130}, {"rx_bytes", 1536}, {"tx_bytes", 0}}};
    // A second tunnel with a config and no samples, for the empty-history answer.
    world["tunnels"].push_back(
        {{"name", "wg2"}, {"config", "[Interface]\nPrivateKey = a\nAddress = 10.20.0.7/32\n[Peer]\nPublicKey = b\n"}});
    // Set directly rather than through start(), because the world is generated text, not a fixture
    // file.
    daemon_ = std::make_unique<harness::HarnessProcess>(world.dump());
  }
};

TEST_F(History, Table) {
  // 200 seconds ago shows as 3m and 130 seconds ago as 2m. 1258291 bytes divided by 1048576 is
  // about 1.2 MiB. 90112 bytes divided by 1024 is 88.0 KiB, and 1536 bytes is 1.5 KiB.
  expectSuccess(tool({"history", "wg1"}),
                "AGE                    RX           TX\n"
                "3m                1.2 MiB     88.0 KiB\n"
                "2m                1.5 KiB          0 B\n");
  // A leading `+` is accepted, so `+60` becomes a window of 60. With no window given, 0 is sent.
  expectSuccess(tool({"history", "wg2", "+60"}), "No samples yet for wg2.\n");
  EXPECT_EQ(requests(), (Lines{R"({"command":"history","tunnel":"wg1","window_secs":0})",
                               R"({"command":"history","tunnel":"wg2","window_secs":60})"}));
}

TEST_F(History, Refusals) {
  // Each of these is refused: a sign other than a leading `+`, a unit suffix, a bare `+`, an empty
  // word, 2^64 (one past the largest 64-bit unsigned value) and a leading space.
  for (const char* word : {"-60", "60s", "+", "", "18446744073709551616", " 60"})
    expectFailure(tool({"history", "wg1", word}), std::string("\"") + word + "\" is not a number of seconds");
  expectFailure(tool({"history"}), "usage: bramblecot history <tunnel> [secs]");
  expectFailure(tool({"history", "a", "1", "2"}), "usage: bramblecot history <tunnel> [secs]");
  // Bad numbers and usage errors are caught before any connection.
  EXPECT_TRUE(requests().empty());
  // An unknown tunnel gets the daemon's refusal word for word.
  std::string said = refusal(R"({"command":"history","tunnel":"wg9","window_secs":0})");
  expectFailure(tool({"history", "wg9"}), said);
}

// --- ssid

TEST_F(Commands, SsidReportsUntilTheDaemonGoes) {
  // `ssid` keeps its connection open and exits only when the daemon drops it.
  start("policies.json");
  // No terminal is needed. The test waits for the tool's printed line instead.
  clitest::Running running(launch({"ssid", "Lumen \"Cafe\""}));
  ASSERT_TRUE(running.waitForOutput("Ctrl-C to stop.\n"));
  // The daemon answers this once it has taken the status request, and it
  // queued that reply first, so dropping the connection cannot overtake it.
  daemon_->control("wait_requests 2");
  // set_ssid comes first, then the status request the daemon waited for.
  EXPECT_EQ(requests(), (Lines{R"({"command":"set_ssid","ssid":"Lumen \"Cafe\""})", status}));
  // Closing the connection from the daemon's side is what ends the tool.
  daemon_->control("drop");
  auto outcome = running.finish();
  // The quotes in the network name are escaped in the tool's message.
  EXPECT_EQ(outcome.out,
            "Reporting SSID \"Lumen \\\"Cafe\\\"\" to the daemon.\n"
            "It lasts as long as this connection, so this stays open. Ctrl-C to stop.\n");
  EXPECT_EQ(outcome.err, "error: the daemon closed the connection\n");
  // A dropped connection is an error, with exit status 1.
  EXPECT_EQ(outcome.status, 1);
}

TEST_F(Commands, SsidUsage) {
  start("policies.json");
  // No name, or more than one word, is a usage error, caught before connecting.
  expectFailure(tool({"ssid"}), "usage: bramblecot ssid <network name>");
  expectFailure(tool({"ssid", "a", "b"}), "usage: bramblecot ssid <network name>");
  EXPECT_TRUE(requests().empty());
}

// --- auto

TEST_F(Commands, AutoKeepsTheExceptions) {
  // Turning auto on or off reads the policy first, then writes it back whole, with its exceptions
  // unchanged.
  start("policies.json");
  expectSuccess(tool({"auto", "wg2", "off"}),
                "wg2 starts only by hand.\nIts 3 exception(s) are kept, and apply again if you turn it back on.\n");
  expectSuccess(tool({"auto", "wg2", "on"}),
                "wg2 starts on its own, wherever it is not excepted.\nExcepted on 3 network(s).\n");
  // wg4 has no exceptions, so no count line is printed and an empty list is sent.
  expectSuccess(tool({"auto", "wg4", "on"}), "wg4 starts on its own, wherever it is not excepted.\n");
  // wg2's exceptions, in the same order as stored.
  const std::string except = std::string("[") + office + "," + home + "," + router + "]";
  EXPECT_EQ(
      requests(),
      (Lines{
          listPolicies, R"({"command":"set_policy","tunnel":"wg2","policy":{"auto_on":false,"except":)" + except + "}}",
          listPolicies, R"({"command":"set_policy","tunnel":"wg2","policy":{"auto_on":true,"except":)" + except + "}}",
          listPolicies, R"({"command":"set_policy","tunnel":"wg4","policy":{"auto_on":true,"except":[]}})"}));
}

// For a tunnel the daemon does not know, the tool sends a fresh policy (auto on, no exceptions),
// and the daemon's refusal becomes the error.
TEST_F(Commands, AutoOnAnUnknownTunnelSendsTheDefaultPolicy) {
  start("policies.json");
  std::string line = R"({"command":"set_policy","tunnel":"nope","policy":{"auto_on":true,"except":[]}})";
  // Asking the daemon directly puts the line into its log.
  std::string said = refusal(line);
  // The log is removed and a new daemon started, so the check below sees only the tool's own
  // requests.
  std::filesystem::remove(daemon_->logPath());
  start("policies.json");
  expectFailure(tool({"auto", "nope", "on"}), said);
  EXPECT_EQ(requests(), (Lines{listPolicies, line}));
}

TEST_F(Commands, AutoRefusals) {
  start("policies.json");
  // Only lowercase `on` or `off` is accepted. The error also points to up/down for a change that
  // lasts one visit.
  expectFailure(tool({"auto", "wg1", "ON"}),
                "expected `on` or `off`, got \"ON\"\n\n`auto` is the durable setting. To force a tunnel just for this "
                "\nvisit, use `bramblecot up` or `bramblecot down`.");
  expectFailure(tool({"auto", "wg1"}), "usage: bramblecot auto <tunnel> on|off");
  expectFailure(tool({"auto", "wg1", "on", "now"}), "usage: bramblecot auto <tunnel> on|off");
  // None of these refusals reaches the daemon.
  EXPECT_TRUE(requests().empty());
}

// --- except

TEST_F(Commands, ExceptByWifiName) {
  start("policies.json");
  // wg1 does not start on its own, so the answer warns that the exception changes nothing yet. An
  // exception by name alone records no router, which is why the long note follows.
  expectSuccess(tool({"except", "wg1", "--ssid", "Home"}),
                "wg1 will not start on its own on Home.\n"
                "\n"
                "Note wg1 does not start on its own anywhere yet, so this\n"
                "changes nothing until: bramblecot auto wg1 on\n"
                "\n"
                "No router recorded yet, and the daemon cannot read a Wi-Fi name\n"
                "itself \u2014 so this applies only while the menubar app is running and\n"
                "reporting \"Home\". It records the router by itself the first time\n"
                "this Mac is actually there, which is what carries it through a\n"
                "logout and over ethernet.\n");
  // The new exception has the SSID and a null network, appended to wg1's previously empty list.
  EXPECT_EQ(
      requests(),
      (Lines{
          listPolicies,
          R"({"command":"set_policy","tunnel":"wg1","policy":{"auto_on":false,"except":[{"ssid":"Home","network":null}]}})"}));
  expectOneConnection();
}

TEST_F(Commands, ExceptWhereAlreadyExcepted) {
  start("policies.json");
  // Office is already among wg2's exceptions, so the tool reports it as already there and prints
  // the matching exception.
  expectSuccess(tool({"except", "wg2", "--ssid", "Office"}),
                "wg2 was already excepted there; recorded what was new.\n"
                "  Office \u00B7 00:11:22:33:44:55 \u00B7 10.0.0.1 on 10.0.0.0/24\n");
  // A blank name is dropped, and the unchanged policy is still written back.
  expectSuccess(tool({"except", "wg2", "--ssid", "  "}),
                "wg2 was already excepted there; recorded what was new.\n    \n");
  // Both runs write back wg2's policy exactly as it was.
  const std::string unchanged = R"({"command":"set_policy","tunnel":"wg2","policy":{"auto_on":true,"except":[)" +
                                std::string(office) + "," + home + "," + router + "]}}";
  EXPECT_EQ(requests(), (Lines{listPolicies, unchanged, listPolicies, unchanged}));
}

TEST_F(Commands, ExceptTheNetworkHere) {
  start("policies.json");
  // With no --ssid, the tool records where it is now: the SSID the daemon reports, together with
  // the gateway MAC, gateway IP and subnet.
  expectSuccess(tool({"except", "wg3"}),
                "wg3 will not start on its own on Lumen Cafe \u00B7 a4:2b:b0:11:22:33 \u00B7 192.168.1.1 on "
                "192.168.1.0/24.\n");
  // The network is identified first, then status supplies the SSID, then the policy is read and
  // written back with the new exception.
  EXPECT_EQ(
      requests(),
      (Lines{
          identifyNetwork, status, listPolicies,
          R"({"command":"set_policy","tunnel":"wg3","policy":{"auto_on":true,"except":[{"ssid":"Lumen Cafe","network":{"gateway_mac":"a4:2b:b0:11:22:33","gateway_ip":"192.168.1.1","subnet":"192.168.1.0/24"}}]}})"}));
  expectOneConnection();
}

TEST_F(Commands, ExceptWithNothingToRecord) {
  start("no-tunnels.json");
  // Off any network there is nothing to record. The error explains how to except a network by name
  // instead.
  expectFailure(tool({"except", "wg1"}),
                "this Mac is not on a network, so there is nothing to record\n\nTo except somewhere you are not, name "
                "its Wi-Fi network:\nbramblecot except <tunnel> --ssid <name>");
  // The tool stops after the two lookups and writes no policy.
  EXPECT_EQ(requests(), (Lines{identifyNetwork, status}));
}

TEST_F(Commands, ExceptUsage) {
  start("policies.json");
  const std::string usage =
      "usage: bramblecot except <tunnel> [--ssid <wi-fi name>]\n\nWith no --ssid, this records the network you are on "
      "now.";
  // Refused: a missing tunnel, --ssid before the tunnel, --ssid with no value, a bare second word,
  // and an unknown flag.
  for (Lines args : {Lines{"except"}, Lines{"except", "--ssid", "Home", "wg1"}, Lines{"except", "wg1", "--ssid"},
                     Lines{"except", "wg1", "Home"}, Lines{"except", "wg1", "--name", "Home"}})
    expectFailure(tool(args), usage);
  // Usage errors are caught before connecting.
  EXPECT_TRUE(requests().empty());
}

// --- unexcept

TEST_F(Commands, UnexceptByNumberOrAll) {
  // Selectors count from 1. A leading `+` is accepted. `all` clears the list.
  struct Case {
    std::string selector;
    std::string out;
    std::string left;
  };
  const Case cases[] = {
      {"2", "wg2: dropped Home.\n", std::string(office) + "," + router},
      {"+1", "wg2: dropped Office \u00B7 00:11:22:33:44:55 \u00B7 10.0.0.1 on 10.0.0.0/24.\n",
       std::string(home) + "," + router},
      {"all", "wg2: dropped 3 exception(s).\nIt now starts on its own everywhere.\n", ""},
  };
  for (const auto& c : cases) {
    // On the first pass no daemon exists yet, so there is no log to clear.
    std::filesystem::remove(daemon_ ? daemon_->logPath() : std::filesystem::path());
    start("policies.json");
    // The answer names the dropped exception, or the number dropped for `all`.
    expectSuccess(tool({"unexcept", "wg2", c.selector}), c.out);
    // The policy is written back with the remaining exceptions in their original order.
    EXPECT_EQ(requests(),
              (Lines{listPolicies,
                     R"({"command":"set_policy","tunnel":"wg2","policy":{"auto_on":true,"except":[)" + c.left + "]}}"}))
        << c.selector;
  }
}

TEST_F(Commands, UnexceptRefusals) {
  // Each refusal comes after reading the policy: the range check needs the exception count.
  start("policies.json");
  struct Case {
    Lines args;
    std::string error;
  };
  const Case cases[] = {
      {{"unexcept", "wg2", "4"}, "wg2 has 3 exception(s), so 4 is not one of them"},
      {{"unexcept", "wg2", "0"}, "wg2 has 3 exception(s), so 0 is not one of them"},
      {{"unexcept", "wg2", "-1"}, "expected a number or `all`, got \"-1\""},
      {{"unexcept", "wg2", "1.5"}, "expected a number or `all`, got \"1.5\""},
      {{"unexcept", "wg2", " 1"}, "expected a number or `all`, got \" 1\""},
      {{"unexcept", "wg2", "All"}, "expected a number or `all`, got \"All\""},
      {{"unexcept", "wg1", "x"}, "wg1 has no exceptions"},
  };
  for (const auto& c : cases) expectFailure(tool(c.args), c.error);
  // One list_policies per case, and nothing written.
  EXPECT_EQ(requests(), Lines(std::size(cases), listPolicies));
  // A missing or extra selector is a usage error, caught before connecting.
  const std::string usage =
      "usage: bramblecot unexcept <tunnel> <n|all>\n\n<n> is the number beside the exception in: bramblecot tunnels";
  expectFailure(tool({"unexcept", "wg2"}), usage);
  expectFailure(tool({"unexcept", "wg2", "1", "2"}), usage);
  // The count is unchanged from the refusals above.
  EXPECT_EQ(requests().size(), std::size(cases));
}

}  // namespace
