// The viewfinder and its camera seam on the offscreen platform: what shows
// without a camera, refused, or failing to start; the luma taken from the
// formats cameras hand over; and codes drawn by the QR square read back
// through the file-backed source and the real decoder.

#include "code_pictures.hpp"
#include "passphrase/account_code_body.hpp"
#include "passphrase/cameras.hpp"
#include "passphrase/code_square.hpp"
#include "visual/fade.hpp"
#include "passphrase/grey_frames.hpp"
#include "passphrase/lens.hpp"
#include "passphrase/qr_guide.hpp"

#include "bramblecot_core.h"
#include "controls/buttons.hpp"
#include "visual/memory_board.hpp"
#include "visual/testing/event_loop_waits.hpp"
#include "visual/testing/test_application.hpp"
#include "visual/tile_button.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>
#include <QVideoFrameFormat>

#include <array>
#include <cstring>
#include <set>

namespace {

using codepictures::drawn;
using codepictures::photographed;
using codepictures::SteppedFiles;
using looptest::spinUntil;

// One application for the whole program, made before the first test.
class Application final : public ::testing::Environment {
 public:
  // Makes the application once, before any test. Registration runs during static initialisation,
  // and gtest takes ownership of the environment.
  void SetUp() override { looptest::testApp(); }
};
[[maybe_unused]] ::testing::Environment* const application = ::testing::AddGlobalTestEnvironment(new Application);

// A frame source whose starts and stops the test sees, and which can fail.
class HeldFrames final : public FrameSource {
 public:
  // Counts calls to start and stop. failing makes start call its failed callback at once.
  struct Log {
    int starts = 0;
    int stops = 0;
    bool failing = false;
  };
  explicit HeldFrames(Log& log) : log(log) {}
  // The reader and shown callback are ignored, so no frames ever flow. Only the start and stop
  // bookkeeping and the failure path are exercised.
  void start(CodeReader&, Shown, Failed failed) override {
    ++log.starts;
    if (log.failing) failed();
  }
  void stop() override { ++log.stops; }

