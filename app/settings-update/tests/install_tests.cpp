/*
 * Google Test cases for Install and AppBundle, built on install_fixture. blocked() is tested with
 * Steps whose running and writable hooks are lambdas over case tables, and with real folder modes
 * through the INSTALL_PROBE program run as another account. The Prepare fixture gives each test
 * its own scratch folder, a target app at version 1.0 under Apps, a fresh key and an empty cache.
 * Its image helper signs apps and can alter them after signing, so each refusal is reached one at
 * a time. Later tests cover prepareApart's answers through a posted queue, stale cache folders,
 * ownTeam and the bundle version lookups.
 */
#include <fstream>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "install_fixture.hpp"
#include "settings-update/app_bundle.hpp"
#include "settings-update/install.hpp"

namespace {

using namespace installtest;

// Each case fixes what running() returns and which paths writable() accepts; the expected reason
// shows which checks win. For example, the translocated path is refused though both folder and
// bundle are writable, while Volumes blocks only at the start of the path.
TEST(InstallBlocked, ReasonsInTheirOrder) {
  struct Case {
    const char* what;
    std::optional<std::string> running;
    std::vector<std::string> writable;
    std::optional<std::string> reason;
  };
  const std::string cannot = "This account can't replace Bramblecot in Applications.";
  // With a trailing slash no listed path matches, so the writable hook turns down every path and
  // the case expects the cannot-replace text.
  const Case cases[] = {
      {"outside any bundle", std::nullopt, {}, Install::notInstalled},
      {"installed and writable",
       "/Applications/Bramblecot.app",
       {"/Applications", "/Applications/Bramblecot.app"},
       std::nullopt},
      {"translocated though writable",
       "/private/var/x/AppTranslocation/y/Bramblecot.app",
       {"/private/var/x/AppTranslocation/y", "/private/var/x/AppTranslocation/y/Bramblecot.app"},
       Install::translocated},
      {"on its image",
       "/Volumes/Bramblecot/Bramblecot.app",
       {"/Volumes/Bramblecot", "/Volumes/Bramblecot/Bramblecot.app"},
       Install::onImage},
      {"volumes elsewhere in the path",
       "/home/u/Volumes/Bramblecot.app",
       {"/home/u/Volumes", "/home/u/Volumes/Bramblecot.app"},
       std::nullopt},
      {"folder not writable", "/Applications/Bramblecot.app", {"/Applications/Bramblecot.app"}, cannot},
      {"bundle not writable", "/Applications/Bramblecot.app", {"/Applications"}, cannot},
      {"trailing slash", "/Applications/Bramblecot.app/", {}, cannot},
  };
  for (const auto& c : cases) {
    Install::Steps steps;
    // The lambdas capture c by reference and a new Install is built per case, so nothing carries
    // over between rows.
    steps.running = [&] { return c.running; };
    steps.writable = [&](const std::string& path) {
      return std::find(c.writable.begin(), c.writable.end(), path) != c.writable.end();
    };
    EXPECT_EQ(Install(steps).blocked(), c.reason) << c.what;
  }
}

// The shut folder is 0555. Under root, the open folder and its app are handed to the unprivileged
// account so only that one may be written; otherwise the current account already owns both.
TEST(InstallBlocked, AnAccountThatMayNotWriteTheFolder) {
  // Root passes every write test, so the folder is tried by another account.
  Scratch scratch;
  const fs::path shut = scratch / "Applications";
  const fs::path open = scratch / "Open";
  makeApp(shut);
  makeApp(open);
  fs::permissions(shut, fs::perms(0555));
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(open.c_str(), unprivileged(), unprivileged()), 0);
    ASSERT_EQ(::chown((open / "Bramblecot.app").c_str(), unprivileged(), unprivileged()), 0);
  }
  const Ran refused = runUnprivileged(scratch, {INSTALL_PROBE, "blocked", (shut / "Bramblecot.app").string()});
  // The probe prints without a newline, so the output compares exactly.
  EXPECT_EQ(refused.out, "This account can't replace Bramblecot in Applications.");
  const Ran allowed = runUnprivileged(scratch, {INSTALL_PROBE, "blocked", (open / "Bramblecot.app").string()});
  EXPECT_EQ(allowed.out, "none");
}

