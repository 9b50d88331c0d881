// The shell's event-loop seams on Qt: the executor and the settings-backed
// defaults, with a save that fails.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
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
  EXPECT_EQ(SettingsDefaults().boolean("shellTestFlag"), true);
  defaults.setText("shellTestText", "dark");
  EXPECT_EQ(SettingsDefaults().text("shellTestText"), "dark");
  EXPECT_EQ(SettingsDefaults().boolean("shellTestText"), std::nullopt);
}

TEST(QtSeamsTest, SettingsDefaultsKeepListsNumbersAndRemovals) {
  using Texts = std::vector<std::string>;
  SettingsDefaults defaults;
  for (const Texts& list : {Texts{"wg2", "wg0"}, Texts{"wg1"}, Texts{"a, b", ""}}) {
    defaults.setTexts("shellTestList", list);
    EXPECT_EQ(SettingsDefaults().texts("shellTestList"), list);
  }
  defaults.setNumber("shellTestNumber", 212.5);
  EXPECT_EQ(SettingsDefaults().number("shellTestNumber"), 212.5);
  EXPECT_EQ(SettingsDefaults().number("shellTestList"), std::nullopt);
  defaults.remove("shellTestList");
  defaults.remove("shellTestNumber");
  EXPECT_EQ(SettingsDefaults().texts("shellTestList"), std::nullopt);
  EXPECT_EQ(SettingsDefaults().number("shellTestNumber"), std::nullopt);
}

TEST(QtSeamsTest, SettingsDefaultsKeepBytesApartFromTexts) {
  using Bytes = Defaults::Bytes;
  SettingsDefaults defaults;
  // Bytes that are no text (a zero, a lone continuation byte) come back whole.
  for (const Bytes& data : {Bytes{'{', '}'}, Bytes{0, 0x80, 0xff, '\n'}, Bytes{}}) {
    defaults.setBytes("shellTestData", data);
    EXPECT_EQ(SettingsDefaults().bytes("shellTestData"), data);
  }
  EXPECT_EQ(SettingsDefaults().text("shellTestData"), std::nullopt);
  defaults.setText("shellTestData", "{}");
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
  defaults.setText("theme", "dark");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "bramblecot (settings): the settings could not be saved to " + blocker.toStdString() +
                         "/settings.conf: it cannot be written\n");

  std::vector<std::string> quiet;
  SettingsDefaults writable(dir.filePath("settings.conf"), [&](std::string_view line) { quiet.emplace_back(line); });
  writable.setBoolean("offered", true);
  EXPECT_TRUE(quiet.empty());
}

}  // namespace
