// The screens check's measures on pictures and windows broken on purpose,
// and on their sound twins: each measure must find the fault and pass the
// twin, or the check would pass a broken screen or cry wolf on a good one.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "fold_check.hpp"
#include "screen_checks.hpp"
#include "visual/fold_fade.hpp"
#include "visual/scrolling.hpp"
#include "visual/surface_paint.hpp"
#include "visual/testing/test_application.hpp"

namespace {

const QRect screen(0, 0, 1280, 900);

TEST(ScreenChecks, WindowsPastTheScreensAvailableAreaAreFound) {
  looptest::testApp();
  struct Case {
    const char* what;
    QRect frame;
    bool found;
  };
  const Case cases[] = {
      {"inside", QRect(100, 128, 452, 700), false},
      {"filling it exactly", screen, false},
      {"past the bottom edge", QRect(414, 128, 452, 800), true},
      {"past the right edge", QRect(1200, 100, 200, 100), true},
      {"above the top edge", QRect(100, -10, 200, 100), true},
      {"wider than the screen", QRect(0, 0, 1300, 400), true},
  };
  for (const Case& each : cases) {
    QWidget window;
    window.setGeometry(each.frame);
    const QStringList found = Screens::checkPlace(&window, screen);
    EXPECT_EQ(!found.isEmpty(), each.found) << each.what << ": " << found.join("; ").toStdString();
  }
}

// A line of bold words that fills its label, over a ground of many close
// shades (glass over a gradient): its ink covers more of the box than any
// one shade of the ground, and must not be taken for the ground. Its twin,
// words in the ground's own colour, is found.
TEST(ScreenChecks, WordsFillingTheirLabelAreMeasuredAgainstTheGroundBehind) {
  looptest::testApp();
  const QColor ink(0xf2, 0xf5, 0xf8);
  struct Case {
    const char* what;
    bool flat;  // the ground one flat shade of the ink itself
    bool found;
  };
  for (const Case& each :
       {Case{"over a textured dark ground", false, false}, Case{"ink on its own colour", true, true}}) {
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(420, 40);
    auto* label = new QLabel(QString::fromUtf8("Außenstellenverbindungsgeschwindigkeits\u2026"), &window);
    QFont font = label->font();
    font.setPixelSize(16);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    label->setGeometry(0, 10, QFontMetrics(font).horizontalAdvance(label->text()), QFontMetrics(font).height());
    window.show();
    QImage picture(window.size(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        picture.setPixelColor(x, y, each.flat ? ink : QColor(20 + x % 48, 26 + (x + y) % 40, 34 + y % 32));
    {
      QPainter painter(&picture);
      painter.setFont(font);
      painter.setPen(ink);
      painter.drawText(label->geometry(), Qt::AlignLeft | Qt::AlignVCenter, label->text());
    }
    const QStringList found = Screens::check(&window, picture, {});
    bool faint = false;
    for (const QString& finding : found) faint = faint || finding.contains(QStringLiteral(" under "));
    EXPECT_EQ(faint, each.found) << each.what << ": " << found.join("; ").toStdString();
  }
}

// A window with a scroll area of content `tall`, its bars drawn by `dress`.
struct Scroller {
  QWidget window;
  QScrollArea* area;
  Scroller(int tall, const std::function<void(QScrollArea*)>& dress) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(300, 200);
    area = new QScrollArea(&window);
    area->setGeometry(0, 0, 300, 200);
    auto* content = new QLabel(QStringLiteral("lines"));
    content->setFixedSize(280, tall);
    area->setWidget(content);
    dress(area);
    window.show();
    for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
  }
};

TEST(ScreenChecks, ScrollersDrawnAtRestAreFound) {
  looptest::testApp();
  struct Case {
    const char* what;
    int tall;
    std::function<void(QScrollArea*)> dress;
    bool found;
  };
  const Case cases[] = {
      {"a desktop bar forced visible", 600,
       [](QScrollArea* a) { a->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); }, true},
      {"a desktop bar forced visible over content that fits", 100,
       [](QScrollArea* a) { a->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); }, true},
      {"the ink indicator forced to stand while the content is longer", 600,
       [](QScrollArea* a) {
         // Stood up once laid out, when the content's length is known.
         auto* indicators = new Scrolling::Indicators(a, ColorScheme::dark);
         QTimer::singleShot(0, indicators, [indicators] { indicators->vertical()->show(); });
       },
       true},
      {"the ink indicator at rest over content that is longer", 600,
       [](QScrollArea* a) { new Scrolling::Indicators(a, ColorScheme::light); }, false},
      {"bars as needed over content that fits", 100, [](QScrollArea*) {}, false},
      {"bars kept off", 600,
       [](QScrollArea* a) {
         a->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
         a->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
       },
       false},
  };
  for (const Case& each : cases) {
    Scroller scroller(each.tall, each.dress);
    const QStringList found = Screens::checkScrollers(&scroller.window);
    EXPECT_EQ(!found.isEmpty(), each.found) << each.what << ": " << found.join("; ").toStdString();
  }
}

