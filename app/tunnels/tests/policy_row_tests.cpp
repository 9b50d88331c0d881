// The policy row widget over its model, offscreen on a stepped timeline.

#include "tunnels/name_field.hpp"
#include "tunnels/pills.hpp"
#include "tunnels/policy_row.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_editing_view.hpp"
#include "controls/copy_buttons.hpp"
#include "controls/refusal_card.hpp"
#include "tunnels/pill_look.hpp"
#include "visual/card_view.hpp"
#include "visual/testing/test_application.hpp"

namespace {

using looptest::testApp;

// Fixture holding a window, a stepped timeline and one PolicyRow, plus an entry builder whose
// actions record what the row asks of them. Tests steer the row through clicks and keys, and move
// its animations only by advancing the timeline, so each fade or ease can be checked at a chosen
// point.
struct ShownRow {
  // First, so the application exists before the window.
  QApplication& app = testApp();
  // The row starts with startsEditing false and receives the window, the fixture's timeline and
  // the motion access. Both the window and the row are sized 440 by 600, and events are processed
  // once so layout and visibility have settled before a test reads them.
  explicit ShownRow(PolicyEntry first, Motion::Access access = {}) {
    testApp();
    row = new PolicyRow(std::move(first), false, nullptr, &window, timeline, access);
    window.resize(440, 600);
    row->resize(440, 600);
    window.show();
    QApplication::processEvents();
  }

  // Same shape as the model tests' entry, with actions tuned for widget tests. Only the name
  // "Taken" is refused, so typing it is how a test provokes a refusal card. Every auto-on flip is
  // refused, so the switch always falls back to the entry's value. The code callback answers at
  // once with a link, so the code block has its link as soon as it opens. The first exception's
  // words equal `here`, so it reads as enforced and the second does not.
  PolicyEntry entry(std::string label = "Office") {
    PolicyEntry out{.id = "wg0", .label = std::move(label), .note = "10.0.0.0/8", .interface = "wg0", .autoOn = true};
    out.rename = [this](const std::string& name) -> PolicyEntry::Refusal {
      renames.push_back(name);
      if (name == "Taken") return std::string("Another tunnel has that name.");
      return std::nullopt;
    };
    out.setAutoOn = [](bool) -> PolicyEntry::Refusal { return std::string("Only one tunnel carrying everything"); };
    out.code = [](std::function<void(std::optional<std::string>)> done) { done(std::string("bramblecot://link/1")); };
    // Keeps the close callback and the RowName so a test can close the editor as the editor itself
    // would. It counts each build so a test can prove whether an editor was made again.
    out.editor = [this](std::function<void()> close, RowName name) -> QWidget* {
      closeEditor = std::move(close);
      rowName = std::move(name);
      ++editorsMade;
      return new QLabel("editor");
    };
    out.except = {{"Home", "Home", "wifi"}, {"aa:bb", "aa:bb", "cable.connector"}};
    out.here = "Home";
    return out;
  }