// The hidden copy is ".<name>.incoming" in the target's own folder. A trailing slash on the target
// is dropped, and spaces are kept as they are.
TEST(InstallPaths, HiddenCopyBesideTheTarget) {
  const std::pair<const char*, const char*> cases[] = {
      {"/Applications/Bramblecot.app", "/Applications/.Bramblecot.app.incoming"},
      {"/Applications/Bramblecot.app/", "/Applications/.Bramblecot.app.incoming"},
      {"/home/a b/Apps/Bramblecot.app", "/home/a b/Apps/.Bramblecot.app.incoming"},
  };
  for (const auto& [target, incoming] : cases) EXPECT_EQ(Install::incomingFor(target), incoming) << target;
}

// An installed app, a publisher's key and a private cache, each test's own.
class Prepare : public testing::Test {
 protected:
  // The installed app is built at version 1.0, so every image under test offers a different
  // version than the one present.
  Prepare() : key(makeKey(scratch.path())) {
    AppSpec installed;
    installed.version = "1.0";
    target = makeApp(scratch / "Apps", installed);
    fs::create_directories(cache);
  }

  // An image of signed apps; `change` runs on each app after signing.
  fs::path image(const std::vector<AppSpec>& specs, const std::function<void(const fs::path&)>& change = {},
                 const Key* signer = nullptr) {
    // Both names use the same counter value, which goes up only on the next line. The first call
    // makes made-0 and image-0.tar.gz and leaves images at 1.
    const fs::path made = scratch / ("made-" + std::to_string(images));
    const fs::path image = scratch / ("image-" + std::to_string(images++) + ".tar.gz");
    std::vector<fs::path> apps;
    for (const auto& spec : specs) {
      apps.push_back(makeApp(made, spec));
      // change runs after signing, so whatever it alters no longer matches the signature.
      sign(apps.back(), signer ? *signer : key);
      if (change) change(apps.back());
    }
    pack(apps, image);
    return image;
  }

  // The limit goes to Install::system together with this test's cache folder.
  Install install(double limit = Install::checkLimit) const { return Install(Install::system(cache.string(), limit)); }

  // An empty team is replaced by the fixture key's team. So the empty-team test calls
  // install().prepare directly, since this helper cannot pass one.
  std::expected<Install::Prepared, Install::Refusal> prepare(const fs::path& image, const std::string& version = "2.0",
                                                             const std::string& team = {}) {
    return install(0.5).prepare(image.string(), version, "io.quillfern.bramblecot.menubar",
                                team.empty() ? key.team : team, target.string());
  }

  // Declaration order matters: scratch is built before key and cache, whose initializers use it.
  Scratch scratch;
  Key key;
  fs::path target;
  fs::path cache = scratch / "cache";
  int images = 0;
};

