// The app's one alert on the offscreen platform: its column fits a
// sentence, the title stands above the text, a destructive alert answers
// Return and Escape with its cancel button and shows its destructive
// button's words in their colour, and its edge reads against the window
// it stands over.

#include "controls/alert_box.hpp"

#include "app.hpp"
#include "visual/testing/contrast.hpp"
#include "visual/theme.hpp"

#include <QApplication>
#include <QFont>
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
  auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
  ASSERT_TRUE(title && text);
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
  box.setIcon(QMessageBox::Warning);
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
