// The app in process on the offscreen platform as a new user meets it:
// accounts kept in a real gnome-keyring-daemon on the private session bus
// that CTest starts, the daemon a real harness daemon. First start without
// an account, the setup page, "I need one", create and confirm, the
// tunnels; then Settings, its command-line tile against the daemon (a
// reply it cannot read first), and removing the account, which brings the
// setup page back.

#include <gtest/gtest.h>

// gio's headers name a member "signals", which Qt's keywords would take.
#include "keyring_daemon.hpp"

#include "visual/testing/test_application.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "account/secret_service_store.hpp"
#include "event_loop_waits.hpp"
#include "settings-update/first_open.hpp"
#include "settings-update/settings_pane.hpp"
#include "shell/bramblecot_app.hpp"
#include "testing/harness_process.hpp"

namespace {

using shelltest::spinUntil;
using shelltest::topLevel;

void clickOn(QWidget* widget) {
  ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

std::vector<std::string> commandsSent(const harness::HarnessProcess& daemon) {
  std::vector<std::string> out;
  for (const auto& entry : daemon.log()) {
    const auto& line = entry.at("line");
    if (!line.is_string()) continue;
    const auto request = nlohmann::json::parse(line.get<std::string>(), nullptr, false);
    if (request.is_object() && request.contains("command")) out.push_back(request.at("command").get<std::string>());
  }
  return out;
}

bool sent(const harness::HarnessProcess& daemon, const std::string& command, std::size_t times) {
  const auto commands = commandsSent(daemon);
  return std::size_t(std::count(commands.begin(), commands.end(), command)) >= times;
}

class FirstRun : public ::testing::Test {
 protected:
  void SetUp() override {
    keyring.start(true);
    const QByteArray base = dir.path().toUtf8();
    ::setenv("BRAMBLECOT_SOCKET", daemon.socketPath().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (base + "/config").constData(), 1);
    looptest::testApp();
    QApplication::setOrganizationName("quillfern-tests");
    QApplication::setApplicationName("Bramblecot");
    QApplication::setQuitOnLastWindowClosed(false);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
  }

  QTemporaryDir dir;
  QTemporaryDir keyringHome;
  keystest::KeyringDaemon keyring{keyringHome.path().toStdString()};
  harness::HarnessProcess daemon{"{}"};
};

TEST_F(FirstRun, ANewUserMakesAnAccountAndRemovesItAgain) {
  BramblecotApp app([] { return std::make_unique<SecretServiceStore>(); });
  app.delegate().didFinishLaunching();
  app.delegate().raise();
  RootView& root = app.window()->root();
  ASSERT_TRUE(spinUntil([&] { return root.page().has_value(); }));
  ASSERT_EQ(root.page(), Root::Page::firstOpen) << "an empty keyring holds no account";

  auto* page = root.findChild<FirstOpen*>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->setupPage()->isVisible());
  clickOn(page->needTile());
  ASSERT_TRUE(spinUntil([&] { return page->passphrasePage()->isVisible(); }));
  PassphraseBody* screen = page->screen();
  ASSERT_EQ(screen->flow().step(), PassphraseStep::issuing);
  ASSERT_EQ(screen->flow().minted().size(), 12u);
  const std::vector<std::string> minted = screen->flow().minted();

  clickOn(screen->newWords()->confirm());
  ASSERT_EQ(screen->flow().step(), PassphraseStep::confirming);
  const std::vector<int> asked = screen->flow().asked();
  ASSERT_EQ(asked.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    WordField* field = screen->confirmation()->asked(i)->field();
    clickOn(field);
    QTest::keyClicks(field, QString::fromStdString(minted[std::size_t(asked[std::size_t(i)])]));
  }
  ASSERT_TRUE(screen->confirmation()->confirm()->isEnabled());
  clickOn(screen->confirmation()->confirm());

  // Kept in the keyring, the window turns to the tunnels by itself; the
  // page it leaves stays as it was.
  ASSERT_TRUE(spinUntil([&] { return root.page() == Root::Page::tunnels; }));
  EXPECT_EQ(app.delegate().keys().accounts().size(), 1u);
  EXPECT_TRUE(page->turn().showing());
  {
    // Another store over the same keyring finds the account (off the main
    // thread, as every keyring call is).
    auto listing = std::async(std::launch::async, [] { return SecretServiceStore().list(items::heldService); });
    EXPECT_EQ(listing.get().accounts, app.delegate().keys().accounts());
  }

  app.delegate().showSettingsWindow();
  QWidget* settings = topLevel("settings");
  ASSERT_NE(settings, nullptr);
  auto* pane = settings->findChild<SettingsPane*>();
  ASSERT_NE(pane, nullptr);

  // The command-line tile. A reply the app cannot read breaks the exchange:
  // the link tries once more on a fresh connection, so the daemon answers
  // both tries that way and nothing is installed. The refusal alert says
  // so, and the tile stays as it was.
  EXPECT_EQ(pane->cliTile()->text(), "Install bramblecot CLI");
  daemon.control("fault unknown_result 2 install_cli");
  clickOn(pane->cliTile());
  ASSERT_TRUE(spinUntil([&] { return pane->alert() != nullptr; })) << "no refusal alert";
  EXPECT_EQ(pane->alert()->objectName(), "refusal");
  EXPECT_EQ(pane->alert()->text(), "The command line tool stays as it is");
  EXPECT_EQ(pane->alert()->informativeText(), "The daemon is not answering.");
  EXPECT_EQ(pane->cliTile()->text(), "Install bramblecot CLI");
  EXPECT_TRUE(sent(daemon, "install_cli", 2));
  for (auto* button : pane->alert()->buttons())
    if (button->text() == "OK") button->click();
  ASSERT_TRUE(spinUntil([&] { return pane->alert() == nullptr; }));
  EXPECT_EQ(pane->cliTile()->text(), "Install bramblecot CLI");

  // Then install and remove.
  clickOn(pane->cliTile());
  ASSERT_TRUE(spinUntil([&] { return pane->cliTile()->text() == "bramblecot CLI installed"; }));
  EXPECT_TRUE(sent(daemon, "install_cli", 3));
  clickOn(pane->cliTile());
  ASSERT_TRUE(spinUntil([&] { return pane->cliTile()->text() == "Install bramblecot CLI"; }));
  EXPECT_TRUE(sent(daemon, "remove_cli", 1));
  // Removing the only account brings the setup page back.
  ASSERT_EQ(pane->removeButtons().size(), 1u);
  clickOn(pane->removeButtons()[0]);
  ASSERT_NE(pane->alert(), nullptr);
  EXPECT_TRUE(pane->alert()->informativeText().startsWith(
      QString::fromUtf8("This Mac forgets its copy, and asks for a passphrase again")));
  for (auto* button : pane->alert()->buttons())
    if (button->text() == "Remove") button->click();
  ASSERT_TRUE(spinUntil([&] { return root.page() == Root::Page::firstOpen; }));
  EXPECT_TRUE(app.delegate().keys().accounts().empty());
  EXPECT_EQ(pane->passphraseNote()->text(), "This Mac holds none.");
}

}  // namespace