TEST_F(Prepare, RefusalsInOrder) {
  AppSpec other;
  other.identifier = "io.quillfern.other";
  AppSpec unnamed;
  unnamed.identifier.reset();
  AppSpec notApp;
  notApp.name = "Bramblecot";
  AppSpec older;
  older.version = "1.2";
  AppSpec unversioned;
  unversioned.version.reset();
  AppSpec fails;
  fails.program = Program::fails;
  AppSpec hangs;
  hangs.program = Program::hangs;
  const Key stranger = makeKey(scratch.path(), "stranger.pem");
  const fs::path bogus = scratch / "bogus.tar.gz";
  writeFile(bogus, "not an archive\n");
  // A valid one-app image is read back so half of its bytes can form the truncated archive.
  const std::string whole = readFile(image({{}}));
  const fs::path truncated = scratch / "truncated.tar.gz";
  writeFile(truncated, whole.substr(0, whole.size() / 2));
  const auto signatureFile = [](const fs::path& app) { return app / "Contents/_CodeSignature/signature"; };

  struct Case {
    const char* what;
    fs::path image;
    std::string version;
    std::string team;
    std::string why;
  };
  const std::string ours = key.team;
  const Case cases[] = {
      {"not an archive", bogus, "2.0", ours, Install::unopened},
      {"truncated", truncated, "2.0", ours, Install::unopened},
      {"another app", image({other}), "2.0", ours, Install::notCarried},
      {"no identifier", image({unnamed}), "2.0", ours, Install::notCarried},
      {"not named .app", image({notApp}), "2.0", ours, Install::notCarried},
      {"another version", image({older}), "1.2.0", ours, "the image carries 1.2, not 1.2.0"},
      {"no version", image({unversioned}), "2.0", ours, "the image carries no version, not 2.0"},
      {"signature garbled", image({{}}, [&](const fs::path& app) { writeFile(signatureFile(app), "garbled\n"); }),
       "2.0", ours, Install::unreadableSignature},
      {"signature missing", image({{}}, [](const fs::path& app) { fs::remove_all(app / "Contents/_CodeSignature"); }),
       "2.0", ours, Install::unreadableSignature},
      {"malformed team", image({{}}), "2.0", "TEAM1234", Install::unformed},
      {"another publisher", image({{}}, {}, &stranger), "2.0", ours, Install::notOurs},
      {"a file changed",
       image({{}}, [](const fs::path& app) { writeFile(app / "Contents/Resources/read me.txt", "hellO\n"); }), "2.0",
       ours, Install::notOurs},
      {"a mode changed",
       image({{}},
             [](const fs::path& app) { fs::permissions(app / "Contents/Resources/read me.txt", fs::perms(0755)); }),
       "2.0", ours, Install::notOurs},
      {"a file missing", image({{}}, [](const fs::path& app) { fs::remove(app / "Contents/Resources/read me.txt"); }),
       "2.0", ours, Install::notOurs},
      {"a file extra", image({{}}, [](const fs::path& app) { writeFile(app / "Contents/extra", ""); }), "2.0", ours,
       Install::notOurs},
      {"an unsigned script beside the signature",
       image({{}},
             [](const fs::path& app) {
               // A file added under _CodeSignature after signing still counts, so the image is
               // refused as not ours.
               writeFile(app / "Contents/_CodeSignature/unsigned.sh", "#!/bin/sh\n", fs::perms(0755));
             }),
       "2.0", ours, Install::notOurs},
      {"an unsigned folder beside the signature",
       image({{}}, [](const fs::path& app) { writeFile(app / "Contents/_CodeSignature/more/x", ""); }), "2.0", ours,
       Install::notOurs},
      {"the signed list replaced by a link",
       image({{}},
             [](const fs::path& app) {
               // The signed list moves to "kept" and a relative link takes its place. The content
               // is unchanged, yet the signature is refused as unreadable.
               const fs::path files = app / "Contents/_CodeSignature/files";
               fs::rename(files, app / "Contents/_CodeSignature/kept");
               fs::create_symlink("kept", files);
             }),
       "2.0", ours, Install::unreadableSignature},
      {"signed files altered",
       image({{}}, [](const fs::path& app) { writeFile(app / "Contents/_CodeSignature/files", ""); }), "2.0", ours,
       Install::notOurs},
      {"program fails its check", image({fails}), "2.0", ours, Install::refusedRun},
      {"program hangs in its check", image({hangs}), "2.0", ours, Install::refusedRun},
  };
  // Every refusal must also leave the cache empty and the target folder holding only
  // Bramblecot.app, so no hidden incoming copy survives.
  for (const auto& c : cases) {
    const auto prepared = install(0.3).prepare(c.image.string(), c.version, "io.quillfern.bramblecot.menubar", c.team,
                                               target.string());
    ASSERT_FALSE(prepared) << c.what;
    EXPECT_EQ(prepared.error().why, c.why) << c.what;
    EXPECT_EQ(names(cache), std::vector<std::string>{}) << c.what << ": no private folder outlives it";
    EXPECT_EQ(names(target.parent_path()), std::vector<std::string>{"Bramblecot.app"}) << c.what;
  }
}

// Even an image signed with the fixture's own key is refused as not ours when the expected team is
// empty.
TEST_F(Prepare, AnEmptyTeamRefusesEvenOurOwnSignature) {
  const auto prepared = install().prepare(image({{}}).string(), "2.0", "io.quillfern.bramblecot.menubar", "",
                                          target.string());
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().why, Install::notOurs);
}

// A link entry whose target climbs out with ../ makes the image unopened, and no private folder is
// left in the cache.
TEST_F(Prepare, HostileEntriesAreUnopened) {
  const fs::path hostile = scratch / "hostile.tar.gz";
  {
    ImageArchive::Writer writer(hostile.string());
    writer.add("Bramblecot.app", ImageArchive::Writer::Kind::folder, 0755);
    writer.add("Bramblecot.app/Contents", ImageArchive::Writer::Kind::link, 0777, "../../../../etc");
    ASSERT_TRUE(writer.close());
  }
  const auto prepared = prepare(hostile);
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().why, Install::unopened);
  EXPECT_EQ(names(cache), std::vector<std::string>{});
}

