// The DNS privacy editor offscreen: what typing, moving the focus, closing
// the panel and another window taking the focus write; the switches; the
// notes and the greyed filters.

#include "account/privacy_editing.hpp"

#include "controls/switch_toggle.hpp"

#include "visual/testing/test_application.hpp"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Box = PrivacyEditor::List;

QApplication& app() { return looptest::testApp(); }

// The editor in a panel window beside another field, over a host that
// checks and keeps as the tunnels pane does.
struct Panel {
  PrivacyState stored;
  std::vector<PrivacyState> writes;
  bool hushed = false;
  Motion::SteppedTimeline clock;
  QWidget window;
  QLineEdit* elsewhere;
  PrivacyEditing* editing;

  explicit Panel(PrivacyState held = PrivacyState::fresh(), std::optional<PrivacyState> runningAs = std::nullopt,
                 std::vector<PrivacyKind> kinds = PrivacyKind::offered())
      : stored(held) {
    app();
    auto* column = new QVBoxLayout(&window);
    elsewhere = new QLineEdit(&window);
    column->addWidget(elsewhere);
    editing = new PrivacyEditing(
        std::move(kinds), held,
        [this](const PrivacyState& state) -> std::optional<std::string> {
          writes.push_back(state);
          if (auto refusal = state.refusal()) return refusal;
          stored = state;
          return std::nullopt;
        },
        std::move(runningAs), PrivacyEditor::Hush{[this] { return hushed; }, [this] { hushed = true; }}, &window, clock,
        Motion::Access{.reduceMotion = false, .reduceTransparency = false});
    column->addWidget(editing);
    window.resize(480, 900);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  }
  DomainBox* box(Box list) { return editing->box(list); }
  void focus(QWidget* widget) {
    widget->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
  }
};

class PrivacyEditingTest : public ::testing::Test {
 protected:
  void SetUp() override { app(); }
};

