/*
 * Builds the QR viewfinder widget. The constructor wires the caller's accepts, read and explain
 * into a CodeReader's calls, then asks the camera system whether there is a usable device: if
 * there is, the widget shows the camera window; if not, it shows a notice with the camera symbol,
 * its words and an optional Back button. Showing the widget holds the screen awake and starts a
 * frame source that feeds the reader and hands each picture back for painting; hiding it releases
 * the hold and drops the source. A refusal from the reader replaces the hint caption and eases the
 * caption's wash and border towards the bad colour, repainted on a 16 ms timer until the tween
 * settles. The window's square side is the height left after the gap and the caption, so its
 * geometry and its shadow follow the caption's wrapped height.
 */
#include "passphrase/lens.hpp"
#include "visual/rest.hpp"

#include "controls/buttons.hpp"
#include "controls/symbols.hpp"
#include "passphrase/cameras.hpp"
#include "observers/weakly.hpp"
#include "passphrase/qr_guide.hpp"
#include "visual/access_settings.hpp"
#include "visual/balanced_lines.hpp"
#include "visual/shade.hpp"
#include "visual/surface_paint.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Space between the window's bottom and the caption capsule.
constexpr double gap = 18;
constexpr double corner = 28;
// The window's drop shadow: black at 0.45, blur radius 18, 8 down.
constexpr double shadowRadius = 18;
constexpr double shadowY = 8;
// Inner padding of the caption capsule; captionHeight counts each side of it, so 44 across and 30
// down.
constexpr double captionPadH = 22;
constexpr double captionPadV = 15;

// The camera symbol over the unavailable view's words.
class CameraSymbol final : public QWidget {
 public:
  // The symbol is painted at size 30, centred in this fixed 40-high strip.
  explicit CameraSymbol(QWidget* parent) : QWidget(parent) { setFixedHeight(40); }
  // Set by Lens::setScheme, which finds this widget among the unavailable view's children; it
  // picks the muted colour.
  ColorScheme scheme = ColorScheme::light;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, Symbols::cameraFill, QRectF(rect()).center(), 30, Symbols::Weight::regular,
                   Theme::muted(scheme));
  }
};

// QString::toStdString gives UTF-8, the form the reader compares and reports.
std::string bytes(const QString& text) { return text.toStdString(); }

}  // namespace

