// The policy bubble over the pane's model, the real Daemon model and the
// harness daemon: opening it lists one row per tunnel in the pane's order,
// a drag stores the new order and the pane's list follows, "Sort by name"
// forgets it, and closing forgets the tunnel being edited.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "pane_over_harness.hpp"
#include "account/ident.hpp"
#include "config/config_editing_view.hpp"
#include "config/config_text_view.hpp"
#include "config/editor_text.hpp"
#include "controls/refusal_card.hpp"
#include "core/account.hpp"
#include "passphrase/code_reader.hpp"
#include "passphrase/code_square.hpp"
#include "seal/import_link.hpp"
#include "seal/seal.hpp"
#include "tunnels/add_exception_button.hpp"
#include "tunnels/name_field.hpp"
#include "tunnels/policy_bubble.hpp"
#include "tunnels/policy_entries.hpp"
#include "tunnels/policy_button.hpp"
#include "tunnels/policy_row.hpp"
#include "tunnels/tunnel_card.hpp"
#include "shell/pane_sheet_bodies.hpp"
#include "tunnels/tunnels_pane_view.hpp"
#include "visual/testing/test_application.hpp"

namespace {

using looptest::testApp;

using Ids = std::vector<std::string>;

// Press, move `dy` on the screen and release on a row's grip.
void drag(PolicyPanel& panel, const std::string& id, double dy) {
  Grip* grip = panel.grip(id);
  const QPointF local = QRectF(grip->rect()).center();
  const QPointF global = grip->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grip, &press);
  QMouseEvent move(QEvent::MouseMove, local, global + QPointF(0, dy), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grip, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global + QPointF(0, dy), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(grip, &release);
}

// Far enough to pass the centre of the row `to`.
double past(const PolicyPanel& panel, const std::string& from, const std::string& to) {
  const Reorder& reorder = panel.reorder();
  return reorder.frames.at(to).center().y() - reorder.frames.at(from).center().y() + 4;
}

class BubbleOverHarness : public PaneOverHarnessBase {
 protected:
  BubbleOverHarness() : pane(parts()), share(keys) {
    entries = std::make_unique<PolicyEntries>(PolicyEntries::Parts{pane, share, plane, clock, {}});
    bubble.resize(560, 900);
    bubble.setAttribute(Qt::WA_DontShowOnScreen);
    bubble.setPencil(QPointF(500, 60));
    bubble.show();
    bubble.follow(pane, *entries);
    pollOnce();
    bubble.refresh();
  }

  Ids paneNames() const {
    Ids out;
    for (const Proto::TunnelState& tunnel : pane.tunnels()) out.push_back(tunnel.name);
    return out;
  }

  void open() {
    pane.setShowingPolicy(true);
    timeline.advance(1);
    QApplication::processEvents();
    ASSERT_NE(bubble.panel(), nullptr);
  }

