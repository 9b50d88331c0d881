/*
 * Tests the reader that turns decoded texts into reports, and the QR decoder it uses. The tests
 * drive the reader in two ways: directly through saw and fail, or by offering frames to a decoder
 * on its own thread. MainQueue stands in for the main thread. The reader's executor posts jobs
 * into it from the reading thread, and a test runs them one at a time with runOne, so results
 * arrive and busy clears only when the test chooses. Reports records the reader's callbacks as
 * strings. HeldDecoder blocks each decode until the test releases it, so frames can be offered
 * while one is still being read.
 */
#include "passphrase/code_reader.hpp"

#include "bramblecot_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The main thread's queue, filled from the reading thread.
class MainQueue {
 public:
  // The returned executor captures this, so the MainQueue must outlive every reader given it.
  // Notifying while the lock is held wakes a runOne that is waiting on arrived.
  seams::Executor executor() {
    return [this](seams::Job job) {
      std::lock_guard hold(lock);
      jobs.push_back(std::move(job));
      arrived.notify_all();
    };
  }
  // Runs the next job, waiting up to a few seconds for it to arrive.
  bool runOne() {
    // The job is moved out under the lock and run after the lock is released. A job that posts to
    // the executor would otherwise block on the same non-recursive mutex.
    seams::Job job;
    {
      std::unique_lock hold(lock);
      // Gives up after 10 seconds with nothing queued and returns false, so the caller's ASSERT
      // fails instead of hanging.
      if (!arrived.wait_for(hold, 10s, [this] { return !jobs.empty(); })) return false;
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    job();
    return true;
  }
  // The count of posted jobs not yet run, so a test can see that a result has been posted without
  // running it.
  std::size_t waiting() {
    std::lock_guard hold(lock);
    return jobs.size();
  }

 private:
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<seams::Job> jobs;
};

// Records the reader's reports in order, as "found A" and "unwanted X".
struct Reports {
  std::vector<std::string> said;
  // The first lambda answers whether a text is wanted by looking it up in its own copy of
  // `wanted`. The other three append "found ", "failed " or "unwanted " before the text. They
  // capture this, so the Reports must outlive the reader built with them.
  CodeReader::Calls calls(std::set<std::string> wanted) {
    return {
        [wanted](std::string_view text) { return wanted.contains(std::string(text)); },
        [this](std::string_view text) { said.push_back("found " + std::string(text)); },
        [this](std::string_view text) { said.push_back("failed " + std::string(text)); },
        [this](std::string_view text) { said.push_back("unwanted " + std::string(text)); },
    };
  }
};

// Each moment is one call to saw with the texts seen together. The table shows the rules. A wanted
// text is reported again only after another was found, so A, B, A gives three reports. The first
// wanted text in a list ends it, so the X in {A, X} is never explained. An unwanted text is
// explained only if it differs from the last one explained, even when a read came between them.
TEST(CodeReader, SawReportsEachWantedCodeOnceAndExplainsOthers) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> moments;
    std::vector<std::string> said;
  };
  // A and B are wanted; X and Y are not.
  const Case cases[] = {
      {"the same code held in view is read once", {{"A"}, {"A"}, {"A"}, {"A"}}, {"found A"}},
      {"A, then B, then A again", {{"A"}, {"B"}, {"A"}}, {"found A", "found B", "found A"}},
      {"a refused code held in view is explained once", {{"X"}, {"X"}, {"X"}}, {"unwanted X"}},
      {"two refused codes alternating are explained every time",
       {{"X"}, {"Y"}, {"X"}, {"Y"}},
       {"unwanted X", "unwanted Y", "unwanted X", "unwanted Y"}},
      {"a refused code before an accepted one in one frame", {{"X", "A"}}, {"unwanted X", "found A"}},
      {"an accepted code ends its list", {{"A", "X"}}, {"found A"}},
      {"an accepted code already read still ends its list", {{"A"}, {"A", "X"}}, {"found A"}},
      {"the first accepted code of a list wins", {{"A", "B"}}, {"found A"}},
      {"an empty list does nothing", {{}, {}}, {}},
      {"a refused code explained, a code read, the same refused code is not explained again",
       {{"X"}, {"A"}, {"X"}},
       {"unwanted X", "found A"}},
  };
  for (const Case& c : cases) {
    Reports reports;
    MainQueue main;
    // There is no decoder, because saw is called directly. Each case gets a fresh reader, report
    // list and queue, so nothing one case remembers affects the next.
    CodeReader reader(reports.calls({"A", "B"}), nullptr, main.executor());
    for (const auto& moment : c.moments) reader.saw(moment);
    EXPECT_EQ(reports.said, c.said) << c.what;
  }
}