// A stale incoming folder is replaced, not merged into, so its left over file must vanish.
TEST_F(Prepare, ReadyCopyReplacesAnEarlierOne) {
  const std::string incoming = (target.parent_path() / ".Bramblecot.app.incoming").string();
  writeFile(fs::path(incoming) / "left over", "from before");
  const fs::path made = image({{}});
  const auto prepared = prepare(made);
  ASSERT_TRUE(prepared) << prepared.error().why;
  EXPECT_EQ(*prepared, (Install::Prepared{incoming, target.string(), "2.0"}));
  EXPECT_FALSE(fs::exists(fs::path(incoming) / "left over"));
  // signedByUs returns no reason for the copy, so the copy still matches the signature, modes
  // included.
  EXPECT_EQ(Install::signedByUs(incoming, key.team), std::nullopt) << "the copy is the signed app, modes and all";
  EXPECT_EQ(names(cache), std::vector<std::string>{});

  // discard removes only the incoming copy; the installed app stays.
  install().discard(*prepared);
  EXPECT_FALSE(fs::exists(incoming));
  EXPECT_TRUE(fs::exists(target / "Contents/Info.json"));
}

// One good and one missing image are prepared in the background. The queue lives in a shared_ptr
// because post holds its own reference, so worker threads that are still posting after the test
// ends keep it alive.
TEST_F(Prepare, ApartAnswersThroughTheMainQueue) {
  // Shared with the worker threads, which may still be leaving `post` when
  // the test ends.
  struct Queue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::function<void()>> jobs;
  };
  const auto shared = std::make_shared<Queue>();
  const auto post = [shared](std::function<void()> job) {
    std::lock_guard lock(shared->mutex);
    shared->jobs.push_back(std::move(job));
    shared->arrived.notify_all();
  };
  std::vector<Install::Result> results;
  const auto done = [&](Install::Result result) { results.push_back(std::move(result)); };
  install().prepareApart(image({{}}).string(), "2.0", "io.quillfern.bramblecot.menubar", key.team, target.string(),
                         post, done);
  install().prepareApart((scratch / "missing.tar.gz").string(), "2.0", "io.quillfern.bramblecot.menubar", key.team,
                         target.string(), post, done);
  for (int answers = 0; answers < 2; ++answers) {
    std::function<void()> job;
    {
      std::unique_lock lock(shared->mutex);
      // Each answer is waited for up to 60 seconds. Checking results before job() shows that done
      // is called only when the main queue runs the posted job.
      ASSERT_TRUE(shared->arrived.wait_for(lock, std::chrono::seconds(60), [&] { return !shared->jobs.empty(); }));
      job = std::move(shared->jobs.front());
      shared->jobs.pop_front();
    }
    EXPECT_EQ(results.size(), static_cast<std::size_t>(answers)) << "nothing answers before the queue runs it";
    job();
  }
  ASSERT_EQ(results.size(), 2u);
  // The two answers may come in either order, so the refused one is searched for rather than
  // indexed.
  const auto refused = std::find_if(results.begin(), results.end(), [](const auto& r) { return !r; });
  ASSERT_NE(refused, results.end());
  EXPECT_EQ(refused->error().why, Install::unopened);
  EXPECT_EQ(std::count_if(results.begin(), results.end(), [](const auto& r) { return r.has_value(); }), 1);
}

// B (9.9) is added to the archive before A (2.0), yet preparing for 2.0 succeeds and 9.9 is
// refused with A's version, so the app first by name is the one read.
TEST_F(Prepare, TheFirstAppByNameWins) {
  AppSpec first;
  first.name = "A.app";
  AppSpec second;
  second.name = "B.app";
  second.version = "9.9";
  // B comes first in the archive; A comes first by name.
  const fs::path both = image({second, first});
  EXPECT_TRUE(prepare(both, "2.0"));
  const auto refused = prepare(both, "9.9");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().why, "the image carries 2.0, not 9.9");
}

// Cache folders are named image-<pid>-<suffix>. The one whose process was killed and reaped goes;
// the one whose process still lives stays, as does the unrelated file "kept".
TEST_F(Prepare, FoldersLeftByACrashGoAtTheNextPrepare) {
  // One left by a process that has ended, and one of a process still at it.
  const pid_t ended = startStandIn();
  endStandIn(ended);
  const pid_t living = startStandIn();
  const std::string left = "image-" + std::to_string(ended) + "-abcdef";
  const std::string busy = "image-" + std::to_string(living) + "-abcdef";
  writeFile(cache / left / "Bramblecot.app/Contents/Info.json", "{}");
  writeFile(cache / busy / "Bramblecot.app/Contents/Info.json", "{}");
  writeFile(cache / "kept", "not ours to remove");
  const bool prepared = prepare(image({{}})).has_value();
  // The living process is ended only after prepare, so it existed throughout the check.
  endStandIn(living);
  EXPECT_TRUE(prepared);
  EXPECT_EQ(names(cache), (std::vector<std::string>{busy, "kept"}));
}