  QApplication& application = testApp();
  Motion::SteppedTimeline timeline;
  TunnelsPane pane;
  KeysShareSource share;
  std::unique_ptr<PolicyEntries> entries;
  PolicyBubble bubble{defaults, nullptr, timeline};
};

TEST_F(BubbleOverHarness, OpeningShowsOneRowPerTunnelInThePanesOrder) {
  EXPECT_EQ(bubble.panel(), nullptr);  // made only when it opens
  open();
  const Ids names = paneNames();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(bubble.panel()->ids(), names);
  int above = -1;
  for (const std::string& name : names) {
    PolicyRow* row = bubble.panel()->row(name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_TRUE(row->isVisible()) << name;
    const int top = row->mapTo(bubble.panel()->sheet(), QPoint(0, 0)).y();
    EXPECT_GT(top, above) << name;
    above = top;
  }
  EXPECT_EQ(bubble.panel()->countLabel()->text(), QString::number(names.size()) + " held");
}

TEST_F(BubbleOverHarness, ADragStoresTheOrderAndSortByNameForgetsIt) {
  open();
  const Ids before = paneNames();
  const std::string first = before[0], second = before[1];
  drag(*bubble.panel(), first, past(*bubble.panel(), first, second));
  Ids expected = before;
  std::swap(expected[0], expected[1]);
  EXPECT_EQ(defaults.texts("tunnelOrder"), expected);
  EXPECT_EQ(paneNames(), expected);
  bubble.refresh();
  EXPECT_EQ(bubble.panel()->ids(), expected);

  QAbstractButton* sort = bubble.panel()->sortButton();
  ASSERT_NE(sort, nullptr);
  QTest::mouseClick(sort, Qt::LeftButton);
  EXPECT_FALSE(defaults.holds("tunnelOrder"));
  EXPECT_EQ(pane.order(), std::nullopt);
  EXPECT_EQ(paneNames(), before);
}

TEST_F(BubbleOverHarness, ClosingForgetsTheEditedTunnel) {
  const std::string name = paneNames().back();
  pane.setEditingTunnel(name);
  open();
  EXPECT_NE(bubble.panel()->row(name)->nameField(), nullptr);
  emit bubble.bubble()->openRequested(false);
  EXPECT_FALSE(pane.showingPolicy());
  EXPECT_EQ(pane.editingTunnel(), std::nullopt);
  timeline.advance(2);
  QApplication::processEvents();
  EXPECT_EQ(bubble.panel(), nullptr);  // dropped once closed
}

// The whole page: the plate's pencil opens the bubble over it.
class PolicyPageOverHarness : public PaneOverHarnessBase {
 protected:
  PolicyPageOverHarness() {
    window.resize(640, 900);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    page = new TunnelsPaneView(parts(), services, PaneSheetBodies::over(keys, timeline), &window, timeline);
    page->followPolicies(PaneSheetBodies::editors(model, defaults, timeline));
    layout->addWidget(page);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    pollOnce();
    QCoreApplication::processEvents();
  }

  PolicyPanel* openPolicies() {
    page->model().setShowingPolicy(true);
    timeline.advance(1);
    QCoreApplication::processEvents();
    return page->policyBubble()->panel();
  }

  // The panel opened on `tunnel`'s row in edit mode, and the config sheet
  // in the row; nulls for what is missing.
  struct Editing {
    PolicyPanel* panel = nullptr;
    PolicyRow* row = nullptr;
    ConfigEditingView* sheet = nullptr;
  };
  Editing editing(const std::string& tunnel) {
    page->model().setEditingTunnel(tunnel);
    Editing out;
    out.panel = openPolicies();
    if (out.panel) out.row = out.panel->row(tunnel);
    if (QWidget* editor = out.row ? out.row->editorView() : nullptr) {
      out.sheet = editor->findChild<ConfigEditingView*>();
      if (!out.sheet) out.sheet = qobject_cast<ConfigEditingView*>(editor);
    }
    return out;
  }

  // A status report, and the page's redraw after it.
  void report() {
    beat();
    QCoreApplication::processEvents();
  }

  QApplication& application = testApp();
  // The app's own services in harness mode, over a login entry that is
  // never written.
  DesktopJobs jobs{"/nonexistent/autostart/bramblecot.desktop", "bramblecot"};
  Services services{defaults, jobs, true};
  Motion::SteppedTimeline timeline;
  QWidget window;
  TunnelsPaneView* page = nullptr;
};

// Every widget made or handed a new parent under `top` while it lives, and
// every widget under `top` that was there when it began and is gone since.
class WidgetChurn : public QObject {
 public:
  explicit WidgetChurn(QWidget& top) : top(top) {
    for (QWidget* widget : top.findChildren<QWidget*>()) before.emplace_back(widget);
    qApp->installEventFilter(this);
  }
  ~WidgetChurn() override { qApp->removeEventFilter(this); }
  int made() const { return adopted; }
  int gone() const {
    return int(std::count_if(before.begin(), before.end(), [](const QPointer<QWidget>& widget) { return !widget; }));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      auto* parent = qobject_cast<QWidget*>(watched);
      if (child->isWidgetType() && parent && (parent == &top || top.isAncestorOf(parent))) ++adopted;
    }
    return false;
  }

 private:
  QWidget& top;
  std::vector<QPointer<QWidget>> before;
  int adopted = 0;
};

TEST_F(PolicyPageOverHarness, ThePencilOpensTheBubbleWithOneRowPerCardInTheCardsOrder) {
  std::vector<std::string> titles;
  for (const TunnelCard* card : page->plate()->cards()) titles.push_back(card->values().title);
  ASSERT_GE(titles.size(), 2u);
  PolicyButton* pencil = page->plate()->pencil();
  ASSERT_TRUE(pencil->isVisible());
  QTest::mouseClick(pencil, Qt::LeftButton, {}, pencil->rect().center());
  timeline.advance(1);
  QCoreApplication::processEvents();
  ASSERT_TRUE(page->model().showingPolicy());
  PolicyPanel* panel = page->policyBubble()->panel();
  ASSERT_NE(panel, nullptr);
  std::vector<std::string> labels;
  for (const std::string& id : panel->ids()) labels.push_back(panel->row(id)->nameLabel()->text().toStdString());
  EXPECT_EQ(labels, titles);
  EXPECT_TRUE(panel->isVisible());

  emit page->policyBubble()->bubble()->openRequested(false);
  EXPECT_FALSE(page->model().showingPolicy());
}

TEST_F(PolicyPageOverHarness, ThePlatesCardsFollowADragAndSortByName) {
  const auto titles = [this] {
    std::vector<std::string> out;
    for (const TunnelCard* card : page->plate()->cards()) out.push_back(card->values().title);
    return out;
  };
  const std::vector<std::string> before = titles();
  ASSERT_GE(before.size(), 3u);
  // The demo's one purchased tunnel leads the list.
  EXPECT_EQ(before[0], "Amsterdam");
  page->model().setShowingPolicy(true);
  timeline.advance(1);
  QCoreApplication::processEvents();
  PolicyPanel* panel = page->policyBubble()->panel();
  ASSERT_NE(panel, nullptr);
  const Ids ids = panel->ids();

  drag(*panel, ids[0], past(*panel, ids[0], ids[2]));
  QCoreApplication::processEvents();
  // The first row lands third; the two it passed step up.
  Ids moved = ids;
  std::rotate(moved.begin(), moved.begin() + 1, moved.begin() + 3);
  EXPECT_EQ(defaults.texts("tunnelOrder"), moved);
  EXPECT_EQ(panel->ids(), moved);
  // Under the bubble the plate's cards stand as they stood; they take the
  // new order as the bubble goes.
  EXPECT_EQ(titles(), before);
  std::vector<std::string> expected = before;
  std::rotate(expected.begin(), expected.begin() + 1, expected.begin() + 3);
  page->model().setShowingPolicy(false);
  timeline.advance(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(titles(), expected);

  page->model().setShowingPolicy(true);
  timeline.advance(1);
  QCoreApplication::processEvents();
  panel = page->policyBubble()->panel();
  ASSERT_NE(panel, nullptr);
  QAbstractButton* sort = panel->sortButton();
  ASSERT_NE(sort, nullptr);
  QTest::mouseClick(sort, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(defaults.holds("tunnelOrder"));
  EXPECT_EQ(panel->ids(), ids);
  page->model().setShowingPolicy(false);
  timeline.advance(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(titles(), before);
}

// The daemon reports every second while the user works in the bubble: a
// press that spans a report still pops the menu, the menu stays through the
// next one, and its choice is sent.
TEST_F(PolicyPageOverHarness, ExceptOnPopsItsMenuAcrossReportsAndItsChoiceSendsThePolicy) {
  PolicyPanel* panel = openPolicies();
  ASSERT_NE(panel, nullptr);
  PolicyRow* row = panel->row("wg0");  // automatic, with no exception yet
  ASSERT_NE(row, nullptr);
  QPointer<AddExceptionButton> button = qobject_cast<AddExceptionButton*>(row->addingView());
  ASSERT_TRUE(button);
  ASSERT_TRUE(button->isEnabled());
  const QString help = button->toolTip();

  const std::size_t from = daemon.log().size();
  QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
  report();
  ASSERT_TRUE(button) << "the pill went with the report";
  QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
  QCoreApplication::processEvents();
  ASSERT_NE(button->menu()->shown(), nullptr);
  QPointer<QMenu> menu = button->menu()->shown();
  report();
  ASSERT_TRUE(menu) << "the menu went with the report";
  EXPECT_EQ(button->toolTip(), help);

  QAction* home = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == "Home") home = action;
  }
  ASSERT_NE(home, nullptr);
  home->trigger();
  const auto setPolicy = [&] {
    for (const Json& line : paneRequestsFrom(from)) {
      if (line.value("command", "") == "set_policy") return std::optional<Json>(line);
    }
    return std::optional<Json>();
  };
  ASSERT_TRUE(queue.runUntil([&] { return setPolicy().has_value(); }));
  EXPECT_EQ(*setPolicy(), Json::parse(R"({"command":"set_policy","tunnel":"wg0",
                                          "policy":{"auto_on":true,"except":[{"ssid":"Home","network":null}]}})"));
}

// A report that changes nothing leaves every widget of the page and the
// open panel where it was.
TEST_F(PolicyPageOverHarness, ReportsThatChangeNothingMakeAndDeleteNoWidget) {
  ASSERT_NE(openPolicies(), nullptr);
  page->model().setPicked("wg5");
  page->model().toggleOpen("wg5");
  timeline.advance(1);
  report();
  report();
  WidgetChurn churn(window);
  for (int second = 0; second < 10; ++second) report();
  EXPECT_EQ(churn.made(), 0);
  EXPECT_EQ(churn.gone(), 0);
}

// A name typed in an own tunnel's row, with no Return, while the daemon
// reports every second: the sheet's button turns "Save…", and pressing it
// keeps the name and writes no config.
TEST_F(PolicyPageOverHarness, ANameOnlyChangeEnablesSaveAndWritesNoConfig) {
  const Editing open = editing("wg0");
  ASSERT_NE(open.sheet, nullptr);
  PolicyRow* row = open.row;
  ConfigEditingView* sheet = open.sheet;
  report();
  QAbstractButton* save = sheet->saveButton();
  EXPECT_EQ(save->text(), "Save");
  EXPECT_FALSE(save->isEnabled());

  NameField* field = row->nameField();
  ASSERT_NE(field, nullptr);
  QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
  field->selectAll();
  QTest::keyClicks(field, "Desk");
  report();
  EXPECT_EQ(save->text(), "Save\u2026");
  ASSERT_TRUE(save->isEnabled());

  const std::size_t from = daemon.log().size();
  QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
  ASSERT_TRUE(queue.runUntil([&] { return !paneRequestsFrom(from).empty(); }));
  report();
  std::vector<std::string> commands;
  for (const Json& line : paneRequestsFrom(from)) commands.push_back(line.value("command", ""));
  EXPECT_EQ(commands, std::vector<std::string>{"set_label"});
  EXPECT_EQ(paneRequestsFrom(from).front()["label"], "Desk");
}

// An own tunnel's config replaced by a stray name and saved: the daemon
// refuses it in words that say why, and the sheet keeps what was typed,
// still unsaved, with those words on its refusal card. The daemon keeps
// the config it had.
TEST_F(PolicyPageOverHarness, AStrayNameSavedAsTheConfigIsKeptWithTheDaemonsRefusal) {
  const Editing open = editing("wg0");
  ASSERT_NE(open.sheet, nullptr);
  ConfigEditingView* sheet = open.sheet;
  report();
  ASSERT_NE(sheet->fileEditor(), nullptr);
  const QString stored = sheet->fileEditor()->text();
  QTextEdit* editor = sheet->fileEditor()->editor();
  editor->selectAll();
  QTest::keyClicks(editor, "wg-desk");
  report();
  QAbstractButton* save = sheet->saveButton();
  ASSERT_TRUE(save->isEnabled());

  const std::size_t from = daemon.log().size();
  QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
  ASSERT_TRUE(queue.runUntil([&] { return !sheet->model().saving(); }));
  QCoreApplication::processEvents();
  std::vector<std::string> commands;
  for (const Json& line : paneRequestsFrom(from)) commands.push_back(line.value("command", ""));
  EXPECT_EQ(commands, std::vector<std::string>{"write_config"});
  ASSERT_NE(sheet->refusalCard(), nullptr);
  EXPECT_EQ(sheet->refusalCard()->words(),
            "the config of wg0 is not a WireGuard config: it has no [Interface] section");
  EXPECT_TRUE(sheet->refusalCard()->isVisible());
  ASSERT_NE(sheet->fileEditor(), nullptr);
  EXPECT_EQ(sheet->fileEditor()->text(), "wg-desk");
  EXPECT_TRUE(sheet->model().unsaved());
  EXPECT_TRUE(save->isEnabled());
  const Json kept = Json::parse(daemon.request(R"({"command":"read_config","tunnel":"wg0"})"));
  EXPECT_EQ(QString::fromStdString(kept.value("config", "")), stored);
  report();
  EXPECT_EQ(sheet->fileEditor()->text(), "wg-desk") << "a report took the text back";
}

// Whatever is pasted or typed into a row's name box, the name shows and is
// sent without control characters and direction overrides: a bell, an
// escape, a tab, a line break, a NUL or an override never reach the daemon,
// and "Router gnp.exe" cannot be made to read "exe.png retuoR".
TEST_F(PolicyPageOverHarness, ANameBoxDropsControlsAndOverridesFromWhatIsPastedOrTyped) {
  page->model().setEditingTunnel("wg0");
  PolicyPanel* panel = openPolicies();
  ASSERT_NE(panel, nullptr);
  PolicyRow* row = panel->row("wg0");
  ASSERT_NE(row, nullptr);
  NameField* field = row->nameField();
  ASSERT_NE(field, nullptr);
  // Return ends editing only where focus can come and go: in a window
  // that can be made active.
  window.hide();
  window.setAttribute(Qt::WA_DontShowOnScreen, false);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
  ASSERT_TRUE(field->hasFocus());
  field->selectAll();
  // One line is taken, the first.
  QApplication::clipboard()->setText(QStringLiteral("\u202eRouter\a\x1b[2J\t") + QChar(0) +
                                     QStringLiteral(" \u2066gnp\u2069\nsecond line"));
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field->text(), QStringLiteral("Router[2J gnp"));
  // Typed: an override, the rest of the name, a zero-width space.
  QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QStringLiteral("\u202e"), Qt::NoModifier);
  QTest::keyClicks(field, QStringLiteral(".exe"));
  QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QStringLiteral("\u200b"), Qt::NoModifier);
  EXPECT_EQ(field->text(), QStringLiteral("Router[2J gnp.exe"));
  EXPECT_EQ(field->cursorPosition(), field->text().size());
  // Pasted in the middle, the cursor stays after what was pasted.
  field->setCursorPosition(6);
  QApplication::clipboard()->setText(QStringLiteral("\t-\t"));
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field->text(), QStringLiteral("Router-[2J gnp.exe"));
  EXPECT_EQ(field->cursorPosition(), 7);

  const std::size_t from = daemon.log().size();
  QTest::keyClick(field, Qt::Key_Return);
  QCoreApplication::processEvents();
  const auto labels = [&] {
    std::vector<Json> out;
    for (const Json& line : paneRequestsFrom(from))
      if (line.value("command", "") == "set_label") out.push_back(line.value("label", Json()));
    return out;
  };
  ASSERT_TRUE(queue.runUntil([&] { return !labels().empty(); }));
  EXPECT_EQ(labels(), std::vector<Json>{"Router-[2J gnp.exe"});
}

