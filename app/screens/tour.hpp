#pragma once
// The tour's camera: the event loop run until a window holds still, its
// picture taken with whatever stands over it, saved and, checking,
// measured; and the tour that shoots each screen in light and dark.

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "seams/timeline.hpp"
#include "shell/bramblecot_app.hpp"
#include "visual/animation.hpp"
#include "visual/testing/event_loop_waits.hpp"

class QWidget;

namespace ScreenTour {

// Runs the event loop for `ms` milliseconds.
void run(int ms);

using looptest::spinUntil;

// The windows that stand over `window`: its sheets, alerts and menus.
std::vector<QWidget*> over(QWidget* window);

// Runs the event loop until every motion has ended and the window holds
// still (answers arrive), and gives its picture then. Stillness is two
// rounds alike, each after the event loop has run, in both the picture
// and the widgets' places: a motion that starts late or runs slow on a
// loaded machine can look still for a moment, and its view be shot
// half-way. One picture can take seconds under the sanitizers at twice the
// pixels, so the limit counts rounds as well as time, and a screen that
// never holds still (live figures) is shot after the event loop has run
// once more, when every short motion has reached its end.
QImage settle(QWidget* window);

// Scrolled by the tour, an area's indicator shows a moment and then goes,
// as it would for a user who has stopped scrolling: waited out, once the
// area has moved.
void restIndicators(QWidget* window);

// A part that opens in a list or a sheet glides into sight a moment after
// it opens (once the row holding it stands), and the indicator that moved
// with it then lingers: both waited out, as by a user who watched it come.
void restAfterReveal(QWidget* window);

class Tour {
 public:
  // `suffix` ends every picture's name: "@2x" for a run at twice the pixels.
  Tour(QString dir, bool checking, QString suffix)
      : dir_(std::move(dir)), checking_(checking), suffix_(std::move(suffix)) {}

  // Wears a scheme for the screens shot from now on.
  void wear(const char* name, ThemeChoice choice) {
    scheme_ = name;
    BramblecotApp::wear(choice);
  }

  // Runs `screens` once in light and once in dark, each time from the start,
  // so every screen is built in the scheme it is shot in.
  void inBoth(const std::function<void()>& screens) {
    wear("light", ThemeChoice::light);
    screens();
    wear("dark", ThemeChoice::dark);
    screens();
  }

  // Saves the screen in the scheme worn and, checking, measures it.
  void shoot(const QString& name, QWidget* window, bool backdrop = false);

  // Something the tour could not reach: always a failure.
  void missed(const QString& what) {
    std::printf("  MISSED: %s\n", qPrintable(what));
    ++failed_;
  }

  int finish() const {
    if (checking_) std::printf("%d finding(s)\n", failed_);
    return failed_ ? 1 : 0;
  }

 private:
  void note(const QStringList& findings) {
    for (const QString& finding : findings) {
      std::printf("  FAILED: %s\n", qPrintable(finding));
      ++failed_;
    }
  }

  // The tunnel list runs on past the window as long as the tunnels are
  // many, cut where the window ends as any list is; the fold's rule holds
  // for the sheets, panels and pages of set content.
  const QStringList lists{QStringLiteral("paneScroll")};
  QString dir_;
  bool checking_;
  QString suffix_;
  QString scheme_ = "light";
  int failed_ = 0;
};

// The event loop's timeline with a wall clock the tour may move ahead, so
// the app's wall-clock spans pass without being waited out in real time.
class AheadTimeline final : public seams::Timeline {
 public:
  double now() const override { return Motion::eventLoop().now(); }
  seams::Instant wall() const override { return Motion::eventLoop().wall() + ahead; }
  std::unique_ptr<seams::Ticket> after(double seconds, seams::Job fire) override {
    return Motion::eventLoop().after(seconds, std::move(fire));
  }
  void later(seams::Seconds delay, seams::Job job) override { Motion::eventLoop().later(delay, std::move(job)); }
  seams::Instant::duration ahead{};
};
extern AheadTimeline appTime;

}  // namespace ScreenTour
