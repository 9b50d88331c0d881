// The tunnels page on the offscreen platform over the real Daemon model and
// the harness daemon, on a stepped clock: what it lists and what its keys send.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/import_body.hpp"
#include "controls/buttons.hpp"
#include "dropped_files.hpp"
#include "pane_over_harness.hpp"
#include "status/status_bubble_view.hpp"
#include "tunnels/blurred.hpp"
#include "tunnels/name_field.hpp"
#include "tunnels/notice.hpp"
#include "tunnels/policy_bubble.hpp"
#include "tunnels/policy_panel.hpp"
#include "tunnels/policy_row.hpp"
#include "tunnels/tunnel_card.hpp"
#include "tunnels/tunnel_switch.hpp"
#include "shell/pane_sheet_bodies.hpp"
#include "tunnels/tunnels_pane_view.hpp"
#include "visual/bubble.hpp"
#include "visual/focus_ring.hpp"
#include "visual/pipes.hpp"
#include "visual/plate_view.hpp"
#include "visual/testing/test_application.hpp"

namespace {

using looptest::testApp;

using Json = nlohmann::json;

// What the screen shows of `window` now: its backing store's picture, not a
// render of its widgets.
QImage onScreen(QWidget& window) {
  return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The largest step in any channel between neighbouring pixels of `area`:
// a few levels where it is blurred, tens across sharp text and edges.
int sharpestStep(const QImage& picture, const QRect& area) {
  int most = 0;
  const QRect in = area & picture.rect().adjusted(0, 0, -1, -1);
  for (int y = in.top(); y <= in.bottom(); ++y) {
    for (int x = in.left(); x <= in.right(); ++x) {
      const QRgb at = picture.pixel(x, y);
      for (const QRgb next : {picture.pixel(x + 1, y), picture.pixel(x, y + 1)}) {
        most = std::max({most, std::abs(qRed(at) - qRed(next)), std::abs(qGreen(at) - qGreen(next)),
                         std::abs(qBlue(at) - qBlue(next))});
      }
    }
  }
  return most;
}

class PageOverHarness : public PaneOverHarnessBase {
 protected:
  explicit PageOverHarness(const std::string& fixture = harness::readFixture("demo.json"))
      : PaneOverHarnessBase(fixture) {
    window.resize(640, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    page = new TunnelsPaneView(parts(), services, PaneSheetBodies::over(keys, timeline), &window, timeline);
    layout->addWidget(page);
    window.show();
    poll();
    // The plate has eased to the height of the list the poll brought.
    timeline.advance(TunnelsPlate::resizeEase);
    laidOut();
  }

  // One status poll, answered, then the page's redraw.
  void poll() {
    pollOnce();
    QCoreApplication::processEvents();
  }

  // A status report, as one comes every second, and the redraw after it.
  void report() {
    beat();
    QCoreApplication::processEvents();
  }

  TunnelCard* cardTitled(const std::string& title) const {
    for (TunnelCard* card : page->plate()->cards())
      if (card->values().title == title) return card;
    return nullptr;
  }

  // Layouts settle over a few turns, each level's on the next.
  static void laidOut() {
    for (int turn = 0; turn < 6; ++turn) QCoreApplication::processEvents();
  }

  // Scrolls the list to each of `values` (given the scroll's most) in turn.
  void scrollsUnderTheDisc(const std::function<std::vector<int>(int)>& values);

  void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(widget, button, {}, widget->rect().center());
    QCoreApplication::processEvents();
  }

  std::vector<std::string> cardTitles() const {
    std::vector<std::string> titles;
    for (const TunnelCard* card : page->plate()->cards()) titles.push_back(card->values().title);
    return titles;
  }

  // Requests the page caused: the poll's own and the preamble are left out.
  std::vector<Json> sent() const { return paneRequestsFrom(0); }

  void press(Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page->content(), key);
    QCoreApplication::processEvents();
  }

  // A drag over the page and its drop; whether the page took it.
  bool dropOn(const QList<QUrl>& urls) {
    const bool took = DroppedFiles::dropOn(page, urls);
    QCoreApplication::processEvents();
    return took;
  }

  QApplication& application = testApp();
  // The app's own services in harness mode, over a login entry that is
  // never written.
  DesktopJobs jobs{"/nonexistent/autostart/bramblecot.desktop", "bramblecot"};
  Services services{defaults, jobs, true};
  Motion::SteppedTimeline timeline;
  QWidget window;
  TunnelsPaneView* page = nullptr;
  DroppedFiles files{"pane-harness"};
};

TEST_F(PageOverHarness, ListsThePurchasedTunnelFirstThenTheRestByTitle) {
  EXPECT_EQ(cardTitles(), (std::vector<std::string>{"Amsterdam", "Home NAS", "Lab", "Office", "Pi at the cottage",
                                                    "Studio", "Travel router"}));
  EXPECT_FALSE(page->plate()->values().loading);
}

TEST_F(PageOverHarness, TheContentTakesFocusAndDownThenSpaceSwitchesTheFirstTunnel) {
  ASSERT_TRUE(page->content()->hasFocus());
  EXPECT_TRUE(page->model().keyboard());
  press(Qt::Key_Down);
  EXPECT_EQ(page->model().picked(), "wg2");  // Amsterdam, on top
  press(Qt::Key_Space);
  ASSERT_TRUE(queue.runUntil([&] { return !sent().empty(); }));
  EXPECT_EQ(sent(), (std::vector<Json>{Json::parse(R"({"command":"set_override","tunnel":"wg2","force":"on"})")}));
}

TEST_F(PageOverHarness, ReturnOpensThePickedCardAndEscapeClosesItThenDropsThePick) {
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  EXPECT_EQ(page->model().opened(), page->model().picked());
  EXPECT_EQ(page->plate()->values().opened, page->model().picked());
  press(Qt::Key_Escape);
  EXPECT_EQ(page->model().opened(), std::nullopt);
  EXPECT_TRUE(page->model().picked().has_value());
  press(Qt::Key_Escape);
  EXPECT_EQ(page->model().picked(), std::nullopt);
}

TEST_F(PageOverHarness, KeysTheModelLeavesTravelOnToTheWindow) {
  struct Catcher : QObject {
    std::vector<int> keys;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
      return false;
    }
  } catcher;
  window.installEventFilter(&catcher);
  press(Qt::Key_A);
  press(Qt::Key_Space);  // nothing picked: the model leaves it
  press(Qt::Key_Down);
  EXPECT_EQ(catcher.keys, (std::vector<int>{Qt::Key_A, Qt::Key_Space}));
}