// With an account held, "Code" on an own tunnel reads its config from the
// daemon and draws a square that scans back as an import link, which the
// account's key opens to that tunnel's config, name and policy.
TEST_F(PolicyPageOverHarness, AnOwnTunnelsCodeScansBackToItsConfigUnderTheHeldAccount) {
  const std::optional<account::Key> key = account::key_from(
      "legal winner thank year wave sausage worth useful legal winner thank yellow");
  ASSERT_TRUE(key);
  const std::optional<std::string> account = account::id_from(key->bytes);
  ASSERT_TRUE(account);
  ASSERT_TRUE(queue.runUntil([&] { return keys.accountsKnown(); }));
  bool kept = false;
  keys.keepAccount(*account, key->bytes, [&](KeychainStatus) { kept = true; });
  ASSERT_TRUE(queue.runUntil([&] { return kept; }));

  PolicyPanel* panel = openPolicies();
  ASSERT_NE(panel, nullptr);
  PolicyRow* row = panel->row("wg0");  // Office: own, automatic
  ASSERT_NE(row, nullptr);
  const std::size_t from = daemon.log().size();
  QTest::mouseClick(row->codePill(), Qt::LeftButton, {}, row->codePill()->rect().center());
  ASSERT_TRUE(queue.runUntil([&] {
    QCoreApplication::processEvents();
    return row->codeSquare() != nullptr || row->noCodeNote() != nullptr;
  }));
  ASSERT_NE(row->codeSquare(), nullptr);
  bool read = false;
  for (const Json& line : paneRequestsFrom(from))
    if (line.value("command", "") == "read_config" && line.value("tunnel", "") == "wg0") read = true;
  EXPECT_TRUE(read);

  QCoreApplication::processEvents();
  const QImage drawn = row->codeSquare()->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
  GreyFrame frame{drawn.width(), drawn.height(), {}};
  for (int y = 0; y < drawn.height(); ++y) {
    const uchar* line = drawn.constScanLine(y);
    frame.bytes.insert(frame.bytes.end(), line, line + drawn.width());
  }
  const std::vector<std::string> texts = qrDecoder()->decode(frame);
  ASSERT_EQ(texts.size(), 1u);
  const std::optional<ImportLink> link = ImportLink::scanned(texts.front());
  ASSERT_TRUE(link);
  EXPECT_EQ(link->account, *account);
  const std::expected<std::string, Seal::Failure> opened = Seal::open(key->bytes, link->account, link->sealed);
  ASSERT_TRUE(opened);
  const auto config = TunnelConfig::read(*opened);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->label, std::optional<std::string>("Office"));
  EXPECT_EQ(config->policy, std::optional<TunnelConfig::Policy>(TunnelConfig::Policy{true, {}}));
  // The same tunnel: the id the daemon's copy of the config now holds.
  std::optional<std::string> held;
  model.config("wg0", false, [&](std::expected<std::string, Daemon::Refused> text) {
    held = text ? Ident::read(*text) : std::nullopt;
  });
  ASSERT_TRUE(queue.runUntil([&] { return held.has_value(); }));
  EXPECT_EQ(Ident::read(*opened), held);
}

