// Gallery pages of the account code and the camera's viewfinder: QR squares
// of 21, 33 and 49 modules at scales 1 and 2, the account panel in its four
// states with one and three accounts, the viewfinder asking, live, refused,
// without a camera and not allowed, and the aiming guide.

#include "passphrase/gallery_pages.hpp"

#include "bramblecot_core.h"
#include "passphrase/account_code_body.hpp"
#include "passphrase/cameras.hpp"
#include "passphrase/code_square.hpp"
#include "passphrase/lens.hpp"
#include "passphrase/qr_guide.hpp"
#include "visual/memory_board.hpp"

#include <QVBoxLayout>

#include <array>

namespace {

// Every call builds the same key from the indices, so every page shows the same link. A returned
// length of zero or less gives an empty string.
std::string galleryLink() {
  std::array<std::uint8_t, 32> key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(5 * i + 9);
  std::array<char, 256> link{};
  const int32_t n = bramblecot_account_link(key.data(), link.data(), link.size());
  return std::string(link.data(), std::size_t(n > 0 ? n : 0));
}

// The shortest beginning of a long text that makes a code of `count`
// modules a side.
std::string textOf(int count) {
  // Three links end to end give a longer text. Each prefix length is tried from 1 up, and the
  // first whose code is exactly count modules a side is returned; when none is, the whole text is
  // returned.
  const std::string source = galleryLink() + galleryLink() + galleryLink();
  for (std::size_t length = 1; length <= source.size(); ++length) {
    const auto modules = CodeModules::of(source.substr(0, length));
    if (modules && modules->count == count) return source.substr(0, length);
  }
  return source;
}

// A camera that shows one picture, or none, and reads nothing.
class StillFrames final : public FrameSource {
 public:
  explicit StillFrames(QImage picture) : picture(std::move(picture)) {}
  // The reader and the failure report are ignored, so nothing is ever read and the camera never
  // fails. The picture shows once at start, if there is one.
  void start(CodeReader&, Shown shown, Failed) override {
    if (shown && !picture.isNull()) shown(picture);
  }
  void stop() override {}

 private:
  QImage picture;
};

class StillCamera final : public CameraSystem {
 public:
  StillCamera(std::optional<QString> node, bool refusing, QImage picture = {})
      : node(std::move(node)), refusing(refusing), picture(std::move(picture)) {}
  std::optional<QString> device() const override { return node; }
  bool refuses(const QString&) const override { return refusing; }
  std::unique_ptr<FrameSource> frames() override { return std::make_unique<StillFrames>(picture); }

 private:
  std::optional<QString> node;
  bool refusing;
  QImage picture;
};

// A picture of a code held up to the camera, a little turned.
QImage heldUp() {
  // A grey frame 640 pixels a side. The square is first rendered at scale 1 onto a transparent
  // image, then drawn over the frame at 380 pixels a side, centred at (330, 310) and turned by -6
  // degrees.
  QImage frame(640, 640, QImage::Format_RGB32);
  frame.fill(QColor(70, 74, 80));
  CodeSquare square(QString::fromStdString(galleryLink()), CodeSquare::defaultSide, nullptr, 1);
  QImage drawn(square.size(), QImage::Format_ARGB32);
  drawn.fill(Qt::transparent);
  square.render(&drawn);
  QPainter painter(&frame);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.translate(330, 310);
  painter.rotate(-6);
  painter.drawImage(QRectF(-190, -190, 380, 380), drawn);
  return frame;
}

class Padded : public QWidget {
 public:
  // The stretch under the inner widget keeps it at the top, pad pixels in from each edge.
  explicit Padded(QWidget* inner, int pad = 20) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(pad, pad, pad, pad);
    inner->setParent(this);
    column->addWidget(inner);
    column->addStretch(1);
  }
};