  // Nothing animates until a test advances this timeline; every opacity, colour and switch level
  // checked below depends on it.
  Motion::SteppedTimeline timeline;
  QWidget window;
  PolicyRow* row = nullptr;
  std::vector<std::string> renames;
  std::function<void()> closeEditor;
  // Empty until the row first asks for an editor, which happens only in edit mode.
  std::optional<RowName> rowName;
  int editorsMade = 0;
};

// A row for the usual entry.
struct Usual : ShownRow {
  // entry() is a member of ShownRow and can't be called before that base is built. So the base
  // gets an empty entry, and the usual one arrives through setEntry. After appear(), one second on
  // the timeline lets everything that came in with the entry finish fading in.
  explicit Usual(Motion::Access access = {}) : ShownRow(PolicyEntry{}, access) {
    row->setEntry(entry());
    row->model().appear();
    // What came in with the entry has faded in.
    timeline.advance(1);
  }
};

// The first exception is enforced because its words match the entry's `here` ("Home"); the second
// ("aa:bb") matches nothing.
TEST(PolicyRows, APlainRowShowsTheNameNoteSwitchPillsAndExceptions) {
  Usual shown;
  PolicyRow& row = *shown.row;
  EXPECT_EQ(row.nameLabel()->text(), "Office");
  EXPECT_TRUE(row.nameLabel()->isVisible());
  EXPECT_TRUE(row.noteLabel()->isVisible());
  EXPECT_TRUE(row.autoSwitch()->isVisible());
  EXPECT_EQ(row.autoCaption()->text(), "automatic");
  EXPECT_TRUE(row.editPill()->isVisible());
  EXPECT_EQ(row.editPill()->accessibleName(), "Edit name");
  EXPECT_EQ(row.codePill()->accessibleName(), "Show code");
  ASSERT_EQ(row.exceptionRows().size(), 2u);
  EXPECT_TRUE(row.exceptionRows()[0]->enforced());
  EXPECT_FALSE(row.exceptionRows()[1]->enforced());
  EXPECT_EQ(row.endedWords(), nullptr);
}

TEST(PolicyRows, ANameLongerThanTheRowEndsInAnEllipsis) {
  Usual shown;
  PolicyRow& row = *shown.row;
  // The name holds a non-ASCII letter and is far wider than 440 pixels. The check is that elision
  // ends in an ellipsis, still fits the label's width, and leaves the whole name in the tooltip.
  const std::string longName = "Au\u00DFenstellenverbindungsgeschwindigkeitsmessungsprotokoll";
  row.setEntry(shown.entry(longName));
  QApplication::processEvents();
  const QString shownName = row.nameLabel()->text();
  EXPECT_TRUE(shownName.endsWith(QChar(0x2026))) << shownName.toStdString();
  EXPECT_LE(QFontMetricsF(row.nameLabel()->font()).horizontalAdvance(shownName), row.nameLabel()->width());
  EXPECT_EQ(row.nameLabel()->toolTip().toStdString(), longName);
}

// A label of a million letters shows its start, plain and in the name box;
// opening and leaving edit mode renames nothing.
TEST(PolicyRows, AMillionLetterNameShowsItsStartAndEditModeRenamesNothing) {
  Usual shown;
  PolicyRow& row = *shown.row;
  row.setEntry(shown.entry(std::string(1'000'000, 'm')));
  QApplication::processEvents();
  // 127 letters plus the ellipsis make 128 characters, the most a name shows. fullText is compared
  // rather than the on-screen text, which the label may elide further.
  const QString start = QString(127, QLatin1Char('m')) + QChar(0x2026);
  EXPECT_EQ(row.nameLabel()->fullText(), start);
  QTest::mouseClick(row.editPill(), Qt::LeftButton);
  // The name box fades in over fadeEase; its text is read only once that fade is done.
  shown.timeline.advance(PolicyRow::fadeEase);
  EXPECT_EQ(row.nameField()->text(), start);
  QTest::mouseClick(row.editPill(), Qt::LeftButton);
  shown.timeline.advance(PolicyRow::fadeEase);
  EXPECT_FALSE(row.model().editing());
  EXPECT_TRUE(shown.renames.empty());
}

TEST(PolicyRows, EditModeShowsTheNameBoxAndTheEditorWhichSurvivesFreshEntries) {
  Usual shown;
  PolicyRow& row = *shown.row;
  QTest::mouseClick(row.editPill(), Qt::LeftButton);
  shown.timeline.advance(PolicyRow::fadeEase);
  EXPECT_TRUE(row.nameField()->isVisible());
  EXPECT_FALSE(row.nameLabel()->isVisible());
  EXPECT_FALSE(row.noteLabel()->isVisible());
  // In edit mode the exceptions are either not built or hidden, and either is accepted.
  EXPECT_TRUE(row.exceptionRows().empty() || !row.exceptionRows()[0]->isVisible());
  ASSERT_NE(row.editorView(), nullptr);
  QWidget* editor = row.editorView();

  QTest::mouseClick(row.nameField(), Qt::LeftButton);
  QTest::keyClicks(row.nameField(), " 2");
  EXPECT_EQ(row.model().label(), "Office 2");
  ASSERT_TRUE(shown.rowName);
  EXPECT_TRUE(shown.rowName->moved());
  // A fresh entry with the old label arriving mid-edit must keep the same editor widget without
  // building another. It must also keep the typed "Office 2" and leave focus in the name box.
  row.setEntry(shown.entry("Office"));
  EXPECT_EQ(row.editorView(), editor);
  EXPECT_EQ(shown.editorsMade, 1);
  EXPECT_EQ(row.nameField()->text(), "Office 2");
  EXPECT_TRUE(row.nameField()->hasFocus());

  // The editor's close folds it away and commits.
  shown.closeEditor();
  // Closing through the editor's callback commits the typed name exactly once, and the row drops
  // its editor.
  EXPECT_EQ(shown.renames, (std::vector<std::string>{"Office 2"}));
  EXPECT_EQ(row.editorView(), nullptr);
}

TEST(PolicyRows, AClickElsewhereInTheRowTakesFocusFromTheNameBox) {
  Usual shown;
  PolicyRow& row = *shown.row;
  QTest::mouseClick(row.editPill(), Qt::LeftButton);
  QTest::mouseClick(row.nameField(), Qt::LeftButton);
  ASSERT_TRUE(row.model().naming());
  QTest::keyClicks(row.nameField(), "!");
  // In edit mode the note label is hidden, so the click goes to the code pill's container at its
  // corner, away from the pill. Either way it is a click in the row that is not on the name box.
  QTest::mouseClick(row.noteLabel()->isVisible() ? row.noteLabel() : row.codePill()->parentWidget(), Qt::LeftButton, {},
                    QPoint(2, 2));
  EXPECT_FALSE(row.model().naming());
  // Naming ends on the click itself, but renames is read only after two rounds of queued events
  // have run.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(shown.renames, (std::vector<std::string>{"Office!"}));
}

TEST(PolicyRows, TheCodeBlockDrawsTheLinkAtTheRowsWidth) {
  Usual shown;
  PolicyRow& row = *shown.row;
  QTest::mouseClick(row.codePill(), Qt::LeftButton);
  EXPECT_EQ(row.codePill()->accessibleName(), "Hide code");
  ASSERT_NE(row.codeSquare(), nullptr);
  EXPECT_GT(row.codeSquare()->modules(), 0);
  // The row is 440 wide, and the square's side is capped at 360, the same rule the model's side()
  // keeps.
  EXPECT_EQ(row.codeSquare()->panel(), 360);
  EXPECT_TRUE(row.codeBlock()->isVisible());
}

// The copy card under a tunnel's code, at the widths a row takes: as tall
// as its words need at the width it is given, so no line of them is cut,
// and "add-tunnel" stays whole on its line.
TEST(PolicyRows, TheCopyCardUnderTheCodeShowsItsWordsWhole) {
  // Widths from the fixture's 440 down to 300, where the card's words wrap onto more lines.
  for (const int width : {440, 380, 340, 300}) {
    SCOPED_TRACE(width);
    Usual shown;
    PolicyRow& row = *shown.row;
    QTest::mouseClick(row.codePill(), Qt::LeftButton);
    shown.timeline.advance(1);
    // The row's height depends on how the card wraps, which is known only after layout. A second
    // resize therefore uses the height settled by the first.
    for (int turn = 0; turn < 2; ++turn) {
      row.resize(width, row.hasHeightForWidth() ? row.heightForWidth(width) : row.sizeHint().height());
      for (int settle = 0; settle < 6; ++settle) QApplication::processEvents();
    }
    auto* copy = row.codeBlock()->findChild<CopyCard*>();
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isVisible());
    // The card's height must cover what its words need at its actual width, so no line is clipped.
    EXPECT_GE(copy->height(), copy->heightForWidth(copy->width())) << "at " << copy->width() << " wide";
    const QStringList lines = copy->placed().saysLines;
    EXPECT_EQ(lines.join(' '), "Paste it into the other device's add-tunnel panel.");
    // No line may end in a hyphen, so "add-tunnel" is never broken at its own hyphen.
    for (const QString& line : lines) EXPECT_FALSE(line.endsWith('-')) << line.toStdString();
  }
}