// A click where the window shows it, found and delivered as the platform's
// would be (not handed to a chosen widget).
void clickAt(QWidget& window, QPoint at) {
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
  QCoreApplication::processEvents();
}

// Typed at the end of an own tunnel's name, then Save clicked as a user
// clicks it: the box loses its focus to the press, which commits the name,
// and Save commits it as well. It is sent once, and the sheet then reads as
// saved: "Save", disabled, the wash gone.
TEST_F(PolicyPageOverHarness, ANameOnlySaveSendsTheNameOnceAndLeavesTheSheetSaved) {
  const Editing open = editing("wg4");
  ASSERT_NE(open.sheet, nullptr);
  PolicyPanel* panel = open.panel;
  PolicyRow* row = open.row;
  ConfigEditingView* sheet = open.sheet;
  report();
  NameField* field = row->nameField();
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(field->text(), "Pi at the cottage");
  // Focus moves only within the active window.
  QApplication::setActiveWindow(&window);
  clickAt(window, field->mapTo(&window, field->rect().center()));
  ASSERT_TRUE(field->hasFocus());
  QTest::keyClick(field, Qt::Key_End);
  QTest::keyClicks(field, " 2");
  QAbstractButton* save = sheet->saveButton();
  ASSERT_EQ(save->text(), "Save\u2026");
  ASSERT_TRUE(save->isEnabled());
  // Where the panel shows it, for the click to land on it.
  panel->ensureWidgetVisible(save);
  QCoreApplication::processEvents();
  ASSERT_TRUE(field->hasFocus());

  const std::size_t from = daemon.log().size();
  const auto labels = [&] {
    std::vector<std::string> out;
    for (const Json& line : paneRequestsFrom(from))
      if (line.value("command", "") == "set_label") out.push_back(line.value("label", ""));
    return out;
  };
  clickAt(window, save->mapTo(&window, save->rect().center()));
  ASSERT_TRUE(queue.runUntil([&] { return !labels().empty(); }));
  for (int second = 0; second < 3; ++second) report();
  timeline.advance(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(labels(), std::vector<std::string>{"Pi at the cottage 2"});
  EXPECT_EQ(save->text(), "Save");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(sheet->washLevel(), 0);
  EXPECT_EQ(row->nameField()->text(), "Pi at the cottage 2");
}

// At 600x620, a paste past what the config editor holds, at the top of an
// own tunnel's config: the refusal card, under the editor, is brought
// into the panel's view, where the paste was made.
TEST_F(PolicyPageOverHarness, APasteRefusalAtTheTopOfAConfigComesIntoView) {
  window.resize(600, 620);
  QCoreApplication::processEvents();
  const Editing open = editing("wg1");
  ASSERT_NE(open.sheet, nullptr);
  ASSERT_TRUE(queue.runUntil([&] { return open.sheet->fileEditor() && !open.sheet->fileEditor()->text().isEmpty(); }));
  ConfigTextView* editor = open.sheet->fileEditor();
  PolicyPanel* panel = open.panel;
  // The panel's glide to the row it opened on has ended.
  timeline.advance(2);
  QCoreApplication::processEvents();
  // The top of the config in view, as the user sees it to paste there.
  panel->ensureWidgetVisible(editor, 0, 0);
  QCoreApplication::processEvents();
  QApplication::setActiveWindow(&window);
  editor->editor()->setFocus(Qt::MouseFocusReason);
  editor->editor()->setTextCursor(QTextCursor(editor->editor()->document()));
  const QString before = editor->text();
  QApplication::clipboard()->setText(QString(EditorText::largest, u'x'));
  QTest::keyClick(editor->editor(), Qt::Key_V, Qt::ControlModifier);
  QCoreApplication::processEvents();
  timeline.advance(1);
  QCoreApplication::processEvents();
  RefusalCard* card = open.sheet->refusalCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->words(), "That paste would make the config larger than 128 KiB");
  EXPECT_TRUE(editor->text() == before);
  const QRect shown(card->mapTo(panel->viewport(), QPoint(0, 0)), card->size());
  EXPECT_TRUE(panel->viewport()->rect().contains(shown))
      << "card at " << shown.y() << ".." << shown.bottom() << " of a view " << panel->viewport()->height()
      << " high, scrolled " << panel->verticalScrollBar()->value() << " of " << panel->verticalScrollBar()->maximum();
  // The top of the config, where the paste went, is still in view.
  EXPECT_GE(editor->mapTo(panel->viewport(), QPoint(0, 0)).y(), 0);
}