 private:
  Log& log;
};

// refusing makes every device refuse. Each call to frames makes a new HeldFrames on the one shared
// log, so counts add up across repeated shows.
class FakeCameras final : public CameraSystem {
 public:
  std::optional<QString> node = QStringLiteral("/dev/video0");
  bool refusing = false;
  HeldFrames::Log log;
  std::optional<QString> device() const override { return node; }
  bool refuses(const QString&) const override { return refusing; }
  std::unique_ptr<FrameSource> frames() override { return std::make_unique<HeldFrames>(log); }
};

// Only texts starting with "WANT" are accepted, and accepted texts are recorded when `read` is
// given. The explanation callback returns nullopt, so the lens falls back to its default wording.
std::unique_ptr<Lens> lens(CameraSystem& cameras, std::function<void()> back = {},
                           std::vector<std::string>* read = nullptr) {
  return std::make_unique<Lens>([](std::string_view text) { return text.starts_with("WANT"); },
                                [read](std::string_view text) {
                                  if (read) read->emplace_back(text);
                                },
                                [](std::string_view) { return std::nullopt; }, std::move(back), nullptr, &cameras);
}

// Runs on the real desktop backend and is skipped where a device exists. With a back callback a
// button appears and one click calls it once. Without one there is no button, and no source starts
// even after show.
TEST(Lens, WithoutACameraOnThisMachineSaysSoWithBackWhenGiven) {
  // The real backend: this machine, like CI, has no camera.
  auto desktop = Cameras::desktop();
  if (desktop->device()) GTEST_SKIP() << "this machine has a camera";
  int backs = 0;
  auto withBack = lens(*desktop, [&] { ++backs; });
  EXPECT_EQ(withBack->shows(), Lens::Shows::noCamera);
  EXPECT_EQ(withBack->unavailableText(), "This device has no camera. Paste the link instead.");
  ASSERT_NE(withBack->backButton(), nullptr);
  withBack->show();
  QTest::mouseClick(withBack->backButton(), Qt::LeftButton);
  EXPECT_EQ(backs, 1);
  EXPECT_EQ(withBack->source(), nullptr) << "no camera runs";

  auto withoutBack = lens(*desktop);
  EXPECT_EQ(withoutBack->shows(), Lens::Shows::noCamera);
  EXPECT_EQ(withoutBack->backButton(), nullptr);
}

// The refusal is decided before any start, so starts stays 0 after show.
TEST(Lens, ARefusingDeviceGivesThePermissionText) {
  FakeCameras cameras;
  cameras.refusing = true;
  auto view = lens(cameras, [] {});
  EXPECT_EQ(view->shows(), Lens::Shows::notAllowed);
  EXPECT_EQ(view->unavailableText(),
            "Bramblecot has not been allowed to use the camera. System settings can change that, or paste the link "
            "instead.");
  EXPECT_NE(view->backButton(), nullptr);
  view->show();
  EXPECT_EQ(cameras.log.starts, 0);
}

// refuses passes the node straight to the given check and returns its answer.
TEST(Lens, TheDesktopSeamAsksTheNodeOfTheDefaultDevice) {
  QString asked;
  auto refusing = Cameras::desktop([&](const QString& node) {
    asked = node;
    return true;
  });
  EXPECT_TRUE(refusing->refuses("/dev/video0"));
  EXPECT_EQ(asked, "/dev/video0");
}

// Show starts a new source and hide stops and drops it, so a second show counts a second start.
TEST(Lens, CameraRunsOnlyWhileVisible) {
  FakeCameras cameras;
  auto view = lens(cameras);
  EXPECT_EQ(view->shows(), Lens::Shows::window);
  EXPECT_EQ(view->caption(), "Hold the code inside the frame, at about the size of the outline.");
  EXPECT_EQ(cameras.log.starts, 0);
  view->show();
  EXPECT_EQ(cameras.log.starts, 1);
  EXPECT_NE(view->source(), nullptr);
  view->hide();
  EXPECT_EQ(cameras.log.stops, 1);
  EXPECT_EQ(view->source(), nullptr);
  view->show();
  EXPECT_EQ(cameras.log.starts, 2);
}

// A failed start puts its text in both refused and the caption. A later unwanted text replaces the
// caption with the default explanation, and a wanted read does not restore it.
TEST(Lens, AStartFailureShowsTheRefusedCaptionAndLaterRefusalsReplaceIt) {
  FakeCameras cameras;
  cameras.log.failing = true;
  auto view = lens(cameras);
  view->show();
  EXPECT_EQ(view->refused(), "The camera could not be started.");
  EXPECT_EQ(view->caption(), "The camera could not be started.");
  view->saw({"not wanted"});
  EXPECT_EQ(view->caption(), "That is not a code this can read.") << "the default explanation";
  view->saw({"WANT 1"});
  EXPECT_EQ(view->caption(), "That is not a code this can read.") << "a read code never clears the refusal";
}

// On the stepped clock the wash eases from 0 to refusedWash over captionEase, and the edge moves
// from cardEdge to bad. At half the time the wash lies strictly between and the edge is not yet
// bad.
TEST(Lens, TheCaptionEasesIntoItsRefusedLook) {
  FakeCameras cameras;
  Motion::SteppedTimeline clock;
  Lens view([](std::string_view) { return false; }, [](std::string_view) {}, {}, {}, nullptr, &cameras, clock,
            Motion::Access{.reduceMotion = false, .reduceTransparency = false});
  const ColorScheme light = ColorScheme::light;
  EXPECT_EQ(view.captionWash(), 0);
  EXPECT_EQ(view.captionEdge(), Theme::cardEdge(light));
  view.saw({"x"});
  // The ease starts from the wash's current value, so with no time passed it still reads 0.
  EXPECT_EQ(view.captionWash(), 0) << "eased from where it stood";
  clock.advance(Lens::captionEase / 2);
  EXPECT_GT(view.captionWash(), 0);
  EXPECT_LT(view.captionWash(), Lens::refusedWash);
  EXPECT_NE(view.captionEdge(), Theme::bad(light));
  clock.advance(Lens::captionEase / 2);
  EXPECT_DOUBLE_EQ(view.captionWash(), Lens::refusedWash);
  EXPECT_EQ(view.captionEdge().rgba(), Theme::bad(light).rgba());
  view.saw({"y"});
  // The wash is already full, so the second refusal leaves it at refusedWash.
  EXPECT_DOUBLE_EQ(view.captionWash(), Lens::refusedWash) << "a later refusal only changes the words";
}

// With reduceMotion the wash and edge reach their refused values with no time passed, and
// advancing the clock leaves them there.
TEST(Lens, UnderReduceMotionTheCaptionTurnsAtOnce) {
  FakeCameras cameras;
  Motion::SteppedTimeline clock;
  Lens view([](std::string_view) { return false; }, [](std::string_view) {}, {}, {}, nullptr, &cameras, clock,
            Motion::Access{.reduceMotion = true, .reduceTransparency = false});
  const ColorScheme dark = ColorScheme::dark;
  view.setScheme(dark);
  EXPECT_EQ(view.captionWash(), 0);
  EXPECT_EQ(view.captionEdge(), Theme::cardEdge(dark));
  view.saw({"x"});
  EXPECT_DOUBLE_EQ(view.captionWash(), Lens::refusedWash) << "no time has passed";
  EXPECT_EQ(view.captionEdge().rgba(), Theme::bad(dark).rgba());
  clock.advance(Lens::captionEase / 2);
  EXPECT_DOUBLE_EQ(view.captionWash(), Lens::refusedWash) << "and it stays";
}

// The caller's explanation, when it returns text, becomes the caption word for word.
TEST(Lens, TheCallersExplanationWins) {
  FakeCameras cameras;
  Lens view([](std::string_view) { return false; }, [](std::string_view) {},
            [](std::string_view text) { return QString("Not this: ") + QString::fromUtf8(text.data(), text.size()); },
            {}, nullptr, &cameras);
  view.saw({"x"});
  EXPECT_EQ(view.caption(), "Not this: x");
}

// A width of 250 gives 10 pixels a module, 25 modules across. The finders sit half a module in,
// each 6 modules wide with a 3-module inner square: 5 + 60 = 65 and 250 − 65 = 185. The smaller
// square begins at 165. A width of zero or less gives no shapes.
TEST(QRGuide, ShapesInModulesOfTheWidth) {
  const auto shapes = QRGuide::shapes(250);  // 10 a module
  ASSERT_EQ(shapes.size(), 8u);
  const std::array<QRGuide::Shape, 8> expected{{
      {QRectF(5, 5, 60, 60), 6, true},
      {QRectF(20, 20, 30, 30), 5, false},
      {QRectF(185, 5, 60, 60), 6, true},
      {QRectF(200, 20, 30, 30), 5, false},
      {QRectF(5, 185, 60, 60), 6, true},
      {QRectF(20, 200, 30, 30), 5, false},
      {QRectF(165, 165, 40, 40), 5, true},
      {QRectF(180, 180, 10, 10), 3, false},
  }};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(shapes[i], expected[i]) << i;
  EXPECT_TRUE(QRGuide::shapes(0).empty());
  EXPECT_TRUE(QRGuide::shapes(-5).empty());
}

// --- The luma of the formats the camera backend hands over.

// A frame of `format`, 4 × 2 pixels, with each pixel's luma 10 × its index
// plus 10 and its chroma 200.
QVideoFrame handBuilt(QVideoFrameFormat::PixelFormat format) {
  // Every plane is first filled with 200, so chroma and any padding read as 200. Luma then goes
  // into plane 0 at the byte its layout uses: YUYV even bytes, UYVY odd bytes, AYUV byte 1 of each
  // 4, the 16-bit formats their second byte, and the planar formats one byte a pixel.
  QVideoFrame frame(QVideoFrameFormat(QSize(4, 2), format));
  // A frame that cannot be mapped comes back invalid, and the caller's isValid assertion catches
  // it.
  if (!frame.map(QVideoFrame::WriteOnly)) return {};
  // Index row × 4 + column, so row 1, column 2 is index 6 and luma 70.
  const auto yAt = [](int row, int column) { return std::uint8_t(10 + 10 * (row * 4 + column)); };
  for (int plane = 0; plane < frame.planeCount(); ++plane) {
    std::memset(frame.bits(plane), 200, std::size_t(frame.mappedBytes(plane)));
  }
  uchar* bits = frame.bits(0);
  const int stride = frame.bytesPerLine(0);
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 4; ++column) {
      const std::uint8_t y = yAt(row, column);
      uchar* at = bits + stride * row;
      switch (format) {
        case QVideoFrameFormat::Format_YUYV: at[2 * column] = y; break;
        case QVideoFrameFormat::Format_UYVY: at[2 * column + 1] = y; break;
        case QVideoFrameFormat::Format_AYUV: at[4 * column + 1] = y; break;
        case QVideoFrameFormat::Format_Y16:
        case QVideoFrameFormat::Format_P010:
          // The first byte is 0x7f and the expected luma is only the second byte, so reading the
          // 16-bit formats must take that byte alone.
          at[2 * column] = 0x7f;
          at[2 * column + 1] = y;
          break;
        default: at[column] = y; break;
      }
    }
  }
  frame.unmap();
  return frame;
}