TEST(PolicyRows, ARefusedFlipShowsTheNoteAndTheSwitchKeepsTheEntrysValue) {
  Usual shown;
  PolicyRow& row = *shown.row;
  // setAutoOn refuses every flip, so the switch stays on because the entry's autoOn is still true.
  QTest::mouseClick(row.autoSwitch(), Qt::LeftButton);
  EXPECT_TRUE(row.stoppedNote()->isVisible());
  EXPECT_EQ(row.stoppedNote()->text(), "Only one tunnel carrying everything");
  EXPECT_TRUE(row.autoSwitch()->on());
  // The note stays for the model's hold, then needs autoEase more to fade out.
  shown.timeline.advance(PolicyRowModel::stoppedHold + PolicyRow::autoEase);
  EXPECT_FALSE(row.stoppedNote()->isVisible());
}

TEST(PolicyRows, AnEndedTermShowsItsWordsInPlaceOfTheControls) {
  Usual shown;
  PolicyRow& row = *shown.row;
  PolicyEntry ended = shown.entry();
  ended.ended = true;
  ended.endedWords = "Renew now";
  int renews = 0;
  ended.renew = [&] { ++renews; };
  row.setEntry(ended);
  ASSERT_NE(row.endedWords(), nullptr);
  EXPECT_FALSE(row.autoSwitch()->isVisible());
  EXPECT_FALSE(row.editPill()->isVisible());
  QTest::mouseClick(row.endedWords(), Qt::LeftButton);
  EXPECT_EQ(renews, 1);
  // With no renew action, the ended words fall back to a plain QLabel instead of something
  // clickable.
  ended.renew = {};
  row.setEntry(ended);
  EXPECT_NE(qobject_cast<QLabel*>(row.endedWords()), nullptr);
}