void addSquare(std::vector<GalleryPage>& pages, int count, double scale) {
  GalleryPage page;
  // For example, a count of 33 at scale 2.0 gives code-square-33-at-2.
  page.name = QString("code-square-%1-at-%2").arg(count).arg(int(scale));
  page.size = QSize(300, 300);
  page.widget = [count, scale](ColorScheme scheme) -> std::unique_ptr<QWidget> {
    auto* square = new CodeSquare(QString::fromStdString(textOf(count)), CodeSquare::defaultSide, nullptr, scale);
    square->setScheme(scheme);
    auto holder = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(holder.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(square, 0, Qt::AlignCenter);
    square->setParent(holder.get());
    // The holder owns the square through Qt parenting, and the caller owns the holder.
    return holder;
  };
  pages.push_back(std::move(page));
}

// never leaves the request unanswered, so the panel stays reading; link answers with the gallery
// link; none answers with no link, so the panel shows refused.
enum class Answer { never, link, none };

void addPanel(std::vector<GalleryPage>& pages, const QString& name, std::vector<std::string> accounts, Answer answer,
              int height) {
  GalleryPage page;
  page.name = "account-code-" + name;
  page.size = QSize(440, height);
  page.widget = [accounts, answer](ColorScheme scheme) -> std::unique_ptr<QWidget> {
    // Static, so one board and one timeline serve every panel page and every scheme, and outlive
    // the widgets.
    static PlatformPasteboard::MemoryBoard board;
    static Motion::SteppedTimeline timeline;
    auto* body = new AccountCodeBody(
        accounts,
        [answer](const std::string&, std::function<void(std::optional<std::string>)> done) {
          // done runs inside the request, so the answer arrives during the panel's first pick.
          if (answer == Answer::link) done(galleryLink());
          if (answer == Answer::none) done(std::nullopt);
        },
        nullptr, nullptr, CopyOutside{.board = &board, .timeline = &timeline, .feedback = [] {}}, 2, timeline,
        Motion::Access{.reduceMotion = true, .reduceTransparency = false});
    body->setScheme(scheme);
    return std::make_unique<Padded>(body, 24);
  };
  pages.push_back(std::move(page));
}

void addLens(std::vector<GalleryPage>& pages, const QString& name, std::shared_ptr<CameraSystem> cameras,
             const std::vector<QString>& seen, bool back, int height) {
  GalleryPage page;
  page.name = "lens-" + name;
  page.size = QSize(360, height);
  page.widget = [cameras, seen, back](ColorScheme scheme) -> std::unique_ptr<QWidget> {
    static Motion::SteppedTimeline timeline;
    // back is either a no-op callable or an empty function, set per page.
    auto* view = new Lens([](std::string_view) { return false; }, [](std::string_view) {}, {},
                          back ? std::function<void()>([] {}) : std::function<void()>(), nullptr, cameras.get(),
                          timeline, Motion::Access{.reduceMotion = true, .reduceTransparency = false});
    view->setScheme(scheme);
    auto holder = std::make_unique<Padded>(view);
    holder->show();  // the camera starts while shown
    if (!seen.empty()) view->saw(seen);
    return holder;
  };
  pages.push_back(std::move(page));
}

}  // namespace

void registerCodeGallery(std::vector<GalleryPage>& pages) {
  // The gallery has no camera; the viewfinders the screens make show a code
  // held up to one instead of saying so.
  Cameras::use(std::make_unique<StillCamera>(QStringLiteral("gallery"), false, heldUp()));

  // Six pages: codes of 21, 33 and 49 modules, each at scales 1 and 2.
  for (const int count : {21, 33, 49}) {
    for (const double scale : {1.0, 2.0}) addSquare(pages, count, scale);
  }

  const std::vector<std::string> one{"7QK2M9XBRD4TNV8CZ1HPF6WJYE3SAG05"};
  const std::vector<std::string> three{"7QK2M9XBRD4TNV8CZ1HPF6WJYE3SAG05", "H3V9T0ZKQ2N8MXW6BR1CYP4SJD7FE5AG",
                                       "NX4C8R2VWB6QZT9KMJ1YHP3D5SGFE7A0"};
  // Page heights grow with the tile row for three accounts and with the drawn code.
  addPanel(pages, "no-accounts", {}, Answer::never, 200);
  addPanel(pages, "one-reading", one, Answer::never, 280);
  addPanel(pages, "one-drawn", one, Answer::link, 640);
  addPanel(pages, "one-refused", one, Answer::none, 300);
  addPanel(pages, "three-reading", three, Answer::never, 380);
  addPanel(pages, "three-drawn", three, Answer::link, 740);
  addPanel(pages, "three-refused", three, Answer::none, 400);

  // Shared pointers, since each page's widget maker keeps its own copy of the camera it shows.
  // asking and live differ only in live's picture; none has no device; refusing refuses its
  // device.
  auto asking = std::make_shared<StillCamera>(QStringLiteral("/dev/video0"), false);
  auto live = std::make_shared<StillCamera>(QStringLiteral("/dev/video0"), false, heldUp());
  auto none = std::make_shared<StillCamera>(std::nullopt, false);
  auto refusing = std::make_shared<StillCamera>(QStringLiteral("/dev/video0"), true);
  addLens(pages, "asking", asking, {}, false, 480);
  addLens(pages, "live", live, {}, false, 480);
  addLens(pages, "refused", asking, {QStringLiteral("hello")}, false, 480);
  addLens(pages, "no-camera", none, {}, true, 220);
  addLens(pages, "not-allowed", refusing, {}, true, 240);

  GalleryPage guide;
  guide.name = "lens-guide";
  guide.size = QSize(240, 240);
  guide.paint = [](QPainter& painter, ColorScheme) {
    painter.fillRect(QRectF(0, 0, 240, 240), Qt::black);
    painter.translate(20, 20);
    // The guide is 200 pixels a side inside a 20 pixel black margin, drawn in white at alpha
    // int(255 * 0.28), which is 71.
    QRGuide::paint(painter, 200, QColor(255, 255, 255, int(255 * 0.28)));
  };
  guide.onGround = false;
  pages.push_back(std::move(guide));
}
