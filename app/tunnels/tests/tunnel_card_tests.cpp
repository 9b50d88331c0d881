// The tunnel card, its switch and the pencil button on the offscreen
// platform, on a stepped timeline.

#include "tunnels/policy_button.hpp"
#include "tunnels/tunnel_card.hpp"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <QCursor>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include "controls/symbols.hpp"
#include "visual/testing/test_application.hpp"

namespace {

using looptest::testApp;

using Tunnel::CardValues;
using Tunnel::Finding;

const Finding collision{Finding::Grade::stops, "Collisions", {{"Home collides with Office on 10.0.0.2/32", {}}}};
const Finding warning{Finding::Grade::degrades, "Warnings", {{"Home sends a keepalive every 5s", {}}}};

CardValues values(bool wanted = false, bool raising = false, std::vector<Finding> findings = {}) {
  CardValues v;
  v.name = "wg0";
  v.title = "Home";
  v.note = "10.0.0.0/8";
  v.details = {{"Carries", "10.0.0.0/8"}, {"Interface", "wg0"}};
  v.wanted = wanted;
  v.raising = raising;
  v.findings = std::move(findings);
  return v;
}

// A card shown in a small window with every action recorded.
struct ShownCard {
  QApplication& application = testApp();
  Motion::SteppedTimeline timeline;
  std::vector<bool> toggles;
  int taps = 0, forgets = 0, edits = 0, renews = 0;
  TunnelCard card;

  explicit ShownCard(const CardValues& v) : card(v, actions(), nullptr, timeline) {
    card.resize(420, 300);
    card.show();
  }
  CardActions actions() {
    return {[this](bool on) { toggles.push_back(on); }, [this] { ++taps; }, [this] { ++forgets; }, [this] { ++edits; },
            [this] { ++renews; }};
  }
  QPoint switchCentre() const {
    TunnelSwitch* s = card.tunnelSwitch();
    return s->mapTo(s->parentWidget(), s->rect().center());
  }
};

void drain() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

TEST(TunnelSwitch, ATurnOnCallsAtOnce) {
  ShownCard shown(values(false));
  QTest::mouseClick(shown.card.tunnelSwitch(), Qt::LeftButton);
  EXPECT_EQ(shown.toggles, std::vector<bool>{true});
  EXPECT_FALSE(shown.card.tunnelSwitch()->on()) << "the switch waits for the pane";
}

TEST(TunnelSwitch, TurningOffASettledTunnelMutesNowAndCallsOneTurnLater) {
  ShownCard shown(values(true));
  TunnelSwitch* s = shown.card.tunnelSwitch();
  EXPECT_EQ(s->tint(), Theme::accent(ColorScheme::light));
  QTest::mouseClick(s, Qt::LeftButton);
  EXPECT_EQ(s->tint(), Theme::muted(ColorScheme::light));
  EXPECT_TRUE(shown.toggles.empty());
  drain();
  EXPECT_EQ(shown.toggles, std::vector<bool>{false});

  // Another status with the tunnel still wanted keeps it muted; only `on`
  // turning false ends the turn-off.
  shown.card.setValues(values(true));
  EXPECT_TRUE(s->goingOff());
  shown.card.setValues(values(false));
  EXPECT_FALSE(s->goingOff());
  shown.card.setValues(values(true));
  EXPECT_EQ(s->tint(), Theme::accent(ColorScheme::light));
}

// A redraw may drop the card between the click and the next turn of the
// loop; the turn-off it asked for goes with it rather than running on freed
// memory.
TEST(TunnelSwitch, CardDeletedBeforeTheQueuedTurnOffRuns) {
  testApp();
  Motion::SteppedTimeline timeline;
  std::vector<bool> toggles;
  auto* card = new TunnelCard(values(true), {[&toggles](bool on) { toggles.push_back(on); }, {}, {}, {}, {}}, nullptr,
                              timeline);
  card->resize(420, 300);
  card->show();
  QTest::mouseClick(card->tunnelSwitch(), Qt::LeftButton);
  ASSERT_TRUE(card->tunnelSwitch()->goingOff());
  delete card;
  drain();
  EXPECT_TRUE(toggles.empty());
}

TEST(TunnelSwitch, TurningOffWhileRaisingCallsAtOnce) {
  ShownCard shown(values(true, true));
  EXPECT_EQ(shown.card.tunnelSwitch()->tint(), Theme::muted(ColorScheme::light));
  QTest::mouseClick(shown.card.tunnelSwitch(), Qt::LeftButton);
  EXPECT_EQ(shown.toggles, std::vector<bool>{false});
}

TEST(TunnelSwitch, AccessibleNameIsTheTitleAndValueTheState) {
  struct Case {
    bool wanted, raising;
    const char* value;
  };
  for (const Case& c : {Case{true, true, "Connecting"}, Case{true, false, "On"}, Case{false, false, "Off"}}) {
    ShownCard shown(values(c.wanted, c.raising));
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(shown.card.tunnelSwitch());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(QAccessible::Name), "Home");
    EXPECT_EQ(read->text(QAccessible::Value), c.value);
  }
}

