#include "passphrase/lens.hpp"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr double captionHeight = 64;
constexpr double gap = 18;
}  // namespace

Lens::Lens(std::function<bool(std::string_view)> accepts, std::function<void(std::string_view)> read,
           std::function<std::optional<QString>(std::string_view)> explain, std::function<void()> back,
           QWidget* parent)
    : QWidget(parent),
      accepts(std::move(accepts)),
      read(std::move(read)),
      explain(std::move(explain)),
      back(std::move(back)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Lens::setScheme(ColorScheme value) {
  scheme = value;
  update();
}

void Lens::saw(const std::vector<QString>& texts) {
  for (const QString& text : texts) {
    const std::string bytes = text.toStdString();
    if (accepts && accepts(bytes)) {
      if (read) read(bytes);
      return;
    }
    const std::optional<QString> words = explain ? explain(bytes) : std::nullopt;
    refusal = words.value_or(QStringLiteral("That is not a code this can read."));
    update();
  }
}

QString Lens::caption() const {
  return refusal.value_or(QStringLiteral("Hold the code inside the frame, at about the size of the outline."));
}

QSize Lens::sizeHint() const { return QSize(320, heightForWidth(320)); }

int Lens::heightForWidth(int width) const { return int(width * 0.7 + gap + captionHeight); }

void Lens::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(double(width()), double(height()) - gap - captionHeight);
  const QRectF window((width() - side) / 2, 0, side, side);
  QPainterPath square;
  square.addRoundedRect(window, 28, 28);
  painter.fillPath(square, Qt::black);
  QColor edge = Theme::accent(ColorScheme::dark);
  edge.setAlphaF(0.9f);
  painter.setPen(QPen(edge, 2));
  painter.drawPath(square);

  const QRectF caption(0, side + gap, width(), captionHeight);
  QPainterPath capsule;
  capsule.addRoundedRect(caption, caption.height() / 2, caption.height() / 2);
  painter.fillPath(capsule, Theme::solidCard(scheme));
  if (refusal) {
    QColor wash = Theme::bad(scheme);
    wash.setAlphaF(0.22f);
    painter.fillPath(capsule, wash);
  }
  painter.setPen(QPen(refusal ? Theme::bad(scheme) : Theme::cardEdge(scheme), 1));
  painter.drawPath(capsule);
  painter.setFont(Theme::tag());
  painter.setPen(Theme::ink(scheme));
  painter.drawText(caption.adjusted(22, 15, -22, -15), Qt::AlignCenter | Qt::TextWordWrap, this->caption());
}