TEST_F(PageOverHarness, ClosingTheWindowShutsThePaneAndShowingItAgainOpensIt) {
  window.close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(page->model().shut());
  EXPECT_FALSE(page->content()->isVisibleTo(page));
  window.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->model().shut());
  EXPECT_TRUE(page->content()->isVisibleTo(page));
}

TEST_F(PageOverHarness, FramesAreReportedInThePagesSpace) {
  // The plate reports its frame, the page places it by it, over a few turns.
  for (int turn = 0; turn < 6; ++turn) QCoreApplication::processEvents();
  const QRectF plate = page->model().plateFrame();
  const QRectF scroll = page->model().scrollFrame();
  EXPECT_EQ(scroll, QRectF(0, 0, page->width(), page->height()));
  EXPECT_GT(plate.height(), 0);
  // Centred across, at least 52 from the top.
  EXPECT_NEAR(plate.center().x(), page->width() / 2.0, 12);
  EXPECT_GE(plate.top(), 52);
  // The plate itself, not its widget with the shadow's room, stands at the
  // top margin the resting disc's height is worked out from.
  EXPECT_DOUBLE_EQ(plate.top(), scroll.top() + page->model().topPadding());
}

TEST_F(PageOverHarness, EscapeClosesAnOpenBubbleBeforeTheOpenCard) {
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  const auto opened = page->model().opened();
  ASSERT_TRUE(opened);
  page->model().setShowingStatus(true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(page->statusBubble()->isOpen());
  EXPECT_TRUE(page->tapCatcher()->isVisible());
  EXPECT_TRUE(page->behindBlur().on());
  press(Qt::Key_Escape);
  EXPECT_FALSE(page->model().showingStatus());
  EXPECT_FALSE(page->statusBubble()->isOpen());
  EXPECT_FALSE(page->tapCatcher()->isVisible());
  EXPECT_FALSE(page->behindBlur().on());
  EXPECT_EQ(page->model().opened(), opened);
}

TEST_F(PageOverHarness, ADaemonThatStopsAnsweringGetsTheNoticeAfterTwentySecondsAndLosesItOnTheNextGoodStatus) {
  // Every connection closes, for longer than the test runs.
  daemon.control("fault close 100000");
  clock.runNext();
  ASSERT_TRUE(queue.runUntil([&] { return model.troubledSince().has_value(); }));
  const seams::Instant first = *model.troubledSince();
  const auto since = [&] { return std::chrono::duration<double>(clock.wall() - first).count(); };
  const auto pollUntil = [&](double seconds) {
    while (since() < seconds) {
      ASSERT_EQ(clock.pending(), 1u);
      clock.runNext();
      ASSERT_TRUE(queue.runUntil([&] { return clock.pending() == 1; }));
    }
    QCoreApplication::processEvents();
  };

  pollUntil(19);
  ASSERT_LT(since(), 20);
  EXPECT_FALSE(model.trouble());
  EXPECT_FALSE(page->notice() && page->notice()->isVisible());
  EXPECT_FALSE(page->troubleBlur().on());

  pollUntil(20);
  ASSERT_TRUE(model.trouble());
  ASSERT_TRUE(page->notice());
  EXPECT_TRUE(page->notice()->isVisible());
  EXPECT_EQ(page->notice()->text(), "Bramblecot's daemon is not answering.");
  EXPECT_TRUE(page->notice()->buttons().empty());
  EXPECT_TRUE(page->troubleBlur().on());
  // The cards stay as they were under the blur.
  EXPECT_EQ(cardTitles().size(), 7u);

  daemon.control("clear_faults");
  clock.runNext();
  ASSERT_TRUE(queue.runUntil([&] { return !model.trouble(); }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->notice()->isVisible());
  EXPECT_FALSE(page->troubleBlur().on());
}

const std::string shedConfig =
    "[Interface]\n# Name = Garden shed\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\n"
    "Address = 10.0.0.2/32\n\n[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
    "AllowedIPs = 10.77.0.0/16\nEndpoint = shed.example.net:51820\n";

TEST_F(PageOverHarness, ADroppedConfigIsAddedFromTheImportSheetAndItsCardOpens) {
  ASSERT_TRUE(dropOn({files.file("shed.conf", shedConfig), files.file("notes.txt", "milk")}));
  ASSERT_TRUE(page->alertBox());
  EXPECT_EQ(page->alertBox()->informativeText(), "notes.txt is not a WireGuard config");
  page->alertBox()->buttons().front()->click();
  QCoreApplication::processEvents();
  ASSERT_TRUE(doors.importing());
  ASSERT_TRUE(page->importSheet());
  // The panel took the file as it appeared, and shows it ready to save.
  auto* panel = page->importSheet()->findChild<ImportBody*>();
  ASSERT_TRUE(panel);
  EXPECT_FALSE(keys.offeredConfig());
  ASSERT_TRUE(panel->state().opened());
  const std::string id = panel->state().opened()->id;

  ASSERT_TRUE(panel->readSave()->isEnabled());
  panel->readSave()->click();
  ASSERT_TRUE(queue.runUntil([&] { return !doors.importing(); }));
  QCoreApplication::processEvents();
  // The first name no tunnel of the fixture has.
  EXPECT_EQ(keys.interface(id), "wg7");
  EXPECT_FALSE(keys.offeredConfig());
  EXPECT_EQ(page->importSheet(), nullptr);
  const std::vector<Json> requests = sent();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front()["command"], "add_tunnel");
  EXPECT_EQ(requests.front()["name"], "wg7");

  // Its card is open as soon as the next status lists it.
  EXPECT_EQ(page->model().opened(), "wg7");
  poll();
  EXPECT_EQ(page->plate()->values().opened, "wg7");
  const std::vector<std::string> titles = cardTitles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Garden shed"), titles.end());
}

// A config handed to the app opens the add-tunnel sheet over the pane; once
// it is saved the sheet goes, and the focus is back where it was, ringed
// only when the keyboard had put it there: on the pane, where Lab was last
// picked with the mouse and the keys, no card wears the ring and Space
// switches Lab; on Lab's switch, reached by Tab, the ring is back and Space
// flips it. Either way no other card opens.
TEST_F(PageOverHarness, AfterASheetTheFocusIsBackWhereItWasRingedOnlyByTheKeyboard) {
  FocusRing ring([] { return ColorScheme::light; });
  TunnelCard* lab = cardTitled("Lab");
  ASSERT_NE(lab, nullptr);
  const std::string labName = lab->values().name;
  for (const bool tabbed : {false, true}) {
    SCOPED_TRACE(tabbed ? "Lab's switch, reached by Tab" : "the pane, Lab picked");
    QWidget* held = page->content();
    if (tabbed) {
      page->content()->setFocus();
      for (int tabs = 0; tabs < 40 && QApplication::focusWidget() != lab->tunnelSwitch(); ++tabs) press(Qt::Key_Tab);
      held = lab->tunnelSwitch();
      ASSERT_EQ(ring.ringed(), held);
    } else {
      click(lab->headerTarget());
      press(Qt::Key_Escape);  // closes Lab, keeps the pick
      ASSERT_EQ(page->model().picked(), labName);
      ASSERT_EQ(ring.ringed(), nullptr);
    }
    ASSERT_EQ(QApplication::focusWidget(), held);

    // As the app does with a file it is handed.
    const std::string file = tabbed ? "shed.conf" : "garage.conf";
    const std::string config = tabbed ? std::regex_replace(shedConfig, std::regex("Garden shed"), "Tool shed")
                                      : shedConfig;
    ASSERT_EQ(keys.offer(files.file(file, config).toLocalFile().toStdString()), std::nullopt);
    doors.setImporting(true);
    laidOut();
    ASSERT_TRUE(page->importSheet() && page->importSheet()->isVisible());
    auto* panel = page->importSheet()->findChild<ImportBody*>();
    ASSERT_TRUE(panel && panel->state().opened());
    ASSERT_TRUE(panel->readSave()->isEnabled());
    click(panel->readSave());
    ASSERT_TRUE(queue.runUntil([&] { return !doors.importing(); }));
    laidOut();
    ASSERT_EQ(page->importSheet(), nullptr);
    const std::optional<std::string> added = page->model().opened();

    EXPECT_EQ(QApplication::focusWidget(), held);
    EXPECT_EQ(ring.ringed(), tabbed ? held : nullptr);
    const std::size_t before = sent().size();
    press(Qt::Key_Space);
    ASSERT_TRUE(queue.runUntil([&] { return sent().size() > before; }));
    // Turned on, or back to what its policy says.
    const std::string command = sent()[before]["command"];
    EXPECT_TRUE(command == "set_override" || command == "clear_override") << command;
    EXPECT_EQ(sent()[before]["tunnel"], labName);
    EXPECT_EQ(page->model().opened(), added);
    report();
  }
}

TEST_F(PageOverHarness, TheKeyboardWalksTheCardsInOrderFlipsSwitchesAndClosesWhatIsOpen) {
  // A tunnel gained after the cards were made sits among them, and Tab
  // finds it there.
  ASSERT_EQ(keys.offer(files.file("shed.conf", shedConfig).toLocalFile().toStdString()), std::nullopt);
  bool added = false;
  keys.keep(*keys.offeredConfig(), std::nullopt, [&](std::optional<std::string> refused) {
    EXPECT_EQ(refused, std::nullopt);
    added = true;
  });
  ASSERT_TRUE(queue.runUntil([&] { return added; }));
  poll();
  ASSERT_EQ(cardTitles().size(), 8u);
  ASSERT_EQ(cardTitles()[1], "Garden shed");

  // One round of Tab from the content: every card's switch in the plate's
  // order, and nothing outside the page.
  ASSERT_TRUE(page->content()->hasFocus());
  std::vector<std::string> switches;
  std::map<std::string, int> tabsTo;
  for (int tabs = 1; tabs < 80; ++tabs) {
    press(Qt::Key_Tab);
    QWidget* at = QApplication::focusWidget();
    ASSERT_TRUE(at == page || page->isAncestorOf(at));
    if (at == page->content()) break;
    if (auto* flip = qobject_cast<TunnelSwitch*>(at)) {
      switches.push_back(flip->accessibleName().toStdString());
      tabsTo[switches.back()] = tabs;
    }
  }
  EXPECT_EQ(switches, cardTitles());

  struct Case {
    const char* title;
    Qt::Key key;
  };
  for (const Case c : {Case{"Home NAS", Qt::Key_Space}, Case{"Lab", Qt::Key_Return}, Case{"Office", Qt::Key_Enter}}) {
    page->content()->setFocus();
    for (int i = 0; i < tabsTo[c.title]; ++i) press(Qt::Key_Tab);
    auto* flip = qobject_cast<TunnelSwitch*>(QApplication::focusWidget());
    ASSERT_TRUE(flip) << c.title;
    ASSERT_EQ(flip->accessibleName().toStdString(), c.title);
    std::string name;
    for (const TunnelCard* card : page->plate()->cards())
      if (card->values().title == c.title) name = card->values().name;
    const std::size_t before = sent().size();
    press(c.key);
    ASSERT_TRUE(queue.runUntil([&] { return sent().size() > before; })) << c.title;
    EXPECT_EQ(sent()[before]["command"], "set_override") << c.title;
    EXPECT_EQ(sent()[before]["tunnel"], name) << c.title;
    // The key flipped the switch and went no further: no card opened.
    EXPECT_EQ(page->model().opened(), std::nullopt) << c.title;
  }

  // Escape closes an open bubble wherever the focus is in the content, and
  // an open sheet from inside it.
  page->model().setShowingStatus(true);
  QCoreApplication::processEvents();
  press(Qt::Key_Escape);
  EXPECT_FALSE(page->model().showingStatus());
  page->model().setShowingPolicy(true);
  QCoreApplication::processEvents();
  press(Qt::Key_Escape);
  EXPECT_FALSE(page->model().showingPolicy());
  for (int sheet = 0; sheet < 2; ++sheet) {
    sheet == 0 ? doors.setImporting(true) : doors.setShowingCode(true);
    QCoreApplication::processEvents();
    QDialog* up = sheet == 0 ? page->importSheet() : page->codeSheet();
    ASSERT_TRUE(up && up->isVisible()) << sheet;
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : up, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(doors.importing() || doors.showingCode()) << sheet;
  }
}

// With the daemon reporting every second, clicks on a card's title and
// switch leave the keys with the content, where they act on the pick.
TEST_F(PageOverHarness, AfterClicksOnTitlesAndSwitchesTheKeysActOnThePick) {
  TunnelCard* pi = cardTitled("Pi at the cottage");
  TunnelCard* office = cardTitled("Office");  // just above Pi
  ASSERT_TRUE(pi && office);
  const std::string piName = pi->values().name, officeName = office->values().name;

  click(pi->headerTarget());
  report();
  EXPECT_TRUE(page->content()->hasFocus());
  EXPECT_FALSE(pi->headerTarget()->hasFocus());
  EXPECT_EQ(page->model().picked(), piName);
  EXPECT_EQ(page->model().opened(), piName);
  std::size_t from = sent().size();
  press(Qt::Key_Escape);  // closes Pi, keeps the pick
  EXPECT_EQ(page->model().opened(), std::nullopt);
  press(Qt::Key_Up);
  EXPECT_EQ(page->model().picked(), officeName);
  press(Qt::Key_Space);
  ASSERT_TRUE(queue.runUntil([&] { return sent().size() > from; }));
  EXPECT_EQ(sent()[from]["command"], "set_override");
  EXPECT_EQ(sent()[from]["tunnel"], officeName);
  report();

  // A right-click pops the row menu and leaves no focus on the title.
  click(pi->headerTarget(), Qt::RightButton);
  if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(pi->headerTarget()->hasFocus());

  click(pi->tunnelSwitch());
  ASSERT_TRUE(queue.runUntil([&] { return sent().size() > from + 1; }));
  EXPECT_EQ(sent()[from + 1]["tunnel"], piName);
  report();
  EXPECT_TRUE(page->content()->hasFocus());
  from = sent().size();
  press(Qt::Key_Escape);
  press(Qt::Key_Escape);  // nothing open: the pick goes
  EXPECT_EQ(page->model().picked(), std::nullopt);
  press(Qt::Key_Return);  // no pick: nothing happens
  report();
  EXPECT_EQ(page->model().opened(), std::nullopt);
  EXPECT_EQ(sent().size(), from);
  press(Qt::Key_Down);
  EXPECT_EQ(page->model().picked(), page->plate()->cards().front()->values().name);
}

// An open card keeps its details, whole, while its tunnel comes up and goes
// down again under it.
TEST_F(PageOverHarness, AnOpenCardKeepsItsDetailsAcrossUpAndDown) {
  TunnelCard* studio = cardTitled("Studio");
  ASSERT_NE(studio, nullptr);
  const std::string name = studio->values().name;
  page->model().setPicked(name);
  page->model().toggleOpen(name);
  timeline.advance(1);
  report();
  timeline.advance(1);
  laidOut();

  const auto whole = [&](const char* when) {
    CardDetails* details = studio->details();
    ASSERT_TRUE(details->isOpen()) << when;
    const int full = details->content()->layout()->totalHeightForWidth(details->width());
    EXPECT_GT(full, 60) << when;
    EXPECT_EQ(details->height(), full) << when;
    // The content, and each of its buttons, lies whole inside the box.
    QWidget* content = details->content();
    EXPECT_TRUE(QRect(content->mapTo(details, QPoint(0, 0)), content->size()).contains(details->rect())) << when;
    const auto buttons = content->findChildren<QAbstractButton*>();
    ASSERT_FALSE(buttons.empty()) << when;
    for (QAbstractButton* button : buttons) {
      EXPECT_TRUE(button->isVisible()) << when;
      const QRect in(button->mapTo(details, QPoint(0, 0)), button->size());
      EXPECT_TRUE(details->rect().contains(in) && content->rect().contains(button->geometry()))
          << when << " " << button->text().toStdString();
    }
  };
  whole("open");

  const auto forced = [&](std::optional<Proto::Force> direction) {
    bool done = false;
    model.force(name, direction, [&](bool) { done = true; });
    ASSERT_TRUE(queue.runUntil([&] { return done; }));
  };
  const auto seconds = [&](int count) {
    for (int second = 0; second < count; ++second) {
      daemon.control("advance 1");
      report();
      timeline.advance(1);
      laidOut();
    }
  };
  const std::vector<Tunnel::Finding> down = studio->values().findings;
  forced(Proto::Force::on);
  seconds(6);
  EXPECT_NE(studio->values().findings, down);  // up, its collision grades otherwise
  whole("up");
  forced(std::nullopt);
  seconds(6);
  whole("down");
}

// A card opened from the keyboard below the fold is scrolled into view once
// its details have eased out.
TEST_F(PageOverHarness, ACardOpenedFromTheKeyboardComesIntoView) {
  window.resize(640, 380);
  laidOut();
  for (int i = 0; i < 7; ++i) press(Qt::Key_Down);
  const std::string last = page->plate()->cards().back()->values().name;
  ASSERT_EQ(page->model().picked(), last);
  press(Qt::Key_Return);
  ASSERT_EQ(page->model().opened(), last);
  timeline.advance(1);
  laidOut();
  QWidget* viewport = page->scroller()->viewport();
  TunnelCard* card = page->plate()->card(last);
  const QRect shown(card->mapTo(viewport, QPoint(0, 0)), card->size());
  ASSERT_GT(page->scroller()->verticalScrollBar()->maximum(), 0) << "the list must overflow for this test";
  EXPECT_TRUE(viewport->rect().contains(shown) ||
              (shown.height() > viewport->height() && shown.top() <= viewport->rect().top() + 16))
      << shown.top() << ".." << shown.bottom() << " in " << viewport->height();
}

// Under the open "Edit tunnels" bubble the pane stays blurred on the screen
// whatever changes what lies under it: a rename from outside the app, the
// app's own write, a new theme, a scroll, and a bubble opened right after a
// scroll. The strip measured lies above the bubble, over the pane's pipes.
TEST_F(PageOverHarness, UnderTheOpenPolicyBubbleThePaneStaysBlurredAfterEveryChange) {
  page->followPolicies(PaneSheetBodies::editors(model, defaults, timeline));
  TunnelsPane& pane = page->model();
  pane.setEditingTunnel("wg4");
  const auto settle = [&] {
    for (int step = 0; step < 8; ++step) {
      timeline.advance(0.25);
      laidOut();
    }
  };
  // Blurred, the strip's steps stay under this (the blur's own edges over
  // the window's ground reach 10 in dark); sharp, they pass 40.
  const int blurred = 20;
  const QRect strip(0, 0, window.width(), 40);
  settle();
  // The pipes are drawn from a fresh seed each run, and now and then none
  // crosses the strip: a new network then, until one does.
  for (int tries = 0; tries < 20 && sharpestStep(onScreen(window), strip) <= 2 * blurred; ++tries) {
    PipeSeed::shared().again();
    settle();
  }
  ASSERT_GT(sharpestStep(onScreen(window), strip), 2 * blurred) << "the strip must hold edges to blur";
  pane.setShowingPolicy(true);
  settle();
  EXPECT_LE(sharpestStep(onScreen(window), strip), blurred) << "once open";

  QScrollBar* bar = page->scroller()->verticalScrollBar();
  const QPalette light = QApplication::palette();
  struct Case {
    const char* change;
    std::function<void()> make;
  };
  const std::vector<Case> cases{
      {"a rename from the tool",
       [&] {
         daemon.request(R"({"command":"set_label","tunnel":"wg6","label":"Travel router B"})");
         report();
         EXPECT_NE(cardTitled("Travel router B"), nullptr);
       }},
      {"a rename in the panel",
       [&] {
         NameField* field = page->policyBubble()->panel()->row("wg4")->nameField();
         ASSERT_NE(field, nullptr);
         field->setFocus();
         QTest::keyClick(field, Qt::Key_End);
         QTest::keyClicks(field, " 2");
         QTest::keyClick(field, Qt::Key_Return);
         laidOut();
         report();
         EXPECT_NE(cardTitled("Pi at the cottage 2"), nullptr);
       }},
      {"a new theme", [&] { QApplication::setPalette(Theme::palette(ColorScheme::dark, light)); }},
      {"a scroll", [&] { bar->setValue(bar->maximum()); }},
      {"a bubble opened right after a scroll",
       [&] {
         pane.setShowingPolicy(false);
         settle();
         bar->setValue(0);
         pane.setShowingPolicy(true);
       }},
  };
  ASSERT_GT(bar->maximum(), 0) << "the list must overflow for this test";
  // Measured at every step of four seconds, not only at the end: a later
  // repaint may hide a sharp take for a while, or a late one end a blur that
  // held until then. The first step is left out, where a bubble just opened
  // still eases its blur in.
  for (const Case& c : cases) {
    c.make();
    int sharpest = 0;
    for (int step = 0; step < 16; ++step) {
      timeline.advance(0.25);
      laidOut();
      if (step > 0) sharpest = std::max(sharpest, sharpestStep(onScreen(window), strip));
    }
    EXPECT_LE(sharpest, blurred) << c.change;
  }
  QApplication::setPalette(light);
}


// The list scrolled under the status disc and a still pointer, with no
// status coming meanwhile: at every scroll the pane places the disc and the
// plate's bite by where the plate stands now, so no card's title runs under
// the disc and no bite is left where the disc was; and the highlight leaves
// the card the pointer no longer lies over and goes to the one it does.
void PageOverHarness::scrollsUnderTheDisc(const std::function<std::vector<int>(int)>& values) {
  window.resize(640, 420);
  // The disc settles by the plate; until then its bubble takes every click.
  timeline.advance(2);
  laidOut();
  QScrollBar* bar = page->scroller()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 100) << "the list must overflow for this test";
  TunnelsPane& pane = page->model();
  ASSERT_TRUE(pane.bite(pane.status())) << "a tunnel up: the disc rests by the plate";
  PlateView* plate = page->plate()->plate();
  // Over the middle of the viewport, where the cards pass as the list moves.
  QWidget* viewport = page->scroller()->viewport();
  QCursor::setPos(viewport->mapToGlobal(viewport->rect().center()));
  if (viewport->mapFromGlobal(QCursor::pos()) != viewport->rect().center()) GTEST_SKIP() << "no pointer to place here";
  const auto under = [&]() -> TunnelCard* {
    for (TunnelCard* card : page->plate()->cards())
      if (card->rect().contains(card->mapFromGlobal(QCursor::pos()))) return card;
    return nullptr;
  };
  QCoreApplication::processEvents();
  TunnelCard* first = under();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->hovered()) << first->values().title;
  for (const int value : values(bar->maximum())) {
    bar->setValue(value);
    laidOut();
    const QRectF placed(QPointF(plate->mapTo(page, plate->plateRect().topLeft().toPoint())), plate->plateRect().size());
    ASSERT_EQ(pane.plateFrame(), placed) << "scrolled to " << value;
    ASSERT_EQ(plate->context().plateBites, std::vector<Bite>{*pane.bite(pane.status())}) << "scrolled to " << value;
    const QPointF disc = pane.restingCentre() - QPointF(pane.push(), 0);
    for (TunnelCard* card : page->plate()->cards()) {
      const QRectF title(QPointF(card->titleLine()->mapTo(page, QPoint(0, 0))), QSizeF(card->titleLine()->size()));
      const double dx = std::max({title.left() - disc.x(), 0.0, disc.x() - title.right()});
      const double dy = std::max({title.top() - disc.y(), 0.0, disc.y() - title.bottom()});
      EXPECT_GE(std::hypot(dx, dy), Bubbling::side / 2)
          << card->values().title << " under the disc, scrolled to " << value;
    }
    for (TunnelCard* card : page->plate()->cards())
      EXPECT_EQ(card->hovered(), card == under()) << card->values().title << ", scrolled to " << value;
  }
}

