/*
 * Registers gallery pages that draw the status panel and the status button in fixed states. The
 * panel pages build tunnel readings with the helpers below and give the panel one reading before
 * it is shown and another after. They then advance a stepped timeline whose wall clock is held at
 * a fixed moment, so ages and samples stay the same on every page. The button pages paint the
 * status bars inside a bubble straight onto a painter, either at rest or partway through the wave.
 */
#include "status/gallery_pages.hpp"

#include <chrono>

#include <QApplication>

#include "status/status_bars.hpp"
#include "status/status_panel.hpp"
#include "visual/bubble.hpp"
#include "visual/surface_paint.hpp"

namespace {

// Seconds on the wall clock, used as the gallery's fixed now for tunnel ages and sample times.
constexpr std::uint64_t now = 1'760'000'000;
// Its wall clock is held at `now` for each page, so the ages shown stay
// those of the page whatever was drawn before it.
Motion::SteppedTimeline& stillTimeline() {
  // Static, so every panel page shares this one timeline; only its wall clock is reset on each
  // call.
  static Motion::SteppedTimeline timeline;
  timeline.setWall(seams::Instant(std::chrono::seconds(now)));
  return timeline;
}

TunnelReading tunnel(std::string id, std::string label, std::int64_t slot, bool wanted, bool up, std::uint64_t rx,
                     std::uint64_t tx) {
  TunnelReading r;
  r.id = std::move(id);
  r.label = std::move(label);
  r.slot = slot;
  r.wanted = wanted;
  r.up = up;
  r.rxBytes = rx;
  r.txBytes = tx;
  // Only a tunnel that is up gets latency, loss and a start time. Slot 1 shows 25 ms and 0.1%, and
  // a start 3 h 10 min before now reads "3h 10m".
  if (up) {
    r.latencyMs = 24 + slot;
    r.lossPermil = slot;
    r.upSince = Date(Date::duration(double(now - 3 * 3600 - 600)));
  }
  return r;
}

Transfer hourOfSamples(int seed) {
  std::vector<Transfer::Sample> samples;
  std::uint64_t rx = 0, tx = 0;
  for (int s = 0; s < 120; ++s) {
    // Totals are cumulative. At s = 0 with seed 1: (0 + 11) % 23 = 11 gives 99,000, plus 400,000
    // because 0 % 17 == 0, plus the 40,000 base, for 539,000. Every 17th sample carries that
    // burst.
    rx += 40'000 + static_cast<std::uint64_t>(((s * 37 + seed * 11) % 23) * 9000 + (s % 17 == 0 ? 400'000 : 0));
    tx += 6'000 + static_cast<std::uint64_t>(((s * 13 + seed) % 11) * 2500);
    // 120 samples, 30 s apart, cover the hour up to now: the first at now − 3600, the last at now
    // − 30.
    samples.push_back({now - 3600 + static_cast<std::uint64_t>(s) * 30, rx, tx});
  }
  return *Transfer::of(samples);
}

std::unique_ptr<QWidget> panelWith(const StatusReading& first, const StatusReading& then, ColorScheme scheme) {
  auto panel = std::make_unique<StatusPanel>([] {}, nullptr, stillTimeline());
  panel->setScheme(scheme);
  panel->setReading(first);
  panel->resize(560, 560);
  // The panel can be shown and laid out without a window appearing on screen.
  panel->setAttribute(Qt::WA_DontShowOnScreen);
  panel->show();
  // The second reading arrives after show, so the panel handles it as a change from the first; in
  // the summary page, Home goes from up to off.
  panel->setReading(then);
  // Let the spots settle a little from their seeds.
  stillTimeline().advance(2);
  // Lets the events queued by the new reading and the advance run before the widget is returned.
  QApplication::processEvents();
  return panel;
}

}  // namespace

void registerStatusGallery(std::vector<GalleryPage>& pages) {
  pages.push_back({"status-panel-quiet", QSize(560, 420), {}, [](ColorScheme scheme) {
                     // A single tunnel, neither wanted nor up, with no traffic.
                     const StatusReading quiet{{tunnel("wg0", "Home", 0, false, false, 0, 0)}};
                     return panelWith(quiet, quiet, scheme);
                   }});
  pages.push_back({"status-panel-summary", QSize(560, 700), {}, [](ColorScheme scheme) {
                     TunnelReading office = tunnel("wg0", "Office", 0, true, true, 1'840'000'000, 212'000'000);
                     office.flow = std::make_shared<const Transfer>(hourOfSamples(1));
                     TunnelReading amsterdam = tunnel("wg1", "Amsterdam", 1, true, true, 620'000'000, 41'000'000);
                     amsterdam.flag = "\U0001F1F3\U0001F1F1";
                     amsterdam.flow = std::make_shared<const Transfer>(hourOfSamples(2));
                     TunnelReading lab = tunnel("wg2", "Lab", 2, true, false, 0, 0);
                     TunnelReading home = tunnel("wg3", "Home", 3, true, true, 90'000'000, 9'000'000);
                     const StatusReading first{{office, amsterdam, lab, home}};
                     // The same id wg3, now neither wanted nor up, with its byte counts unchanged.
                     TunnelReading homeOff = tunnel("wg3", "Home", 3, false, false, 90'000'000, 9'000'000);
                     const StatusReading then{{office, amsterdam, lab, homeOff}};
                     return panelWith(first, then, scheme);
                   }});
  // Each tuple gives a page name, a wave position and whether the bars are live: 0.0 and still at
  // rest, 0.9 and moving mid-wave.
  for (const auto& [name, t, moving] :
       {std::tuple{"status-button-rest", 0.0, false}, std::tuple{"status-button-wave", 0.9, true}}) {
    // Copied into plain locals so the painting lambda captures them by value.
    const double at = t;
    const bool live = moving;
    pages.push_back({name,
                     QSize(120, 120),
                     [at, live](QPainter& painter, ColorScheme scheme) {
                       // A fresh timeline and bubble state on each paint, so the button is always
                       // drawn from their initial state.
                       Motion::SteppedTimeline timeline;
                       BubbleState state(timeline);
                       Shaped shape;
                       shape.origin = QPointF(60, 60);
                       shape.panel = QRectF(0, 0, 0, 0);
                       const BarMetrics m = BarMetrics::of(Bubbling::side * 0.42);
                       SurfacePaint::bubble(painter, shape, QPointF(0.5, 0.5), 0, state, 0, scheme,
                                            [&](QPainter& p, const QRectF& disc) {
                                              // A square of side m.box, centred on the disc the
                                              // bubble paints into.
                                              const QRectF square(disc.center().x() - m.box / 2,
                                                                  disc.center().y() - m.box / 2, m.box, m.box);
                                              StatusBarsView::paint(p, square, m, Theme::accent(scheme), live, at);
                                            });
                     },
                     {}});
  }
}
