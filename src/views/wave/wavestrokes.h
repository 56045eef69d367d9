#pragma once

#include <QPointF>

class QPainter;

namespace WaveStrokes {

// Draws the vertical strokes pairs[2 i] - pairs[2 i + 1] (both ends of a
// stroke share their x) with the painter's pen, pixel for pixel as
// p.drawLines(pairs, count) does. A screen's thousand strokes per trace
// cost the line rasterizer far more per stroke than the few pixels each
// one sets, so where the painter draws into an image with a plain opaque
// pen of one pixel, a shift as its only transformation and no more than
// one clip rectangle, the strokes that lie wholly inside it are set here
// directly; every other stroke, and any other painter, goes to drawLines.
// Returns how many strokes were set directly.
int drawVertical(QPainter& p, const QPointF* pairs, int count);

} // namespace WaveStrokes