// ---- Motion: parts fade on the row's timeline, colours and the switch ease.

using Part = PolicyRow::Part;

// Every widget under the row, to see that a report made or dropped none.
std::set<QWidget*> widgetsOf(const PolicyRow& row) {
  // A set, so two snapshots compare equal whatever order findChildren lists them in.
  const QList<QWidget*> all = row.findChildren<QWidget*>();
  return {all.begin(), all.end()};
}

// Types `name` into the name box in edit mode and commits it.
void commitName(Usual& shown, const QString& name) {
  PolicyRow& row = *shown.row;
  // Edit mode is opened only when it is closed, since a second press of the pill would leave it.
  if (!row.model().editing()) QTest::mouseClick(row.editPill(), Qt::LeftButton);
  QTest::mouseClick(row.nameField(), Qt::LeftButton);
  // Selecting everything first makes the typed name replace the label instead of being added to
  // it.
  row.nameField()->selectAll();
  QTest::keyClicks(row.nameField(), name);
  // Commits through the model directly, so no focus change or event round is needed before the
  // rename.
  row.model().commit();
}

struct FadeCase {
  const char* what;
  std::function<void(Usual&)> before;  // brings the row to where the act starts, then time settles
  std::function<void(Usual&)> act;
  Part part;
  bool shows;  // the part's end: shown or gone
  double ease;
};