// A window whose scroll area shows 200 of a column of rows 40 tall, 16
// apart from 0: a label, a button, a label... at 0, 56, 112, 168, 224.
// `scrolled` moves the view down.
struct Folded {
  QWidget window;
  QScrollArea* area;
  std::vector<QWidget*> rows;
  explicit Folded(int view, int scrolled = 0, const char* name = "sheetScroll") {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(300, 400);
    area = new QScrollArea(&window);
    area->setObjectName(name);
    area->setGeometry(0, 20, 300, view);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    column->setFixedSize(300, 264);
    for (int i = 0; i < 5; ++i) {
      QWidget* row = i % 2 ? static_cast<QWidget*>(new QPushButton(QStringLiteral("Press %1").arg(i), column))
                           : new QLabel(QStringLiteral("Words of row %1").arg(i), column);
      row->setGeometry(10, 56 * i, 200, 40);
      rows.push_back(row);
    }
    area->setWidget(column);
    window.show();
    area->verticalScrollBar()->setValue(scrolled);
    for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
  }
};

TEST(ScreenChecks, TextAndControlsCutByAScrollAreasEdgeAreFound) {
  looptest::testApp();
  struct Case {
    const char* what;
    int view;
    int scrolled;
    const char* found;  // words of the finding, or none
  };
  const Case cases[] = {
      {"the fold in the space between two rows", 104, 0, nullptr},
      {"the fold through the third row's words", 130, 0, "QLabel \"Words of row 2\" is cut"},
      {"the fold through a button", 80, 0, "QPushButton \"Press 1\" is cut"},
      {"scrolled: the top edge through a row", 140, 20, "QLabel \"Words of row 0\" is cut"},
      {"scrolled between rows at both edges", 166, 50, nullptr},
      {"all of it in sight", 300, 0, nullptr},
  };
  for (const Case& each : cases) {
    Folded folded(each.view, each.scrolled);
    const QStringList found = Screens::checkFolds(&folded.window);
    if (!each.found) {
      EXPECT_TRUE(found.isEmpty()) << each.what << ": " << found.join("; ").toStdString();
    } else {
      ASSERT_EQ(found.size(), 1) << each.what << ": " << found.join("; ").toStdString();
      EXPECT_TRUE(found.front().contains(QLatin1String(each.found)))
          << each.what << ": " << found.front().toStdString();
    }
  }
  // A list that runs on past its edge, named as one, is left out.
  Folded list(130, 0, "paneScroll");
  EXPECT_TRUE(Screens::checkFolds(&list.window, {QStringLiteral("paneScroll")}).isEmpty());
  EXPECT_FALSE(Screens::checkFolds(&list.window).isEmpty());
}

// A word box: a rounded cell drawn around its field, 16 of padding above
// and below the field. A fold through the padding cuts the cell's edge,
// though not the field: held whole, the cell is found; its twin, a plain
// holder of the field, is judged by the field alone.
TEST(ScreenChecks, ABoxHeldWholeIsCutThroughItsPadding) {
  looptest::testApp();
  for (const bool held : {true, false}) {
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(300, 400);
    auto* area = new QScrollArea(&window);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view ends 8 into the cell's lower padding, under the field.
    area->setGeometry(0, 0, 300, 64);
    auto* column = new QWidget;
    column->setFixedSize(300, 200);
    auto* cell = new QWidget(column);
    cell->setObjectName(QStringLiteral("cell"));
    cell->setGeometry(10, 20, 200, 52);
    auto* field = new QLineEdit(QStringLiteral("abandon"), cell);
    field->setGeometry(15, 16, 170, 20);
    if (held) Scrolling::holdWhole(cell);
    area->setWidget(column);
    window.show();
    QApplication::processEvents();
    const QStringList found = Screens::checkFolds(&window);
    if (held) {
      ASSERT_EQ(found.size(), 1) << found.join("; ").toStdString();
      EXPECT_TRUE(found.front().contains(QLatin1String("QWidget#cell is cut"))) << found.front().toStdString();
    } else {
      EXPECT_TRUE(found.isEmpty()) << found.join("; ").toStdString();
    }
  }
}