// The demo's list, a step at a time.
TEST_F(PageOverHarness, AScrollMovesTheBiteAndTheHighlightWithTheList) {
  scrollsUnderTheDisc([](int most) {
    std::vector<int> out;
    for (int value = 0; value <= most; value += 13) out.push_back(value);
    return out;
  });
}

// `count` tunnels, two in three up, each with a title of its own.
std::string manyTunnels(int count) {
  Json tunnels = Json::array();
  for (int i = 0; i < count; ++i) {
    const bool up = i % 3 != 0;
    Json tunnel{{"name", "wg" + std::to_string(i)},
                {"label", "Office " + std::to_string(i)},
                {"config", "[Interface]\nPrivateKey = a\n[Peer]\nPublicKey = b\n"},
                {"policy", {{"auto_on", up}, {"except", Json::array()}}}};
    if (up) tunnel.update({{"up_since", -60}, {"handshake_age_secs", 5}});
    tunnels.push_back(std::move(tunnel));
  }
  return Json{{"tunnels", tunnels}}.dump();
}

class ManyTunnelsOverHarness : public PageOverHarness {
 protected:
  ManyTunnelsOverHarness() : PageOverHarness(manyTunnels(200)) {}
};

// 200 tunnels, in long scrolls: to the end, half-way back, to the top and
// to the end again.
TEST_F(ManyTunnelsOverHarness, ALongScrollLeavesNoBiteWhereTheDiscWas) {
  scrollsUnderTheDisc([](int most) { return std::vector<int>{most, most / 2, 0, most}; });
}

