// The viewfinder keeps the screen awake through the stand-in screen saver
// (bramblecot-dbus-stub's screen-saver role) on a private bus that the
// program starts as its session bus. Each test starts the stand-in and
// stops it by its pid.

#include "passphrase/cameras.hpp"
#include "passphrase/lens.hpp"
#include "passphrase/screen_awake.hpp"
#include "testing/private_bus.hpp"
#include "visual/testing/event_loop_waits.hpp"

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// The program's session bus, started before anything connects to it.
harness::PrivateBus* sessionBus = nullptr;

// Runs the event loop until `done` holds. The limit guards against a bus
// that never answers; it is no timer of the code under test.
using looptest::spinUntil;

// Each stand-in keeps a log of its own.
struct StandIn {
  static inline int made = 0;
  harness::BusStub stub{*sessionBus, "session", {"--screensaver"}, "screensaver-" + std::to_string(++made) + ".log"};

  // The screen saver's calls so far, oldest first.
  std::vector<nlohmann::json> calls() const { return stub.log(); }
};

class NoFrames final : public FrameSource {
 public:
  void start(CodeReader&, Shown, Failed) override {}
  void stop() override {}
};

class OneCamera final : public CameraSystem {
 public:
  std::optional<QString> device() const override { return QStringLiteral("/dev/video0"); }
  bool refuses(const QString&) const override { return false; }
  std::unique_ptr<FrameSource> frames() override { return std::make_unique<NoFrames>(); }
};

TEST(ScreenAwake, ShowingTheViewfinderInhibitsAndHidingItUninhibits) {
  StandIn saver;
  OneCamera cameras;
  Lens view([](std::string_view) { return true; }, [](std::string_view) {}, {}, {}, nullptr, &cameras);
  view.show();
  ASSERT_TRUE(spinUntil([&] { return saver.calls().size() == 1; }));
  const nlohmann::json inhibit = saver.calls()[0];
  EXPECT_EQ(inhibit["member"], "Inhibit");
  ASSERT_EQ(inhibit["args"].size(), 2u);
  EXPECT_EQ(inhibit["args"][1], "Reading a code off another screen");
  ASSERT_TRUE(spinUntil([&] { return view.screenAwake().answered(); }));
  view.hide();
  EXPECT_FALSE(view.screenAwake().holding());
  ASSERT_TRUE(spinUntil([&] { return saver.calls().size() == 2; }));
  const nlohmann::json unInhibit = saver.calls()[1];
  EXPECT_EQ(unInhibit["member"], "UnInhibit");
  EXPECT_EQ(unInhibit["args"], nlohmann::json::array({inhibit["cookie"]}));
}

TEST(ScreenAwake, AHoldLetGoBeforeItsAnswerIsUndoneWhenTheAnswerComes) {
  StandIn saver;
  {
    ScreenAwake awake;
    awake.hold();
    awake.release();
    awake.hold();  // a second hold of its own
  }                // and gone while the second is unanswered
  ASSERT_TRUE(spinUntil([&] { return saver.calls().size() == 4; }));
  std::vector<nlohmann::json> cookies, undone;
  for (const nlohmann::json& call : saver.calls()) {
    if (call["member"] == "Inhibit") cookies.push_back(call["cookie"]);
    if (call["member"] == "UnInhibit") undone.push_back(call["args"][0]);
  }
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_NE(cookies[0], cookies[1]);
  std::sort(undone.begin(), undone.end());
  EXPECT_EQ(undone, cookies);
}

}  // namespace

int main(int argc, char** argv) {
  harness::PrivateBus bus;
  sessionBus = &bus;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
