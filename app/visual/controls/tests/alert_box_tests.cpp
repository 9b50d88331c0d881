// The app's one alert on the offscreen platform: its column fits a
// sentence, the title stands above the text beside the app's mark, the
// text on balanced lines, a destructive alert answers Return and Escape
// with its cancel button and shows its destructive button's words in their
// colour, and its round-cornered edge reads against the window it stands
// over.

#include "controls/alert_box.hpp"

#include "controls/fitted_labels.hpp"
#include "controls/small_views.hpp"
#include "visual/balanced_lines.hpp"
#include "visual/window_sheet.hpp"

#include "app.hpp"
#include "visual/testing/contrast.hpp"
#include "visual/theme.hpp"

#include <QApplication>
#include <QAbstractButton>
#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(AlertLayout, TheColumnFitsASentenceWithinTheScreen) {
  const struct {
    const char* name;
    double average;
    int screen;
    int width;
  } cases[] = {
      {"fifty characters of an ordinary font", 7, 1280, 350}, {"a tiny font still gets a line", 3, 1280, 280},
      {"a huge font stops short of a banner", 14, 1920, 440}, {"a narrow screen keeps its edges", 7, 400, 280},
      {"a screen narrower than the margins", 7, 100, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(AlertLayout::textWidth(c.average, c.screen), c.width) << c.name;
}

TEST(AlertBox, ATitleLineAboveItsTextInAColumnAsWideAsASentence) {
  testApp();
  AlertBox box(QStringLiteral("You\u2019re up to date."), QStringLiteral("Bramblecot 1.0 is the newest version."));
  box.add(QStringLiteral("OK"), AlertBox::Role::plain);
  box.setAttribute(Qt::WA_DontShowOnScreen);
  box.show();
  auto* title = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  QLabel* text = box.informativeShown();
  ASSERT_TRUE(title && text);
  ASSERT_TRUE(text->isVisible());
  const int column = AlertLayout::textWidth(box.fontMetrics().averageCharWidth(),
                                            box.screen()->availableGeometry().width());
  EXPECT_GE(text->width(), column) << "not the 149 px of a bare message box";
  EXPECT_GE(title->width(), column);
  EXPECT_TRUE(title->font().bold());
  EXPECT_FALSE(text->font().bold());
  EXPECT_GE(text->geometry().top(), title->geometry().bottom()) << "the text stands under its title";
  EXPECT_EQ(title->textFormat(), Qt::PlainText);
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
  EXPECT_EQ(box.text(), QStringLiteral("You\u2019re up to date."));
}

// The removal alert as Settings raises it, at the riskiest moment: the
// app's mark where a stock box shows a warning sign, the words as given,
// the text's lines balanced (never "you." alone under full lines), and a
// box with round corners as the app's sheets have.
TEST(AlertBox, TheRemovalAlertShowsTheMarkBalancedLinesAndRoundCorners) {
  testApp();
  const QString title = QString::fromUtf8("Remove E37XQ\u2026FY398 from this Mac?");
  const QString message = QString::fromUtf8(
      "This Mac forgets its copy of this passphrase and keeps the others. It deletes nothing \u2014 your tunnels "
      "still exist and your passphrase still reaches them. But if your passphrase is not written down somewhere, "
      "you lose access to every tunnel bought with it, here and everywhere else. Nobody can recover it for you.");
  AlertBox box(title, message);
  box.add(QStringLiteral("Cancel"), AlertBox::Role::cancel);
  box.add(QStringLiteral("Remove"), AlertBox::Role::destructive);
  box.setAttribute(Qt::WA_DontShowOnScreen);
  box.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(box.text(), title);
  EXPECT_EQ(box.informativeText(), message);
  QStringList buttons;
  for (QAbstractButton* each : box.buttons()) buttons << each->text();
  EXPECT_EQ(buttons, (QStringList{"Cancel", "Remove"}));

  // The mark, drawn as the visual kit draws it, where the sign would be.
  EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
  const QImage mark = box.iconPixmap().toImage();
  const QImage kit = Mark::picture(AlertLayout::markSide, box.iconPixmap().devicePixelRatio()).toImage();
  ASSERT_FALSE(mark.isNull());
  EXPECT_EQ(mark, kit);
  auto* sign = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
  ASSERT_NE(sign, nullptr);
  EXPECT_TRUE(sign->isVisible());
  EXPECT_LT(sign->geometry().right(), box.informativeShown()->geometry().left()) << "beside the words";
  EXPECT_TRUE(box.outline().contains(QRectF(sign->geometry()))) << "clear of the round corners";

  // Balanced: laid out at its width, the last line is about as full as the
  // others, where the greedy wrap leaves one word under them.
  WrappedLabel* shown = box.informativeShown();
  ASSERT_TRUE(shown->isVisible());
  EXPECT_EQ(shown->text(), message);
  const double room = shown->contentsRect().width();
  const BalancedLines lines(message, shown->font(), room);
  const QStringList laid = lines.lines();
  ASSERT_GE(laid.size(), 2);
  const QFontMetricsF metrics(shown->font());
  double widest = 0;
  for (const QString& line : laid) widest = std::max(widest, metrics.horizontalAdvance(line.trimmed()));
  EXPECT_GT(metrics.horizontalAdvance(laid.back().trimmed()), widest / 2) << laid.back().toStdString();
  EXPECT_GT(laid.back().trimmed().count(QLatin1Char(' ')), 0) << "not one word alone: " << laid.back().toStdString();
  EXPECT_GE(shown->height(), int(std::ceil(lines.height()))) << "all its lines in sight";

  // Round corners, as a sheet's: the window is not there past them.
  const QRegion inside = box.mask();
  ASSERT_FALSE(inside.isEmpty());
  EXPECT_FALSE(inside.contains(QPoint(1, 1)));
  EXPECT_FALSE(inside.contains(QPoint(box.width() - 2, box.height() - 2)));
  EXPECT_TRUE(inside.contains(QPoint(int(AlertLayout::corner), 1)));
  EXPECT_TRUE(inside.contains(QPoint(box.width() / 2, box.height() / 2)));
  EXPECT_EQ(AlertLayout::corner, SheetPlace::corner);
  EXPECT_TRUE(box.windowFlags().testFlag(Qt::FramelessWindowHint)) << "no desktop frame squares it off";
}

TEST(AlertBox, ReturnAndEscapeInADestructiveAlertPressCancel) {
  testApp();
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    AlertBox box(QStringLiteral("Remove ABC from this Mac?"), QStringLiteral("This Mac forgets its copy."));
    QPushButton* cancel = box.add(QStringLiteral("Cancel"), AlertBox::Role::cancel);
    QPushButton* remove = box.add(QStringLiteral("Remove"), AlertBox::Role::destructive);
    box.setAttribute(Qt::WA_DontShowOnScreen);
    box.open();
    EXPECT_EQ(box.defaultButton(), cancel);
    EXPECT_FALSE(remove->autoDefault()) << "focus on Remove must not make it the default";
    QTest::keyClick(&box, key);
    EXPECT_EQ(box.clickedButton(), cancel) << key;
    EXPECT_FALSE(box.isVisible());
  }
}

