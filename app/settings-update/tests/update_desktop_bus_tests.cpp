// Showing a saved image on the desktop: the folder through a file manager
// on a private bus (bramblecot-dbus-stub, started and stopped by pid), or
// through the desktop's URL opener when no file manager is there or it
// refuses. The opener's "file" scheme is caught here, so nothing is opened.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QObject>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings-update/update_desktop.hpp"
#include "testing/private_bus.hpp"
#include "visual/testing/event_loop_waits.hpp"

namespace {

// Catches what the desktop's URL opener is handed.
class Opened : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls.push_back(url); }
};

QGuiApplication& application() {
  static int argc = 1;
  static char name[] = "update_desktop_bus_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  return app;
}

// Runs the event loop until `done` holds; a guard against a hung call.
bool spinUntil(const std::function<bool()>& done) { return looptest::spinUntil(done, 10'000); }

// Lets calls already sent arrive, for checks that something did not happen.
void settle() {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::vector<nlohmann::json> showCalls(const harness::BusStub& stub) {
  std::vector<nlohmann::json> calls;
  for (auto& line : stub.log())
    if (line["interface"] == "org.freedesktop.FileManager1") calls.push_back(line);
  return calls;
}

class RevealTest : public testing::Test {
 protected:
  RevealTest() {
    application();
    QDesktopServices::setUrlHandler("file", &opened, "open");
  }
  ~RevealTest() override {
    QDesktopServices::unsetUrlHandler("file");
    QDBusConnection::disconnectFromBus(name);
  }

  QDBusConnection connect() { return QDBusConnection::connectToBus(QString::fromStdString(bus.address()), name); }

  harness::PrivateBus bus;
  const QString name = "reveal-tests";
  // A name with a space and a non-ASCII letter, as a download folder may have.
  const std::filesystem::path folder = bus.folder() / "Down loads é";
  const std::filesystem::path file = folder / "Bramblecot-2.0.tar.gz";
  Opened opened;
};

TEST_F(RevealTest, AFileManagerOnTheBusIsAskedToShowTheFileItself) {
  harness::BusStub manager(bus, "session", {"--file-manager", "answer"});
  revealInFolder(file, connect());
  ASSERT_TRUE(spinUntil([&] { return !showCalls(manager).empty(); }));
  const auto calls = showCalls(manager);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["member"], "ShowItems");
  // The file's URL, percent-encoded, so the manager selects it in its folder.
  const std::string url =
      QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded).toStdString();
  EXPECT_EQ(calls[0]["args"], nlohmann::json::array({nlohmann::json::array({url}), ""}));
  EXPECT_NE(url.find("Down%20loads%20%C3%A9"), std::string::npos);
  settle();
  EXPECT_TRUE(opened.urls.empty());
}

TEST_F(RevealTest, WithoutAFileManagerTheFolderIsOpenedNeverTheFile) {
  // Another desktop service on the bus is no file manager.
  harness::BusStub other(bus, "session", {"--notifications", "body"});
  revealInFolder(file, connect());
  ASSERT_TRUE(spinUntil([&] { return !opened.urls.empty(); }));
  ASSERT_EQ(opened.urls.size(), 1u);
  EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

TEST_F(RevealTest, AFileManagerThatLeftOrRefusesLeavesTheFolderOpened) {
  {
    harness::BusStub manager(bus, "session", {"--file-manager", "fail"}, "refusing.log");
    revealInFolder(file, connect());
    ASSERT_TRUE(spinUntil([&] { return !opened.urls.empty(); }));
    EXPECT_EQ(showCalls(manager).size(), 1u);
  }
  // Once the manager has gone its name is no longer offered.
  harness::BusStub gone(bus, "session", {"--file-manager", "answer"}, "gone.log");
  gone.stop();
  QDBusConnection bus = connect();
  ASSERT_TRUE(spinUntil([&] { return !bus.interface()->isServiceRegistered("org.freedesktop.FileManager1").value(); }));
  revealInFolder(file, bus);
  ASSERT_TRUE(spinUntil([&] { return opened.urls.size() == 2; }));
  for (const QUrl& url : opened.urls) EXPECT_EQ(url, QUrl::fromLocalFile(QString::fromStdString(folder.string())));
  EXPECT_TRUE(showCalls(gone).empty());
}

}  // namespace

#include "update_desktop_bus_tests.moc"
