/*
 * Tests Services, which turns a daemon trouble report into a socket health, picks a remedy from
 * that health plus the job's engine state and any legacy job file, maps the remedy to the one
 * button it offers, and carries that offer out through a Jobs interface that answers
 * asynchronously. FakeJobs supplies the engine state, the legacy flag and held answers, and
 * MemoryDefaults keeps the flags that Services reads and writes under fixed keys. The chain the
 * tests pin down is socketOf, then remedy, then offer, then act. Further tests cover the
 * environment switches for harness and unattended runs, and DesktopJobs, which writes a desktop
 * autostart entry, escapes the program path for its Exec line and reports failures as words.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fake_jobs.hpp"
#include "settings-update/services.hpp"

using namespace servicestest;

namespace {

// Of all nine rows, only one wants setup: nothing answering, no job, no legacy file and not in
// harness mode. Only one starts itself: nothing answering and the job running, again with no
// legacy file and no harness. A silent socket, no trouble at all, or a job still needing approval
// gives neither.
TEST(ServicesTest, SetupAndSelfStartFollowTheJob) {
  using E = Services::Engine;
  struct Case {
    std::optional<DaemonTrouble> trouble;
    E engine;
    bool legacy;
    bool harness;
    bool wantsSetup;
    bool startsItself;
  };
  const std::vector<Case> cases{
      {DaemonTrouble::notRunning(), E::absent, false, false, true, false},
      {DaemonTrouble::notRunning(), E::running, false, false, false, true},
      {DaemonTrouble::notRunning(), E::running, false, true, false, false},
      {DaemonTrouble::notRunning(), E::running, true, false, false, false},
      {DaemonTrouble::notRunning(), E::absent, true, false, false, false},
      {DaemonTrouble::notRunning(), E::needsApproval, false, false, false, false},
      {DaemonTrouble::silent("x"), E::absent, false, false, false, false},
      {DaemonTrouble::silent("x"), E::running, false, false, false, false},
      {std::nullopt, E::absent, false, false, false, false},
  };
  // Each case builds its own defaults and jobs, so no stored flag or job state carries over from
  // one row to the next.
  for (const auto& c : cases) {
    MemoryDefaults defaults;
    FakeJobs jobs;
    jobs.engineState = c.engine;
    jobs.legacy = c.legacy;
    Services services(defaults, jobs, c.harness);
    EXPECT_EQ(services.wantsSetup(c.trouble), c.wantsSetup);
    EXPECT_EQ(services.startsItself(c.trouble), c.startsItself);
  }
}

// No trouble and a permission refusal both count as answering, since the socket replied either
// way. Not running reads as quiet, and a silent daemon reads as hung.
TEST(ServicesTest, SocketHealthOfTheTrouble) {
  using S = Services::Socket;
  EXPECT_EQ(Services::socketOf(std::nullopt), S::answering);
  EXPECT_EQ(Services::socketOf(DaemonTrouble::notPermitted()), S::answering);
  EXPECT_EQ(Services::socketOf(DaemonTrouble::notRunning()), S::quiet);
  EXPECT_EQ(Services::socketOf(DaemonTrouble::silent("x")), S::hung);
}

// Only install, approve and restart reach a button; installer, failing and loginItems offer
// nothing. For example, a quiet socket with the job running gives failing without a legacy file
// but installer with one. A hung socket gives restart only with the job running and no legacy
// file; every other hung row gives loginItems.
TEST(ServicesTest, RemedyAndItsOfferByHealthJobAndLegacyJob) {
  using S = Services::Socket;
  using E = Services::Engine;
  using R = Services::Remedy;
  using O = Services::Offer;
  struct Case {
    S socket;
    E engine;
    bool legacy;
    std::optional<R> remedy;
    O offer;
  };
  const Case cases[] = {
      {S::answering, E::absent, true, std::nullopt, O::nothing},
      {S::quiet, E::running, true, R::installer, O::nothing},
      {S::quiet, E::running, false, R::failing, O::nothing},
      {S::quiet, E::absent, false, R::install, O::install},
      {S::quiet, E::needsApproval, false, R::approve, O::approve},
      {S::quiet, E::notCarried, false, R::installer, O::nothing},
      {S::hung, E::running, true, R::loginItems, O::nothing},
      {S::hung, E::absent, false, R::loginItems, O::nothing},
      {S::hung, E::running, false, R::restart, O::restart},
  };
  for (const Case& c : cases) {
    // The engine and the legacy check go in as callables, so remedy can skip asking the system
    // when the socket's health already settles the answer.
    const auto remedy = Services::remedy(
        c.socket, [&] { return c.engine; }, [&] { return c.legacy; });
    EXPECT_EQ(remedy, c.remedy);
    EXPECT_EQ(Services::offer(remedy), c.offer);
  }
}

// An answering socket needs neither question. A quiet one asks for the legacy file once, and here
// the true answer settles the remedy without asking about the engine.
TEST(ServicesTest, RemedyAsksTheJobOnlyWhenItMatters) {
  int engineAsks = 0, legacyAsks = 0;
  const auto engine = [&] {
    ++engineAsks;
    return Services::Engine::absent;
  };
  const auto legacy = [&] {
    ++legacyAsks;
    return true;
  };
  Services::remedy(Services::Socket::answering, engine, legacy);
  EXPECT_EQ(engineAsks + legacyAsks, 0);
  Services::remedy(Services::Socket::quiet, engine, legacy);
  EXPECT_EQ(engineAsks, 0);
  EXPECT_EQ(legacyAsks, 1);
}

// In every row the callback fires exactly once, even for nothing. Install registers once and
// answers with the registering's words. Approve only opens login items and answers no words.
// Restart unregisters and then registers; if unregistering fails, its words are the answer and
// registering is skipped.
TEST(ServicesTest, ActDoesWhatTheButtonSays) {
  using O = Services::Offer;
  struct Case {
    O offer;
    std::optional<std::string> unregisterWords;
    std::optional<std::string> answer;
    int unregisters, registers, loginItemsOpened;
  };
  const Case cases[] = {
      {O::nothing, std::nullopt, std::nullopt, 0, 0, 0},
      {O::install, std::nullopt, "not allowed", 0, 1, 0},
      {O::approve, std::nullopt, std::nullopt, 0, 0, 1},
      {O::restart, std::nullopt, "not allowed", 1, 1, 0},
      // A failed unregistering answers its own words and registers nothing.
      {O::restart, "still loaded", "still loaded", 1, 0, 0},
  };
  for (const Case& c : cases) {
    MemoryDefaults defaults;
    FakeJobs jobs;
    // installWords is what registering answers and restartWords what unregistering answers. With
    // hold set, each answer waits in jobs.waiting until release() hands it back.
    jobs.installWords = "not allowed";
    jobs.restartWords = c.unregisterWords;
    jobs.hold = true;
    Services services(defaults, jobs, false);
    int answers = 0;
    std::optional<std::string> words;
    services.act(c.offer, [&](std::optional<std::string> answer) {
      ++answers;
      words = answer;
    });
    // Registering answers later: nothing is told before the system answers.
    while (!jobs.waiting.empty()) {
      // While any answer is still held, act must not have reported; the report comes only after
      // the last one is released.
      EXPECT_EQ(answers, 0);
      jobs.release();
    }
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(words, c.answer);
    EXPECT_EQ(jobs.restarts, c.unregisters);
    EXPECT_EQ(jobs.installs, c.registers);
    EXPECT_EQ(jobs.loginItemsOpened, c.loginItemsOpened);
  }
}

// offered(key) reads the stored boolean and reads true while the key holds nothing, whereas
// reminders() reads false when unset. keep(false, true) stores the reminders flag under
// setupReminders and the CLI flag under installCliWhenReady.
TEST(ServicesTest, OfferedIsTrueUntilStoredAndRemindersFalse) {
  MemoryDefaults defaults;
  FakeJobs jobs;
  Services services(defaults, jobs, false);
  for (const char* key : {Services::remindersKey, Services::wantsCliKey}) EXPECT_TRUE(services.offered(key)) << key;
  EXPECT_FALSE(services.reminders());
  services.keep(false, true);
  EXPECT_FALSE(services.offered(Services::remindersKey));
  EXPECT_TRUE(services.offered(Services::wantsCliKey));
  EXPECT_EQ(defaults.boolean("setupReminders"), false);
  EXPECT_EQ(defaults.boolean("installCliWhenReady"), true);
  EXPECT_FALSE(services.reminders());
}

// askedToNotify is already true while the asker runs, so the nested askToNotify inside it returns
// without asking. The second outer call is refused the same way, which keeps the count at one.
TEST(ServicesTest, AsksToNotifyOnceWithTheFlagSetFirst) {
  MemoryDefaults defaults;
  FakeJobs jobs;
  Services services(defaults, jobs, false);
  int asks = 0;
  services.setNotifyAsker([&] {
    ++asks;
    EXPECT_TRUE(services.askedToNotify());
    // Asking again from inside the request asks nothing more.
    services.askToNotify();
  });
  services.askToNotify();
  services.askToNotify();
  EXPECT_EQ(asks, 1);
}

// With no trouble, or only a permission refusal, the answer is fixed by the socket alone: neither
// engine() nor legacyJob() may be reached.
TEST(ServicesTest, SetupIsNotWantedForHealthySocketsWithoutAskingTheSystem) {
  for (const auto& trouble : {std::optional<DaemonTrouble>(), std::optional(DaemonTrouble::notPermitted())}) {
    MemoryDefaults defaults;
    // Records a failure if engine or legacyJob is called; its other overrides do nothing and
    // report success or false.
    struct Touchy final : Services::Jobs {
      Services::Engine engine() override {
        ADD_FAILURE() << "engine asked";
        return Services::Engine::absent;
      }
      bool legacyJob() override {
        ADD_FAILURE() << "legacy file asked";
        return false;
      }
      void enroll(Services::Answer) override {}
      void withdraw(Services::Answer) override {}
      std::optional<std::string> openLoginItems() override { return std::nullopt; }
      std::optional<std::string> openAtLogin() override { return std::nullopt; }
      bool opensAtLogin() override { return false; }
    } jobs;
    Services services(defaults, jobs, false);
    EXPECT_FALSE(services.wantsSetup(trouble));
    EXPECT_FALSE(services.startsItself(trouble));
  }
}

// loginOffered and wantsCli are stored under loginItemOffered and installCliWhenReady, and
// reminders reads setupReminders. All three read false while unset.
TEST(ServicesTest, FlagsLiveInTheDefaults) {
  MemoryDefaults defaults;
  FakeJobs jobs;
  Services services(defaults, jobs, false);
  EXPECT_FALSE(services.loginOffered());
  EXPECT_FALSE(services.wantsCli());
  EXPECT_FALSE(services.reminders());
  services.setLoginOffered(true);
  services.setWantsCli(true);
  defaults.setBoolean("setupReminders", true);
  EXPECT_EQ(defaults.boolean("loginItemOffered"), true);
  EXPECT_EQ(defaults.boolean("installCliWhenReady"), true);
  EXPECT_TRUE(services.reminders());
  // A value of the wrong kind reads as absent.
  defaults.setText("loginItemOffered", "yes");
  EXPECT_FALSE(services.loginOffered());
}

// Harness mode needs the socket variable set and non-empty. The unattended test also needs harness
// mode, and its switch must read exactly "1": an empty value or "yes" is not enough, and "1" with
// no socket set gives neither.
TEST(HarnessModeTest, ANamedSocketAndForUnattendedRunsTheTestSwitchToo) {
  struct Case {
    std::optional<std::string> socket;
    std::optional<std::string> unattended;
    bool harness;
    bool test;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false, false},
      {"", std::nullopt, false, false},
      {"", "1", false, false},
      {"/tmp/elsewhere.sock", std::nullopt, true, false},
      {"/tmp/elsewhere.sock", "", true, false},
      {"/tmp/elsewhere.sock", "yes", true, false},
      {"/tmp/elsewhere.sock", "1", true, true},
      {std::nullopt, "1", false, false},
  };
  // Returns the variable's current value, or nullopt when it is unset, so the original state can
  // be put back exactly.
  const auto saved = [](const char* name) {
    const char* set = std::getenv(name);
    return set ? std::optional<std::string>(set) : std::nullopt;
  };
  // A nullopt value unsets the variable rather than setting it empty, because the table treats
  // empty and unset as different cases.
  const auto put = [](const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  };
  // Both variables are saved first and restored at the end, so the rest of the process sees the
  // environment it started with. A failing EXPECT does not return early, so the restore still
  // runs.
  const auto socket = saved("BRAMBLECOT_SOCKET");
  const auto unattended = saved(unattendedSwitch);
  for (const Case& c : cases) {
    put("BRAMBLECOT_SOCKET", c.socket);
    put(unattendedSwitch, c.unattended);
    const std::string what = c.socket.value_or("(unset)") + " / " + c.unattended.value_or("(unset)");
    EXPECT_EQ(harnessMode(), c.harness) << what;
    EXPECT_EQ(unattendedTest(), c.test) << what;
  }
  put("BRAMBLECOT_SOCKET", socket);
  put(unattendedSwitch, unattended);
}

// Each test gets its own directory: mkdtemp replaces the XXXXXX in place, so name then holds the
// created path. TearDown removes the directory and everything in it.
class Autostart : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/shell-autostart-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path dir;
};

// The nested autostart folders do not exist yet, so openAtLogin has to create them. It returns
// nullopt on success, and no .partial file may remain beside the entry. For example, the quote in
// "apps" first gets a backslash, then the string escaping doubles that backslash, giving \\" in
// the file; $ becomes \\$ the same way.
TEST_F(Autostart, WritesOneEntryWithTheProgramQuoted) {
  const auto entry = dir / "nested" / "autostart" / "bramblecot.desktop";
  DesktopJobs jobs(entry.string(), "/opt/my \"apps\"/$Bramble");
  EXPECT_FALSE(jobs.opensAtLogin());
  EXPECT_EQ(jobs.openAtLogin(), std::nullopt);
  EXPECT_TRUE(jobs.opensAtLogin());
  const std::string text = read(entry);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find(R"(Exec="/opt/my \\"apps\\"/\\$Bramble")"
                      "\n"),
            std::string::npos)
      << text;
  EXPECT_FALSE(std::filesystem::exists(entry.string() + ".partial"));
  // Without a service manager the job is absent and cannot be registered.
  EXPECT_EQ(jobs.engine(), Services::Engine::absent);
  std::optional<std::string> words;
  jobs.withdraw([&](std::optional<std::string> answer) { words = answer; });
  EXPECT_TRUE(words.has_value());
}

// legacyJob() only checks whether a file exists at the legacy path it was given, and cliLinked()
// checks for a file at the tool path set on Services. Both turn true as soon as the files are
// created.
TEST_F(Autostart, LegacyJobFileAndToolAreLookedForWhereTheyLie) {
  const auto legacy = dir / "io.quillfern.bramblecotd.plist";
  DesktopJobs jobs((dir / "a.desktop").string(), "/usr/bin/true", nullptr, legacy.string());
  MemoryDefaults defaults;
  Services services(defaults, jobs, false);
  services.setToolPath((dir / "bramblecot").string());
  EXPECT_FALSE(jobs.legacyJob());
  EXPECT_FALSE(services.cliLinked());
  std::ofstream(legacy) << "x";
  std::ofstream(dir / "bramblecot") << "x";
  EXPECT_TRUE(jobs.legacyJob());
  EXPECT_TRUE(services.cliLinked());
  // The older installer's file is found where it always lay; not on this system.
  EXPECT_STREQ(Services::legacyPath, "/Library/LaunchDaemons/io.quillfern.bramblecotd.plist");
  // A default-built DesktopJobs looks at Services::legacyPath, which does not exist on this
  // system.
  EXPECT_FALSE(DesktopJobs().legacyJob());
}

TEST(AutostartExec, QuotedThenEscapedAsAString) {
  // Each reserved character of a quoted argument takes a backslash, and the
  // string's escaping then doubles every backslash; % is written %%.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/Bramblecot", R"("/usr/bin/Bramblecot")"},
      {"/opt/two words/app", R"("/opt/two words/app")"},
      {R"(/a"b)", R"("/a\\"b")"},
      {"/a`b", R"("/a\\`b")"},
      {"/a$HOME", R"("/a\\$HOME")"},
      {R"(/a\b)", R"("/a\\\\b")"},
      {"/100%/app", R"("/100%%/app")"},
      {"/a'b;c|d", R"("/a'b;c|d")"},
  };
  // For example, /a\b: the backslash first takes its own backslash, giving \\, and the string
  // escaping then doubles both, giving four. Quote, apostrophe, semicolon and bar need nothing
  // inside the double quotes.
  for (const auto& [program, exec] : cases) EXPECT_EQ(DesktopJobs::exec(program), exec) << program;
}

// The parent folder cannot be created because a plain file sits at its name, so the words name the
// blocked path and the entry is not reported as present.
TEST_F(Autostart, FailureGivesWordsAndNoEntry) {
  // A file where the folder should be.
  std::ofstream(dir / "blocked") << "x";
  DesktopJobs jobs((dir / "blocked" / "bramblecot.desktop").string(), "/usr/bin/true");
  const auto words = jobs.openAtLogin();
  ASSERT_TRUE(words.has_value());
  EXPECT_NE(words->find("blocked"), std::string::npos) << *words;
  EXPECT_FALSE(jobs.opensAtLogin());

  // A carriage return or newline in the program path would break the entry's line structure, so
  // the path is refused with words and no file is written.
  for (const char* odd : {"/bin/odd\nname", "/bin/odd\rname"}) {
    DesktopJobs broken((dir / "a.desktop").string(), odd);
    EXPECT_TRUE(broken.openAtLogin().has_value());
    EXPECT_FALSE(std::filesystem::exists(dir / "a.desktop"));
  }
}

}  // namespace