// A sheet (a dialog laid in its window) 300 high whose scroll area shows
// `view` of a column of rows 40 tall, 16 apart from 0: a label, a button, a
// label... at 0, 56, 112, 168, 224, the content 264 tall. `heading` makes
// the third row's label a heading; `fold`, when given, fades the content
// out under that line of the view.
struct Sheeted {
  QWidget window;
  QDialog* sheet;
  QScrollArea* area;
  std::vector<QWidget*> rows;
  Sheeted(int view, std::optional<int> fold = std::nullopt, bool heading = false) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(300, 400);
    sheet = new QDialog(&window);
    sheet->setWindowFlags(Qt::Widget);
    sheet->setGeometry(0, 20, 300, 300);
    area = new QScrollArea(sheet);
    area->setObjectName("sheetScroll");
    area->setGeometry(0, 0, 300, view);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    column->setFixedSize(300, 264);
    for (int i = 0; i < 5; ++i) {
      QWidget* row = i % 2 ? static_cast<QWidget*>(new QPushButton(QStringLiteral("Press %1").arg(i), column))
                           : new QLabel(heading && i == 2 ? QStringLiteral("SECTION")
                                                          : QStringLiteral("Words of row %1").arg(i),
                                        column);
      row->setGeometry(10, 56 * i, 200, 40);
      rows.push_back(row);
    }
    area->setWidget(column);
    if (fold) (new FoldFade(area))->setLine(*fold);
    window.show();
    for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
  }
};

// A fold line between two rows, the next row fading out under it and cut
// by the view's edge, cuts nothing; a line through a row cuts it.
TEST(ScreenChecks, UnderAFadeOnlyTheFoldLineCuts) {
  looptest::testApp();
  struct Case {
    const char* what;
    int view;
    std::optional<int> fold;
    const char* found;
  };
  const Case cases[] = {
      {"the third row under the fold, cut by the edge", 140, 104, nullptr},
      {"the fold through the third row", 140, 130, "QLabel \"Words of row 2\" is cut by the fold line"},
      {"no fade: the edge through the third row", 140, std::nullopt, "QLabel \"Words of row 2\" is cut by the edge"},
  };
  for (const Case& each : cases) {
    Sheeted sheeted(each.view, each.fold);
    const QStringList found = Screens::checkFolds(&sheeted.window);
    if (!each.found) {
      EXPECT_TRUE(found.isEmpty()) << each.what << ": " << found.join("; ").toStdString();
    } else {
      ASSERT_EQ(found.size(), 1) << each.what << ": " << found.join("; ").toStdString();
      EXPECT_TRUE(found.front().contains(QLatin1String(each.found)))
          << each.what << ": " << found.front().toStdString();
    }
  }
}

// A view that ends well above its sheet's edge while rows wait below it
// leaves a band of empty glass; one that fills the sheet, or shows all
// there is, does not.
TEST(ScreenChecks, AViewEndingAboveEmptyGlassIsFound) {
  looptest::testApp();
  struct Case {
    const char* what;
    int view;
    std::optional<int> fold;
    bool found;
  };
  const Case cases[] = {
      {"stopped short at 104 of the sheet's 300", 104, std::nullopt, true},
      {"the whole sheet, nothing below", 300, std::nullopt, false},
      {"filling 200 of 300, a row cut at its edge", 200, 160, true},
  };
  for (const Case& each : cases) {
    Sheeted sheeted(each.view, each.fold);
    const QStringList found = Screens::checkBands(&sheeted.window);
    EXPECT_EQ(!found.isEmpty(), each.found) << each.what << ": " << found.join("; ").toStdString();
    if (each.found && !found.isEmpty()) {
      EXPECT_TRUE(found.front().contains(QLatin1String("px of empty glass"))) << found.front().toStdString();
    }
  }
  // A view as tall as its sheet, its content running on past its edge, its
  // lowest row shown partly under a fade: no band. So too under a long fade
  // (its line held high over a tall item), where the row under the line
  // fades on down to past the point where it still reads.
  for (const int fold : {160, 50}) {
    Sheeted full(230, fold);
    full.sheet->setGeometry(0, 20, 300, 236);
    QApplication::processEvents();
    EXPECT_TRUE(Screens::checkBands(&full.window).isEmpty())
        << "fold at " << fold << ": " << Screens::checkBands(&full.window).join("; ").toStdString();
  }
}

