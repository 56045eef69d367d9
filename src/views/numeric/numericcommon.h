#pragma once

#include <QColor>
#include <QString>

class QFont;
class QPainter;
class QPixmap;
class QRect;

class PowerAnalyzer;

// Small rules shared by the numeric worker and its pages.
namespace Numeric {

// The models whose own numeric display follows the program (and which keep
// the view's state in their settings). Asked anew before every use: the
// connected model may change between two calls. A null analyzer means the
// process-wide one.
bool mirrorsDisplay(const PowerAnalyzer* analyzer = nullptr);

// Element list entries: "Element1" to "Element3" name elements 0 to 2, "Σ"
// the sum element 3. Any other text names the sum element too.
int elementFromText(const QString& text);
// The entry text of an element number; 3 and above give "Σ".
QString textFromElement(int element);

// The Σ entry text.
QString sigmaText();

// The instrument families, told apart by the analyzer's device object. Both
// false while no model is connected (or no analyzer is given).
bool isThreeCardFamily(const PowerAnalyzer* analyzer);
bool isSingleCardFamily(const PowerAnalyzer* analyzer);

// Highest harmonic order the instrument family measures: 50 on the
// three-card models, 100 otherwise.
int maxHarmonicOrder(const PowerAnalyzer* analyzer);

// A picture of the resource bundle, loaded on first use and kept: the
// delegates draw one behind every cell on every repaint.
const QPixmap& picture(const QString& path);

// Draws a cell: the picture stretched over rect with 4-pixel margins kept,
// then text centred in the given colour and font.
void drawCell(QPainter* painter, const QRect& rect, const QPixmap& picture, const QColor& pen,
              const QFont& font, const QString& text);

// The font family of the numeric tables.
QString fontFamily();

} // namespace Numeric