// A row renamed in the panel so that it sorts to the far end of the list:
// the panel follows it there, and it shows once it has come to rest.
TEST_F(PolicyPageOverHarness, ARowRenamedToTheEndOfTheListStaysInView) {
  PolicyPanel* panel = openPolicies();
  ASSERT_NE(panel, nullptr);
  PolicyRow* row = panel->row("wg1");  // Home NAS, second
  ASSERT_NE(row, nullptr);
  // Its head, where its name is.
  const auto inView = [&] {
    const int top = row->mapTo(panel->viewport(), QPoint(0, 0)).y();
    return top >= 0 && top + 40 <= panel->viewport()->height();
  };
  ASSERT_TRUE(inView());
  QApplication::setActiveWindow(&window);
  QTest::mouseClick(row->editPill(), Qt::LeftButton, {}, row->editPill()->rect().center());
  QCoreApplication::processEvents();
  NameField* field = row->nameField();
  ASSERT_NE(field, nullptr);
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, "Zulu");
  QTest::keyClick(field, Qt::Key_Return);
  QCoreApplication::processEvents();
  report();
  ASSERT_EQ(panel->ids().back(), "wg1");
  ASSERT_GT(panel->verticalScrollBar()->maximum(), 0) << "the list must overflow for this test";
  timeline.advance(1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(inView());
}

