// The notice card's layout arithmetic.

#include <gtest/gtest.h>

#include "tunnels/notice_look.hpp"

namespace {

using NoticeLook::layout;

TEST(NoticeLook, TheCardIsAtMost320WideAndKeeps24BesideItInANarrowWindow) {
  // At 1000 wide the card is held to 320. At 300 wide it is 300 less 24 on each side, which gives
  // 252. The text gets 320 less 24 on each side, 272.
  EXPECT_EQ(NoticeLook::cardWidth(1000), 320);
  EXPECT_EQ(NoticeLook::cardWidth(300), 252);
  EXPECT_EQ(NoticeLook::textWidth(1000), 272);
  const auto c = layout(QSizeF(1000, 800), 40, {});
  EXPECT_EQ(c.card.center(), QPointF(500, 400));
}

TEST(NoticeLook, WithoutButtonsThereIsNoRowAndNoRoomForIt) {
  const auto none = layout(QSizeF(600, 600), 40, {});
  EXPECT_TRUE(none.buttons.empty());
  // With no buttons the height is fixed spacing plus the 40 of text, with no button row counted.
  EXPECT_EQ(none.card.height(), 24 + 28 + 18 + 40 + 24);
  const auto one = layout(QSizeF(600, 600), 40, {QSizeF(120, 44)});
  // One 44-high button adds 18 + 4 of spacing above it plus its own height.
  EXPECT_EQ(one.card.height(), none.card.height() + 18 + 4 + 44);
  // One button sits centred under the text.
  EXPECT_EQ(one.buttons[0].center().x(), one.card.center().x());
  EXPECT_EQ(one.buttons[0].top(), one.text.bottom() + 18 + 4);
}

TEST(NoticeLook, ALongTextMakesTheCardTallerNotWider) {
  const auto short_ = layout(QSizeF(600, 600), 20, {});
  const auto long_ = layout(QSizeF(600, 600), 120, {});
  EXPECT_EQ(long_.card.width(), short_.card.width());
  // Texts of 20 and 120 differ by 100, and so do the card heights, while the width stays the same.
  EXPECT_EQ(long_.card.height() - short_.card.height(), 100);
}

TEST(NoticeLook, ButtonsThatDoNotFitGoOnToAnotherRowInOrder) {
  const auto c = layout(QSizeF(600, 600), 40, {QSizeF(120, 44), QSizeF(140, 44), QSizeF(80, 44)});
  ASSERT_EQ(c.buttons.size(), 3u);
  // 120 + 10 + 140 = 270 fits in 272; the third goes below.
  EXPECT_EQ(c.buttons[0].top(), c.buttons[1].top());
  EXPECT_EQ(c.buttons[1].left(), c.buttons[0].right() + 10);
  // The third button starts a new row 10 below the first and is centred alone. The card ends 24
  // below that last row.
  EXPECT_EQ(c.buttons[2].top(), c.buttons[0].bottom() + 10);
  EXPECT_EQ(c.buttons[2].center().x(), c.card.center().x());
  for (const QRectF& b : c.buttons) EXPECT_TRUE(c.card.contains(b));
  EXPECT_EQ(c.card.bottom(), c.buttons[2].bottom() + 24);
}

}  // namespace
