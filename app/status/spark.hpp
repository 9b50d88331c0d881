#pragma once
// A tunnel's sparkline: received rates above the midline, sent below,
// against the flow's scale.

#include <QColor>
#include <QPainter>
#include <QRectF>

#include "status/transfer.hpp"
#include "visual/theme.hpp"

namespace Spark {

// Midline, received area and line, sent area and line, in that order.
void paint(QPainter& painter, const QRectF& box, const Transfer& flow, const QColor& colour, ColorScheme scheme);

}  // namespace Spark
