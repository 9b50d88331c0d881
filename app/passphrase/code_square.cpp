#include "passphrase/code_square.hpp"

#include "controls/small_views.hpp"
#include "visual/platform.hpp"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

CodeSquare::CodeSquare(const QString& link, double side, QWidget* parent, std::optional<double> scale)
    : QWidget(parent), code(CodeModules::of(link.toStdString())), side(side) {
  if (code) geometry = CodeLaid::of(side, code->count, scale.value_or(PlatformDisplay::scale()));
  setFixedSize(sizeHint());
  setAccessibleName(QStringLiteral("A code that carries this passphrase to another device"));
}

void CodeSquare::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
}

double CodeSquare::panel() const { return geometry ? geometry->panel : side; }

QSize CodeSquare::sizeHint() const {
  const int whole = int(std::ceil(panel()));
  return QSize(whole, whole);
}

void CodeSquare::paintEvent(QPaintEvent*) {
  if (!code || !geometry) return;
  const CodeLaid& laid = *geometry;
  QPainter painter(this);
  const QRectF plate(0, 0, laid.panel, laid.panel);

  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath rounded;
  rounded.addRoundedRect(plate, radius, radius);
  painter.fillPath(rounded, Qt::white);

  // One path in one fill, without antialiasing: module edges fall on whole
  // device pixels and stay crisp, and neighbours leave no seams.
  QPainterPath dark;
  for (int row = 0; row < code->count; ++row) {
    for (int column = 0; column < code->count; ++column) {
      if (!code->dark[std::size_t(row) * std::size_t(code->count) + std::size_t(column)]) continue;
      dark.addRect(QRectF(laid.inset + laid.cell * column, laid.inset + laid.cell * row, laid.cell, laid.cell));
    }
  }
  dark.setFillRule(Qt::WindingFill);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillPath(dark, Qt::black);
  painter.setRenderHint(QPainter::Antialiasing);

  // The edge, stroked inside the panel's border.
  const double halfEdge = edgeWidth / 2;
  painter.setPen(QPen(Theme::cardEdge(drawnIn), edgeWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(plate.adjusted(halfEdge, halfEdge, -halfEdge, -halfEdge), radius - halfEdge,
                          radius - halfEdge);

  // The mark over the centre, unshadowed, clipped to the mark's rounding
  // and outlined in black inside that rounding. The art is drawn enlarged
  // so that its tiles fill the mark and its dark margin falls outside the
  // clip: that margin with the tiles inside it looks to a decoder like the
  // alignment pattern the mark covers, and draws its grid off true.
  const QRectF square(plate.center().x() - laid.mark / 2, plate.center().y() - laid.mark / 2, laid.mark, laid.mark);
  const double corner = laid.mark / Theme::markSize * Theme::markRadius;
  QPainterPath markShape;
  markShape.addRoundedRect(square, corner, corner);
  painter.save();
  painter.setClipPath(markShape);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QImage& art = Mark::art();
  if (art.isNull()) {
    painter.fillPath(markShape, Qt::white);
  } else {
    const double drawnSide = laid.mark * markArtZoom;
    painter.drawImage(
        QRectF(square.center().x() - drawnSide / 2, square.center().y() - drawnSide / 2, drawnSide, drawnSide), art);
  }
  painter.restore();
  const double halfMarkEdge = markEdgeWidth / 2;
  painter.setPen(QPen(Qt::black, markEdgeWidth));
  painter.drawRoundedRect(square.adjusted(halfMarkEdge, halfMarkEdge, -halfMarkEdge, -halfMarkEdge),
                          corner - halfMarkEdge, corner - halfMarkEdge);
}