TEST(TunnelCard, AStoppingFindingDisablesTheSwitchAndAClickStillAsksToTurnOn) {
  ShownCard shown(values(false, false, {collision}));
  TunnelSwitch* s = shown.card.tunnelSwitch();
  EXPECT_FALSE(s->isEnabled());
  ASSERT_TRUE(shown.card.catcher()->isVisible());
  QWidget* cell = s->parentWidget();
  EXPECT_EQ(cell->childAt(shown.switchCentre()), shown.card.catcher());
  QTest::mouseClick(shown.card.catcher(), Qt::LeftButton, {}, shown.card.catcher()->rect().center());
  EXPECT_EQ(shown.toggles, std::vector<bool>{true});

  // Warnings alone leave the switch alone.
  shown.card.setValues(values(false, false, {warning}));
  EXPECT_TRUE(s->isEnabled());
  EXPECT_FALSE(shown.card.catcher()->isVisible());
}

// The details' box is in the card at zero height while closed, hidden from
// accessibility; what it holds is made when the card first opens (a long
// list of closed cards makes none) and kept, and what changes while it is
// closed is made anew when it opens again.
TEST(TunnelCard, ClosedDetailsAreLaidOutButHiddenFromAccessibility) {
  ShownCard shown(values());
  CardDetails* details = shown.card.details();
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(details);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->state().invisible);
  EXPECT_EQ(read->childCount(), 0);
  EXPECT_EQ(details->height(), 0);
  EXPECT_EQ(details->content()->layout(), nullptr) << "nothing made for a card never opened";

  CardValues open = values();
  open.open = true;
  shown.card.setValues(open);
  EXPECT_FALSE(read->state().invisible);
  EXPECT_GT(read->childCount(), 0);
  shown.timeline.advance(CardDetails::ease);
  EXPECT_DOUBLE_EQ(details->level(), 1);
  EXPECT_GT(details->heightForWidth(400), 40);

  shown.card.setValues(values());
  EXPECT_TRUE(read->state().invisible);
  shown.timeline.advance(CardDetails::ease / 2);
  EXPECT_GT(details->level(), 0) << "closing eases";
  shown.timeline.advance(CardDetails::ease);
  QCoreApplication::processEvents();
  EXPECT_EQ(details->heightForWidth(400), 0);
  EXPECT_NE(details->content()->layout(), nullptr) << "kept once made";

  const auto footnotes = [&] {
    QStringList texts;
    for (QLabel* label : details->content()->findChildren<QLabel*>())
      if (label->text().startsWith("Turned")) texts << label->text();
    return texts;
  };
  CardValues changed = values();
  changed.footnote = "Turned off by you";
  shown.card.setValues(changed);
  changed.open = true;
  shown.card.setValues(changed);
  EXPECT_EQ(footnotes(), QStringList{"Turned off by you"}) << "made anew for what changed while closed";
}

