#include "tour.hpp"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <ctime>

#include "fold_check.hpp"
#include "rest_wait.hpp"
#include "screen_checks.hpp"
#include "tunnels/blurred.hpp"
#include "visual/backdrops.hpp"
#include "visual/bubble_view.hpp"
#include "visual/fold_fade.hpp"
#include "visual/plate_view.hpp"
#include "visual/screen_room.hpp"

namespace ScreenTour {

namespace {

// Draws `each` (a window standing over another) at `at`: only where its
// mask lets it be, as a window with round corners shows.
void drawOver(QPainter& painter, QPoint at, QWidget* each) {
  painter.save();
  if (!each->mask().isEmpty()) painter.setClipRegion(each->mask().translated(at));
  painter.drawImage(at, each->grab().toImage());
  painter.restore();
}

// What a user sees of `window`: its own picture with its sheets, alerts and
// menus where they stand.
QImage picture(QWidget* window) {
  QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QPainter painter(&image);
  const QPoint origin = window->mapToGlobal(QPoint(0, 0));
  for (QWidget* each : over(window)) drawOver(painter, each->mapToGlobal(QPoint(0, 0)) - origin, each);
  return image;
}

// The window's grounds alone, where `like` (its picture) has them: their
// gradient and pipes without anything that lies on them.
QImage groundsAlone(QWidget* window, const QImage& like) {
  QImage bare(like.size(), QImage::Format_RGB32);
  bare.setDevicePixelRatio(like.devicePixelRatio());
  bare.fill(Qt::black);
  QPainter painter(&bare);
  for (Ground* ground : window->findChildren<Ground*>())
    if (ground->isVisible()) ground->render(&painter, ground->mapTo(window, QPoint(0, 0)), QRegion(), {});
  return bare;
}

// `inside` (the picture of `window`) widened to hold whatever stands over
// the window whole, a menu that runs past its edge too, on the screen's
// grey: the picture saved for people to look at.
QImage pictureOverall(QWidget* window, const QImage& inside) {
  const QPoint origin = window->mapToGlobal(QPoint(0, 0));
  QRect all(origin, window->size());
  for (QWidget* each : over(window)) all |= QRect(each->mapToGlobal(QPoint(0, 0)), each->size());
  if (all.size() == window->size()) return inside;
  QImage image(all.size() * inside.devicePixelRatio(), QImage::Format_RGB32);
  image.setDevicePixelRatio(inside.devicePixelRatio());
  image.fill(QColor(128, 128, 128));
  QPainter painter(&image);
  painter.drawImage(origin - all.topLeft(), inside);
  for (QWidget* each : over(window)) drawOver(painter, each->mapToGlobal(QPoint(0, 0)) - all.topLeft(), each);
  return image;
}

// The bands under the folds' fades in `window` and the windows over it, in
// the picture's coordinates, and the picture drawn without those fades
// (none when no fade shows).
struct Veils {
  std::vector<QRect> bands;
  QImage unveiled;
};
Veils unveil(QWidget* window) {
  Veils veils;
  std::vector<QWidget*> hidden;
  const QPoint origin = window->mapToGlobal(QPoint(0, 0));
  std::vector<QWidget*> windows = over(window);
  windows.push_back(window);
  for (QWidget* each : windows)
    for (FoldFade* fade : each->findChildren<FoldFade*>()) {
      if (!fade->isVisible()) continue;
      veils.bands.emplace_back(fade->mapToGlobal(QPoint(0, 0)) - origin, fade->size());
      hidden.push_back(fade);
    }
  if (hidden.empty()) return veils;
  // Hidden for one picture taken at once: nothing runs between.
  for (QWidget* fade : hidden) fade->hide();
  veils.unveiled = picture(window);
  for (QWidget* fade : hidden) fade->show();
  return veils;
}

}  // namespace

void run(int ms) {
  QElapsedTimer timer;
  timer.start();
  QTimer beat;
  beat.start(10);
  // A turn of the loop takes only what was posted before it began, and a
  // settling layout posts its next step as it runs: on a machine busy
  // enough to leave this process without the CPU for the whole time, the
  // time alone could pass in one turn and two pictures of a half-settled
  // window read as a window at rest. Some turns are taken whatever the time.
  for (int turns = 0; turns < 8 || timer.elapsed() < ms; ++turns)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

std::vector<QWidget*> over(QWidget* window) {
  std::vector<QWidget*> found;
  for (QWidget* each : QApplication::topLevelWidgets()) {
    if (each == window || !each->isVisible() || !each->parentWidget()) continue;
    if (each->parentWidget()->window() == window) found.push_back(each);
  }
  return found;
}

namespace {

// The screen shot last, for a finding of a wait that followed it.
QString lastShot;
int unrested = 0;

}  // namespace

QImage settle(QWidget* window) {
  QStringList moving;
  if (!Screens::comeToRest(restLimitMs, &moving)) {
    std::printf("  FAILED: %s did not come to rest within %d s%s: still moving: %s\n",
                qPrintable(Screens::nameOf(window)), restLimitMs / 1000,
                lastShot.isEmpty() ? "" : qPrintable(QStringLiteral(" (after %1)").arg(lastShot)),
                qPrintable(moving.join(QStringLiteral("; "))));
    ++unrested;
  }
  return picture(window);
}

int unrestedWaits() { return unrested; }

void Tour::shoot(const QString& name, QWidget* window, bool backdrop) {
  // A view opened on more than it shows says so a moment, as one made
  // shorter by a smaller work area does: at rest its indicator has gone.
  const QImage image = settle(window);
  const QString screen = name + "-" + scheme_ + suffix_;
  lastShot = screen;
  pictureOverall(window, image).save(dir_ + "/" + screen + ".png");
  std::printf("%s (%.1f s of CPU so far)\n", qPrintable(screen), double(std::clock()) / CLOCKS_PER_SEC);
  if (!checking_) return;
  Screens::Look look;
  look.backdrop = backdrop;
  const QRect room = ScreenRoom::available(window->screen());
  look.availableHeight = room.height();
  note(Screens::check(window, image, look));
  note(Screens::checkPlace(window, room));
  note(Screens::checkScrollers(window));
  foldsOf(window);
  std::vector<QRect> surfaces = Screens::surfaces(window);
  for (QWidget* each : over(window)) {
    const QPoint offset = each->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
    for (const QRect& frame : Screens::surfaces(each, offset)) surfaces.push_back(frame);
  }
  const QImage grounds = groundsAlone(window, image);
  // What a blur shows of the page under a bubble or a notice.
  std::vector<QRect> blurred;
  for (Blurred* blur : window->findChildren<Blurred*>()) {
    auto* target = qobject_cast<QWidget*>(blur->parent());
    if (blur->on() && target && target->isVisible())
      blurred.push_back(QRect(target->mapTo(window, QPoint(0, 0)), target->size()));
  }
  const Veils veils = unveil(window);
  note(Screens::checkShadows(image, screen, surfaces, grounds, blurred, veils.unveiled, veils.bands));
  // Each plate that lies on a page's ground casts its shadow there.
  for (PlateView* plate : window->findChildren<PlateView*>()) {
    if (!plate->isVisible()) continue;
    QWidget* up = plate->parentWidget();
    while (up && !qobject_cast<Ground*>(up) && !qobject_cast<BubbleView*>(up)) up = up->parentWidget();
    if (!qobject_cast<Ground*>(up)) continue;
    const QRect drawn = plate->plateRect().toAlignedRect().translated(plate->mapTo(window, QPoint(0, 0)));
    note(Screens::checkCast(image, screen, drawn, grounds));
  }
  // An open bubble's glass is its ground at full strength below its band
  // too: a strip just inside its edge, beside the content, is one colour,
  // where a glass cut back shows the cards and pipes under it.
  for (BubbleView* bubble : window->findChildren<BubbleView*>()) {
    if (!bubble->isVisible() || !bubble->isOpen()) continue;
    const QRectF panel = bubble->shape().panel;
    const QRect strip(bubble->mapTo(window, QPointF(panel.left() + 2, panel.top() + 64).toPoint()),
                      QSize(6, int(panel.height()) - 64 - 32));
    if (strip.height() > 0 && Screens::spread(image, strip) > 12)
      note({QStringLiteral("%1's open glass lets what lies under it show beside %2,%3")
                .arg(Screens::describe(bubble))
                .arg(strip.x())
                .arg(strip.y())});
  }
  for (QWidget* each : over(window)) {
    Screens::Look own;
    own.availableHeight = look.availableHeight;
    const QImage alone = each->grab().toImage().convertToFormat(QImage::Format_RGB32);
    note(Screens::check(each, alone, own));
    note(Screens::checkPlace(each, room));
    note(Screens::checkScrollers(each));
    foldsOf(each);
    // A sheet belongs inside the window it stands on.
    if (qobject_cast<QDialog*>(each)) {
      const QRect sheet(each->mapToGlobal(QPoint(0, 0)), each->size());
      const QRect room(window->mapToGlobal(QPoint(0, 0)), window->size());
      if (!room.contains(sheet)) note({QStringLiteral("%1 stands outside its window").arg(Screens::describe(each))});
    }
  }
  for (const int height : workAreas)
    if (height < room.height()) foldsAt(height, window);
}

void Tour::shootFolds(const QString& name, QWidget* window) {
  const QImage image = settle(window);
  const QString screen = name + "-" + scheme_ + suffix_;
  lastShot = screen;
  pictureOverall(window, image).save(dir_ + "/" + screen + ".png");
  std::printf("%s (%.1f s of CPU so far)\n", qPrintable(screen), double(std::clock()) / CLOCKS_PER_SEC);
  if (checking_) foldsOf(window, screen + ": ");
}

void Tour::foldsOf(QWidget* window, const QString& where) {
  note(Screens::checkFolds(window, lists), where);
  note(Screens::checkBands(window, lists), where);
  note(Screens::checkHeadings(window, lists), where);
  note(Screens::checkMainActions(window), where);
}

bool Tour::fitTo(std::optional<int> height, QWidget* window) {
  const QRect was = window->geometry();
  area_ = height;
  ScreenRoom::limitHeight(height);
  ScreenRoom::place(window, was);
  if (window->geometry() == was) return false;
  settle(window);
  return true;
}

void Tour::foldsAt(int height, QWidget* window) {
  const QRect was = window->geometry();
  const std::optional<int> before = area_;
  if (fitTo(height, window)) {
    const QString where = QStringLiteral("with a work area %1 high: ").arg(height);
    foldsOf(window, where);
    for (QWidget* each : over(window)) foldsOf(each, where);
  }
  giveBack(before, was, window);
}

void Tour::giveBack(std::optional<int> area, const QRect& frame, QWidget* window) {
  fitTo(area, window);
  if (window->geometry() == frame) return;
  window->setGeometry(frame);
  settle(window);
}

void Tour::shootIn(int height, const QString& name, QWidget* window, bool backdrop) {
  // A tour in a work area as short or shorter has it already.
  if (area_ && height >= *area_) return;
  const QRect was = window->geometry();
  const std::optional<int> before = area_;
  fitTo(height, window);
  shoot(QStringLiteral("%1-%2").arg(name).arg(height), window, backdrop);
  giveBack(before, was, window);
}

void Tour::walkFocus(const QString& name, QWidget* window, QWidget* first, int presses, int height) {
  if (!checking_) return;
  const QRect was = window->geometry();
  const std::optional<int> before = area_;
  if (!area_ || height < *area_) fitTo(height, window);
  const QString where = QStringLiteral("%1-%2-%3%4 (Tab): ").arg(name).arg(height).arg(scheme_, suffix_);
  // The keys go to the window in front, as a user's would.
  window->activateWindow();
  spinUntil([&] { return QApplication::activeWindow() == window; }, 2000);
  first->setFocus(Qt::TabFocusReason);
  settle(window);
  note(Screens::checkFocus(window, QStringLiteral("on its first stop")), where);
  for (int press = 1; press <= presses; ++press) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) break;
    QTest::keyClick(focus, Qt::Key_Tab);
    settle(window);
    note(Screens::checkFocus(window, QStringLiteral("after %1 Tab(s)").arg(press)), where);
  }
  giveBack(before, was, window);
}

std::vector<QRect> Tour::plates(QWidget* window) {
  std::vector<QRect> found;
  for (PlateView* plate : window->findChildren<PlateView*>())
    if (Screens::seen(plate, window))
      found.push_back(plate->plateRect().toAlignedRect().translated(plate->mapTo(window, QPoint(0, 0))));
  return found;
}

void Tour::holdsPlates(const QString& name, const QString& was, const std::vector<QRect>& before, QWidget* window) {
  if (checking_) note(Screens::checkPlatesHeld(before, plates(window), name + "-" + scheme_ + suffix_, was));
}

AheadTimeline appTime;

}  // namespace ScreenTour