// Checked without running the main queue, so fail reports on the calling thread, with the message
// unchanged.
TEST(CodeReader, FailureIsReportedAsGiven) {
  Reports reports;
  MainQueue main;
  CodeReader reader(reports.calls({}), nullptr, main.executor());
  reader.fail("The camera could not be started.");
  EXPECT_EQ(reports.said, std::vector<std::string>{"failed The camera could not be started."});
}

// A decoder that holds each frame until the test lets it go, and counts how
// many frames it reads at once.
class HeldDecoder final : public CodeDecoder {
 public:
  // inside counts the decodes under way and mostInside keeps its peak. read numbers each decode as
  // it starts, and released counts how many the test has let go.
  struct Gate {
    std::mutex lock;
    std::condition_variable moved;
    int inside = 0;
    int mostInside = 0;
    int read = 0;
    int released = 0;
  };
  explicit HeldDecoder(Gate& gate) : gate(gate) {}
  // Each call takes the ticket `mine` from read and waits until released exceeds it, so releases
  // free decodes in the order they started. The text returned is one letter, 'A' plus the frame
  // width: width 1 gives "B", width 2 gives "C", width 3 gives "D".
  std::vector<std::string> decode(const GreyFrame& frame) override {
    std::unique_lock hold(gate.lock);
    ++gate.inside;
    gate.mostInside = std::max(gate.mostInside, gate.inside);
    const int mine = gate.read++;
    // Wakes waitUntilReading, which watches read.
    gate.moved.notify_all();
    gate.moved.wait(hold, [&] { return gate.released > mine; });
    --gate.inside;
    return {std::string(1, char('A' + frame.width))};
  }

 private:
  Gate& gate;
};

// Blocks until at least `frames` decodes have begun. On timeout the ASSERT returns from this
// helper only, not from the calling test.
void waitUntilReading(HeldDecoder::Gate& gate, int frames) {
  std::unique_lock hold(gate.lock);
  ASSERT_TRUE(gate.moved.wait_for(hold, 10s, [&] { return gate.read >= frames; }));
}

// Lets the oldest held decode return.
void release(HeldDecoder::Gate& gate) {
  std::lock_guard hold(gate.lock);
  ++gate.released;
  gate.moved.notify_all();
}

// A one-row black frame whose width selects the text HeldDecoder returns.
GreyFrame sized(int width) { return GreyFrame{width, 1, std::vector<std::uint8_t>(std::size_t(width), 0)}; }

// While a frame is being read, offer returns false and never calls the frame maker, so `made`
// stays 0 and handed stays 1.
TEST(CodeReader, FramesOfferedWhileOneIsReadAreDroppedNotQueued) {
  HeldDecoder::Gate gate;
  Reports reports;
  MainQueue main;
  // B and D are wanted because the frames of width 1 and 3 decode to them.
  CodeReader reader(reports.calls({"B", "D"}), std::make_unique<HeldDecoder>(gate), main.executor());

  EXPECT_FALSE(reader.busy());
  ASSERT_TRUE(reader.offer(sized(1)));
  EXPECT_TRUE(reader.busy());
  waitUntilReading(gate, 1);

  // Frames arriving meanwhile are dropped where they are handed over: the
  // frame is never even made.
  int made = 0;
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(reader.offer([&]() -> std::optional<GreyFrame> {
      ++made;
      return sized(2);
    }));
  }
  EXPECT_EQ(made, 0);
  EXPECT_EQ(reader.handed(), 1u);

  release(gate);
  // Runs the job the reading thread posted. The job delivers "found B" and clears busy.
  ASSERT_TRUE(main.runOne());
  EXPECT_FALSE(reader.busy()) << "cleared on the main thread with the results";
  EXPECT_EQ(reports.said, std::vector<std::string>{"found B"});

  // The reader takes the next frame, and nothing queued before it is read.
  ASSERT_TRUE(reader.offer(sized(3)));
  waitUntilReading(gate, 2);
  release(gate);
  ASSERT_TRUE(main.runOne());
  EXPECT_EQ(reports.said, (std::vector<std::string>{"found B", "found D"}));
  // read at 2 shows that the five dropped frames were never decoded. mostInside at 1 shows that
  // decodes never overlapped, and waiting at 0 that no stray result jobs were posted.
  EXPECT_EQ(gate.read, 2);
  EXPECT_EQ(gate.mostInside, 1);
  EXPECT_EQ(main.waiting(), 0u);
}

// The decode has finished and its result is posted, but until runOne delivers it the reader still
// refuses new frames.
TEST(CodeReader, BusyStaysSetUntilTheMainThreadTakesTheResults) {
  HeldDecoder::Gate gate;
  Reports reports;
  MainQueue main;
  CodeReader reader(reports.calls({}), std::make_unique<HeldDecoder>(gate), main.executor());
  ASSERT_TRUE(reader.offer(sized(1)));
  waitUntilReading(gate, 1);
  release(gate);
  // The result waits in the main queue; the reading thread is idle, yet
  // the reader still counts as busy.
  while (main.waiting() == 0) std::this_thread::yield();
  EXPECT_TRUE(reader.busy());
  EXPECT_FALSE(reader.offer(sized(2)));
  ASSERT_TRUE(main.runOne());
  EXPECT_FALSE(reader.busy());
  // Nothing is wanted, so the width-1 frame's "B" is reported as unwanted.
  EXPECT_EQ(reports.said, std::vector<std::string>{"unwanted B"});
}

