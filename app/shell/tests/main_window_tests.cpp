// The real main window in process, over a harness daemon this program
// starts for its run and stops by its pid at the end (the app reads its
// socket once, so every test here shares the one daemon).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "config/import_body.hpp"
#include "config/import_cards.hpp"
#include "controls/buttons.hpp"
#include "event_loop_waits.hpp"
#include "kept_account.hpp"
#include "memory_store.hpp"
#include "qt_world.hpp"
#include "shell/bramblecot_app.hpp"
#include "testing/harness_process.hpp"
#include "tunnels/tunnels_pane_view.hpp"

namespace {

// The daemon, up before the app first reads its socket.
class DaemonWorld : public ::testing::Environment {
 public:
  void SetUp() override {
    daemon = std::make_unique<harness::HarnessProcess>("{}");
    ::setenv("BRAMBLECOT_SOCKET", daemon->socketPath().c_str(), 1);
  }
  void TearDown() override { daemon.reset(); }

 private:
  std::unique_ptr<harness::HarnessProcess> daemon;
};

// In this order: the world points the socket elsewhere first.
[[maybe_unused]] auto* const world = ::testing::AddGlobalTestEnvironment(
    new shelltest::QtWorld("shell_window_tests", "unused.sock"));
[[maybe_unused]] auto* const daemonWorld = ::testing::AddGlobalTestEnvironment(new DaemonWorld);

using shelltest::spinUntil;

using shelltest::keepAccount;

// The add-tunnel sheet is a sheet of the main window: it stands inside
// the window, and in the new-tunnel draft, taller than the window, it
// scrolls inside itself to its "Save…" and "Cancel".
TEST(MainWindowSheets, TheAddTunnelSheetStaysInsideTheWindowAndScrollsToItsButtons) {
  BramblecotApp app([] { return std::make_unique<MemoryStore>(std::make_shared<MemoryShelf>()); });
  app.delegate().raise();
  keepAccount(app, "ACCOUNTACCOUNTACCOUNTACCOUNTACCO");
  ASSERT_TRUE(spinUntil([&] { return app.window()->root().page() == Root::Page::tunnels; }));
  MainWindow* window = app.window();
  auto* pane = window->findChild<TunnelsPaneView*>();
  ASSERT_NE(pane, nullptr);
  app.delegate().doors().setImporting(true);
  ASSERT_TRUE(spinUntil([&] { return pane->importSheet() && pane->importSheet()->isVisible(); }));
  QDialog* sheet = pane->importSheet();
  auto* body = sheet->findChild<ImportBody*>();
  ASSERT_NE(body, nullptr);
  body->makeCard()->click();
  ASSERT_TRUE(spinUntil([&] { return body->draftSave()->isVisible(); }));
  QCoreApplication::processEvents();

  const QRect room = window->rect();
  const auto inWindow = [window](const QWidget* widget) {
    return QRect(widget->mapTo(window, QPoint()), widget->size());
  };
  EXPECT_FALSE(sheet->isWindow()) << "a part of the main window, not a window of its own";
  EXPECT_TRUE(room.contains(inWindow(sheet))) << "the sheet stands inside the window";
  auto* scroller = sheet->findChild<QScrollArea*>();
  ASSERT_NE(scroller, nullptr);
  EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0) << "the draft is taller than the window";
  for (CTA* button : {body->draftSave(), body->bottomButton()}) {
    SCOPED_TRACE(button->text().toStdString());
    scroller->ensureWidgetVisible(button, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(room.contains(inWindow(button)));
    EXPECT_TRUE(inWindow(scroller->viewport()).contains(inWindow(button))) << "scrolled to, the button shows whole";
  }
  EXPECT_EQ(body->draftSave()->text(), "Save\u2026");
  EXPECT_EQ(body->bottomButton()->text(), "Cancel");
}

}  // namespace
