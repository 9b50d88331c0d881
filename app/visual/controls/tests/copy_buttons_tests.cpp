// The copy buttons on a stepped timeline and an in-memory clipboard.

#include "controls/copy_buttons.hpp"
#include "controls/copy_confirmation.hpp"
#include "visual/memory_board.hpp"
#include "visual/testing/test_application.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>

namespace {

using looptest::testApp;

// One press target's outside world.
struct CopyDesk {
  PlatformPasteboard::MemoryBoard board;
  Motion::SteppedTimeline timeline;
  int feedback = 0;
  // Gives the confirmation the board to write to, the timeline for its timers and a callback that
  // counts feedback. The callback holds this desk, so the desk must outlive whatever it is handed
  // to.
  CopyConfirmation::Outside outside() {
    return {&board, &timeline, [this] { ++feedback; }};
  }
};

TEST(CopyConfirmation, PressesOneAndAHalfSecondsApartKeepCopiedUntilTwoSecondsAfterTheLast) {
  CopyDesk desk;
  std::vector<std::pair<double, bool>> seen;  // every change of `copied`, with its time
  // The change callback reads copied() through this pointer, set just after construction because
  // the lambda cannot name copy before it exists.
  CopyConfirmation* watched = nullptr;
  CopyConfirmation copy(desk.outside(), [&] { seen.emplace_back(desk.timeline.now(), watched->copied()); });
  watched = &copy;

  copy.press("one", false);
  desk.timeline.advance(1.5);
  EXPECT_TRUE(copy.copied());
  // The second press at 1.5 s restarts the two-second hold, so copied lasts to 3.5 s rather than
  // dropping at 2 s.
  copy.press("two", false);
  desk.timeline.advance(1.99);
  EXPECT_TRUE(copy.copied());
  // 1.5 + 1.99 = 3.49 s is still copied; the last 0.01 s reaches 3.5 s.
  desk.timeline.advance(0.01);
  EXPECT_FALSE(copy.copied());
  // No flicker: one change on, one change off at 3.5 s.
  EXPECT_EQ(seen, (std::vector<std::pair<double, bool>>{{0, true}, {3.5, false}}));
  // Each press gives feedback and counts as a copy, the board keeps the later text unhidden, and
  // no timer is left once the hold ends.
  EXPECT_EQ(desk.feedback, 2);
  EXPECT_EQ(copy.copies(), 2);
  EXPECT_EQ(desk.board.content, "two");
  EXPECT_FALSE(desk.board.hidden);
  EXPECT_EQ(desk.timeline.pending(), 0u);
}

TEST(CopyConfirmation, LookEasesOutOverAFewFrames) {
  CopyDesk desk;
  CopyConfirmation copy(desk.outside());
  copy.press("x", false);
  // The level is 0 at the press, past half by 0.075 s and full at fade. After the hold ends at 2 s
  // it has eased back to 0 by 2 + fade.
  EXPECT_EQ(copy.level(0), 0);
  EXPECT_GT(copy.level(0.075), 0.5);
  EXPECT_EQ(copy.level(CopyConfirmation::fade), 1);
  desk.timeline.advance(2);
  EXPECT_EQ(copy.level(2 + CopyConfirmation::fade), 0);
}

TEST(CopyConfirmation, ConcealedCopyIsHeldAndClearedAfterTwoMinutesOnlyIfUnchanged) {
  struct Case {
    const char* what;
    bool concealed;
    bool otherCopyAt60;
    // What the board should hold at 120 s: nothing when a concealed copy is cleared, the other
    // text when it was copied over, the plain text because it is never cleared.
    std::optional<QString> at120;
  };
  const Case cases[] = {
      {"concealed, untouched", true, false, std::nullopt},
      {"concealed, copied over", true, true, QStringLiteral("someone else's")},
      {"plain", false, false, QStringLiteral("[Interface]\n")},
  };
  for (const Case& c : cases) {
    CopyDesk desk;
    CopyConfirmation copy(desk.outside());
    copy.press("[Interface]\n", c.concealed);
    EXPECT_EQ(desk.board.content, "[Interface]\n") << c.what;
    EXPECT_EQ(desk.board.hidden, c.concealed) << c.what;
    desk.timeline.advance(60);
    // A write by someone else at 60 s means the board no longer holds the concealed copy, so the
    // clearing at two minutes must leave it alone.
    if (c.otherCopyAt60) desk.board.write("someone else's", false);
    // 60 + 59.9 = 119.9 s, just short of two minutes, so something is still on the board.
    desk.timeline.advance(59.9);
    EXPECT_TRUE(desk.board.content) << c.what;
    desk.timeline.advance(0.1);
    EXPECT_EQ(desk.board.content, c.at120) << c.what;
  }
}

TEST(CopyDisc, TakesItsTextAtThePressAndFollowsItsLabel) {
  testApp();
  CopyDesk desk;
  QString text;  // empty at the first press
  // The text is fetched by this function at each press, so each copy takes the text as it stands
  // at that moment.
  CopyDisc disc([&] { return text; }, "Copy the far side's file", false, nullptr, desk.outside());
  EXPECT_EQ(disc.accessibleName(), "Copy the far side's file");
  EXPECT_EQ(disc.symbol(), "doc.on.doc");
  EXPECT_FALSE(disc.filled());

  QTest::mouseClick(&disc, Qt::LeftButton, {}, disc.disc().center().toPoint());
  // The first press copies the text as it then was, the empty string.
  EXPECT_EQ(desk.board.content, "");
  EXPECT_EQ(disc.accessibleName(), "Copied");
  EXPECT_EQ(disc.symbol(), "checkmark");
  EXPECT_TRUE(disc.filled());

  text = "[Peer]\n";
  desk.timeline.advance(1);
  QTest::mouseClick(&disc, Qt::LeftButton, {}, disc.disc().center().toPoint());
  EXPECT_EQ(desk.board.content, "[Peer]\n");
  // The second press was at 1 s, and 2 s more reaches 3 s, the end of its hold, so the label
  // returns.
  desk.timeline.advance(2);
  EXPECT_EQ(disc.accessibleName(), "Copy the far side's file");
  disc.setLabel("Copy this file");
  EXPECT_EQ(disc.accessibleName(), "Copy this file");
  // One feedback for each of the two presses.
  EXPECT_EQ(desk.feedback, 2);
}

TEST(CopyCard, SecretCardHoldsTheLinkAndPlainCardCopiesIt) {
  testApp();
  // The secret card and the plain card must behave alike except for hiding and clearing the link.
  for (bool secret : {true, false}) {
    CopyDesk desk;
    CopyCard card("bramblecot://import/v2/x", "Paste it on the other machine.", secret, nullptr, desk.outside());
    card.resize(360, card.heightForWidth(360));
    EXPECT_EQ(card.accessibleName(), "Copy the link");
    EXPECT_EQ(card.look().title, "Click to copy the link");
    // A corner, outside both symbols and the words, still takes the press.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(3, card.height() - 3));
    EXPECT_EQ(desk.board.content, "bramblecot://import/v2/x");
    EXPECT_EQ(desk.board.hidden, secret);
    EXPECT_EQ(card.accessibleName(), "Copied");
    EXPECT_EQ(card.look().title, "Copied");
    EXPECT_EQ(card.look().lead, "checkmark.circle.fill");
    desk.timeline.advance(120);
    // After 120 s the secret link has been cleared from the board and the plain one stays.
    EXPECT_EQ(desk.board.content.has_value(), !secret);
    EXPECT_EQ(card.accessibleName(), "Copy the link");
  }
}

TEST(CopyCardLook, WordsWrapSoANarrowCardGrowsTaller) {
  testApp();
  const QString says =
      "Scan the QR code with a device that holds this Mac's recovery passphrase, or click to copy the link.";
  // The same words laid out at 900 and at 260 wide.
  const auto wide = CopyCardLook::layout(900, "Click to copy the link", says, Theme::cardTitle(), Theme::cardNote());
  const auto narrow = CopyCardLook::layout(260, "Click to copy the link", says, Theme::cardTitle(), Theme::cardNote());
  EXPECT_GT(narrow.height, wide.height);
  EXPECT_EQ(wide.lead.left(), CopyCardLook::padH);
  EXPECT_EQ(wide.trail.right(), 900 - CopyCardLook::padH);
  // The note keeps the spacing plus the minimum spacer clear of the trailing symbol, even when
  // narrow.
  EXPECT_LE(narrow.says.right(), narrow.trail.left() - CopyCardLook::spacing - CopyCardLook::spacerMin);
  EXPECT_GE(narrow.says.top(), narrow.title.bottom());
}

// At every width a card takes, its note keeps "add-tunnel" whole and its
// height holds every line of it.
TEST(CopyCardLook, AHyphenatedWordStaysWholeAndEveryLineHasRoom) {
  testApp();
  const QString says = "Paste it into the other device's add-tunnel panel.";
  const QFontMetricsF note(Theme::cardNote());
  // Sixty-one widths from 200 to 440 in steps of 4.
  for (int width = 200; width <= 440; width += 4) {
    const auto laid = CopyCardLook::layout(width, "Click to copy the link", says, Theme::cardTitle(),
                                           Theme::cardNote());
    // Joining the lines with single spaces gives back the text only if every break fell on a
    // space, so "add-tunnel" is never split at its hyphen.
    EXPECT_EQ(laid.saysLines.join(' '), says) << width;
    for (const QString& line : laid.saysLines) EXPECT_FALSE(line.endsWith('-')) << width << ": " << line.toStdString();
    // One pixel of slack allows for rounding of the line spacing sum.
    EXPECT_GE(laid.says.height(), laid.saysLines.size() * note.lineSpacing() - 1) << width;
    EXPECT_LE(laid.says.bottom(), laid.height - CopyCardLook::padV + 0.5) << width;
  }
}

}  // namespace