// The image is made readable to others and the target's folder is shut. Under root the cache is
// handed to the unprivileged account so it can write there; the copy must fail as notCopied with
// nothing left in either place.
TEST_F(Prepare, ACopyIntoAFolderThatCannotBeWrittenLeavesNothing) {
  // Root writes anywhere, so the copy is made by another account whose
  // cache is its own and whose target folder is shut.
  const fs::path made = image({{}});
  fs::permissions(made, fs::perms(0644));
  fs::permissions(target.parent_path(), fs::perms(0555));
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(cache.c_str(), unprivileged(), unprivileged()), 0);
  }
  const Ran ran = runUnprivileged(
      scratch, {INSTALL_PROBE, "prepare", made.string(), "2.0", "io.quillfern.bramblecot.menubar", key.team,
                target.string(), cache.string()});
  EXPECT_EQ(ran.out, std::string("refused ") + Install::notCopied);
  EXPECT_EQ(names(target.parent_path()), std::vector<std::string>{"Bramblecot.app"});
  EXPECT_EQ(names(cache), std::vector<std::string>{});
}

// A signed running bundle yields the key's team; no bundle, or a path with no bundle there, yields
// none.
TEST(InstallOwnTeam, ReadFromTheRunningBundle) {
  Scratch scratch;
  const fs::path app = makeApp(scratch.path());
  const Key key = makeKey(scratch.path());
  sign(app, key);
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {app.string(), key.team},
      {std::nullopt, std::nullopt},
      {(scratch / "nowhere.app").string(), std::nullopt},
  };
  for (const auto& [running, team] : cases) {
    Install::Steps steps;
    steps.running = [&] { return running; };
    EXPECT_EQ(Install(steps).ownTeam(), team);
  }
}

}  // namespace

// A bundle's own version wins over the built one. A bundle with no version, or one that is gone,
// gives "?"; the built "1.0" is used only outside any bundle.
TEST(AppBundleVersion, TheBundlesOwnOverTheBuilt) {
  Scratch scratch;
  AppSpec unversioned;
  unversioned.name = "Unversioned.app";
  unversioned.version = std::nullopt;
  const struct {
    const char* what;
    std::optional<std::string> bundle;
    std::string version;
  } cases[] = {
      {"a bundle says which copy runs", makeApp(scratch / "a").string(), "2.0"},
      {"a bundle without a version", makeApp(scratch / "b", unversioned).string(), "?"},
      {"a bundle whose facts went", (scratch / "gone.app").string(), "?"},
      {"outside any bundle", std::nullopt, "1.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppBundle::versionOf(c.bundle, "1.0"), c.version) << c.what;
}

// Outside a bundle the built version is used, unless it is empty, which gives none. A bundle is
// read only for BCDaemonVersion, so one without that key gives none even when a build version
// exists.
TEST(AppBundleVersion, TheDaemonVersionIsTheBundlesOrTheBuildsAndNeverEmpty) {
  Scratch scratch;
  const std::string bundle = makeApp(scratch / "a").string();
  const auto info = fs::path(bundle) / AppBundle::infoPath;
  const struct {
    const char* what;
    std::optional<std::string> bundle;
    std::string built;
    std::optional<std::string> daemon;
  } cases[] = {
      {"outside any bundle", std::nullopt, "1.2.0", "1.2.0"},
      {"built for none", std::nullopt, "", std::nullopt},
      {"a bundle without the key", bundle, "1.2.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AppBundle::daemonVersionOf(c.bundle, c.built), c.daemon) << c.what;
  // The temporary stream is flushed and closed at the end of this statement, before the file is
  // read back.
  std::ofstream(info, std::ios::trunc) << R"({"CFBundleShortVersionString": "2.0", "BCDaemonVersion": "2.1"})";
  EXPECT_EQ(AppBundle::daemonVersionOf(bundle, "1.2.0"), std::optional<std::string>("2.1"));
}