// A heading that stands whole above the fold with the row it heads under
// it is alone there; with that row in sight, or the heading under the fold
// with it, it is not.
TEST(ScreenChecks, AHeadingLeftAloneAtTheFoldIsFound) {
  looptest::testApp();
  struct Case {
    const char* what;
    int view;
    bool found;
  };
  // The heading is the row at 112 (to 152); the row it heads starts at 168.
  const Case cases[] = {
      {"the edge between the heading and its row", 160, true},
      {"the heading's row in sight", 220, false},
      {"both under the edge", 104, false},
  };
  for (const Case& each : cases) {
    Sheeted sheeted(each.view, std::nullopt, true);
    const QStringList found = Screens::checkHeadings(&sheeted.window);
    if (!each.found) {
      EXPECT_TRUE(found.isEmpty()) << each.what << ": " << found.join("; ").toStdString();
    } else {
      ASSERT_EQ(found.size(), 1) << each.what << ": " << found.join("; ").toStdString();
      EXPECT_TRUE(found.front().contains(QLatin1String("QLabel \"SECTION\" stands at the edge")))
          << found.front().toStdString();
    }
  }
}

// A main action under the view's edge is out of sight; in sight, or the
// action of a part of the page that is itself out of sight, it is not. The
// focus is judged the same way.
TEST(ScreenChecks, AMainActionOrTheFocusOutOfSightIsFound) {
  looptest::testApp();
  for (const int view : {104, 220}) {
    Sheeted sheeted(view);
    QWidget* action = sheeted.rows[3];  // the button at 168
    Scrolling::markMainAction(action);
    const QStringList found = Screens::checkMainActions(&sheeted.window);
    if (view < 168) {
      ASSERT_EQ(found.size(), 1) << found.join("; ").toStdString();
      EXPECT_TRUE(found.front().contains(QLatin1String("the main action QPushButton \"Press 3\" is out of sight")))
          << found.front().toStdString();
    } else {
      EXPECT_TRUE(found.isEmpty()) << found.join("; ").toStdString();
    }
  }
  {
    // The action of a part of the page: held in sight while the part is.
    Sheeted sheeted(104);
    Scrolling::markMainAction(sheeted.rows[3], sheeted.rows[4]);
    EXPECT_TRUE(Screens::checkMainActions(&sheeted.window).isEmpty()) << "its part is out of sight too";
    Scrolling::markMainAction(sheeted.rows[3], sheeted.rows[0]);
    EXPECT_EQ(Screens::checkMainActions(&sheeted.window).size(), 1) << "its part is in sight";
  }
  for (const int view : {104, 220}) {
    Sheeted sheeted(view);
    sheeted.window.activateWindow();
    QApplication::setActiveWindow(&sheeted.window);
    sheeted.rows[3]->setFocusPolicy(Qt::StrongFocus);
    sheeted.rows[3]->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QStringList found = Screens::checkFocus(&sheeted.window, QStringLiteral("after a Tab"));
    EXPECT_EQ(found.isEmpty(), view > 168) << view << ": " << found.join("; ").toStdString();
  }
}

