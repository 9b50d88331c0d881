// The "Edit tunnels" panel offscreen on a stepped timeline: rows in the
// entries' order, the head, grips dragging rows into a new order, fresh
// entries during a drag and in a row being edited, and the scroll to the
// row opened for editing.

#include "tunnels/policy_panel.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "tunnels/name_field.hpp"
#include "tunnels/pills.hpp"
#include "observers/observers.hpp"
#include "tunnels/policy_panel_look.hpp"
#include "tunnels/policy_row.hpp"
#include "visual/card_view.hpp"
#include "visual/fold.hpp"
#include "visual/fold_fade.hpp"
#include "visual/kept_at_rest.hpp"
#include "visual/scrolling.hpp"
#include "visual/testing/test_application.hpp"

namespace {

using Ids = std::vector<std::string>;

using looptest::testApp;

// The loop's turns until nothing posted is left, as a machine not short of
// the CPU takes them long before a wait of the panel ends: the layouts one
// after another, and the calls put off to a later turn.
void turns() {
  for (int turn = 0; turn < 20; ++turn) QApplication::processEvents();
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
  QApplication& app = testApp();
  Motion::SteppedTimeline timeline;
  std::vector<PolicyPanel::Order> calls;
  PolicyPanel* panel;

  explicit Panel(Ids ids, bool reorders = true, PolicyPanel::Order order = Ids{},
                 std::optional<std::string> editing = {}, int height = 700) {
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

  // Row `id` glides up from `from` to `to` as a new order settles: still at
  // `from` when handed it, between the two halfway, at `to` at the end.
  void expectSettlesUp(const std::string& id, int from, int to) {
    SCOPED_TRACE(id);
    EXPECT_EQ(cardIn(id).top(), from);
    timeline.advance(PolicyPanel::settleEase / 2);
    EXPECT_LT(cardIn(id).top(), from);
    EXPECT_GT(cardIn(id).top(), to);
    timeline.advance(PolicyPanel::settleEase / 2 + 0.001);
    EXPECT_EQ(cardIn(id).top(), to);
  }

  // Mouse events on a grip, `dy` on the screen from where it was pressed
  // (the grip moves with its row, the pointer does not).
  void send(const std::string& id, QEvent::Type type, double dy, Qt::MouseButtons buttons) {
    Grip* grip = panel->grip(id);
    const QPointF local = QRectF(grip->rect()).center();
    if (type == QEvent::MouseButtonPress) pressedAt[id] = grip->mapToGlobal(local);
    const QPointF global = pressedAt.at(id) + QPointF(0, dy);
    QMouseEvent event(type, grip->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(grip, &event);
  }
  std::map<std::string, QPointF> pressedAt;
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
    // The outlines, inside the room the widgets keep for shadows.
    const QRect outline = shown.cardIn(id).marginsRemoved(panel.card(id)->room().toMargins());
    EXPECT_GT(outline.top(), above) << id;
    above = outline.bottom();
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
  const double past = shown.panel->reorder().frames.at("C").center().y() -
                      shown.panel->reorder().frames.at("B").center().y() + 4;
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

// How far apart two rows' centres rest.
double between(const PolicyPanel& panel, const std::string& from, const std::string& to) {
  return panel.reorder().frames.at(to).center().y() - panel.reorder().frames.at(from).center().y();
}

TEST(PolicyPanel, DragsAreMeasuredAgainstTheRowsRealHeights) {
  struct Case {
    const char* what;
    std::function<double(const PolicyPanel&)> dy;
    PolicyPanel::Order called;
  };
  const std::vector<Case> cases = {
      // Real rows are taller than 66, so the distance that passes a
      // 60-high row's centre leaves B where it was.
      {"80 down", [](const PolicyPanel&) { return 80.0; }, std::nullopt},
      {"just short of C's centre", [](const PolicyPanel& p) { return between(p, "B", "C") - 2; }, std::nullopt},
      {"just past C's centre", [](const PolicyPanel& p) { return between(p, "B", "C") + 2; }, Ids{"A", "C", "B"}},
      {"just short of A's centre", [](const PolicyPanel& p) { return between(p, "B", "A") + 2; }, std::nullopt},
      {"just past A's centre", [](const PolicyPanel& p) { return between(p, "B", "A") - 2; }, Ids{"B", "A", "C"}},
  };
  for (const Case& c : cases) {
    Panel shown({"A", "B", "C"});
    // B is the tallest: its exceptions hang under it.
    std::vector<PolicyEntry> tall = entries({"A", "B", "C"});
    tall[1].except = {{"Lumen Cafe", "Lumen Cafe", "wifi"}, {"Home", "Home", "wifi"}};
    PolicyPanel::Values values = shown.values({"A", "B", "C"});
    values.entries = tall;
    shown.panel->setValues(values);
    QApplication::processEvents();
    const Reorder& reorder = shown.panel->reorder();
    ASSERT_GT(reorder.frames.at("B").height(), reorder.frames.at("A").height()) << c.what;
    ASSERT_GT(reorder.frames.at("A").height(), 66) << c.what;
    const double dy = c.dy(*shown.panel);
    shown.press("B");
    shown.move("B", dy);
    shown.release("B", dy);
    if (!c.called) {
      EXPECT_TRUE(shown.calls.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(shown.calls.size(), 1u) << c.what;
    EXPECT_EQ(shown.calls[0], c.called) << c.what;
  }
}

TEST(PolicyPanel, TheOthersGlideAsideAndTheDropSettlesInOneMovement) {
  Panel shown({"A", "B", "C"});
  const Reorder& reorder = shown.panel->reorder();
  const double restB = shown.cardIn("B").top(), restC = shown.cardIn("C").top();
  // Well past C's centre, so the drop has a way to go.
  const double past = between(*shown.panel, "B", "C") + 40;
  shown.press("B");
  shown.move("B", past);
  // B follows the pointer at once; C starts where it rests.
  EXPECT_NEAR(shown.cardIn("B").top(), restB + past, 1);
  EXPECT_EQ(shown.cardIn("C").top(), restC);
  const double stepped = restC - (reorder.frames.at("B").height() + reorder.spacing);
  shown.timeline.advance(PolicyPanel::shiftEase / 2);
  EXPECT_LT(shown.cardIn("C").top(), restC - 1);
  EXPECT_GT(shown.cardIn("C").top(), stepped + 1);
  shown.timeline.advance(PolicyPanel::shiftEase / 2 + 0.001);
  EXPECT_NEAR(shown.cardIn("C").top(), stepped, 1);

  // Dropped: the pane's new order comes back, and B goes from the pointer's
  // place to its new one in 0.2 s, as C does to B's old place.
  shown.release("B", past);
  ASSERT_EQ(shown.calls.size(), 1u);
  shown.panel->setValues(shown.values({"A", "C", "B"}));
  const double from = restB + past;
  const double to = reorder.frames.at("B").top() - shown.panel->card("B")->room().top();
  EXPECT_NEAR(shown.cardIn("B").top(), from, 1);
  shown.timeline.advance(PolicyPanel::settleEase / 2);
  EXPECT_LT(shown.cardIn("B").top(), from - 1);
  EXPECT_GT(shown.cardIn("B").top(), to + 1);
  shown.timeline.advance(PolicyPanel::settleEase / 2 + 0.001);
  EXPECT_NEAR(shown.cardIn("B").top(), to, 1);
  EXPECT_NEAR(shown.cardIn("C").top(), restB, 1);
  // At rest, nothing ticks: past the one wait after which the rows let go
  // of the pictures they keep between paints, no timer waits.
  shown.timeline.advance(KeptAtRest::rest + 0.05);
  EXPECT_EQ(shown.timeline.pending(), 0u);
}

TEST(PolicyPanel, ANewOrderFromOutsideGlidesTheRowsThere) {
  // "Sort by name" hands on none; the pane's order comes back as entries.
  Panel shown({"B", "A"}, true, Ids{"B", "A"});
  const int first = shown.cardIn("B").top(), second = shown.cardIn("A").top();
  shown.panel->setValues(shown.values({"A", "B"}, true, std::nullopt));
  shown.expectSettlesUp("A", second, first);
  EXPECT_EQ(shown.panel->sortButton(), nullptr);
}

// The same entries in a new order, handed on as their ids alone: the rows
// glide there as they do for fresh entries in that order, each row the one
// it was, and the head follows the pane's order. Ids that do not name each
// entry once change nothing, so the caller hands the entries instead.
TEST(PolicyPanel, ANewOrderOfTheSameEntriesGlidesTheRowsThereAndKeepsThem) {
  Panel shown({"A", "B", "C"}, true, std::nullopt);
  PolicyRow* const rowOf[] = {shown.panel->row("A"), shown.panel->row("B"), shown.panel->row("C")};
  const int first = shown.cardIn("A").top(), third = shown.cardIn("C").top();
  ASSERT_EQ(shown.panel->sortButton(), nullptr);

  struct Refused {
    const char* what;
    Ids ids;
  };
  const Refused refused[] = {{"one left out", {"C", "A"}},
                             {"one unknown", {"C", "A", "D"}},
                             {"one twice", {"C", "A", "A"}},
                             {"one more", {"C", "A", "B", "D"}}};
  for (const Refused& c : refused) {
    EXPECT_FALSE(shown.panel->setOrder(c.ids, c.ids)) << c.what;
    EXPECT_EQ(shown.panel->ids(), (Ids{"A", "B", "C"})) << c.what;
    EXPECT_EQ(shown.panel->sortButton(), nullptr) << c.what;
  }

  ASSERT_TRUE(shown.panel->setOrder({"C", "A", "B"}, Ids{"C", "A", "B"}));
  EXPECT_EQ(shown.panel->ids(), (Ids{"C", "A", "B"}));
  EXPECT_EQ(shown.panel->row("A"), rowOf[0]);
  EXPECT_EQ(shown.panel->row("B"), rowOf[1]);
  EXPECT_EQ(shown.panel->row("C"), rowOf[2]);
  EXPECT_EQ(shown.panel->row("C")->nameLabel()->text().toStdString(), "C");
  EXPECT_NE(shown.panel->sortButton(), nullptr);
  shown.expectSettlesUp("C", third, first);

  // The order as it stands, the pane's own order given up: only the head.
  ASSERT_TRUE(shown.panel->setOrder({"C", "A", "B"}, std::nullopt));
  EXPECT_EQ(shown.panel->ids(), (Ids{"C", "A", "B"}));
  EXPECT_EQ(shown.panel->sortButton(), nullptr);
  EXPECT_TRUE(shown.calls.empty());
}

TEST(PolicyPanel, ARowThatComesWhileThePanelShowsFadesIn) {
  Panel shown({"A", "B"});
  EXPECT_EQ(shown.panel->opacity("A"), 1);
  shown.panel->setValues(shown.values({"A", "B", "C"}));
  EXPECT_EQ(shown.panel->opacity("C"), 0);
  EXPECT_EQ(shown.panel->opacity("A"), 1);
  shown.timeline.advance(PolicyPanel::fadeIn / 2);
  EXPECT_GT(shown.panel->opacity("C"), 0);
  EXPECT_LT(shown.panel->opacity("C"), 1);
  shown.timeline.advance(PolicyPanel::fadeIn / 2 + 0.05);
  EXPECT_EQ(shown.panel->opacity("C"), 1);
  // At rest the card draws itself again.
  EXPECT_EQ(shown.panel->card("C")->graphicsEffect(), nullptr);
}

TEST(PolicyPanel, TheGripReachesPastItsFootprintWithoutMovingTheRow) {
  Panel shown({"A"});
  CardView* card = shown.panel->card("A");
  Grip* grip = shown.panel->grip("A");
  QWidget* footprint = grip->footprint();
  ASSERT_TRUE(grip->isVisible());
  EXPECT_EQ(footprint->size(), QSize(12, 36));
  const QRect slot(footprint->mapTo(card, QPoint(0, 0)), footprint->size());
  // The footprint leads the row's header; the glyph's 20-wide frame starts
  // 8 before it.
  EXPECT_EQ(slot.left(), shown.panel->row("A")->mapTo(card, QPoint(0, 0)).x());
  EXPECT_EQ(QRectF(grip->geometry()).center().x(), slot.left() - 8 + 20 / 2.0);
  struct Case {
    const char* what;
    int x;
    bool grips;
  };
  const int glyphLeft = slot.left() - 8, glyphRight = slot.left() - 8 + 20;
  const std::vector<Case> cases = {
      {"on the glyph", slot.left(), true},
      {"12 before the glyph", glyphLeft - 12, true},
      {"13 before the glyph", glyphLeft - 13, false},
      {"12 after the glyph, over the name", glyphRight + 11, true},
      {"13 after the glyph", glyphRight + 12, false},
  };
  for (const Case& c : cases) {
    QWidget* hit = card->childAt(QPoint(c.x, slot.center().y()));
    EXPECT_EQ(hit == grip, c.grips) << c.what;
  }
}

TEST(PolicyPanel, TheHeldCardIsSolidOnceLifted) {
  for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    Panel shown({"A", "B"});
    shown.panel->setScheme(scheme);
    shown.press("B");
    shown.move("B", -30);
    shown.timeline.advance(0.15 + 0.001);
    // Its neighbour must not show through it.
    const CardView* card = shown.panel->card("B");
    EXPECT_EQ(card->card().paint(scheme, shown.timeline.now()).base.alpha(), 255) << int(scheme);
    EXPECT_EQ(card->card().paint(scheme, shown.timeline.now()).scale, CardState::liftScale) << int(scheme);
  }
}

TEST(PolicyPanel, FreshEntriesMidDragKeepTheDrag) {
  Panel shown({"A", "B", "C"});
  const double past = shown.panel->reorder().frames.at("C").center().y() -
                      shown.panel->reorder().frames.at("B").center().y() + 4;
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

// A config sheet's like: a switch, an editor 360 tall and a Save row.
QWidget* sheetLike() {
  auto* sheet = new QWidget;
  sheet->setObjectName("sheetLike");
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(12);
  auto* side = new QPushButton("Local");
  side->setFixedHeight(26);
  column->addWidget(side);
  auto* editor = new QPlainTextEdit;
  editor->setFixedHeight(360);
  column->addWidget(editor);
  auto* save = new QPushButton("Save");
  save->setObjectName("save");
  save->setFixedHeight(44);
  column->addWidget(save);
  return sheet;
}

TEST(PolicyPanel, AnEditorOpenedInARowGlidesWholeIntoSightBetweenItems) {
  const Ids many = {"A", "B", "C", "D", "E", "F", "G"};
  Panel shown(many, true, Ids{}, std::nullopt, 520);
  PolicyPanel::Values values = shown.values(many);
  for (PolicyEntry& each : values.entries) each.editor = [](std::function<void()>, RowName) { return sheetLike(); };
  shown.panel->setValues(values);
  QApplication::processEvents();
  // The fifth row: its editor opens below the list's edge.
  PolicyRow* row = shown.panel->row("E");
  ASSERT_NE(row->editPill(), nullptr);
  QTest::mouseClick(row->editPill(), Qt::LeftButton);
  QApplication::processEvents();
  QWidget* sheet = row->editorView();
  ASSERT_NE(sheet, nullptr);
  QScrollBar* bar = shown.panel->verticalScrollBar();
  const int before = bar->value();
  ASSERT_GT(sheet->mapTo(shown.panel->viewport(), QPoint(0, sheet->height())).y(), shown.panel->viewport()->height())
      << "it opens past the list's edge";
  // Once the row stands at its new height, the list glides.
  shown.timeline.advance(0.3);
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), before) << "not before the row stands";
  shown.timeline.advance(0.05 + 0.25 + 0.05);
  QApplication::processEvents();
  const QRect view = shown.panel->viewport()->rect();
  const QRect at(sheet->mapTo(shown.panel->viewport(), QPoint(0, 0)), sheet->size());
  EXPECT_TRUE(view.contains(at)) << "the sheet at " << at.y() << "-" << at.bottom() << " in 0-" << view.bottom();
  // A card the list cannot show whole is held by its rows alone; the rows
  // show whole down to the fold line and fade out under it.
  const auto itemsFor = [&](int high) {
    return Fold::forView(Scrolling::items(shown.panel->sheet()), high - FoldFade::least);
  };
  const auto fold = [&] { return FoldFade::of(shown.panel).value_or(shown.panel->viewport()->height()); };
  const std::vector<Fold::Span> items = itemsFor(view.height());
  EXPECT_FALSE(Fold::cuts(items, bar->value(), Fold::Edges::top));
  EXPECT_FALSE(Fold::cuts(items, bar->value() + fold(), Fold::Edges::bottom));

  // A window made shorter under the open panel: its lower edge would cut
  // the Save row; once the list has held its new size a moment it comes
  // to rest between items again.
  shown.panel->resize(shown.panel->width(), shown.panel->height() - 30);
  QApplication::processEvents();
  const int view2 = shown.panel->viewport()->height();
  ASSERT_TRUE(Fold::cuts(Scrolling::items(shown.panel->sheet()), bar->value() + view2, Fold::Edges::bottom));
  shown.timeline.advance(0.15 + 0.25 + 0.05);
  QApplication::processEvents();
  const std::vector<Fold::Span> shorter = itemsFor(view2);
  EXPECT_FALSE(Fold::cuts(shorter, bar->value(), Fold::Edges::top));
  EXPECT_FALSE(Fold::cuts(shorter, bar->value() + fold(), Fold::Edges::bottom)) << "at " << bar->value();
}

TEST(PolicyPanel, AnEditingIdThatNamesNoEntryDoesNothing) {
  Panel shown({"A", "B", "C", "D", "E", "F", "G"}, true, Ids{}, std::string("zz"), 300);
  // Rows far below the view are not built.
  ASSERT_NE(shown.panel->row("A"), nullptr);
  for (const std::string& id : shown.panel->ids()) {
    if (PolicyRow* row = shown.panel->row(id)) {
      EXPECT_EQ(row->nameField(), nullptr) << id;
    }
  }
  shown.timeline.advance(1);
  EXPECT_EQ(shown.panel->verticalScrollBar()->value(), 0);
}

// --- A long list.

Ids numbered(int count) {
  Ids out;
  for (int i = 0; i < count; ++i) out.push_back("wg" + std::to_string(i));
  return out;
}

// The rows built under the panel now (those let go are deleted once the
// loop has turned).
std::vector<PolicyRow*> builtRows(const PolicyPanel& panel) {
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QList<PolicyRow*> found = panel.sheet()->findChildren<PolicyRow*>();
  return {found.begin(), found.end()};
}

// The ids whose resting frames reach into the view as it is scrolled now.
Ids inView(const PolicyPanel& panel) {
  const int top = panel.verticalScrollBar()->value();
  Ids out;
  for (const std::string& id : panel.ids()) {
    const QRectF frame = panel.reorder().frames.at(id);
    if (frame.bottom() > top && frame.top() < top + panel.viewport()->height()) out.push_back(id);
  }
  return out;
}

TEST(PolicyPanel, AThousandEntriesBuildOnlyTheRowsInAndNearTheView) {
  Panel shown(numbered(1000));
  PolicyPanel& panel = *shown.panel;
  EXPECT_EQ(panel.countLabel()->text(), "1000 held");
  // Every entry has its resting frame, 14 apart, and the list is as tall
  // as all of them.
  ASSERT_EQ(panel.reorder().frames.size(), 1000u);
  const QRectF first = panel.reorder().frames.at("wg0"), last = panel.reorder().frames.at("wg999");
  EXPECT_EQ(panel.reorder().frames.at("wg1").top() - first.bottom(), 14);
  EXPECT_NEAR(last.top() - first.top(), 999 * (first.height() + 14), 1);
  EXPECT_EQ(panel.sheet()->height(), int(std::ceil(last.bottom() + PolicyPanelLook::bottom)));
  // A view 700 high shows five or six rows; those within half a view of it
  // are built too, and no more.
  const Ids seen = inView(panel);
  ASSERT_GE(seen.size(), 3u);
  for (const std::string& id : seen) EXPECT_NE(panel.row(id), nullptr) << id;
  EXPECT_LE(builtRows(panel).size(), 2 * seen.size() + 2);

  // Scrolled to the middle: the rows there are built, the ones at the top
  // let go, and as few are built, for the view, as there. (Where the focus
  // is, in the head, the first row stays for Tab to go to.)
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  QScrollBar* bar = panel.verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  const Ids middle = inView(panel);
  for (const std::string& id : middle) EXPECT_NE(panel.row(id), nullptr) << id;
  EXPECT_EQ(panel.row("wg0"), nullptr);
  EXPECT_LE(builtRows(panel).size(), 2 * middle.size() + 2);
  // At the end, the last row shows whole above the list's bottom padding.
  bar->setValue(bar->maximum());
  ASSERT_NE(panel.row("wg999"), nullptr);
  const QRect lastCard = panel.card("wg999")->geometry().marginsRemoved(panel.card("wg999")->room().toMargins());
  EXPECT_EQ(lastCard.top(), int(last.top()));
  EXPECT_LE(lastCard.bottom() - bar->value(), panel.viewport()->height());
}

TEST(PolicyPanel, AFreshEntryThatShowsOtherwiseRedrawsItsRowAlone) {
  Panel shown(numbered(1000));
  PolicyPanel& panel = *shown.panel;
  const std::vector<PolicyRow*> before = builtRows(panel);
  std::map<std::string, int> told;
  std::vector<Observers<>::Watch> watches;
  for (const std::string& id : inView(panel)) {
    watches.push_back(panel.row(id)->model().watch([&told, id] { ++told[id]; }));
  }
  ASSERT_GE(watches.size(), 3u);
  // Each second's status brings fresh entries; one tunnel's note moved.
  PolicyPanel::Values fresh = shown.values(numbered(1000));
  fresh.entries[2].note = "10.2.0.0/16";
  panel.setValues(fresh);
  EXPECT_EQ(told, (std::map<std::string, int>{{"wg2", 1}}));
  EXPECT_EQ(panel.row("wg2")->noteLabel()->text(), "10.2.0.0/16");
  // No row was made or let go for it.
  EXPECT_EQ(builtRows(panel), before);
  panel.setValues(shown.values(numbered(1000)));
  EXPECT_EQ(told, (std::map<std::string, int>{{"wg2", 2}}));
}

TEST(PolicyPanel, ADragFromTheFirstRowToTheLastOverRowsNotBuiltSettlesThere) {
  Panel shown(numbered(1000));
  const Reorder& reorder = shown.panel->reorder();
  ASSERT_EQ(shown.panel->row("wg998"), nullptr);
  const double far = reorder.frames.at("wg999").center().y() - reorder.frames.at("wg0").center().y() + 4;
  shown.press("wg0");
  shown.move("wg0", far / 2);
  EXPECT_EQ(reorder.held, "wg0");
  EXPECT_TRUE(shown.panel->card("wg0")->look().lifted);
  shown.move("wg0", far);
  // The rows in view step up to make room for it.
  EXPECT_NEAR(reorder.shift("wg1", shown.panel->ids()), -(reorder.frames.at("wg0").height() + 14), 0.01);
  shown.release("wg0", far);
  Ids moved = numbered(1000);
  std::rotate(moved.begin(), moved.begin() + 1, moved.end());
  ASSERT_EQ(shown.calls.size(), 1u);
  EXPECT_EQ(shown.calls[0], moved);
  EXPECT_FALSE(reorder.held);
  // Given in that order, the list stands so, and lets the dropped row go
  // once it has glided out of sight.
  shown.panel->setValues(shown.values(moved));
  shown.timeline.advance(PolicyPanel::settleEase + 0.05);
  EXPECT_EQ(shown.panel->ids(), moved);
  EXPECT_EQ(shown.panel->row("wg0"), nullptr);
  EXPECT_NE(shown.panel->row("wg1"), nullptr);
  EXPECT_LT(reorder.frames.at("wg999").top(), reorder.frames.at("wg0").top());
}

TEST(PolicyPanel, ATunnelOpenedForEditingFarDownAThousandReachesTheTop) {
  Panel shown(numbered(1000), true, Ids{}, std::string("wg900"));
  PolicyPanel& panel = *shown.panel;
  // Its row is there, in edit mode, though far from the view.
  ASSERT_NE(panel.row("wg900"), nullptr);
  EXPECT_NE(panel.row("wg900")->nameField(), nullptr);
  EXPECT_EQ(panel.verticalScrollBar()->value(), 0);
  shown.timeline.advance(0.35 + 0.25 + 0.02);
  QApplication::processEvents();
  const int top = int(panel.reorder().frames.at("wg900").top() - CardView::glowRoom.top());
  EXPECT_EQ(panel.verticalScrollBar()->value(), std::min(top, panel.verticalScrollBar()->maximum()));
  // The row stands where its frame says: its card's outline just under the
  // list's top, its glow above it.
  const CardView* card = panel.card("wg900");
  EXPECT_EQ(card->geometry().top() + int(card->room().top()) - panel.verticalScrollBar()->value(),
            int(CardView::glowRoom.top()));
}

// The index in `ids` of the row holding the focus; -1 for none.
int focusedRow(const PolicyPanel& panel, const Ids& ids) {
  QWidget* focus = QApplication::focusWidget();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (const CardView* card = panel.card(ids[i]); card && focus && card->isAncestorOf(focus)) return int(i);
  }
  return -1;
}

// Whether the focused control shows whole in the panel's view.
bool focusInView(const PolicyPanel& panel) {
  const QWidget* focus = QApplication::focusWidget();
  const QRect seen(focus->mapTo(panel.viewport(), QPoint(0, 0)), focus->size());
  return panel.viewport()->rect().contains(seen);
}

TEST(PolicyPanel, TabGoesFromRowToRowThroughRowsBuiltAsTheListScrolled) {
  const Ids ids = numbered(200);
  Panel shown(ids, true, Ids{}, std::nullopt, 500);
  PolicyPanel& panel = *shown.panel;
  QApplication::setActiveWindow(&panel);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  // To the middle and back: the rows at the top are built again, after
  // those in the middle.
  QScrollBar* bar = panel.verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  QApplication::processEvents();
  bar->setValue(0);
  QApplication::processEvents();
  ASSERT_EQ(panel.row("wg12"), nullptr);
  QWidget* start = panel.row("wg0")->editPill();
  start->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(focusedRow(panel, ids), 0);
  int at = 0;
  for (int press = 0; press < 200 && at < 14; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const int now = focusedRow(panel, ids);
    ASSERT_TRUE(now == at || now == at + 1) << "from row " << at << " to " << now << " at press " << press;
    at = now;
    // Where the focus goes, the list follows.
    ASSERT_TRUE(focusInView(panel)) << "row " << at;
  }
  EXPECT_EQ(at, 14);
  // And back.
  for (int press = 0; press < 200 && at > 0; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    const int now = focusedRow(panel, ids);
    ASSERT_TRUE(now == at || now == at - 1) << "from row " << at << " to " << now << " at press " << press;
    at = now;
  }
  EXPECT_EQ(at, 0);
}

// Scrolled far from both ends of a thousand rows, Tab from the head goes to
// the first row, and Backtab from the list's last control walks back row by
// row, each row built as the focus comes to it and the view following, the
// rows above the view included.
TEST(PolicyPanel, TabAndBacktabKeepTheListsOrderScrolledFarFromWhereTheyGo) {
  const Ids ids = numbered(1000);
  Panel shown(ids, true, Ids{}, std::nullopt, 500);
  PolicyPanel& panel = *shown.panel;
  QApplication::setActiveWindow(&panel);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  QScrollBar* bar = panel.verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  QApplication::processEvents();
  ASSERT_EQ(panel.row("wg0"), nullptr);
  // "Sort by name", the head's control.
  panel.sortButton()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(focusedRow(panel, ids), 0);
  EXPECT_TRUE(focusInView(panel));
  // Back to the head, and out of the list at its start.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), panel.sortButton());

  bar->setValue(bar->maximum() / 2);
  QApplication::processEvents();
  ASSERT_TRUE(panel.enter(false));
  int at = focusedRow(panel, ids);
  EXPECT_EQ(at, 999);
  EXPECT_TRUE(focusInView(panel));
  for (int press = 0; press < 100 && at > 985; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    const int now = focusedRow(panel, ids);
    ASSERT_TRUE(now == at || now == at - 1) << "from row " << at << " to " << now << " at press " << press;
    at = now;
    ASSERT_TRUE(focusInView(panel)) << "row " << at << " at press " << press;
  }
  EXPECT_EQ(at, 985);
}

// A row whose "Except on" pill the user presses, at the bottom of the view.
struct Adding {
  Panel shown{{"A", "B", "C", "D", "E", "F"}};
  PolicyPanel& panel = *shown.panel;
  PolicyPanel::Values values = shown.values({"A", "B", "C", "D", "E", "F"});

  Adding() {
    for (PolicyEntry& each : values.entries) {
      each.except = {{"Home", "Home", "wifi"}};
      each.adding = KeptView([] { return static_cast<QWidget*>(new QPushButton("Except on")); });
    }
    panel.setValues(values);
    QApplication::processEvents();
    // The list's bottom edge just under C's card.
    const QRectF c = panel.reorder().frames.at("C");
    panel.resize(panel.width(), int(c.bottom() + CardView::glowRoom.bottom() + 4));
    QApplication::processEvents();
  }
  // C's entry with one more exception, as the pane hands it in once the
  // policy is written.
  void added() {
    values.entries[2].except.push_back({"Lumen Cafe", "Lumen Cafe", "wifi"});
    panel.setValues(values);
    turns();
  }
  QRect seen(const QWidget* part) const { return {part->mapTo(panel.viewport(), QPoint(0, 0)), part->size()}; }
};

TEST(PolicyPanel, AnExceptionTheUserAddsComesWholeIntoSight) {
  Adding list;
  PolicyRow* row = list.panel.row("C");
  ASSERT_NE(row->addingView(), nullptr);
  ASSERT_EQ(list.panel.verticalScrollBar()->value(), 0);
  QTest::mouseClick(row->addingView(), Qt::LeftButton);
  list.added();
  ASSERT_EQ(row->exceptionRows().size(), 2u);
  const ExceptionRow* cafe = row->exceptionRows().back();
  ASSERT_FALSE(list.panel.viewport()->rect().contains(list.seen(cafe))) << "it lands below the list's edge";
  list.shown.timeline.advance(0.35 + 0.25 + 0.05);
  QApplication::processEvents();
  EXPECT_TRUE(list.panel.viewport()->rect().contains(list.seen(cafe)))
      << "at " << list.seen(cafe).y() << "-" << list.seen(cafe).bottom() << " in 0-"
      << list.panel.viewport()->rect().bottom();
}

TEST(PolicyPanel, AnExceptionNobodyReachedForMovesNoList) {
  Adding list;
  list.added();
  list.shown.timeline.advance(3);
  QApplication::processEvents();
  EXPECT_EQ(list.panel.verticalScrollBar()->value(), 0);
}

// Rows with an exception each and a code that comes once the key is read,
// in a list whose lower edge lies through the row opened.
struct Coding {
  Ids ids = {"A", "B", "C", "D", "E"};
  Panel shown{ids, true, Ids{}, std::nullopt, 660};
  PolicyPanel& panel = *shown.panel;
  std::function<void(std::optional<std::string>)> answer;

  Coding() {
    PolicyPanel::Values values = shown.values(ids);
    for (PolicyEntry& each : values.entries) {
      each.except = {{"Home", "Home", "wifi"}};
      each.code = [this](std::function<void(std::optional<std::string>)> done) { answer = std::move(done); };
      each.codeSays = "Scan the QR code with a device that holds this Mac's recovery passphrase.";
    }
    panel.setValues(values);
    turns();
  }
  QRect seen(const QWidget* part) const { return {part->mapTo(panel.viewport(), QPoint(0, 0)), part->size()}; }
};

// The code's views are made as the key's answer comes, and laid out only
// as the loop turns; the exceptions the code takes the place of give up
// theirs when their fade ends. On a machine that leaves the app without
// the CPU a while, the clock runs past the wait before the glide, the fade
// and well beyond before any of that is laid out: the list still comes to
// rest on the code as it stands laid out.
TEST(PolicyPanel, ACodeLaidOutLongAfterItsWaitStillComesWholeIntoSight) {
  for (const double answeredAt : {0.0, 0.5}) {
    SCOPED_TRACE(answeredAt);
    Coding list;
    PolicyRow* row = list.panel.row("B");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->codePill(), nullptr);
    QTest::mouseClick(row->codePill(), Qt::LeftButton);
    turns();
    ASSERT_TRUE(list.answer);
    if (answeredAt > 0) {
      list.shown.timeline.advance(answeredAt);
      turns();
    }
    list.answer(std::string("bramblecot://link/1"));
    // Starved: three seconds pass before the loop's next turn.
    list.shown.timeline.advance(3);
    turns();
    list.shown.timeline.advance(0.35 + 0.25 + 0.05);
    turns();
    QWidget* code = row->codeBlock();
    ASSERT_NE(row->codeSquare(), nullptr);
    const QRect view = list.panel.viewport()->rect();
    // The list shows its rows whole down to its fold line and fades them
    // out under it; a card it cannot show whole is held by its rows alone.
    const int fold = FoldFade::of(&list.panel).value_or(view.height());
    const QRect clear(view.topLeft(), QSize(view.width(), fold));
    ASSERT_LT(code->height(), clear.height()) << "the code fits the list";
    EXPECT_TRUE(clear.contains(list.seen(code)))
        << "the code at " << list.seen(code).y() << "-" << list.seen(code).bottom() << " over a fold at " << fold;
    const int scroll = list.panel.verticalScrollBar()->value();
    const std::vector<Fold::Span> items = Fold::forView(Scrolling::items(list.panel.sheet()),
                                                        view.height() - FoldFade::least);
    EXPECT_FALSE(Fold::cuts(items, scroll, Fold::Edges::top));
    EXPECT_FALSE(Fold::cuts(items, scroll + fold, Fold::Edges::bottom));
  }
}

}  // namespace