// The row menu opened on a card and closed with Escape once the pointer has
// moved off over the menu and beyond: the card is not left highlighted. Under
// X11 the card hears no leave while the menu holds the pointer; here it is
// kept from hearing one likewise.
TEST_F(PageOverHarness, EscapeFromTheRowMenuLeavesNoHighlightWhereThePointerIsNot) {
  timeline.advance(2);
  laidOut();
  TunnelCard* card = cardTitled("Lab");
  ASSERT_NE(card, nullptr);
  const QPoint on = card->rect().center();
  QCursor::setPos(card->mapToGlobal(on));
  if (card->mapFromGlobal(QCursor::pos()) != on) GTEST_SKIP() << "no pointer to place here";
  QCoreApplication::processEvents();
  ASSERT_TRUE(card->hovered());
  struct Grabbed : QObject {
    bool held = true;
    bool eventFilter(QObject*, QEvent* event) override {
      return held && (event->type() == QEvent::Leave || event->type() == QEvent::Enter);
    }
  } grabbed;
  card->installEventFilter(&grabbed);
  QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, card->mapTo(&window, on));
  QCoreApplication::processEvents();
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  for (const QPoint& to : {menu->mapToGlobal(menu->rect().center()), window.mapToGlobal(QPoint(8, 8))}) {
    QCursor::setPos(to);
    QTest::mouseMove(menu, menu->mapFromGlobal(to));
    QCoreApplication::processEvents();
  }
  QTest::keyClick(menu, Qt::Key_Escape);
  grabbed.held = false;
  laidOut();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_FALSE(card->hovered());
}