TEST_F(PolicyPageOverHarness, AClickBesideAnOpenBubbleClosesItAndEscapeStillClosesItAfterAClickInside) {
  struct Case {
    const char* title;
    std::function<void(bool)> open;
    std::function<bool()> showing;
  };
  TunnelsPane& pane = page->model();
  // The page redraws on the next turn of the loop; the glass then moves.
  const auto settle = [this] {
    QCoreApplication::processEvents();
    timeline.advance(2);
    QCoreApplication::processEvents();
  };
  const std::vector<Case> cases{
      {"status", [&](bool on) { pane.setShowingStatus(on); }, [&] { return pane.showingStatus(); }},
      {"Edit tunnels", [&](bool on) { pane.setShowingPolicy(on); }, [&] { return pane.showingPolicy(); }},
  };
  // Above the panel's top edge and beside its left edge: the pane, not the bubble.
  const QPoint beside = page->mapTo(&window, QPoint(6, 20));
  for (const Case& c : cases) {
    c.open(true);
    settle();
    ASSERT_TRUE(c.showing()) << c.title;
    clickAt(window, beside);
    EXPECT_FALSE(c.showing()) << c.title;
    settle();
  }

  // Clicked, a control inside the panel holds the focus; Escape pressed
  // there still reaches the pane.
  pane.setShowingPolicy(true);
  settle();
  PolicyPanel* panel = page->policyBubble()->panel();
  ASSERT_NE(panel, nullptr);
  // The first control a click gives the focus to: a row's switch.
  QWidget* control = nullptr;
  for (QWidget* each : panel->findChildren<QWidget*>())
    if (!control && each->isVisible() && (each->focusPolicy() & Qt::ClickFocus) && each != panel) control = each;
  ASSERT_NE(control, nullptr);
  clickAt(window, control->mapTo(&window, control->rect().center()));
  ASSERT_TRUE(pane.showingPolicy());
  QTest::keyClick(control, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(pane.showingPolicy());
}

}  // namespace