// The maker returns nothing, so offer returns false, busy is cleared again and handed stays 0. The
// real decoder is never reached.
TEST(CodeReader, AFrameThatCannotBeMadeFreesTheReader) {
  Reports reports;
  MainQueue main;
  CodeReader reader(reports.calls({}), qrDecoder(), main.executor());
  EXPECT_FALSE(reader.offer([]() -> std::optional<GreyFrame> { return std::nullopt; }));
  EXPECT_FALSE(reader.busy());
  EXPECT_EQ(reader.handed(), 0u);
}

// The reader is destroyed after its decode is released but before the main queue runs the result
// job. Running that job afterwards must report nothing.
TEST(CodeReader, ResultsArrivingAfterTheReaderIsGoneDoNothing) {
  HeldDecoder::Gate gate;
  Reports reports;
  MainQueue main;
  {
    CodeReader reader(reports.calls({"B"}), std::make_unique<HeldDecoder>(gate), main.executor());
    ASSERT_TRUE(reader.offer(sized(1)));
    waitUntilReading(gate, 1);
    release(gate);
  }
  ASSERT_TRUE(main.runOne());
  EXPECT_TRUE(reports.said.empty());
}

// The modules of `text` drawn into `frame` at `x`, `y`, `scale` pixels a
// module, dark on the frame's light.
void drawCode(GreyFrame& frame, const std::string& text, int x, int y, int scale) {
  // Sized for 177 × 177 modules, the largest QR symbol. bramblecot_code_modules returns the side
  // n, and ASSERT_GT rejects anything not positive.
  std::vector<std::uint8_t> modules(177 * 177);
  const int n = bramblecot_code_modules(text.c_str(), modules.data(), modules.size());
  ASSERT_GT(n, 0);
  for (int row = 0; row < n * scale; ++row) {
    for (int column = 0; column < n * scale; ++column) {
      // Frame pixel (row, column) takes module (row / scale, column / scale). At scale 4, pixel 9
      // falls in module 2. The caller must leave n × scale pixels of room from x and y.
      if (modules[std::size_t(row / scale) * std::size_t(n) + std::size_t(column / scale)]) {
        frame.bytes[std::size_t(y + row) * std::size_t(frame.width) + std::size_t(x + column)] = 0;
      }
    }
  }
}

// A uniform grey of 230, so the dark modules (0) stand out against it.
GreyFrame light(int width, int height) {
  return GreyFrame{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height), 230)};
}

// Cases: one code alone, and two codes side by side compared as a set because their order is not
// fixed. Then a blank frame, a default empty frame, and a frame with fewer bytes than width ×
// height, each giving no texts.
TEST(QrDecoder, ReadsTheCodesOfAFrame) {
  auto decoder = qrDecoder();
  const std::string link = "BRAMBLECOT://ACCOUNT/V1/0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  const std::string words = "abandon ability able about above absent absorb abstract absurd abuse access accident";

  GreyFrame one = light(400, 300);
  drawCode(one, link, 60, 40, 4);
  EXPECT_EQ(decoder->decode(one), std::vector<std::string>{link});

  GreyFrame two = light(640, 320);
  drawCode(two, link, 20, 40, 4);
  drawCode(two, words, 340, 40, 4);
  const std::vector<std::string> both = decoder->decode(two);
  EXPECT_EQ(std::set<std::string>(both.begin(), both.end()), (std::set<std::string>{link, words}));

  EXPECT_TRUE(decoder->decode(light(200, 200)).empty());
  EXPECT_TRUE(decoder->decode(GreyFrame{}).empty());
  // 10 × 10 needs 100 bytes, but only 5 are given.
  EXPECT_TRUE(decoder->decode(GreyFrame{10, 10, std::vector<std::uint8_t>(5, 0)}).empty()) << "short of bytes";
}

// The whole path: the real decoder runs on the reader's thread and runOne delivers its result.
TEST(CodeReader, ReadsARealCodeOnItsThread) {
  Reports reports;
  MainQueue main;
  CodeReader reader(reports.calls({"hello"}), qrDecoder(), main.executor());
  GreyFrame frame = light(200, 200);
  drawCode(frame, "hello", 40, 40, 4);
  ASSERT_TRUE(reader.offer(frame));
  ASSERT_TRUE(main.runOne());
  EXPECT_EQ(reports.said, std::vector<std::string>{"found hello"});
}

}  // namespace