TEST(GreyFrames, LumaComesStraightFromTheCamerasFormats) {
  using F = QVideoFrameFormat;
  // Indices 0 to 7 give 10 to 80.
  const std::vector<std::uint8_t> expected{10, 20, 30, 40, 50, 60, 70, 80};
  for (const auto format :
       {F::Format_Y8, F::Format_NV12, F::Format_NV21, F::Format_YUV420P, F::Format_YV12, F::Format_YUV422P,
        F::Format_YUYV, F::Format_UYVY, F::Format_AYUV, F::Format_Y16, F::Format_P010}) {
    const QVideoFrame frame = handBuilt(format);
    ASSERT_TRUE(frame.isValid()) << F::pixelFormatToString(format).toStdString();
    const auto grey = GreyFrames::of(frame);
    ASSERT_TRUE(grey) << F::pixelFormatToString(format).toStdString();
    EXPECT_EQ(grey->width, 4);
    EXPECT_EQ(grey->height, 2);
    EXPECT_EQ(grey->bytes, expected) << F::pixelFormatToString(format).toStdString();
  }
}

// A 2-level tolerance allows for rounding when mid-grey is converted. The XRGB frame sets all four
// bytes of each pixel to one level, so every channel agrees. An invalid frame gives nullopt.
TEST(GreyFrames, OtherFormatsAreConvertedToGrey) {
  QImage picture(3, 1, QImage::Format_RGB32);
  picture.setPixel(0, 0, qRgb(0, 0, 0));
  picture.setPixel(1, 0, qRgb(255, 255, 255));
  picture.setPixel(2, 0, qRgb(128, 128, 128));
  const GreyFrame fromImage = GreyFrames::of(picture);
  EXPECT_EQ(fromImage.width, 3);
  ASSERT_EQ(fromImage.bytes.size(), 3u);
  EXPECT_EQ(fromImage.bytes[0], 0);
  EXPECT_EQ(fromImage.bytes[1], 255);
  EXPECT_NEAR(fromImage.bytes[2], 128, 2);

  // A frame with no luma plane of its own: converted through a picture.
  QVideoFrame rgb(QVideoFrameFormat(QSize(3, 1), QVideoFrameFormat::Format_XRGB8888));
  ASSERT_TRUE(rgb.map(QVideoFrame::WriteOnly));
  const std::uint8_t levels[] = {0, 255, 128};
  for (int column = 0; column < 3; ++column) std::memset(rgb.bits(0) + 4 * column, levels[column], 4);
  rgb.unmap();
  const auto fromFrame = GreyFrames::of(rgb);
  ASSERT_TRUE(fromFrame);
  ASSERT_EQ(fromFrame->bytes.size(), 3u);
  EXPECT_EQ(fromFrame->bytes[0], 0);
  EXPECT_EQ(fromFrame->bytes[1], 255);
  EXPECT_NEAR(fromFrame->bytes[2], 128, 2);
  EXPECT_FALSE(GreyFrames::of(QVideoFrame())) << "an invalid frame";
}

