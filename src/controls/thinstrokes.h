#pragma once

#include <QPoint>
#include <QPointF>

class QPainter;

// Plots of many short level or upright strokes (a wave's thousand strokes
// per trace, a trend's stepped curve) cost the painter's line stroker far
// more per stroke than the few pixels each one sets. Where the painter's
// state makes a stroke a run of whole pixels of the pen's colour (the
// raster engine, a solid opaque pen of exactly one pixel or a cosmetic one,
// ends drawn, no anti-aliasing, no opacity or other composition, a shift as
// its only transformation), these fill those runs as rectangles in one
// drawRects call, through the painter and its clipping. Every stroke they
// cannot fill so, and every other painter, goes to the painter's own call.
namespace ThinStrokes {

// Draws the lines pairs[2 i] - pairs[2 i + 1] with the painter's pen, pixel
// for pixel as p.drawLines(pairs, count) does. Returns how many of them
// were filled as rectangles.
int drawLines(QPainter& p, const QPointF* pairs, int count);

// Draws the polyline through points with the painter's pen, pixel for
// pixel as p.drawPolyline(points, count) does. Filled as rectangles is a
// polyline of level and upright segments, with none of length zero at
// either end, inside the painter's device (its last level segment may run
// past the right edge), on a shift of whole pixels. Returns whether it was.
bool drawPolyline(QPainter& p, const QPoint* points, int count);

} // namespace ThinStrokes