// A plate's frame against its frame in an earlier state of the page: held
// is no finding; grown, shrunk or moved is one, saying by how much.
TEST(ScreenChecks, APlateThatMovesAsItsContentChangesIsFound) {
  const std::vector<QRect> was{QRect(40, 52, 520, 739)};
  EXPECT_TRUE(Screens::checkPlatesHeld(was, was, "after", "before").isEmpty());
  struct Case {
    const char* what;
    QRect now;
    const char* says;
  };
  const Case cases[] = {
      {"its bottom risen as a line came", QRect(40, 52, 520, 705), "its top moved 0 px, its bottom -34"},
      {"grown", QRect(40, 52, 520, 760), "its bottom 21"},
      {"moved down whole", QRect(40, 60, 520, 739), "its top moved 8 px"},
  };
  for (const Case& each : cases) {
    const QStringList found = Screens::checkPlatesHeld(was, {each.now}, "after", "before");
    ASSERT_EQ(found.size(), 1) << each.what;
    EXPECT_TRUE(found.front().contains(QLatin1String(each.says))) << each.what << ": " << found.front().toStdString();
    EXPECT_TRUE(found.front().startsWith(QLatin1String("after's plate"))) << found.front().toStdString();
  }
  EXPECT_EQ(Screens::checkPlatesHeld(was, {}, "after", "before").size(), 1) << "a plate gone";
}

// A ground of one shade with a soft shadow under a plate, as a window
// shows one, at `scale` device pixels a point. The shadow darkens the
// ground by up to `depth` levels and fades over about three times `soft`
// points past the plate; `cut` (points), when given, is the box outside
// which it was lost, as a shadow drawn into too small a picture is.
// The plate has an edge a shade darker than its fill.
QImage shadowed(QSize size, QRectF plate, int scale, std::optional<QRectF> cut = std::nullopt, double soft = 10,
                double depth = 40) {
  QImage picture(size * scale, QImage::Format_RGB32);
  picture.setDevicePixelRatio(scale);
  const QColor ground(232, 236, 240);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QPointF at((x + 0.5) / scale, (y + 0.5) / scale);
      const QRectF cast = plate.translated(0, 6);
      const double dx = std::max({cast.left() - at.x(), 0.0, at.x() - cast.right()});
      const double dy = std::max({cast.top() - at.y(), 0.0, at.y() - cast.bottom()});
      double shade = std::exp(-(dx * dx + dy * dy) / (2 * soft * soft));
      if (cut && !cut->contains(at)) shade = 0;
      const double keep = 1 - depth * shade / 255;
      QColor colour(int(ground.red() * keep), int(ground.green() * keep), int(ground.blue() * keep));
      if (plate.contains(at))
        colour = plate.adjusted(1, 1, -1, -1).contains(at) ? QColor(250, 250, 252) : QColor(200, 204, 210);
      picture.setPixel(x, y, colour.rgb());
    }
  }
  return picture;
}

TEST(ScreenChecks, ShadowsCutByAStraightEdgeAreFound) {
  struct Case {
    const char* what;
    QImage picture;
    std::vector<QRect> surfaces;
    const char* found;  // words of the finding, or none
  };
  const QRectF mark(60, 40, 52, 52);
  const QRect markFrame = mark.toRect();
  // The frame the mark was drawn in, too small for its shadow.
  const QRectF box = mark.adjusted(-8, -8, 8, 14);
  const QRect boxFrame = box.toRect();
  const QRect roomy = mark.adjusted(-40, -40, 40, 40).toRect();
  const Case cases[] = {
      {"a shadow that fades out", shadowed(QSize(200, 180), mark, 1), {markFrame, roomy}, nullptr},
      {"a shadow that fades out, at 2x", shadowed(QSize(200, 180), mark, 2), {markFrame, roomy}, nullptr},
      {"a shallow, wide shadow that fades out",
       shadowed(QSize(260, 220), mark, 1, std::nullopt, 24, 24),
       {markFrame},
       nullptr},
      {"a shadow cut into the box it was drawn in",
       shadowed(QSize(200, 180), mark, 1, box),
       {markFrame, boxFrame},
       "cut by a straight line"},
      {"a shadow cut into the box it was drawn in, at 2x",
       shadowed(QSize(200, 180), mark, 2, box),
       {markFrame, boxFrame},
       "cut by a straight line"},
      {"a shadow cut into a box no widget frames", shadowed(QSize(200, 180), mark, 1, box), {markFrame}, nullptr},
      {"a shadow cut by the picture's bottom edge",
       shadowed(QSize(200, 104), mark, 1),
       {markFrame},
       "cut by its own edge"},
      {"a shadow cut by the picture's bottom edge, at 2x",
       shadowed(QSize(200, 104), mark, 2),
       {markFrame},
       "cut by its own edge"},
  };
  for (const Case& each : cases) {
    const QStringList found = Screens::checkShadows(each.picture, QStringLiteral("picture"), each.surfaces);
    if (!each.found) {
      EXPECT_TRUE(found.isEmpty()) << each.what << ": " << found.join("; ").toStdString();
    } else {
      EXPECT_FALSE(found.isEmpty()) << each.what;
      for (const QString& finding : found)
        EXPECT_TRUE(finding.contains(QLatin1String(each.found))) << each.what << ": " << finding.toStdString();
    }
  }
}