TEST(PolicyRowMotion, EachPartFadesOverItsEaseAndAReportMidWayNeitherRestartsItNorRemakesWidgets) {
  // Turns a pill accessor into an act that clicks whatever pill it returns, so the cases can name
  // pills by member pointer.
  const auto press = [](ActionPill* (PolicyRow::*pill)() const) {
    return [pill](Usual& shown) { QTest::mouseClick(((*shown.row).*pill)(), Qt::LeftButton); };
  };
  // ended(false) still carries ended words, so the only difference between its two uses is the
  // ended flag.
  const auto ending = [](bool ended) {
    return [ended](Usual& shown) {
      PolicyEntry entry = shown.entry();
      entry.ended = ended;
      entry.endedWords = "Ended";
      shown.row->setEntry(entry);
    };
  };
  // Each case names the part whose opacity is watched, the state it ends in, and the ease its fade
  // takes: fadeEase for most parts, autoEase for the stopped note.
  const std::vector<FadeCase> cases = {
      {"edit mode opens the editor", {}, press(&PolicyRow::editPill), Part::editor, true, PolicyRow::fadeEase},
      {"edit mode hides the exceptions", {}, press(&PolicyRow::editPill), Part::exceptions, false, PolicyRow::fadeEase},
      {"leaving edit mode folds the editor", press(&PolicyRow::editPill), press(&PolicyRow::editPill), Part::editor,
       false, PolicyRow::fadeEase},
      {"leaving edit mode brings the exceptions back", press(&PolicyRow::editPill), press(&PolicyRow::editPill),
       Part::exceptions, true, PolicyRow::fadeEase},
      {"the code block opens", {}, press(&PolicyRow::codePill), Part::code, true, PolicyRow::fadeEase},
      {"the code block closes", press(&PolicyRow::codePill), press(&PolicyRow::codePill), Part::code, false,
       PolicyRow::fadeEase},
      {"a refused name shows its card",
       {},
       [](Usual& shown) { commitName(shown, "Taken"); },
       Part::refusal,
       true,
       PolicyRow::fadeEase},
      {"the card's dismissal", [](Usual& shown) { commitName(shown, "Taken"); },
       [](Usual& shown) { QTest::mouseClick(shown.row->refusalCard()->closeButton(), Qt::LeftButton); }, Part::refusal,
       false, PolicyRow::fadeEase},
      {"the next keystroke clears the refusal", [](Usual& shown) { commitName(shown, "Taken"); },
       [](Usual& shown) { QTest::keyClicks(shown.row->nameField(), "!"); }, Part::refusal, false, PolicyRow::fadeEase},
      {"a refused flip shows the stopped note",
       {},
       [](Usual& shown) { QTest::mouseClick(shown.row->autoSwitch(), Qt::LeftButton); },
       Part::stopped,
       true,
       PolicyRow::autoEase},
      {"the stopped note goes after its hold",
       [](Usual& shown) { QTest::mouseClick(shown.row->autoSwitch(), Qt::LeftButton); },
       // The hold counts from the flip, which the settling preceded.
       [](Usual& shown) { shown.timeline.advance(PolicyRowModel::stoppedHold - PolicyRow::autoEase); }, Part::stopped,
       false, PolicyRow::autoEase},
      {"an ended term takes the pills away", {}, ending(true), Part::pills, false, PolicyRow::fadeEase},
      {"a renewed term brings them back", ending(true), ending(false), Part::pills, true, PolicyRow::fadeEase},
  };
  for (const FadeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Usual shown;
    PolicyRow& row = *shown.row;
    if (c.before) {
      c.before(shown);
      shown.timeline.advance(c.ease);
    }
    // A part that ends shown starts fully gone, and one that ends gone starts fully shown;
    // `before` plus a full ease has put it there.
    const double from = c.shows ? 0.0 : 1.0;
    const double to = c.shows ? 1.0 : 0.0;
    EXPECT_EQ(row.opacity(c.part), from);
    c.act(shown);
    // Acting only sets a target; the opacity moves only when the timeline advances.
    EXPECT_EQ(row.opacity(c.part), from) << "nothing moves before time does";
    shown.timeline.advance(c.ease / 2);
    // Half the ease must leave the part clearly between its ends, 0.05 inside either bound.
    const double mid = row.opacity(c.part);
    EXPECT_GT(mid, 0.05);
    EXPECT_LT(mid, 0.95);

    // The daemon's next report, with nothing changed, mid-way.
    const std::set<QWidget*> before = widgetsOf(row);
    // Handing the row the entry its model already holds stands for an unchanged report. Mid-fade,
    // it must neither reset the opacity nor add or remove any widget.
    row.setEntry(row.model().entry());
    EXPECT_EQ(row.opacity(c.part), mid) << "the report restarted the fade";
    EXPECT_EQ(widgetsOf(row), before) << "the report made or dropped widgets";

    // The extra 0.01 s takes the timeline past the ease's end, so the opacity lands exactly on its
    // end value.
    shown.timeline.advance(c.ease / 2 + 0.01);
    EXPECT_EQ(row.opacity(c.part), to);
  }
}

TEST(PolicyRowMotion, AClosedEditorStaysWhileItFadesAndGoesAfter) {
  Usual shown;
  PolicyRow& row = *shown.row;
  QTest::mouseClick(row.editPill(), Qt::LeftButton);
  shown.timeline.advance(PolicyRow::fadeEase);
  QPointer<QWidget> editor = row.editorView();
  ASSERT_TRUE(editor);
  shown.closeEditor();
  // The row stops reporting the editor at once, even though the widget itself is still fading out.
  EXPECT_EQ(row.editorView(), nullptr);
  shown.timeline.advance(PolicyRow::fadeEase / 2);
  EXPECT_TRUE(editor && editor->isVisible()) << "the editor went before its fade";
  // Opened again mid-fade: a fresh editor fades in from where the old one stood.
  QTest::mouseClick(row.editPill(), Qt::LeftButton);
  EXPECT_EQ(shown.editorsMade, 2);
  const double mid = row.opacity(Part::editor);
  EXPECT_GT(mid, 0.05);
  EXPECT_LT(mid, 0.95);
  // Deferred deletes are flushed so the QPointer shows whether the old editor was let go when the
  // new one came.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(editor) << "the fading editor stayed beside the new one";
  shown.timeline.advance(PolicyRow::fadeEase);
  EXPECT_EQ(row.opacity(Part::editor), 1);

  QPointer<QWidget> second = row.editorView();
  QTest::mouseClick(row.editPill(), Qt::LeftButton);
  // Leaving edit mode and running past the whole fade, then flushing deletes, must drop that
  // editor too.
  shown.timeline.advance(PolicyRow::fadeEase + 0.01);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(second) << "a faded editor is dropped";
}

