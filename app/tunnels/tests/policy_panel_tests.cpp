// The "Edit tunnels" panel offscreen on a stepped timeline: rows in the
// entries' order, the head, grips dragging rows into a new order, fresh
// entries during a drag and in a row being edited, and the scroll to the
// row opened for editing.

#include "tunnels/policy_panel.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "tunnels/name_field.hpp"
#include "tunnels/policy_panel_look.hpp"
#include "tunnels/policy_row.hpp"
#include "visual/views.hpp"

namespace {

using Ids = std::vector<std::string>;

QApplication& application() {
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
  static int argc = 1;
  static char name[] = "tunnels_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

PolicyEntry entry(const std::string& id, std::optional<bool> autoOn = true) {
  PolicyEntry out{.id = id, .label = id, .note = "10.0.0.0/8", .interface = id, .autoOn = autoOn};
  out.rename = [](const std::string&) -> PolicyEntry::Refusal { return std::nullopt; };
  out.setAutoOn = [](bool) -> PolicyEntry::Refusal { return std::nullopt; };
  return out;
}

std::vector<PolicyEntry> entries(const Ids& ids) {
  std::vector<PolicyEntry> out;
  for (const std::string& id : ids) out.push_back(entry(id));
  return out;
}

struct Panel {
  QApplication& app = application();
  Motion::SteppedTimeline timeline;
  std::vector<PolicyPanel::Order> calls;
  PolicyPanel* panel;

  explicit Panel(Ids ids, bool reorders = true, PolicyPanel::Order order = Ids{}, std::optional<std::string> editing = {},
                 int height = 700) {
    panel = new PolicyPanel(values(ids, reorders, std::move(order), std::move(editing)), nullptr, timeline);
    panel->resize(480, height);
    panel->show();
    QApplication::processEvents();
  }
  ~Panel() { delete panel; }

  PolicyPanel::Values values(const Ids& ids, bool reorders = true, PolicyPanel::Order order = Ids{},
                             std::optional<std::string> editing = {}) {
    PolicyPanel::Values out{.entries = entries(ids), .editing = std::move(editing), .order = std::move(order)};
    if (reorders) out.reordered = [this](PolicyPanel::Order given) { calls.push_back(std::move(given)); };
    return out;
  }

  QRect cardIn(const std::string& id) const { return panel->card(id)->geometry(); }

  // Mouse events on a grip at its centre, moved `dy` on the screen.
  void send(const std::string& id, QEvent::Type type, double dy, Qt::MouseButtons buttons) {
    Grip* grip = panel->grip(id);
    const QPointF local = QRectF(grip->rect()).center();
    const QPointF global = grip->mapToGlobal(local) + QPointF(0, dy);
    QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(grip, &event);
  }
  void press(const std::string& id) { send(id, QEvent::MouseButtonPress, 0, Qt::LeftButton); }
  void move(const std::string& id, double dy) { send(id, QEvent::MouseMove, dy, Qt::LeftButton); }
  void release(const std::string& id, double dy) { send(id, QEvent::MouseButtonRelease, dy, Qt::NoButton); }
};

TEST(PolicyPanel, RowsFollowTheEntriesOrderUnderTheHead) {
  Panel shown({"wg2", "wg0", "wg1"});
  PolicyPanel& panel = *shown.panel;
  EXPECT_EQ(panel.countLabel()->text(), "3 held");
  EXPECT_EQ(panel.subtitleLabel()->text().toStdString(), PolicyPanelLook::editable);
  const Ids ids = {"wg2", "wg0", "wg1"};
  int above = -1;
  for (const std::string& id : ids) {
    ASSERT_NE(panel.row(id), nullptr) << id;
    EXPECT_EQ(panel.row(id)->nameLabel()->text().toStdString(), id);
    EXPECT_TRUE(panel.card(id)->isVisible());
    EXPECT_GT(shown.cardIn(id).top(), above) << id;
    above = shown.cardIn(id).bottom();
  }
  // The cards' outlines stand 14 apart, as the drag arithmetic assumes.
  const QRectF first = panel.reorder().frames.at("wg2"), second = panel.reorder().frames.at("wg0");
  EXPECT_EQ(second.top() - first.bottom(), 14);
}

TEST(PolicyPanel, TheEmptyPanelShowsItsCountAndTheUnreadLine) {
  Panel shown({});
  EXPECT_EQ(shown.panel->countLabel()->text(), "0 held");
  EXPECT_EQ(shown.panel->subtitleLabel()->text().toStdString(), PolicyPanelLook::unread);
  EXPECT_TRUE(shown.panel->ids().empty());
}

TEST(PolicyPanel, DraggingBPastCsCentreHandsOnTheNewOrderOnce) {
  Panel shown({"A", "B", "C"});
  const double past = shown.panel->reorder().frames.at("C").center().y() - shown.panel->reorder().frames.at("B").center().y() + 4;
  shown.press("B");
  shown.move("B", 10);
  EXPECT_EQ(shown.panel->reorder().held, "B");
  EXPECT_TRUE(shown.panel->card("B")->look().lifted);
  shown.move("B", past);
  // C has stepped up into B's place; B follows the pointer.
  EXPECT_LT(shown.cardIn("C").top(), shown.cardIn("B").top());
  EXPECT_TRUE(shown.calls.empty());
  shown.release("B", past);
  ASSERT_EQ(shown.calls.size(), 1u);
  EXPECT_EQ(shown.calls[0], (Ids{"A", "C", "B"}));
  EXPECT_FALSE(shown.panel->reorder().held);
  EXPECT_EQ(shown.panel->reorder().translation, 0);
  EXPECT_FALSE(shown.panel->card("B")->look().lifted);
}

TEST(PolicyPanel, FreshEntriesMidDragKeepTheDrag) {
  Panel shown({"A", "B", "C"});
  const double past = shown.panel->reorder().frames.at("C").center().y() - shown.panel->reorder().frames.at("B").center().y() + 4;
  PolicyRow* before = shown.panel->row("B");
  shown.press("B");
  shown.move("B", past / 2);
  shown.panel->setValues(shown.values({"A", "B", "C"}));
  QApplication::processEvents();
  EXPECT_EQ(shown.panel->row("B"), before);
  EXPECT_EQ(shown.panel->reorder().held, "B");
  shown.move("B", past);
  shown.release("B", past);
  ASSERT_EQ(shown.calls.size(), 1u);
  EXPECT_EQ(shown.calls[0], (Ids{"A", "C", "B"}));
}

TEST(PolicyPanel, AReleaseWhereTheDragBeganCallsNothing) {
  Panel shown({"A", "B", "C"});
  const QRect resting = shown.cardIn("B");
  shown.press("B");
  shown.move("B", 30);
  shown.move("B", 0);
  shown.release("B", 0);
  // A press and release without a movement also settles quietly.
  shown.press("A");
  shown.release("A", 0);
  EXPECT_TRUE(shown.calls.empty());
  EXPECT_EQ(shown.cardIn("B"), resting);
}

TEST(PolicyPanel, ASecondGripTakesOverFromZero) {
  Panel shown({"A", "B", "C"});
  shown.press("C");
  shown.move("C", -40);
  shown.press("A");
  shown.move("A", 5);
  EXPECT_EQ(shown.panel->reorder().held, "A");
  EXPECT_EQ(shown.panel->reorder().translation, 5);
}

TEST(PolicyPanel, SortByNameNeedsAnOrderAndReordered) {
  struct Case {
    const char* what;
    bool reorders;
    PolicyPanel::Order order;
    bool shows;
  };
  const std::vector<Case> cases = {
      {"both", true, Ids{"B", "A"}, true},
      {"no order", true, std::nullopt, false},
      {"no reordered", false, Ids{"B", "A"}, false},
  };
  for (const Case& c : cases) {
    Panel shown({"B", "A"}, c.reorders, c.order);
    EXPECT_EQ(shown.panel->sortButton() != nullptr, c.shows) << c.what;
    EXPECT_EQ(shown.panel->grip("A") != nullptr, c.reorders) << c.what;
    if (!c.shows) continue;
    QTest::mouseClick(shown.panel->sortButton(), Qt::LeftButton);
    ASSERT_EQ(shown.calls.size(), 1u) << c.what;
    EXPECT_FALSE(shown.calls[0]) << c.what;
  }
}

TEST(PolicyPanel, ARowBeingEditedKeepsItsTypedNameAcrossFreshEntries) {
  Panel shown({"A", "B"}, true, Ids{}, std::string("B"));
  PolicyRow* row = shown.panel->row("B");
  ASSERT_NE(row->nameField(), nullptr);
  EXPECT_EQ(shown.panel->row("A")->nameField(), nullptr);
  row->model().type("Lab");
  shown.panel->setValues(shown.values({"A", "B"}, true, Ids{}, std::string("B")));
  QApplication::processEvents();
  EXPECT_EQ(shown.panel->row("B"), row);
  ASSERT_NE(row->nameField(), nullptr);
  EXPECT_EQ(row->model().typed(), "Lab");
}

TEST(PolicyPanel, TheEditedRowReachesTheTopAfterItsWaitAndGlide) {
  const Ids many = {"A", "B", "C", "D", "E", "F", "G"};
  Panel shown(many, true, Ids{}, std::string("F"), 300);
  QScrollBar* bar = shown.panel->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), 0);
  shown.timeline.advance(0.34);
  EXPECT_EQ(bar->value(), 0);
  shown.timeline.advance(0.01 + 0.25 + 0.02);
  const int top = int(shown.panel->reorder().frames.at("F").top() - CardView::glowRoom.top());
  EXPECT_EQ(bar->value(), std::min(top, bar->maximum()));
}

TEST(PolicyPanel, AnEditingIdThatNamesNoEntryDoesNothing) {
  Panel shown({"A", "B", "C", "D", "E", "F", "G"}, true, Ids{}, std::string("zz"), 300);
  for (const std::string& id : shown.panel->ids()) EXPECT_EQ(shown.panel->row(id)->nameField(), nullptr) << id;
  shown.timeline.advance(1);
  EXPECT_EQ(shown.panel->verticalScrollBar()->value(), 0);
}

}  // namespace