Lens::Lens(std::function<bool(std::string_view)> accepts, std::function<void(std::string_view)> read,
           std::function<std::optional<QString>(std::string_view)> explain, std::function<void()> back, QWidget* parent,
           CameraSystem* given, Motion::Timeline& timeline, std::optional<Motion::Access> access)
    : QWidget(parent),
      accepts(std::move(accepts)),
      read(std::move(read)),
      explain(std::move(explain)),
      back(std::move(back)),
      cameras(given ? *given : Cameras::system()),
      timeline(timeline),
      access(access ? *access : AccessSettings::shared().current()) {
  // Repaints every 16 ms while the refused look is easing in, and stops itself once the tween no
  // longer runs; refuse starts it.
  captionFrames.setInterval(16);
  Rest::framesOf(&captionFrames, this);
  connect(&captionFrames, &QTimer::timeout, this, [this] {
    update();
    if (!refusedLook.running(this->timeline.now())) captionFrames.stop();
  });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setObjectName(QStringLiteral("lens"));

  CodeReader::Calls calls;
  // An empty accepts function answers false for every text.
  calls.accepts = weakly(alive, [this](std::string_view text) { return this->accepts && this->accepts(text); });
  calls.found = [this](std::string_view text) {
    if (this->read) this->read(text);
  };
  // The reader's own words become the caption.
  calls.failed = [this](std::string_view text) { refuse(QString::fromUtf8(text.data(), qsizetype(text.size()))); };
  // Unwanted text takes the caller's explanation, or the generic unreadable line when there is no
  // explain or it gives none.
  calls.unwanted = [this](std::string_view text) {
    const std::optional<QString> words = this->explain ? this->explain(text) : std::nullopt;
    refuse(words.value_or(QString::fromUtf8(unreadable)));
  };
  // The reader exists in every mode, so saw works even while the notice shows.
  reader = std::make_unique<CodeReader>(std::move(calls), qrDecoder(), Cameras::mainWhile(alive));

  // A device that is refused gives notAllowed; no device at all gives noCamera; an allowed device
  // leaves content at window.
  if (const std::optional<QString> device = cameras.device()) {
    if (cameras.refuses(*device)) content = Shows::notAllowed;
  } else {
    content = Shows::noCamera;
  }
  // The notice stacks the symbol, its words and, when given, Back; heightForWidth then asks this
  // layout for the height.
  if (content != Shows::window) {
    unavailable = new QWidget(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(unavailable);
    auto* stack = new QVBoxLayout(unavailable);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    stack->addWidget(new CameraSymbol(unavailable));
    unavailableWords = new QLabel(unavailableText(), unavailable);
    unavailableWords->setFont(Theme::tag());
    unavailableWords->setTextFormat(Qt::PlainText);
    unavailableWords->setWordWrap(true);
    unavailableWords->setAlignment(Qt::AlignHCenter);
    stack->addWidget(unavailableWords);
    if (this->back) {
      stack->addSpacing(2);
      backCta = new CTA(QStringLiteral("Back"), true, this->back, unavailable);
      backCta->setObjectName(QStringLiteral("back"));
      stack->addWidget(backCta, 0, Qt::AlignHCenter);
    }
  }
  // Only the camera window casts a shadow; its paint callback reads windowRect, so the shadow
  // moves with the caption's height.
  if (content == Shows::window) {
    // The window's shadow falls past the widget's edges: a sibling under
    // the viewfinder draws it, so it fades out rather than stopping there.
    const QMarginsF room = SurfacePaint::shadowRoom(shadowRadius, QPointF(0, shadowY));
    shade = new Shade(this, room.toMargins(), [this](QPainter& painter) {
      QPainterPath square;
      square.addRoundedRect(windowRect(), corner, corner);
      SurfacePaint::shadow(painter, square, QColor(0, 0, 0, int(255 * 0.45)), shadowRadius, QPointF(0, shadowY));
    });
  }
  // Colours the widgets just made with the starting scheme.
  setScheme(scheme);
}

Lens::~Lens() {
  // The camera stops before the reader it feeds goes.
  frames.reset();
  reader.reset();
}

// The window mode has no notice, so its text is empty.
QString Lens::unavailableText() const {
  switch (content) {
    case Shows::notAllowed: return QString::fromUtf8(notAllowed);
    case Shows::noCamera: return QString::fromUtf8(noCamera);
    case Shows::window: break;
  }
  return {};
}

void Lens::setScheme(ColorScheme value) {
  scheme = value;
  if (unavailableWords) {
    QPalette palette = unavailableWords->palette();
    palette.setColor(QPalette::WindowText, Theme::ink(scheme));
    unavailableWords->setPalette(palette);
  }
  if (unavailable) {
    // No pointer to the camera symbol is kept, so it is found among the notice's children.
    for (QWidget* child : unavailable->findChildren<QWidget*>()) {
      if (auto* symbol = dynamic_cast<CameraSymbol*>(child)) symbol->scheme = scheme;
    }
  }
  if (backCta) backCta->setScheme(scheme);
  update();
}

// Each text goes to the reader as UTF-8, all together as one moment's sighting.
void Lens::saw(const std::vector<QString>& texts) {
  std::vector<std::string> seen;
  seen.reserve(texts.size());
  for (const QString& text : texts) seen.push_back(bytes(text));
  reader->saw(seen);
}

// A later refusal replaces the earlier words. The tween starts only when it is not already heading
// for 1, so repeated refusals do not restart the ease. updateGeometry follows because new words
// can change the caption's height and so heightForWidth.
void Lens::refuse(const QString& words) {
  refusal = words;
  if (refusedLook.target() != 1) {
    if (access.reduceMotion) {
      refusedLook.jump(1);
    } else {
      refusedLook.set(1, timeline.now(), Motion::Curve::easeOut(captionEase));
      captionFrames.start();
    }
  }
  updateGeometry();
  update();
  // The caption's height sets the window's side.
  if (shade) shade->update();
}

QString Lens::caption() const { return refusal.value_or(QString::fromUtf8(hint)); }

QString Lens::shownCaption() const {
  // A hyphenated word ("qr-code.") stays whole on its line.
  return BalancedLines::kept(caption());
}

// The wash grows with the tween: halfway through, 0.22 × 0.5 gives an opacity of 0.11.
double Lens::captionWash() const { return refusedWash * refusedLook.value(timeline.now()); }

// The border moves from the card edge to the bad colour by the same progress as the wash.
QColor Lens::captionEdge() const {
  return mixColour(Theme::cardEdge(scheme), Theme::bad(scheme), refusedLook.value(timeline.now()));
}

void Lens::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The camera starts only in window mode, and only once until it is hidden again.
  if (content != Shows::window || frames) return;
  // Paired with the release in hideEvent.
  awake.hold();
  frames = cameras.frames();
  frames->start(*reader,
                weakly(alive,
                       [this](const QImage& picture) {
                         shown = picture;
                         update();
                       }),
                weakly(alive, [this] { reader->fail(notStarted); }));
}

