#include "presence_views.hpp"
#include "visual/rest.hpp"

#include "visual/surface_paint.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int textFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

double wrappedHeight(const QString& text, double width) {
  const QFontMetricsF metrics(Theme::cardNote());
  return metrics.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), textFlags, text).height();
}

}  // namespace

// ---- PresenceView ------------------------------------------------------

PresenceView::PresenceView(Presence::Pending& keys, const QString& toward, QWidget* parent)
    : QWidget(parent), keys(keys), toward(toward) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setAccessibleName(line());
  watching = keys.watch([this] {
    setAccessibleName(line());
    updateGeometry();
    update();
  });
}

void PresenceView::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
}

QString PresenceView::line() const { return Presence::line(keys.asking(), toward); }

int PresenceView::heightForWidth(int width) const { return static_cast<int>(std::ceil(wrappedHeight(line(), width))); }

QSize PresenceView::sizeHint() const {
  const QFontMetricsF metrics(Theme::cardNote());
  const int width = static_cast<int>(std::ceil(std::min(metrics.horizontalAdvance(line()), 320.0)));
  return QSize(width, heightForWidth(width));
}

void PresenceView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(Theme::cardNote());
  p.setPen(Theme::muted(drawnIn));
  p.drawText(QRectF(rect()), textFlags, line());
}

// ---- PresenceCard ------------------------------------------------------

PresenceCard::PresenceCard(Presence::Pending& keys, QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent), keys(keys), timeline(timeline), card(timeline), frames(new QTimer(this)) {
  card.show(CardLook{});
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  frames->setInterval(16);
  Rest::framesOf(frames, this);
  connect(frames, &QTimer::timeout, this, [this] {
    update();
    if (!shown.running(this->timeline.now())) frames->stop();
  });
  watching = keys.watch([this] { follow(); });
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
  follow();
  setVisible(wasShowing);
}

void PresenceCard::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
}

bool PresenceCard::showing() const {
  const auto& asking = keys.asking();
  return asking && asking->unslotted;
}

double PresenceCard::opacity() const { return std::clamp(shown.value(timeline.now()), 0.0, 1.0); }

void PresenceCard::follow() {
  const bool now = showing();
  if (now) reason = QString::fromStdString(keys.asking()->reason);
  if (now != wasShowing) {
    wasShowing = now;
    shown.set(now ? 1 : 0, timeline.now(), Motion::Curve::easeInOut(fade));
    if (!frames->isActive()) frames->start();
    if (now) {
      hiding.reset();
      show();
    } else {
      hiding = Rest::after(timeline, fade, this, [this] { hide(); });
    }
  }
  update();
}

QString PresenceCard::line() const {
  // The request may be gone while the card fades out; it still names the
  // action it asked for.
  if (keys.asking()) return Presence::line(keys.asking(), reason);
  return Presence::line(std::nullopt, reason);
}

double PresenceCard::textHeight(double width) const { return wrappedHeight(line(), width); }

QRectF PresenceCard::cardRect(double width) const {
  const double cardWidth = std::min(maxWidth, width);
  const double textWidth = cardWidth - 2 * padH;
  const double height = padV + viewPad + textHeight(textWidth) + viewPad + padV;
  return QRectF((width - cardWidth) / 2, top, cardWidth, height);
}

bool PresenceCard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void PresenceCard::paintEvent(QPaintEvent*) {
  const double alpha = opacity();
  if (alpha <= 0) return;
  const QRectF box = cardRect(width());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(alpha);
  // Over the pane, outside any plate: no bites.
  SurfacePaint::card(p, box, card.shape({}), drawnIn, true, card, timeline.now(), timeline.date());
  p.setFont(Theme::cardNote());
  p.setPen(Theme::muted(drawnIn));
  p.drawText(box.adjusted(padH, padV + viewPad, -padH, -(padV + viewPad)), textFlags, line());
}