TEST(ScreenChecks, AFadeAtTheEdgeInABlurIsNoShadowCut) {
  // Under a bubble the page shows blurred, and a blur fades what it shows
  // towards the picture's edge as a shadow cut there would.
  const QRectF mark(60, 40, 52, 52);
  for (const int scale : {1, 2}) {
    const QImage picture = shadowed(QSize(200, 104), mark, scale);
    const std::vector<QRect> frames{mark.toRect()};
    EXPECT_FALSE(Screens::checkShadows(picture, QStringLiteral("bare"), frames).isEmpty()) << scale;
    EXPECT_TRUE(
        Screens::checkShadows(picture, QStringLiteral("blurred"), frames, {}, {QRect(0, 0, 200, 104)}).isEmpty())
        << scale;
    // A blur elsewhere in the picture excuses nothing at the edge.
    EXPECT_FALSE(
        Screens::checkShadows(picture, QStringLiteral("blurred above"), frames, {}, {QRect(0, 0, 200, 50)}).isEmpty())
        << scale;
  }
}

// `picture` with a fold's fade over `band` (logical), as FoldFade draws
// one: clear at the band's top, whole `glass` at its bottom edge.
QImage veiled(const QImage& picture, QRect band, QColor glass) {
  QImage out = picture.copy();
  const int scale = int(std::lround(picture.devicePixelRatio()));
  const QRect device(band.topLeft() * scale, band.size() * scale);
  for (int y = device.top(); y <= device.bottom(); ++y) {
    const double keep = FoldFade::opacity(double(y - device.top()) / device.height());
    for (int x = device.left(); x <= device.right(); ++x) {
      const QColor under = QColor::fromRgb(out.pixel(x, y));
      const auto mix = [&](int a, int b) { return int(std::lround(a * keep + b * (1 - keep))); };
      out.setPixel(
          x, y,
          qRgb(mix(under.red(), glass.red()), mix(under.green(), glass.green()), mix(under.blue(), glass.blue())));
    }
  }
  return out;
}

TEST(ScreenChecks, UnderAFoldsFadeOnlyAShadowCutWithoutTheFadeIsFound) {
  const QColor glass(236, 236, 236);
  for (const int scale : {1, 2}) {
    // A card's white under a fold, a switch's flat grey track ending 6
    // points above the view's edge: the fade greys the track towards its
    // own lower edge, which then reads as a shadow cut there.
    QImage card(QSize(160, 100) * scale, QImage::Format_RGB32);
    card.setDevicePixelRatio(scale);
    card.fill(Qt::white);
    const QRect track(40, 30, 40, 22);
    {
      QPainter painter(&card);
      painter.fillRect(track, QColor(205, 205, 205));
    }
    const QRect band(0, 30, 160, 28);
    const QImage faded = veiled(card, band, glass);
    const std::vector<QRect> frames{track};
    EXPECT_FALSE(Screens::checkShadows(faded, QStringLiteral("fade unknown"), frames).isEmpty())
        << scale << ": the fade's gradient ends on the track's edge";
    const QStringList fadeAlone = Screens::checkShadows(faded, QStringLiteral("switch"), frames, {}, {}, card, {band});
    EXPECT_TRUE(fadeAlone.isEmpty()) << scale << ": " << fadeAlone.join("; ").toStdString();

    // A shadow cut into the box it was drawn in, under the same fade: cut
    // without it too, it is found.
    const QRectF mark(60, 20, 40, 20);
    const QRectF box = mark.adjusted(-8, -8, 8, 14);
    const QImage cut = shadowed(QSize(160, 100), mark, scale, box);
    const QRect under(0, int(mark.bottom()) - 2, 160, 40);
    const std::vector<QRect> boxed{mark.toRect(), box.toRect()};
    const QStringList stillCut = Screens::checkShadows(veiled(cut, under, glass), QStringLiteral("cut"), boxed, {}, {},
                                                       cut, {under});
    EXPECT_FALSE(stillCut.isEmpty()) << scale << ": a shadow cut under a fade";
  }
}