void Lens::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  awake.release();
  if (frames) frames->stop();
  frames.reset();
}

// The text is measured with the same flags and words that paintEvent draws, so the measured and
// the drawn heights agree. At 320 wide the text gets 276; text 34 px tall gives 34 + 30 = 64.
double Lens::captionHeight(double width) const {
  const double textWidth = std::max(1.0, width - 2 * captionPadH);
  const QRectF text = QFontMetricsF(Theme::tag())
                          .boundingRect(QRectF(0, 0, textWidth, 10000), Qt::AlignCenter | Qt::TextWordWrap,
                                        shownCaption());
  return std::ceil(text.height()) + 2 * captionPadV;
}

QRectF Lens::windowRect() const {
  // With 320 wide, 420 tall and a 64 caption, the side is min(320, 420 − 18 − 64 = 338) = 320. Too
  // little height floors it at 0.
  const double side = std::max(0.0, std::min(double(width()), double(height()) - gap - captionHeight(width())));
  return QRectF((width() - side) / 2, 0, side, side);
}

QSize Lens::sizeHint() const { return QSize(320, heightForWidth(320)); }

int Lens::heightForWidth(int width) const {
  if (unavailable) return unavailable->layout()->totalHeightForWidth(width);
  // In window mode the square takes the full width: 320 gives 320 + 18 + 64 = 402.
  return int(std::ceil(width + gap + captionHeight(width)));
}

void Lens::paintEvent(QPaintEvent*) {
  if (content != Shows::window) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double captionTall = captionHeight(width());
  const QRectF window = windowRect();
  const double side = window.width();
  QPainterPath square;
  square.addRoundedRect(window, corner, corner);

  painter.save();
  // Black fills the window until the first picture arrives.
  painter.setClipPath(square);
  painter.fillRect(window, Qt::black);
  if (!shown.isNull()) {
    // Aspect fill: the picture covers the square, centred, its overflow cut.
    const QSizeF size = QSizeF(shown.size()).scaled(window.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(window.center().x() - size.width() / 2, window.center().y() - size.height() / 2, size.width(),
                        size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, shown);
  }
  painter.restore();

  // The border uses the dark scheme's accent in every scheme. It is inset by 1 so the 2 px stroke
  // stays inside the clip's curve.
  QColor edge = Theme::accent(ColorScheme::dark);
  edge.setAlphaF(0.9f);
  painter.setPen(QPen(edge, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(window.adjusted(1, 1, -1, -1), corner - 1, corner - 1);

  // The guide at 0.78 of the window, about its centre.
  const double guide = side * 0.78;
  painter.save();
  // QRGuide paints from the origin, so the origin moves to the guide's corner: a 300 side gives a
  // 234 guide, offset 33 in.
  painter.translate(window.center() - QPointF(guide / 2, guide / 2));
  QRGuide::paint(painter, guide, QColor(255, 255, 255, int(255 * 0.28)));
  painter.restore();

  // The capsule spans the widget's full width, below the square, with its radius half its height.
  const QRectF captionRect(0, side + gap, width(), captionTall);
  QPainterPath capsule;
  capsule.addRoundedRect(captionRect, captionRect.height() / 2, captionRect.height() / 2);
  painter.fillPath(capsule, Theme::solidCard(scheme));
  // Wash over the solid card; at the plain look its opacity is 0, so only the card shows.
  QColor wash = Theme::bad(scheme);
  wash.setAlphaF(float(captionWash()));
  painter.fillPath(capsule, wash);
  painter.setPen(QPen(captionEdge(), 1));
  painter.drawPath(capsule);
  painter.setFont(Theme::tag());
  painter.setPen(Theme::ink(scheme));
  painter.drawText(captionRect.adjusted(captionPadH, captionPadV, -captionPadH, -captionPadV),
                   Qt::AlignCenter | Qt::TextWordWrap, shownCaption());
}
