#pragma once
// The pane's layout arithmetic, worked out on every redraw: where the status
// bubble's resting disc sits under the plate, how much of it lies over the
// plate, the bite that makes room for it, and the plate's paddings. All in
// the pane's coordinate space, in points.

#include <optional>

#include <QPointF>
#include <QRectF>

#include "visual/plate.hpp"

namespace PaneLayout {

// The least room above the plate.
inline constexpr double leastTop = 52;
// Below a plate with nothing wanted or up, where no resting disc sits.
inline constexpr double quietBottom = 28;

// Room above the plate: at least `leastTop`, else half of what the scroll
// area leaves, so the plate sits centred.
double topMargin(const QRectF& scrollFrame, const QRectF& plateFrame);
// The resting disc's centre height: just under the plate, but never lower
// than the scroll area's bottom less the bubble's inset.
double gaugeY(const QRectF& scrollFrame, const QRectF& plateFrame);
// The share (0 to 1) of the resting disc's square centred on `at` that lies
// over the plate.
double underlap(QPointF at, const QRectF& plateFrame);
// The resting disc's centre across.
double restingX(const QRectF& plateFrame);
// How far the disc shifts towards the leading edge at underlap `u`.
double push(double u);
// The cut that makes room for the resting disc, in the plate's own
// coordinates; none while the reading is quiet or the status bubble is open.
std::optional<Bite> bite(bool quiet, bool statusOpen, const QRectF& plateFrame, double gaugeY, double u);
// Room below the plate: the resting disc's place unless the reading is quiet.
double bottomPadding(bool quiet);
// The height a loading plate keeps: the remembered one, only while the list
// is empty and one was remembered.
std::optional<double> holding(bool loading, bool emptyList, double restingPlateHeight);

}  // namespace PaneLayout