// Too long for the card: the title wraps onto more lines, breaking inside
// a word only when the word alone is wider than a line, and the note keeps
// to one line that ends in "…"; neither is cut mid-letter.
// A title of words wraps onto more lines; a word too long for a line ends
// in "…" as the policy panel ends the same name, rather than breaking
// mid-word with no hyphen; the card's title is still the whole name.
TEST(TunnelCard, ALongTitleWrapsAndALongNoteEndsInAnEllipsis) {
  struct Case {
    const char* title;
    const char* note;
    const char* shown;  // the title as it shows, the whole of it or up to its "…"
  };
  const Case cases[] = {
      {"Office in the old mill by the river, second floor, east wing",
       "10.10.0.0/16, 10.20.0.0/16, 10.30.0.0/16, 10.40.0.0/16, 192.168.100.0/24",
       "Office in the old mill by the river, second floor, east wing"},
      {"Averyveryverylongtunneltitlewithoutanyspaceinitatall", "Everything, via its peer, and a good deal more besides",
       "Averyveryverylong"},
      {"Lab Außenstellenverbindungsgeschwindigkeitsmessungsstudio",
       "10.40.0.0/16, 10.50.0.0/16, 10.60.0.0/16, 10.70.0.0/16, 192.168.200.0/24", "Lab Außenstellen"},
  };
  for (const Case& c : cases) {
    CardValues v = values();
    v.title = c.title;
    v.note = c.note;
    ShownCard shown(v);
    shown.card.resize(320, shown.card.heightForWidth(320));
    drain();
    auto* title = qobject_cast<WrappedLabel*>(shown.card.titleLine());
    ASSERT_NE(title, nullptr);
    const QFontMetricsF titleMetrics(title->font());
    const QString shownTitle = title->shownText();
    if (std::string(c.shown) == c.title) {
      EXPECT_EQ(shownTitle, QString::fromUtf8(c.title));
      EXPECT_GE(title->height(), 2 * titleMetrics.height() - 1) << c.title << ": wraps";
    } else {
      EXPECT_TRUE(shownTitle.startsWith(QString::fromUtf8(c.shown))) << shownTitle.toStdString();
      EXPECT_TRUE(shownTitle.endsWith(QChar(0x2026))) << shownTitle.toStdString();
      for (const QString& word : shownTitle.split(' '))
        EXPECT_LE(titleMetrics.horizontalAdvance(word), title->contentsRect().width()) << word.toStdString();
    }
    EXPECT_EQ(title->text(), QString::fromUtf8(c.title));
    EXPECT_LE(title->heightForWidth(title->width()), title->height()) << c.title << ": no line cut off";
    EXPECT_LE(title->mapTo(&shown.card, QPoint(title->width(), 0)).x(),
              shown.card.headerTarget()->mapTo(&shown.card, QPoint(shown.card.headerTarget()->width(), 0)).x())
        << c.title;
    OneLineLabel* note = shown.card.secondLine();
    EXPECT_TRUE(note->text().endsWith(QChar(0x2026))) << note->text().toStdString();
    EXPECT_LE(QFontMetricsF(note->font()).horizontalAdvance(note->text()), note->contentsRect().width()) << c.note;
    EXPECT_EQ(note->fullText(), c.note);
    EXPECT_EQ(note->toolTip(), c.note);
  }
}

TEST(TunnelCard, HeaderTapsAndShowsTheRightControl) {
  ShownCard shown(values(false, true));
  EXPECT_EQ(shown.card.secondLine()->text(), "Connecting…");
  QTest::mouseClick(shown.card.headerTarget(), Qt::LeftButton);
  EXPECT_EQ(shown.taps, 1);
  EXPECT_TRUE(shown.card.card().look().sparkling);

  CardValues ended = values();
  ended.ended = "Renew now";
  ended.renews = true;
  shown.card.setValues(ended);
  EXPECT_FALSE(shown.card.tunnelSwitch()->isVisible());
  ASSERT_TRUE(shown.card.renewButton()->isVisible());
  QTest::mouseClick(shown.card.renewButton(), Qt::LeftButton);
  EXPECT_EQ(shown.renews, 1);
  ended.renews = false;
  shown.card.setValues(ended);
  EXPECT_FALSE(shown.card.renewButton()->isVisible());
  EXPECT_TRUE(shown.card.endedWords()->isVisible());
  EXPECT_EQ(shown.card.endedWords()->text(), "Renew now");
}