TEST_F(PrivacyEditingTest, TypingWritesNothingAndAFocusMoveCommitsOnce) {
  Panel panel;
  panel.focus(panel.box(Box::allow));
  QTest::keyClicks(panel.box(Box::allow), "  News.EXAMPLE ");
  QTest::keyClick(panel.box(Box::allow), Qt::Key_Return);
  QTest::keyClicks(panel.box(Box::allow), "*.ads.example");
  EXPECT_TRUE(panel.writes.empty());
  // Tab moves on to the next box and is never typed.
  QTest::keyClick(panel.box(Box::allow), Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_TRUE(panel.box(Box::block)->hasFocus());
  ASSERT_EQ(panel.writes.size(), 1u);
  EXPECT_EQ(panel.stored.allow, (std::vector<std::string>{"news.example", "*.ads.example"}));
  // A box has the focus: the kept state does not reseed over the text.
  EXPECT_EQ(panel.box(Box::allow)->toPlainText(), "  News.EXAMPLE \n*.ads.example");
  panel.focus(panel.elsewhere);
  EXPECT_EQ(panel.writes.size(), 1u) << "the block box held nothing and still holds nothing";
}

TEST_F(PrivacyEditingTest, ClosingThePanelWhileTypingCommits) {
  Panel panel;
  panel.focus(panel.box(Box::block));
  QTest::keyClicks(panel.box(Box::block), "x.example");
  panel.editing->hide();
  QApplication::processEvents();
  ASSERT_EQ(panel.writes.size(), 1u);
  EXPECT_EQ(panel.stored.block, std::vector<std::string>{"x.example"});
}

TEST_F(PrivacyEditingTest, AnotherWindowTakingTheFocusNeitherCommitsNorReseeds) {
  Panel panel;
  panel.focus(panel.box(Box::allow));
  QTest::keyClicks(panel.box(Box::allow), "typed.example");
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  QApplication::processEvents();
  EXPECT_TRUE(panel.writes.empty());
  EXPECT_EQ(panel.editing->editor().typing(), Box::allow);
  // The stored state changes meanwhile: the typed text stays.
  panel.editing->editor().setHeld(PrivacyState{true, {}, {"other.example"}, {}});
  QApplication::processEvents();
  EXPECT_EQ(panel.box(Box::allow)->toPlainText(), "typed.example");
  QApplication::setActiveWindow(&panel.window);
  QApplication::processEvents();
  panel.focus(panel.elsewhere);
  ASSERT_EQ(panel.writes.size(), 1u);
  EXPECT_EQ(panel.stored.allow, std::vector<std::string>{"typed.example"});
}

TEST_F(PrivacyEditingTest, ARefusalShowsBelowAndTheTextStays) {
  Panel panel;
  panel.focus(panel.box(Box::allow));
  QTest::keyClicks(panel.box(Box::allow), "ne_ws.example");
  panel.focus(panel.elsewhere);
  EXPECT_TRUE(panel.editing->refusal()->isVisible());
  EXPECT_EQ(panel.editing->refusal()->text(), "ne_ws.example is not a domain");
  EXPECT_EQ(panel.box(Box::allow)->toPlainText(), "ne_ws.example");
  EXPECT_EQ(panel.stored, PrivacyState::fresh());
}

// A paste past what a list can hold is refused whole, by the refusal line
// under the boxes, which comes into view in the panel's scroll area; the
// boxes and the stored state stay as they were, and a paste that fits
// goes in.
TEST_F(PrivacyEditingTest, APastePastTheBoundIsRefusedInViewAndOneThatFitsGoesIn) {
  QScrollArea area;
  area.setWidgetResizable(true);
  auto* editing = new PrivacyEditing(
      PrivacyKind::offered(), PrivacyState::fresh(),
      [](const PrivacyState& state) -> std::optional<std::string> { return state.refusal(); }, std::nullopt,
      PrivacyEditor::Hush{[] { return true; }, [] {}});
  area.setWidget(editing);
  area.resize(480, 220);
  area.show();
  QApplication::setActiveWindow(&area);
  QApplication::processEvents();
  DomainBox* box = editing->box(Box::allow);
  area.ensureWidgetVisible(box, 0, 0);
  box->setFocus(Qt::MouseFocusReason);
  const auto inView = [&](QWidget* widget) {
    const QRect shown(widget->mapTo(area.viewport(), QPoint(0, 0)), widget->size());
    return area.viewport()->rect().contains(shown);
  };
  ASSERT_FALSE(inView(editing->refusal()) && editing->refusal()->isVisible());

  const QString line = QStringLiteral("news.example\n");
  const QString list = line.repeated(int(PrivacyEditor::boxLargest / line.size()) + 1);
  QGuiApplication::clipboard()->setText(list);
  QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  // The bringing into view waits two turns of the event loop.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(box->toPlainText(), "");
  ASSERT_TRUE(editing->refusal()->isVisible());
  EXPECT_EQ(editing->refusal()->text(), "That paste would make the list larger than 64 KiB");
  EXPECT_TRUE(inView(editing->refusal()));

  QGuiApplication::clipboard()->setText("news.example\nads.example");
  QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box->toPlainText(), "news.example\nads.example");
}

TEST_F(PrivacyEditingTest, FilterRowsReadInLabelOrderAndWrite) {
  Panel panel;
  QStringList names;
  for (auto* toggle : panel.editing->filterSwitches()) names << toggle->accessibleName();
  EXPECT_EQ(names, (QStringList{"Ads & popups", "Adult content", "Drugs", "Gambling", "Malware & scams",
                                "Piracy & torrents", "Tracking", "Video social apps"}));
  panel.editing->filterSwitches()[6]->click();  // Tracking
  panel.editing->filterSwitches()[0]->click();  // Ads
  EXPECT_EQ(panel.stored.dns, (std::vector<std::string>{"tracking", "ads"}));
  EXPECT_TRUE(panel.editing->filterSwitches()[6]->on());
}

TEST_F(PrivacyEditingTest, PrivateDnsOffGreysTheFiltersKeepingTheirValues) {
  Panel panel(PrivacyState{true, {"ads"}, {"a.example"}, {}});
  EXPECT_TRUE(panel.editing->costNote()->isVisible());
  panel.editing->privateDnsSwitch()->click();
  EXPECT_FALSE(panel.editing->filters()->isEnabled());
  panel.clock.advance(PrivacyEditor::privateDnsEase / 2);
  EXPECT_GT(panel.editing->filtersOpacity(), 0.55);
  EXPECT_LT(panel.editing->filtersOpacity(), 1);
  // The cost note fades out with the switch's change.
  EXPECT_FALSE(panel.editing->costFade().present());
  EXPECT_GT(panel.editing->costFade().opacity(), 0);
  EXPECT_TRUE(panel.editing->costNote()->isVisible());
  panel.clock.advance(PrivacyEditor::privateDnsEase);
  EXPECT_DOUBLE_EQ(panel.editing->filtersOpacity(), 0.55);
  EXPECT_FALSE(panel.editing->costNote()->isVisible());
  EXPECT_EQ(panel.stored, (PrivacyState{false, {"ads"}, {"a.example"}, {}}));
  EXPECT_EQ(panel.box(Box::allow)->toPlainText(), "a.example");
}

