// The status bubble over the real Daemon model and the harness daemon, fed
// and polled by the pane's model as the pane does: clicking the status
// button asks the daemon for the hour of history of the asked tunnels, and
// their rows draw sparklines from what the daemon answered.

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pane_over_harness.hpp"
#include "status/status_bubble_view.hpp"
#include "status/status_panel.hpp"
#include "visual/testing/test_application.hpp"

namespace {

using looptest::testApp;

using Json = nlohmann::json;

class StatusOverHarness : public PaneOverHarnessBase {
 protected:
  StatusOverHarness() : pane(parts()) {
    bubble.resize(560, 720);
    bubble.setAttribute(Qt::WA_DontShowOnScreen);
    bubble.show();
    QObject::connect(&bubble, &StatusBubbleView::openChanged, [this](bool open) { pane.setShowingStatus(open); });
    watch = model.watch([this](Daemon::Field) { bubble.setReading(pane.status()); });
    pollOnce();
    timeline.advance(1);  // the closed bubble shows
    from = daemon.log().size();
  }

  void clickTheButton() {
    const QPointF disc = bubble.bubble()->shape().rect(Beat::resting).center();
    QTest::mouseClick(bubble.bubble(), Qt::LeftButton, {}, disc.toPoint());
  }

  // The rates the harness daemon's own hour of samples give.
  Transfer ratesFromTheDaemon(const std::string& tunnel) const {
    const Json answer = Json::parse(
        daemon.request(Json{{"command", "history"}, {"tunnel", tunnel}, {"window_secs", 3600}}.dump()));
    std::vector<Transfer::Sample> samples;
    for (const Json& s : answer.at("samples"))
      samples.push_back({s.at("at").get<std::uint64_t>(), s.at("rx_bytes").get<std::uint64_t>(),
                         s.at("tx_bytes").get<std::uint64_t>()});
    const auto rates = Transfer::of(samples);
    if (!rates) throw std::runtime_error("no rates for " + tunnel);
    return *rates;
  }

  QApplication& application = testApp();
  Motion::SteppedTimeline timeline;
  TunnelsPane pane;
  StatusBubbleView bubble{nullptr, timeline};
  Daemon::Watch watch;
  std::size_t from = 0;
};

TEST_F(StatusOverHarness, ClickingTheButtonAsksTheHourOfTheAskedTunnelsAndTheirRowsDrawIt) {
  std::vector<std::string> asked;
  for (const TunnelReading& reading : pane.status().asked()) asked.push_back(reading.id);
  ASSERT_LT(asked.size(), pane.status().tunnels.size());  // some tunnels are not asked

  clickTheButton();
  ASSERT_TRUE(bubble.isOpen());
  ASSERT_TRUE(
      queue.runUntil([&] { return paneRequestsFrom(from).size() >= asked.size() && !model.histories().empty(); }));
  std::vector<Json> expected;
  for (const std::string& id : asked)
    expected.push_back(Json{{"command", "history"}, {"tunnel", id}, {"window_secs", 3600}});
  EXPECT_EQ(paneRequestsFrom(from), expected);

  timeline.advance(1);  // the panel has grown
  QApplication::processEvents();
  StatusPanel* panel = bubble.panel();
  ASSERT_NE(panel, nullptr);
  const StatusRowView* up = panel->row("wg0");
  ASSERT_NE(up, nullptr);
  ASSERT_TRUE(up->reading().flow);
  EXPECT_EQ(*up->reading().flow, ratesFromTheDaemon("wg0"));
  // The sparkline is drawn in the tunnel's colour under the head line: its
  // received area at least, filled at 0.34.
  const QImage drawn = const_cast<StatusRowView*>(up)->grab().toImage();
  const QColor tint = StatusPanel::colour(up->reading().slot, ColorScheme::light);
  int inTint = 0;
  for (int y = 24; y < 24 + 10 + 22 && y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      const QColor c = drawn.pixelColor(x, y);
      if (c.alpha() > 60 && std::abs(c.red() - tint.red()) < 24 && std::abs(c.green() - tint.green()) < 24 &&
          std::abs(c.blue() - tint.blue()) < 24)
        ++inTint;
    }
  }
  EXPECT_GT(inTint, 50);
  // A tunnel wanted but never up has no samples: its row has no sparkline.
  for (const std::string& id : asked) {
    if (id == "wg0") continue;
    const StatusRowView* row = panel->row(id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_FALSE(row->reading().flow) << id;
  }
}

}  // namespace