// Red-ness of a colour between the accent (blue) and the refusal colour.
bool between(const QColor& colour, const QColor& a, const QColor& b) {
  // The 0.01 margin keeps either end colour from counting as between.
  const auto inside = [](float x, float p, float q) {
    return x > std::min(p, q) + 0.01f && x < std::max(p, q) - 0.01f;
  };
  // Only the red and blue channels are checked, since those are the ones that tell the accent from
  // the refusal colour.
  return inside(colour.redF(), a.redF(), b.redF()) && inside(colour.blueF(), a.blueF(), b.blueF());
}

TEST(PolicyRowMotion, TheNameBoxOutlineTurnsToTheRefusalColourAndBackOverItsEase) {
  Usual shown;
  PolicyRow& row = *shown.row;
  const QColor accent = Theme::accent(ColorScheme::light), bad = Theme::bad(ColorScheme::light);
  QTest::mouseClick(row.editPill(), Qt::LeftButton);
  EXPECT_EQ(row.nameOutline(), accent);
  commitName(shown, "Taken");
  ASSERT_TRUE(row.model().refused());
  EXPECT_EQ(row.nameOutline(), accent) << "nothing moves before time does";
  shown.timeline.advance(PolicyRow::outlineEase / 2);
  EXPECT_TRUE(between(row.nameOutline(), accent, bad)) << row.nameOutline().name().toStdString();
  // An unchanged report halfway through must not restart the outline's ease, or the colour would
  // miss the refusal colour at the full ease.
  row.setEntry(row.model().entry());
  shown.timeline.advance(PolicyRow::outlineEase / 2 + 0.01);
  EXPECT_EQ(row.nameOutline(), bad);

  // The keystroke clears the refusal, so the outline eases back to the accent over the same span.
  QTest::keyClicks(row.nameField(), "!");
  shown.timeline.advance(PolicyRow::outlineEase / 2);
  EXPECT_TRUE(between(row.nameOutline(), accent, bad));
  shown.timeline.advance(PolicyRow::outlineEase / 2 + 0.01);
  EXPECT_EQ(row.nameOutline(), accent);
}

TEST(PolicyRowMotion, TheSwitchAndItsCaptionTravelOverTheirEaseWhenTheEntryTurns) {
  Usual shown;
  PolicyRow& row = *shown.row;
  ASSERT_EQ(row.autoSwitch()->level(), 1);
  ASSERT_EQ(row.captionTurn(), 1);
  PolicyEntry manual = shown.entry();
  manual.autoOn = false;
  row.setEntry(manual);
  EXPECT_EQ(row.autoCaption()->text(), "manual");
  shown.timeline.advance(PolicyRow::autoEase / 2);
  // The switch level runs from 1 to 0. The caption turn starts and ends at 1 and sits between the
  // two at mid-ease, while the caption text has already changed to "manual".
  const double level = row.autoSwitch()->level(), turn = row.captionTurn();
  EXPECT_GT(level, 0.05);
  EXPECT_LT(level, 0.95);
  EXPECT_GT(turn, 0.05);
  EXPECT_LT(turn, 0.95);
  // The next report, with the same value, leaves both where they stand.
  row.setEntry(manual);
  EXPECT_EQ(row.autoSwitch()->level(), level);
  EXPECT_EQ(row.captionTurn(), turn);
  shown.timeline.advance(PolicyRow::autoEase / 2 + 0.01);
  EXPECT_EQ(row.autoSwitch()->level(), 0);
  EXPECT_EQ(row.captionTurn(), 1);
}