// "Edit tunnels" opened and closed, the pointer on Office, the wheel turned
// until Studio lies under it, then a move straight onto Pi and out of the
// window: the highlight goes with the pointer at every step, and no card
// keeps it once the pointer has left. The bubble's panel goes away under
// the pointer, so the window's idea of what the pointer was last over is
// gone with it; and the card the list brought under the pointer never
// heard an enter, so it hears no leave either.
TEST_F(PageOverHarness, TheHighlightFollowsThePointerAfterTheBubbleThroughAScrollAndOutOfTheWindow) {
  // Office in sight, and the list longer than the window.
  window.resize(640, 560);
  timeline.advance(2);
  laidOut();
  QWindow* handle = window.windowHandle();
  ASSERT_NE(handle, nullptr);
  const auto pointAt = [&](QPoint inWindow) {
    QCursor::setPos(window.mapToGlobal(inWindow));
    QTest::mouseMove(handle, inWindow);
    laidOut();
  };
  const auto lit = [&] {
    std::vector<std::string> titles;
    for (const TunnelCard* card : page->plate()->cards())
      if (card->hovered()) titles.push_back(card->values().title);
    return titles;
  };
  const auto centreOf = [&](const char* title) {
    TunnelCard* card = cardTitled(title);
    return card ? card->mapTo(&window, card->rect().center()) : QPoint();
  };

  // The panel opens over the pane and closes again, the pointer over it.
  page->followPolicies(PaneSheetBodies::editors(model, defaults, timeline));
  page->model().setShowingPolicy(true);
  timeline.advance(2);
  laidOut();
  PolicyPanel* panel = window.findChild<PolicyPanel*>();
  ASSERT_NE(panel, nullptr);
  pointAt(panel->mapTo(&window, panel->rect().center()));
  press(Qt::Key_Escape);
  timeline.advance(2);
  laidOut();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  laidOut();
  ASSERT_EQ(window.findChild<PolicyPanel*>(), nullptr);

  ASSERT_TRUE(window.rect().contains(centreOf("Office")));
  pointAt(centreOf("Office"));
  if (QCursor::pos() != window.mapToGlobal(centreOf("Office"))) GTEST_SKIP() << "no pointer to place here";
  EXPECT_EQ(lit(), std::vector<std::string>{"Office"});

  // The wheel turned over the still pointer, a notch at a time (down for a
  // negative step), until the card titled `title` has come under it.
  const auto wheelUntil = [&](const char* title, int step) {
    const QPoint still = window.mapFromGlobal(QCursor::pos());
    TunnelCard* card = cardTitled(title);
    for (int notch = 0; notch < 12 && card && !card->rect().contains(card->mapFrom(&window, still)); ++notch) {
      QWheelEvent wheel(QPointF(still), QPointF(window.mapToGlobal(still)), QPoint(), QPoint(0, 120 * step),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      // As the window system's (sendEvent would make it the program's), so
      // it travels up from the card to the list.
      QSpontaneKeyEvent::setSpontaneous(&wheel);
      QCoreApplication::instance()->notify(handle, &wheel);
      timeline.advance(1);
      laidOut();
    }
    return card && card->rect().contains(card->mapFrom(&window, still));
  };
  const auto leaveTheWindow = [&] {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(handle, &leave);
    laidOut();
  };

  ASSERT_TRUE(wheelUntil("Studio", -1)) << "the wheel must bring Studio under the pointer";
  EXPECT_EQ(lit(), std::vector<std::string>{"Studio"});
  pointAt(centreOf("Pi at the cottage"));
  EXPECT_EQ(lit(), std::vector<std::string>{"Pi at the cottage"});
  leaveTheWindow();
  EXPECT_EQ(lit(), std::vector<std::string>{});

  // Back in, the wheel brings another card under the pointer, which then
  // leaves the window from there.
  pointAt(centreOf("Pi at the cottage"));
  ASSERT_TRUE(wheelUntil("Office", 1)) << "the wheel must bring Office under the pointer";
  EXPECT_EQ(lit(), std::vector<std::string>{"Office"});
  leaveTheWindow();
  EXPECT_EQ(lit(), std::vector<std::string>{});
}

}  // namespace
