// Wrapped text on balanced lines: no word left alone on a last line where
// the room allows more, no more lines than plain wrapping takes, no break
// inside a hyphenated word, and no line that opens with a dash.

#include "visual/balanced_lines.hpp"

#include "qt_app.hpp"
#include "visual/theme.hpp"

#include <gtest/gtest.h>

#include <QFontMetricsF>

namespace {

int greedyLines(const QString& text, const QFont& font, double room) {
  QTextLayout layout(text, font);
  BalancedLines::wrap(layout, room);
  return layout.lineCount();
}

TEST(BalancedLines, ALastLineIsNeverOneWordUnderFullLines) {
  qtApp();
  struct Case {
    const char* text;
    const QFont& font;
    // The greedy lines' first line: the room is just wider than it, so
    // plain wrapping leaves what follows alone below.
    const char* firstLine;
  };
  const Case cases[] = {
      {"Network-aware Private VPN for macOS.", Theme::tag(), "Network-aware Private VPN for"},
      {"Add passphrase to another device", Theme::cardNote(), "Add passphrase to another"},
      {"The mark follows the bar instead of coloring by tunnel.", Theme::cardNote(),
       "The mark follows the bar instead of coloring by"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const double room = QFontMetricsF(c.font).horizontalAdvance(QString::fromUtf8(c.firstLine)) + 4;
    ASSERT_EQ(greedyLines(QString::fromUtf8(c.text), c.font, room), 2);
    const BalancedLines lines(QString::fromUtf8(c.text), c.font, room);
    ASSERT_EQ(lines.lines().size(), 2);
    EXPECT_GT(lines.lines().last().count(' '), 0) << "alone: " << lines.lines().last().toStdString();
    EXPECT_EQ(lines.lines().join(' '), QString::fromUtf8(c.text));
    EXPECT_LE(lines.width(), room);
    QTextLayout greedy(QString::fromUtf8(c.text), c.font);
    EXPECT_EQ(lines.height(), BalancedLines::wrap(greedy, room));
  }
}

TEST(BalancedLines, OneLineKeepsTheRoomsWidth) {
  qtApp();
  const BalancedLines lines("Settings", Theme::cardNote(), 300);
  EXPECT_EQ(lines.lines(), QStringList{"Settings"});
  EXPECT_EQ(lines.width(), 300);
}

TEST(BalancedLines, AHyphenatedWordIsNeverBrokenAtItsHyphen) {
  qtApp();
  const QString text =
      "On the other device, open its recovery passphrase screen and point its camera at this code. This qr-code is "
      "a security credential \u2014 so keep it safeguarded.";
  const QFontMetricsF metrics(Theme::tag());
  // Rooms at which plain wrapping would end a line on "qr-".
  for (const QString& upTo : {QStringLiteral("This qr-"), QStringLiteral("point its camera at this code. This qr-")}) {
    SCOPED_TRACE(upTo.toStdString());
    const double room = metrics.horizontalAdvance(upTo) + 2;
    for (const QString& line : BalancedLines(text, Theme::tag(), room).lines())
      EXPECT_FALSE(line.endsWith('-')) << line.toStdString();
  }
  EXPECT_EQ(QString(BalancedLines::kept("qr-code, re-try and a - dash")).remove(QChar(0x2060)),
            "qr-code, re-try and a - dash");
  EXPECT_EQ(BalancedLines::kept("a - b").size(), 5) << "a lone dash between spaces is no word's hyphen";
}

TEST(BalancedLines, NoLineOpensWithADash) {
  qtApp();
  const QString text = QString::fromUtf8(
      "Every tunnel on this Mac is attached to a recovery passphrase, and it is what lets a tunnel be handed to this "
      "Mac. Create one now, or use one you already have. Without it, tunnels bought with it cannot be recovered \u2014 "
      "keep it somewhere safe. It will not be shown again.");
  const QFontMetricsF metrics(Theme::tag());
  // Rooms at which a line would otherwise open on the dash: each ends
  // just after "recovered".
  for (const char* upTo : {"Without it, tunnels bought with it cannot be recovered",
                           "have. Without it, tunnels bought with it cannot be recovered"}) {
    SCOPED_TRACE(upTo);
    const double room = metrics.horizontalAdvance(QString::fromUtf8(upTo)) + 2;
    const BalancedLines lines(text, Theme::tag(), room);
    for (const QString& line : lines.lines()) EXPECT_FALSE(line.startsWith(QChar(0x2014))) << line.toStdString();
    EXPECT_EQ(lines.lines().join(' '), text);
  }
}

// Shortened for a line `room` wide: only a word wider than the line ends in
// "…", cut to fit; the others and the spaces between them stay as they are.
TEST(BalancedLines, ShortenedCutsOnlyTheWordsWiderThanTheLine) {
  qtApp();
  const QFont& font = Theme::cardTitle();
  const double room = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Außenstellenverbindungs"));
  struct Case {
    const char* text;
    bool cut;
  };
  const Case cases[] = {
      {"The long way round to the cottage by the sea", false},
      {"Außenstellenverbindungsgeschwindigkeitsmessungsstudio", true},
      {"Lab  Außenstellenverbindungsgeschwindigkeitsmessungsstudio west", true},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString text = QString::fromUtf8(c.text);
    const QString shortened = BalancedLines::shortened(text, font, room);
    const QStringList given = text.split(' '), shown = shortened.split(' ');
    ASSERT_EQ(shown.size(), given.size()) << "the spaces stay";
    for (qsizetype i = 0; i < shown.size(); ++i) {
      EXPECT_LE(QFontMetricsF(font).horizontalAdvance(shown[i]), room) << shown[i].toStdString();
      if (shown[i] == given[i]) continue;
      EXPECT_TRUE(c.cut);
      EXPECT_TRUE(shown[i].endsWith(QChar(0x2026))) << shown[i].toStdString();
      EXPECT_TRUE(given[i].startsWith(shown[i].chopped(1))) << shown[i].toStdString();
    }
    EXPECT_EQ(shortened != text, c.cut);
  }
}

// No room lays out no line: a width worked out below zero had the text
// laid out a character a line, seconds for a long one.
TEST(BalancedLines, NoRoomLaysOutNoLine) {
  qtApp();
  const QString text = QString(20'000, QLatin1Char('m'));
  for (const double room : {0.0, -1.0, -6'684'672.0}) {
    SCOPED_TRACE(room);
    QTextLayout layout(text, Theme::cardTitle());
    EXPECT_EQ(BalancedLines::wrap(layout, room), 0);
    EXPECT_EQ(layout.lineCount(), 0);
    const BalancedLines lines(text, Theme::cardTitle(), room);
    EXPECT_EQ(lines.height(), 0);
    EXPECT_TRUE(lines.lines().isEmpty());
  }
  // Any room at all still lays the text out.
  QTextLayout layout(QStringLiteral("Office"), Theme::cardTitle());
  EXPECT_GT(BalancedLines::wrap(layout, 0.5), 0);
  EXPECT_GT(layout.lineCount(), 0);
}

}  // namespace
