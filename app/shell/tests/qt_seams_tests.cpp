// The shell's event-loop seams on Qt: the executor and the settings-backed
// defaults, with a save that fails.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <string_view>
#include <vector>

#include "shell/qt_seams.hpp"

namespace {

TEST(QtSeamsTest, ExecutorRunsJobsLaterInOrder) {
  std::vector<int> ran;
  auto post = QtSeams::executor();
  post([&] { ran.push_back(1); });
  post([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty()) << "never inline";
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(QtSeamsTest, SettingsDefaultsReadBackWhatTheyWrote) {
  SettingsDefaults defaults;
  EXPECT_EQ(defaults.boolean("shellTestFlag"), std::nullopt);
  defaults.setBoolean("shellTestFlag", true);
  EXPECT_EQ(defaults.boolean("shellTestFlag"), true) << "seen before it is saved";
  defaults.save();
  EXPECT_EQ(SettingsDefaults().boolean("shellTestFlag"), true);
  defaults.setText("shellTestText", "dark");
  defaults.save();
  EXPECT_EQ(SettingsDefaults().text("shellTestText"), "dark");
  EXPECT_EQ(SettingsDefaults().boolean("shellTestText"), std::nullopt);
}

TEST(QtSeamsTest, SettingsDefaultsKeepListsNumbersAndRemovals) {
  using Texts = std::vector<std::string>;
  SettingsDefaults defaults;
  for (const Texts& list : {Texts{"wg2", "wg0"}, Texts{"wg1"}, Texts{"a, b", ""}}) {
    defaults.setTexts("shellTestList", list);
    defaults.save();
    EXPECT_EQ(SettingsDefaults().texts("shellTestList"), list);
  }
  defaults.setNumber("shellTestNumber", 212.5);
  defaults.save();
  EXPECT_EQ(SettingsDefaults().number("shellTestNumber"), 212.5);
  EXPECT_EQ(SettingsDefaults().number("shellTestList"), std::nullopt);
  defaults.remove("shellTestList");
  defaults.remove("shellTestNumber");
  defaults.save();
  EXPECT_EQ(SettingsDefaults().texts("shellTestList"), std::nullopt);
  EXPECT_EQ(SettingsDefaults().number("shellTestNumber"), std::nullopt);
}

TEST(QtSeamsTest, SettingsDefaultsKeepBytesApartFromTexts) {
  using Bytes = Defaults::Bytes;
  SettingsDefaults defaults;
  // Bytes that are no text (a zero, a lone continuation byte) come back whole.
  for (const Bytes& data : {Bytes{'{', '}'}, Bytes{0, 0x80, 0xff, '\n'}, Bytes{}}) {
    defaults.setBytes("shellTestData", data);
    defaults.save();
    EXPECT_EQ(SettingsDefaults().bytes("shellTestData"), data);
  }
  EXPECT_EQ(SettingsDefaults().text("shellTestData"), std::nullopt);
  defaults.setText("shellTestData", "{}");
  defaults.save();
  EXPECT_EQ(SettingsDefaults().bytes("shellTestData"), std::nullopt);
  defaults.remove("shellTestData");
}

TEST(QtSeamsTest, SettingsThatCannotBeSavedAreToldOnce) {
  QTemporaryDir dir;
  // A folder where the settings file should be is a plain file, so the save
  // fails whoever runs the test.
  const QString blocker = dir.filePath("blocker");
  QFile(blocker).open(QIODevice::WriteOnly);
  std::vector<std::string> said;
  SettingsDefaults defaults(blocker + "/settings.conf", [&](std::string_view line) { said.emplace_back(line); });
  defaults.setBoolean("offered", true);
  defaults.save();
  defaults.setText("theme", "dark");
  defaults.save();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "bramblecot (settings): the settings could not be saved to " + blocker.toStdString() +
                         "/settings.conf: it cannot be written\n");

  std::vector<std::string> quiet;
  SettingsDefaults writable(dir.filePath("settings.conf"), [&](std::string_view line) { quiet.emplace_back(line); });
  writable.setBoolean("offered", true);
  writable.save();
  EXPECT_TRUE(quiet.empty());
}

// The file's identity: every save puts a new file in its place. A second
// name for the old file keeps its number from being handed out again.
struct Rewrites {
  explicit Rewrites(QString file) : file_(std::move(file)), held_(file_ + ".held") { hold(); }
  // Whether the file was rewritten since the last look.
  bool since() {
    struct stat now {
    }, was{};
    if (::stat(QFile::encodeName(file_).constData(), &now) != 0) return false;
    ::stat(QFile::encodeName(held_).constData(), &was);
    if (now.st_ino == was.st_ino) return false;
    hold();
    return true;
  }

 private:
  void hold() {
    ::unlink(QFile::encodeName(held_).constData());
    (void)::link(QFile::encodeName(file_).constData(), QFile::encodeName(held_).constData());
  }
  QString file_, held_;
};

TEST(QtSeamsTest, ANewSettingsFileIsTheUsersAloneAndABurstOfWritesCostsOneRewrite) {
  QTemporaryDir dir;
  const QString file = dir.filePath("settings.conf");
  // Saves wait for a pause in the writing: timers that the test runs itself.
  seams::SteppedTimeline timers;
  SettingsDefaults defaults(file, {}, &timers);
  defaults.setText("theme", "dark");
  ASSERT_EQ(timers.pending(), 1u);
  EXPECT_EQ(timers.nextDelay(), SettingsDefaults::idleSecs);
  timers.runNext();
  // Made the user's alone.
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  Rewrites rewrites(file);

  // A card's details opening and closing, then a tunnel leaving the list.
  for (double height : {212.0, 240.0, 268.0, 240.0, 212.0}) defaults.setNumber("restingPlateHeight", height);
  defaults.setTexts("tunnelOrder", {"wg0", "wg2"});
  defaults.remove("expanded.wg1");
  defaults.setTexts("seenTunnels", {"wg0", "wg2"});
  EXPECT_EQ(defaults.number("restingPlateHeight"), 212.0) << "seen at once";
  int rewritten = 0;
  while (timers.pending() > 0) {
    EXPECT_EQ(timers.nextDelay(), SettingsDefaults::idleSecs);
    timers.runNext();
    rewritten += rewrites.since();
  }
  EXPECT_EQ(rewritten, 1);
  EXPECT_EQ(SettingsDefaults(file, {}).texts("tunnelOrder"), (std::vector<std::string>{"wg0", "wg2"}));

  // What is written after the last save is saved when the store goes.
  {
    SettingsDefaults last(file, {}, &timers);
    last.setBoolean("greyscaleMenuBarIcon", true);
  }
  EXPECT_EQ(SettingsDefaults(file, {}).boolean("greyscaleMenuBarIcon"), true);
}

// A user who once chose a theme has a settings file an older build left
// open to others. Any settings object the app makes saves what is pending,
// so the store's own save may find nothing left to write: that is no
// failure, and the file ends the user's alone either way. (A save that
// really fails is told: see the next test.)
TEST(QtSeamsTest, ASaveIsJudgedByWhatWasAskedAndWhatHappened) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("quillfern");
  const QString file = folder + "/Bramblecot.conf";
  ASSERT_TRUE(QDir().mkpath(folder));
  {
    QFile chosen(file);
    ASSERT_TRUE(chosen.open(QIODevice::WriteOnly));
    chosen.write("[General]\ntheme=light\n");
  }
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
  const auto mode = [&] {
    struct stat info {};
    ::stat(QFile::encodeName(file).constData(), &info);
    return info.st_mode & 07777;
  };
  std::vector<std::string> said;
  seams::SteppedTimeline timers;
  SettingsDefaults defaults(
      file, [&](std::string_view line) { said.emplace_back(line); }, &timers);

  struct Case {
    const char* what;
    std::function<void()> write;
  };
  const Case cases[] = {
      {"another settings object saved first",
       [&] {
         defaults.setBoolean("offered", true);
         QSettings(file, QSettings::NativeFormat).value("theme");
       }},
      {"the same value again", [&] { defaults.setText("theme", "light"); }},
      {"a new value", [&] { defaults.setText("theme", "dark"); }},
  };
  for (const Case& c : cases) {
    c.write();
    ASSERT_EQ(timers.pending(), 1u) << c.what;
    timers.runNext();
    EXPECT_EQ(said, std::vector<std::string>{}) << c.what;
    EXPECT_EQ(mode(), 0600u) << c.what;
  }
  EXPECT_EQ(SettingsDefaults(file, {}).boolean("offered"), true);
  EXPECT_EQ(SettingsDefaults(file, {}).text("theme"), "dark");
}

TEST(QtSeamsTest, ALineThatCannotBeReadIsNoFailedSaveAndRealFailuresAreTold) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("sub");
  const QString file = folder + "/settings.conf";
  ASSERT_TRUE(QDir().mkpath(folder));
  {
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[General]\ntheme=dark\nthis line cannot be read\n");
  }
  // Saving fails, whoever runs the test, while a plain file stands where
  // the folder should be.
  const auto block = [&](bool blocked) {
    if (blocked) {
      ASSERT_TRUE(QDir(folder).removeRecursively());
      QFile(folder).open(QIODevice::WriteOnly);
    } else {
      ASSERT_TRUE(QFile::remove(folder));
      ASSERT_TRUE(QDir().mkpath(folder));
    }
  };
  std::vector<std::string> said;
  SettingsDefaults defaults(file, [&](std::string_view line) { said.emplace_back(line); });
  EXPECT_EQ(defaults.text("theme"), "dark");
  defaults.setBoolean("offered", true);
  defaults.save();
  EXPECT_TRUE(said.empty()) << said.front();
  EXPECT_EQ(SettingsDefaults(file, {}).boolean("offered"), true);

  // A save that really fails is told, once, and again after one that worked.
  block(true);
  defaults.setText("theme", "light");
  defaults.save();
  defaults.setText("theme", "dark");
  defaults.save();
  block(false);
  defaults.save();
  EXPECT_EQ(SettingsDefaults(file, {}).text("theme"), "dark") << "what failed is saved by the next save";
  block(true);
  defaults.setText("theme", "light");
  defaults.save();
  block(false);
  const std::string line = "bramblecot (settings): the settings could not be saved to " + file.toStdString() +
                           ": it cannot be written\n";
  EXPECT_EQ(said, (std::vector<std::string>{line, line}));
}

}  // namespace