TEST(ScreenChecks, SurfacesOverAShadowOrOnTheGroundAreNoShadowsCut) {
  // A card lying on the shadow of the plate above it: the shadow stops at
  // the card's top edge, outside its frame.
  const QRectF plate(40, 50, 140, 40);
  QImage stacked = shadowed(QSize(220, 200), plate, 1);
  const QRect card(40, 100, 140, 50);
  for (int y = card.top(); y <= card.bottom(); ++y)
    for (int x = card.left(); x <= card.right(); ++x) stacked.setPixel(x, y, QColor(252, 252, 253).rgb());
  const QStringList onShadow = Screens::checkShadows(stacked, QStringLiteral("stacked"), {plate.toRect(), card});
  EXPECT_TRUE(onShadow.isEmpty()) << onShadow.join("; ").toStdString();

  // A flat panel on the ground: its edge is a step on a straight line, but
  // nothing fades towards it.
  QImage flat(200, 160, QImage::Format_RGB32);
  flat.fill(QColor(232, 236, 240));
  const QRect panel(30, 40, 140, 80);
  for (int y = panel.top(); y <= panel.bottom(); ++y)
    for (int x = panel.left(); x <= panel.right(); ++x) flat.setPixel(x, y, QColor(212, 216, 220).rgb());
  const QStringList onFlat = Screens::checkShadows(flat, QStringLiteral("flat"), {panel});
  EXPECT_TRUE(onFlat.isEmpty()) << onFlat.join("; ").toStdString();

  // A tinted button whose fill lightens towards its straight top edge, as
  // a glassy fill does: a colour, not the ground darkened.
  QImage tinted(200, 160, QImage::Format_RGB32);
  tinted.fill(QColor(232, 236, 240));
  const QRect button(40, 60, 120, 40);
  for (int y = button.top(); y <= button.bottom(); ++y) {
    const int lift = std::max(0, 12 - 2 * (y - button.top()));
    for (int x = button.left(); x <= button.right(); ++x)
      tinted.setPixel(x, y, QColor(120 + lift, 170 + lift, 210 + lift).rgb());
  }
  const QStringList onTint = Screens::checkShadows(tinted, QStringLiteral("tinted"), {button});
  EXPECT_TRUE(onTint.isEmpty()) << onTint.join("; ").toStdString();

  // A pale pipe whose edge lies along a frame's: a flat band, the level its
  // rounding moves it by no fading.
  QImage piped(200, 160, QImage::Format_RGB32);
  piped.fill(QColor(232, 232, 232));
  for (int y = 20; y < 140; ++y)
    for (int x = 36; x < 48; ++x) piped.setPixel(x, y, (x < 39 ? QColor(221, 223, 216) : QColor(221, 223, 215)).rgb());
  const QStringList onPipe = Screens::checkShadows(piped, QStringLiteral("piped"), {QRect(36, 20, 120, 120)});
  EXPECT_TRUE(onPipe.isEmpty()) << onPipe.join("; ").toStdString();

  // A ground that lightens steadily towards the bottom, to the picture's
  // edge: a backdrop's gradient, not a shadow cut short.
  QImage gradient(200, 160, QImage::Format_RGB32);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 200; ++x) gradient.setPixel(x, y, QColor(220 + y / 8, 220 + y / 8, 224 + y / 8).rgb());
  const QStringList onGradient = Screens::checkShadows(gradient, QStringLiteral("gradient"), {});
  EXPECT_TRUE(onGradient.isEmpty()) << onGradient.join("; ").toStdString();
}

// A pipe whose left edge lies along a frame's left edge, as one that runs
// through a card's glow room and turns away inside the frame's reach
// does: the pipe darker than the ground by a step and growing darker
// across itself, like a shadow cut at the edge.
QImage piped(QSize size, QRect pipe) {
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(QColor(232, 236, 240));
  for (int y = pipe.top(); y <= pipe.bottom(); ++y)
    for (int x = pipe.left(); x <= pipe.right(); ++x) {
      const double keep = 1 - (12 + 2.0 * (x - pipe.left())) / 255;
      picture.setPixel(x, y, QColor(int(232 * keep), int(236 * keep), int(240 * keep)).rgb());
    }
  return picture;
}