TEST(TunnelCard, OutsideTextIsNeverMarkup) {
  CardValues v = values();
  v.title = "<b>Home</b>";
  ShownCard shown(v);
  for (QLabel* label : shown.card.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST(TunnelCard, WidgetsSurviveASecondStatus) {
  ShownCard shown(values(true));
  TunnelSwitch* s = shown.card.tunnelSwitch();
  QWidget* target = shown.card.headerTarget();
  QWidget* details = shown.card.details();
  QTest::mouseClick(s, Qt::LeftButton);
  shown.card.setValues(values(true));
  EXPECT_EQ(shown.card.tunnelSwitch(), s);
  EXPECT_EQ(shown.card.headerTarget(), target);
  EXPECT_EQ(shown.card.details(), details);
  EXPECT_TRUE(s->goingOff()) << "the deferred turn-off outlives the status";
  drain();
  EXPECT_EQ(shown.toggles, std::vector<bool>{false});
}

TEST(TunnelCard, ForgetAndEditFromTheDetails) {
  CardValues v = values();
  v.open = true;
  ShownCard shown(v);
  shown.timeline.advance(1);
  QPushButton* edit = nullptr;
  QPushButton* forget = nullptr;
  for (QPushButton* button : shown.card.details()->findChildren<QPushButton*>()) {
    if (button->text() == "Edit…") edit = button;
    if (button->text() == "Remove from this Mac") forget = button;
  }
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(forget, nullptr);
  edit->click();
  forget->click();
  EXPECT_EQ(shown.edits, 1);
  EXPECT_EQ(shown.forgets, 1);
}

TEST(PolicyButton, CircleHitsAndHoverEases) {
  testApp();
  Motion::SteppedTimeline timeline;
  int acts = 0;
  PolicyButton button([&] { ++acts; }, nullptr, timeline);
  button.show();
  EXPECT_EQ(button.accessibleName(), "Edit tunnels");
  EXPECT_EQ(button.size(), QSize(44, 44));
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(22, 22));
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(acts, 1) << "the corner outside the circle takes no click";

  QEnterEvent enter(QPointF(22, 22), QPointF(22, 22), QPointF(22, 22));
  QApplication::sendEvent(&button, &enter);
  timeline.advance(PolicyButton::hoverEase / 2);
  EXPECT_GT(button.hoverLevel(), 0);
  EXPECT_LT(button.hoverLevel(), 1);
  timeline.advance(PolicyButton::hoverEase);
  EXPECT_DOUBLE_EQ(button.hoverLevel(), 1);
  EXPECT_TRUE(Symbols::has("pencil.and.list.clipboard"));
}

}  // namespace

namespace {

TEST(TunnelCard, RebuiltDetailsLeaveNoOldButtonsBehind) {
  CardValues v = values();
  v.open = true;
  ShownCard shown(v);
  shown.card.setScheme(ColorScheme::dark);
  v.footnote = "Turned off by you";
  shown.card.setValues(v);
  int forgets = 0;
  for (QPushButton* button : shown.card.details()->findChildren<QPushButton*>())
    if (button->text() == "Remove from this Mac") ++forgets;
  EXPECT_EQ(forgets, 1);
}

// New details for an open card, with the card's width changing in the same
// turn (a scroll indicator coming or going): the box takes the new content's
// whole height, and the content fills it.
TEST(TunnelCard, AnOpenCardsNewDetailsShowWholeThroughAWidthChange) {
  CardValues open = values(false, false, {collision});
  open.open = true;
  ShownCard shown(open);
  shown.timeline.advance(CardDetails::ease);
  drain();
  for (const std::vector<Finding>& findings : {std::vector<Finding>{warning, collision}, std::vector<Finding>{}}) {
    CardValues next = open;
    next.findings = findings;
    shown.card.setValues(next);
    shown.card.resize(shown.card.width() == 420 ? 400 : 420, 300);
    drain();
    drain();
    CardDetails* details = shown.card.details();
    const int full = details->content()->layout()->totalHeightForWidth(details->width());
    EXPECT_GT(full, 60) << findings.size();
    EXPECT_EQ(details->height(), full) << findings.size();
    EXPECT_GE(details->content()->height(), full) << findings.size();
  }
}

// The list reflows under a still pointer: the card that moves away from it
// loses its highlight, and the one that comes under it takes it.
TEST(TunnelCard, TheHighlightFollowsAStillPointerWhenTheCardMoves) {
  QApplication& application = testApp();
  (void)application;
  Motion::SteppedTimeline timeline;
  QWidget window;
  window.resize(500, 400);
  TunnelCard card(values(), {}, &window, timeline);
  card.setGeometry(0, 0, 420, 80);
  window.show();
  QCursor::setPos(card.mapToGlobal(QPoint(200, 40)));
  if (!card.rect().contains(card.mapFromGlobal(QCursor::pos()))) GTEST_SKIP() << "no pointer to place here";
  card.move(0, 200);
  EXPECT_FALSE(card.hovered());
  card.move(0, 0);
  EXPECT_TRUE(card.hovered());
}

}  // namespace