// What a row opens with on appearing, as a row the panel opens for editing,
// is there at once; so is what changes while it is not on screen.
TEST(PolicyRowMotion, ARowAppearsWholeAndChangesUnseenLandAtOnce) {
  // This fixture only supplies the application, the timeline and the entry builder; the row it
  // makes goes unused.
  ShownRow shown(PolicyEntry{});
  QWidget window;
  window.resize(440, 600);
  // A row made with startsEditing true opens in edit mode when it appears, and its parts must
  // stand at their end values with no fade.
  auto* row = new PolicyRow(shown.entry(), true, nullptr, &window, shown.timeline, Motion::Access{});
  row->resize(440, 600);
  window.show();
  QApplication::processEvents();
  ASSERT_TRUE(row->model().editing());
  EXPECT_EQ(row->opacity(Part::editor), 1);
  EXPECT_EQ(row->opacity(Part::pills), 1);
  EXPECT_EQ(row->opacity(Part::exceptions), 0);

  // With the window hidden, opening the code lands at once. The code shows fully and the editor is
  // gone, because opening the code leaves edit mode.
  window.hide();
  row->model().codeAct();
  EXPECT_EQ(row->opacity(Part::code), 1);
  EXPECT_EQ(row->opacity(Part::editor), 0);
}

TEST(PolicyRowMotion, WithReducedMotionEverythingLandsAtOnce) {
  // With reduced motion, each check right after an act already sees the end value, with no
  // timeline advance at all.
  Usual shown(Motion::Access{.reduceMotion = true, .reduceTransparency = false});
  PolicyRow& row = *shown.row;
  QTest::mouseClick(row.editPill(), Qt::LeftButton);
  EXPECT_EQ(row.opacity(Part::editor), 1);
  EXPECT_EQ(row.opacity(Part::exceptions), 0);
  commitName(shown, "Taken");
  EXPECT_EQ(row.opacity(Part::refusal), 1);
  EXPECT_EQ(row.nameOutline(), Theme::bad(ColorScheme::light));
  QTest::mouseClick(row.autoSwitch(), Qt::LeftButton);
  EXPECT_EQ(row.opacity(Part::stopped), 1);
  PolicyEntry manual = shown.entry();
  manual.autoOn = false;
  row.setEntry(manual);
  EXPECT_EQ(row.autoSwitch()->level(), 0);
  EXPECT_EQ(row.captionTurn(), 1);
  QTest::mouseClick(row.codePill(), Qt::LeftButton);
  EXPECT_EQ(row.opacity(Part::code), 1);
  EXPECT_EQ(row.opacity(Part::editor), 0);
}

// On the card made ready for it, the row's content stands the card's
// padding (16 across, 14 up and down) inside the card's outline; only the
// exceptions' forget squares reach further, into the trailing padding.
TEST(PolicyRows, AReadiedCardPadsTheRowLikeAnyCard) {
  testApp();
  Motion::SteppedTimeline timeline;
  CardView card(nullptr, timeline);
  // The card is readied before the row is added to its content layout.
  PolicyRow::readyCard(card);
  PolicyEntry entry{.id = "wg0", .label = "Office", .note = "10.0.0.0/8", .interface = "wg0", .autoOn = true};
  auto* row = new PolicyRow(entry, false, nullptr, &card, timeline);
  card.contentLayout()->addWidget(row);
  card.resize(440, card.sizeHint().height());
  // Shown without going on screen, so the card is laid out and geometry can be read.
  card.setAttribute(Qt::WA_DontShowOnScreen);
  card.show();
  QApplication::processEvents();
  // The outline is the card's rect less the room it keeps around its outline.
  const QRect outline = card.rect().marginsRemoved(card.room().toMargins());
  const QRect at = row->geometry();
  EXPECT_EQ(at.left() - outline.left(), int(CardState::padding.left()));
  EXPECT_EQ(at.top() - outline.top(), int(CardState::padding.top()));
  EXPECT_EQ(outline.bottom() - at.bottom(), int(CardState::padding.bottom()));
  // On the right the row sits farther from the outline by ExceptionLook::trailing, the room the
  // exceptions' forget squares take.
  EXPECT_EQ(outline.right() - at.right(), int(CardState::padding.right() + ExceptionLook::trailing));
}

}  // namespace