// --- Real codes drawn, photographed badly, and read back.

std::string accountLink() {
  // Key byte i is 3 × i + 7, a fixed key unlike the ones in the other tests.
  std::array<std::uint8_t, 32> key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(3 * i + 7);
  char buffer[256];
  const int32_t length = bramblecot_account_link(key.data(), buffer, sizeof buffer);
  return std::string(buffer, std::size_t(std::max(length, 0)));
}

const std::string twelveWords = "legal winner thank year wave sausage worth useful legal winner thank yellow";
const std::string importLink =
    "BRAMBLECOT://IMPORT/V2/0123456789ABCDEFGHJKMNPQRS/"
    "8F3K2M9Q4V7X1Z5B6N0C8D2E4F6G8H0J2K4M6N8P0Q2R4S6T8V0W2X4Y6Z8A0B2C4D6E8F0G2H4J6K8M0N2P4Q6R8S0T";

// Plays each picture through the file-backed source into a reader of its
// own that explains every text, so each is seen; the texts of its `saw`.
std::vector<std::set<std::string>> readBack(const QStringList& paths) {
  // accepts refuses everything, so every decoded text comes through unwanted and is collected.
  // Each path gets its own reader because a reader explains an unwanted text only when it differs
  // from the last one. The executor queues each job on the Qt event loop and marks it answered.
  // spinUntil depends on a result job arriving even for a frame with no code.
  std::vector<std::set<std::string>> frames;
  for (const QString& path : paths) {
    std::set<std::string> seen;
    bool answered = false;
    CodeReader::Calls calls;
    calls.accepts = [](std::string_view) { return false; };
    calls.unwanted = [&](std::string_view text) { seen.emplace(text); };
    CodeReader reader(calls, qrDecoder(), [&](seams::Job job) {
      QMetaObject::invokeMethod(
          qApp,
          [&, job = std::move(job)] {
            job();
            answered = true;
          },
          Qt::QueuedConnection);
    });
    // One file, stepped once, hands a single frame to the reader.
    FileFrames files({path});
    files.start(reader, {}, {});
    EXPECT_TRUE(files.step());
    EXPECT_TRUE(spinUntil([&] { return answered; }));
    frames.push_back(std::move(seen));
  }
  return frames;
}