TEST_F(PrivacyEditingTest, TheNotesAndTheirDismissals) {
  Panel panel(PrivacyState::fresh(), PrivacyState{false, {}, {}, {}});
  EXPECT_TRUE(panel.editing->pendingNote()->isVisible());
  auto dismissOf = [](QWidget* note) {
    for (auto* button : note->findChildren<QAbstractButton*>())
      if (button->accessibleName() == "Dismiss") return button;
    return static_cast<QAbstractButton*>(nullptr);
  };
  ASSERT_TRUE(dismissOf(panel.editing->pendingNote()));
  // Each note fades out over the notes' ease, laid out until it has gone.
  for (QWidget* note : {panel.editing->pendingNote(), panel.editing->costNote()}) {
    const Fade& fade = note == panel.editing->pendingNote() ? panel.editing->pendingFade() : panel.editing->costFade();
    dismissOf(note)->click();
    EXPECT_FALSE(fade.present());
    panel.clock.advance(PrivacyEditor::notesEase / 2);
    EXPECT_GT(fade.opacity(), 0);
    EXPECT_LT(fade.opacity(), 1);
    EXPECT_TRUE(note->isVisible());
    panel.clock.advance(PrivacyEditor::notesEase);
    EXPECT_FALSE(note->isVisible());
  }
  EXPECT_TRUE(panel.hushed);
}

TEST_F(PrivacyEditingTest, TheNextStartNoteFollowsTheRunningStateAfterTheEditorIsMade) {
  // Made while the tunnel is down: no note.
  Panel panel(PrivacyState::fresh());
  EXPECT_FALSE(panel.editing->pendingNote()->isVisible());
  // It comes up with another state: the note eases in.
  panel.editing->editor().setRunningAs(PrivacyState{false, {}, {}, {}});
  EXPECT_TRUE(panel.editing->pendingNote()->isVisible());
  EXPECT_LT(panel.editing->pendingFade().opacity(), 1);
  panel.clock.advance(PrivacyEditor::notesEase);
  EXPECT_DOUBLE_EQ(panel.editing->pendingFade().opacity(), 1);
  // The store catches up with what runs: the note eases out.
  panel.editing->editor().setHeld(PrivacyState{false, {}, {}, {}});
  EXPECT_FALSE(panel.editing->privateDnsSwitch()->on());
  panel.clock.advance(PrivacyEditor::notesEase);
  EXPECT_FALSE(panel.editing->pendingNote()->isVisible());
}

TEST_F(PrivacyEditingTest, DomainBoxesRoundTheirCornersInBothSchemes) {
  for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
    Panel panel;
    panel.editing->setScheme(scheme);
    DomainBox* box = panel.box(Box::block);
    // A ground no theme colour comes near, so any fill over it shows.
    const QColor ground(255, 0, 255);
    QImage image(box->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    box->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const int w = image.width(), h = image.height();
    ASSERT_GE(h, DomainBox::leastHeight);
    // Outside each corner's curve the ground shows.
    for (const QPoint corner : {QPoint(1, 1), QPoint(w - 2, 1), QPoint(1, h - 2), QPoint(w - 2, h - 2)})
      EXPECT_EQ(image.pixelColor(corner), ground) << corner.x() << "," << corner.y();
    // The card fills the margin around the text as it fills the middle.
    const QColor middle = image.pixelColor(w / 2, h / 2);
    EXPECT_NE(middle, ground);
    for (const QPoint margin : {QPoint(3, h / 2), QPoint(w - 4, h / 2), QPoint(w / 2, 2), QPoint(w / 2, h - 3)})
      EXPECT_EQ(image.pixelColor(margin), middle) << margin.x() << "," << margin.y();
  }
}

TEST_F(PrivacyEditingTest, NoKindsSaysSo) {
  Panel panel(PrivacyState::fresh(), std::nullopt, {});
  ASSERT_TRUE(panel.editing->unknownKinds());
  EXPECT_EQ(panel.editing->unknownKinds()->text(), "What can be filtered is not known yet.");
  EXPECT_TRUE(panel.editing->filterSwitches().empty());
  EXPECT_FALSE(panel.editing->pendingNote()->isVisible()) << "no running state, no note";
}

}  // namespace