TEST(AlertBox, WithoutADestructiveButtonTheFirstAddedIsTheDefault) {
  testApp();
  AlertBox box(QStringLiteral("Bramblecot 2.0 is available."), QString());
  QPushButton* first = box.add(QStringLiteral("Download and Install"), AlertBox::Role::plain);
  box.add(QStringLiteral("Not Now"), AlertBox::Role::plain);
  box.setAttribute(Qt::WA_DontShowOnScreen);
  box.open();
  EXPECT_EQ(box.defaultButton(), first);
  QTest::keyClick(&box, Qt::Key_Return);
  EXPECT_EQ(box.clickedButton(), first);
}

// As the desktop shows a destructive alert: "Remove" in the destructive
// colour where "Cancel" keeps the ink, following the theme the app wears,
// inside an edge that reads against the grounds and plates of the window
// under it (the alert's ground alone is 1.18:1 against them).
TEST(AlertBox, TheDestructiveButtonWearsItsColourAndTheEdgeReads) {
  testApp();
  const QPalette desktop = QApplication::palette();
  QApplication::setPalette(Theme::palette(ColorScheme::light, desktop));
  AlertBox box(QStringLiteral("Remove ABC from this Mac?"), QStringLiteral("This Mac forgets its copy."));
  QPushButton* cancel = box.add(QStringLiteral("Cancel"), AlertBox::Role::cancel);
  QPushButton* remove = box.add(QStringLiteral("Remove"), AlertBox::Role::destructive);
  box.setAttribute(Qt::WA_DontShowOnScreen);
  box.open();
  QCoreApplication::processEvents();
  for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
    QApplication::setPalette(Theme::palette(scheme, desktop));
    QCoreApplication::processEvents();
    const QImage picture = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double scale = picture.devicePixelRatio();
    // How near the pixels of `button`'s face come to `colour`, summed over
    // the channels: 0 where a stroke of its words is drawn in it.
    const auto nearest = [&](const QPushButton* button, const QColor& colour) {
      int least = 3 * 255;
      const QRect face(QPointF(QPointF(button->mapTo(&box, QPoint(0, 0))) * scale).toPoint(), button->size() * scale);
      for (int y = face.top(); y <= face.bottom(); ++y)
        for (int x = face.left(); x <= face.right(); ++x) {
          const QColor seen = picture.pixelColor(x, y);
          least = std::min(least, std::abs(seen.red() - colour.red()) + std::abs(seen.green() - colour.green()) +
                                      std::abs(seen.blue() - colour.blue()));
        }
      return least;
    };
    const QColor destructive = Theme::destructive(scheme);
    EXPECT_LT(nearest(remove, destructive), 24) << "Remove's words are the destructive colour";
    EXPECT_GT(nearest(cancel, destructive), 100) << "Cancel's are not";
    EXPECT_LT(nearest(cancel, Theme::ink(scheme)), 24) << "Cancel keeps the ink";

    // The edge, midway along each side, against what an alert stands over.
    const QSize size = picture.size();
    const Theme::Gradient ground = Theme::groundGradient(scheme);
    for (const QPoint at : {QPoint(size.width() / 2, 0), QPoint(0, size.height() / 2),
                            QPoint(size.width() - 1, size.height() / 2), QPoint(size.width() / 2, size.height() - 1)}) {
      const QColor edge = picture.pixelColor(at);
      for (const QColor& under : {Theme::ground(scheme), ground.top, ground.bottom, Theme::plateSolid(scheme)})
        EXPECT_GE(looptest::contrast(edge, under), 1.5)
            << "at " << at.x() << "," << at.y() << " over " << under.name().toStdString();
    }
  }
  QApplication::setPalette(desktop);
}

}  // namespace