// Each case's squares are saved to and reloaded from PNG, then photographed together at the case's
// turn and size. The texts read back are compared as sets. The last case has no squares, so
// nothing should be read.
TEST(LensReading, CodesDrawnByTheSquareReadBackThroughTheFileSource) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string link = accountLink();
  ASSERT_FALSE(link.empty());

  struct Case {
    std::string what;
    std::vector<std::string> texts;
    double scale;
    double turn;
    double size;
  };
  const std::vector<Case> cases{
      {"the account link at scale 1", {link}, 1, 3, 420},
      {"the account link at scale 2", {link}, 2, -4, 380},
      {"twelve words", {twelveWords}, 2, 5, 360},
      {"an import link", {importLink}, 1, -2, 480},
      {"two codes in one frame", {link, twelveWords}, 2, 2, 360},
      {"a frame without a code", {}, 1, 0, 0},
  };
  QStringList paths;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::vector<QImage> squares;
    for (const std::string& text : cases[i].texts) {
      const QImage square = drawn(text, cases[i].scale);
      // Through a PNG file, as the square would be saved.
      const QString saved = folder.filePath(QString("square-%1-%2.png").arg(i).arg(squares.size()));
      ASSERT_TRUE(square.save(saved));
      squares.push_back(QImage(saved));
    }
    const QString path = folder.filePath(QString("frame-%1.png").arg(i));
    ASSERT_TRUE(photographed(squares, cases[i].turn, cases[i].size).save(path));
    paths << path;
  }
  const auto frames = readBack(paths);
  ASSERT_EQ(frames.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(frames[i], std::set<std::string>(cases[i].texts.begin(), cases[i].texts.end())) << cases[i].what;
  }
}