TEST(ScreenChecks, APipesEdgeAlongAFrameIsNoShadowCutWhereTheBackdropDrewIt) {
  const QRect pipe(58, 40, 8, 80);
  const QRect card(58, 30, 120, 100);
  const QImage onPipe = piped(QSize(200, 160), pipe);
  const QRectF mark(60, 40, 52, 52);
  const QRectF box = mark.adjusted(-8, -8, 8, 14);
  const QImage cut = shadowed(QSize(200, 180), mark, 1, box);
  QImage ground(200, 180, QImage::Format_RGB32);
  ground.fill(QColor(232, 236, 240));
  struct Case {
    const char* what;
    QImage picture;
    std::vector<QRect> surfaces;
    QImage backdrop;
    bool found;
  };
  const Case cases[] = {
      // Alone, the picture cannot tell the pipe from a cut shadow...
      {"a pipe's edge along a frame, no backdrop given", onPipe, {card}, {}, true},
      // ...but the ground drew that edge before the card lay on it.
      {"a pipe's edge along a frame the backdrop drew", onPipe, {card}, onPipe, false},
      {"a shadow cut into its box, over a flat backdrop", cut, {mark.toRect(), box.toRect()}, ground, true},
      {"a shadow cut into its box, a pipe elsewhere on the backdrop",
       cut,
       {mark.toRect(), box.toRect()},
       piped(QSize(200, 180), QRect(150, 10, 8, 160)),
       true},
  };
  for (const Case& each : cases) {
    const QStringList found = Screens::checkShadows(each.picture, QStringLiteral("picture"), each.surfaces,
                                                    each.backdrop);
    EXPECT_EQ(!found.isEmpty(), each.found) << each.what << ": " << found.join("; ").toStdString();
  }
}

// A plate on its scheme's flat ground, with the plate's own shadow or
// none, at `scale`; `ground` gets the ground alone.
QImage plateOnGround(QSize size, const QRect& plate, ColorScheme scheme, bool cast, int scale, QImage& ground) {
  ground = QImage(size * scale, QImage::Format_RGB32);
  ground.setDevicePixelRatio(scale);
  ground.fill(Theme::ground(scheme));
  QImage picture = ground.copy();
  picture.setDevicePixelRatio(scale);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const PlateShape shape;
  if (cast) SurfacePaint::plateShadow(painter, QRectF(plate), shape, SurfacePaint::PlateInputs{.scheme = scheme});
  painter.fillPath(shape.path(QRectF(plate)), Theme::plateSolid(scheme));
  return picture;
}

TEST(ScreenChecks, APlateThatCastsNoShadowIsFound) {
  looptest::testApp();
  const QSize size(600, 700);
  const QRect plate(40, 50, 520, 600);
  struct Case {
    ColorScheme scheme;
    int scale;
  };
  for (const Case& each : {Case{ColorScheme::light, 1}, Case{ColorScheme::light, 2}, Case{ColorScheme::dark, 1},
                           Case{ColorScheme::dark, 2}}) {
    const std::string what = std::string(each.scheme == ColorScheme::light ? "light" : "dark") + " at " +
                             std::to_string(each.scale) + "x";
    QImage ground;
    const QImage cast = plateOnGround(size, plate, each.scheme, true, each.scale, ground);
    const QStringList sound = Screens::checkCast(cast, QStringLiteral("picture"), plate, ground);
    EXPECT_TRUE(sound.isEmpty()) << what << ": " << sound.join("; ").toStdString();
    const QImage bare = plateOnGround(size, plate, each.scheme, false, each.scale, ground);
    const QStringList found = Screens::checkCast(bare, QStringLiteral("picture"), plate, ground);
    ASSERT_EQ(found.size(), 1) << what;
    EXPECT_TRUE(found.front().contains(QLatin1String("casts no shadow")))
        << what << ": " << found.front().toStdString();
    // The cut-shadow check alone passes the same picture: nothing drawn,
    // nothing cut.
    EXPECT_TRUE(Screens::checkShadows(bare, QStringLiteral("picture"), {plate}, ground).isEmpty()) << what;
  }
}

}  // namespace
