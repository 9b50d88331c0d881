#pragma once
// The tour's camera: the event loop run until a window holds still, its
// picture taken with whatever stands over it, saved and, checking,
// measured; and the tour that shoots each screen in light and dark.

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "seams/timeline.hpp"
#include "shell/bramblecot_app.hpp"
#include "visual/animation.hpp"
#include "visual/testing/event_loop_waits.hpp"

class QWidget;

namespace ScreenTour {

// Runs the event loop for `ms` milliseconds, and a few turns at least.
void run(int ms);

using looptest::spinUntil;

// The windows that stand over `window`: its sheets, alerts and menus.
std::vector<QWidget*> over(QWidget* window);

// How long the views may take to come to rest: far past the longest
// motion of the app (a second or so), even on a machine that leaves this
// process a sliver of a core; only a view that never rests reaches it.
inline constexpr int restLimitMs = 30'000;

// The picture of `window` once the views are at rest (rest_wait.hpp). A
// wait that does not come to rest is a failure of its own, naming what
// still moved.
QImage settle(QWidget* window);

// How many waits have not come to rest so far.
int unrestedWaits();

class Tour {
 public:
  // `suffix` ends every picture's name: "@2x" for a run at twice the pixels.
  // `workArea`: the height the desktop leaves the windows, when not the
  // screen's whole height.
  Tour(QString dir, bool checking, QString suffix, std::optional<int> workArea = std::nullopt)
      : dir_(std::move(dir)), checking_(checking), suffix_(std::move(suffix)), area_(workArea) {}

  const QString& scheme() const { return scheme_; }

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

  // Saves the screen in the scheme worn and, checking, measures it: at the
  // work area's height, and its folds again at each height of `workAreas`
  // under it that the window would be shorter at.
  void shoot(const QString& name, QWidget* window, bool backdrop = false);
  // Saves the screen in the scheme worn and, checking, measures only what
  // the edges of its views do to it at rest (foldsOf), at the height it
  // has.
  void shootFolds(const QString& name, QWidget* window);
  // Shoots the screen as a work area `height` high leaves its window (the
  // picture named NAME-HEIGHT-SCHEME), then gives the window its frame back.
  void shootIn(int height, const QString& name, QWidget* window, bool backdrop = false);

  // Checking: puts the keyboard's focus on `first`, in a work area `height`
  // high, and presses Tab `presses` times; each stop of the focus must be
  // whole in sight above every fold once the window is at rest. The window
  // is given its frame back afterwards.
  void walkFocus(const QString& name, QWidget* window, QWidget* first, int presses, int height);

  // The frames of the plates seen in `window`, in its coordinates.
  static std::vector<QRect> plates(QWidget* window);
  // Checking: a finding for each plate of `window` whose frame is not the
  // one it had in `before` (plates() of the same page in its state `was`).
  void holdsPlates(const QString& name, const QString& was, const std::vector<QRect>& before, QWidget* window);

  // The heights a desktop's work area may have (its panels take the rest
  // of the 900 of the screen), short of the screen's own.
  static constexpr int workAreas[] = {600, 700, 800, 820, 840, 860};

  // Something the tour could not reach: always a failure.
  void missed(const QString& what) {
    std::printf("  MISSED: %s\n", qPrintable(what));
    ++failed_;
  }

  int finish() const {
    const int failed = failed_ + unrestedWaits();
    if (checking_) std::printf("%d finding(s)\n", failed);
    return failed ? 1 : 0;
  }

 private:
  void note(const QStringList& findings, const QString& where = {}) {
    for (const QString& finding : findings) {
      std::printf("  FAILED: %s%s\n", qPrintable(where), qPrintable(finding));
      ++failed_;
    }
  }
  // The folds of `window` and what stands over it, measured with the work
  // area `height` high, the window fitted to it.
  void foldsAt(int height, QWidget* window);
  // What the edges of `window`'s views do to it at rest (fold_check.hpp):
  // cuts, empty bands, headings left alone and main actions out of sight.
  void foldsOf(QWidget* window, const QString& where = {});
  // Fits `window` to a work area `height` high (none: the screen's whole
  // height) and lets it come to rest; whether that changed its frame.
  bool fitTo(std::optional<int> height, QWidget* window);
  // Gives the work area `area` back, and `window` its frame in it.
  void giveBack(std::optional<int> area, const QRect& frame, QWidget* window);

  // The tunnel list runs on past the window as long as the tunnels are
  // many, cut where the window ends as any list is; the fold's rule holds
  // for the sheets, panels and pages of set content.
  const QStringList lists{QStringLiteral("paneScroll")};
  QString dir_;
  bool checking_;
  QString suffix_;
  // The height of the work area the windows stand in now; none: the
  // screen's whole height.
  std::optional<int> area_;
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