TEST(LensReading, AViewfinderReadsACodeHeldInViewOnce) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("a.png");
  ASSERT_TRUE(photographed({drawn("WANT this", 1)}, 0, 400).save(path));
  // The lens starts its source from these cameras on show, and playing is the source it gets to
  // step.
  SteppedFiles cameras({path});
  std::vector<std::string> read;
  auto view = lens(cameras, {}, &read);
  // Sized through heightForWidth, so the viewfinder has its own proportions.
  view->resize(320, view->heightForWidth(320));
  view->show();
  ASSERT_NE(cameras.playing, nullptr);
  // The same code in view over many frames: by the sixth handed over, the
  // first five have been read and reported.
  for (int frames = 0; frames < 6;) {
    // A step counts only when it returns true. The event loop keeps running between steps, so
    // queued results are delivered and the reader is free for the next frame.
    if (cameras.playing->step()) ++frames;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // Waits until the viewfinder has shown a frame.
  ASSERT_TRUE(spinUntil([&] { return !view->picture().isNull(); }));
  // Six frames of the same wanted code produce one read.
  EXPECT_EQ(read, std::vector<std::string>{"WANT this"});
  view->hide();
  EXPECT_EQ(view->source(), nullptr);
}

// The account panel on a stepped clock: a pick shows the reading line at
// once; an answer fades the code in and the reading line out together.
TEST(AccountCodePanel, AnAnswerFadesInWhereAPickChangesAtOnce) {
  // asked keeps each answer callback, so the test chooses when and how each request is answered.
  Motion::SteppedTimeline clock;
  PlatformPasteboard::MemoryBoard board;
  std::vector<std::function<void(std::optional<std::string>)>> asked;
  const std::vector<std::string> ids{"7QK2M9XBRD4TNV8CZ1HPF6WJYE3SAG05", "H3V9T0ZKQ2N8MXW6BR1CYP4SJD7FE5AG"};
  QWidget window;
  auto* body = new AccountCodeBody(
      ids, [&](const std::string&, auto answer) { asked.push_back(std::move(answer)); }, nullptr, &window,
      CopyOutside{.board = &board, .timeline = &clock, .feedback = [] {}}, 1, clock,
      Motion::Access{.reduceMotion = false, .reduceTransparency = false});
  window.show();
  // Showing the window asks for the first account's code once.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(body->readingFade().opacity(), 1) << "reading shows at once";
  EXPECT_EQ(body->drawnFade(), nullptr);

  // Answering with a link creates the drawn fade at 0. Over answerEase it rises while the reading
  // line falls, and the confirm line stays until the fade ends.
  asked[0](accountLink());
  ASSERT_NE(body->drawnFade(), nullptr);
  EXPECT_EQ(body->drawnFade()->opacity(), 0);
  EXPECT_TRUE(body->lines().contains(AccountCodeBody::confirm)) << "still fading out";
  clock.advance(AccountCodeBody::answerEase / 2);
  EXPECT_GT(body->drawnFade()->opacity(), 0);
  EXPECT_LT(body->drawnFade()->opacity(), 1);
  EXPECT_LT(body->readingFade().opacity(), 1);
  clock.advance(AccountCodeBody::answerEase / 2);
  EXPECT_EQ(body->drawnFade()->opacity(), 1);
  EXPECT_EQ(body->readingFade().opacity(), 0);

  // Another account: its code goes and the reading line stands at once.
  QTest::mouseClick(body->tiles()[1], Qt::LeftButton);
  EXPECT_EQ(body->drawnFade(), nullptr);
  EXPECT_EQ(body->readingFade().opacity(), 1);
  ASSERT_EQ(asked.size(), 2u);
  // A nullopt answer eases the refused line in over answerEase, ending with didNotUnlock as the
  // only line.
  asked[1](std::nullopt);
  clock.advance(AccountCodeBody::answerEase / 2);
  EXPECT_GT(body->refusedFade().opacity(), 0);
  EXPECT_LT(body->refusedFade().opacity(), 1);
  clock.advance(AccountCodeBody::answerEase / 2);
  EXPECT_EQ(body->refusedFade().opacity(), 1);
  EXPECT_EQ(body->lines(), QStringList{AccountCodeBody::didNotUnlock});
}

}  // namespace
