/*
 * Draws one trend screen: a black picture with the grid, the channel curves over it, and the
 * names, scale values, labels and times on top. The grid and the texts are kept as two pictures,
 * each made again in paintEvent when a key built from its inputs has changed; the curves are drawn
 * anew with each paint. The channel mask decides which channels appear, bit k standing for channel
 * k, and the settings and data are read from the Trend worker. Painting also works backwards:
 * drawCurves finds the values under the two cursors, writes them into the worker and then emits
 * cursorsMeasured.
 */
#include "views/trend/trendmainwidgetplotter.h"

#include "controls/thinstrokes.h"
#include "core/pabasicitem.h"
#include "views/trend/trend.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QRegularExpression>

#include <cmath>

namespace {

// Indexed by channel number, so the order of the entries is the order of the channels.
const char* const kColors[Trend::ChannelCount] = {"#EFEA3A", "#6AB82D", "#AB5D9B", "#71C7D5",
                                                  "#E71F19", "#EB5F1A", "#157339", "#898989"};
// Steps of 1000 around the empty prefix at index 8, where valueText starts; its loops stop at 0
// and 16, the ends of this table.
const char* const kPrefixes[17] = {"y", "z", "a", "f", "p", "n", "u", "m", "", "K", "M", "G", "T", "P", "E", "Z", "Y"};

// Tells valueText which items are written without a prefix, however small or large the number is.
bool isPhaseItem(int function)
{
    return function == PABasicItem::ItemFai || function == PABasicItem::ItemFaiHarm ||
           function == PABasicItem::ItemFaiUHarm || function == PABasicItem::ItemFaiIHarm;
}

// Undoes the resolution that Qt applies to point sizes, so a text comes out scale * points pixels
// high on displays of different resolution: scale 1 and 13 points at 96 dpi give 9.75 points,
// which is 13 pixels. The lower limits keep the division and the point size above zero.
QFont screenFont(const char* family, double scale, double points, int dpiX)
{
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(qMax(1.0, scale * points * 72.0 / qMax(1, dpiX)));
    return font;
}

} // namespace

TrendMainWidgetPlotter::TrendMainWidgetPlotter(QWidget* parent) : OpaqueWidget(parent)
{
    // The screen paints every pixel of itself (its background picture is
    // the whole rectangle). The view's style sheet (its hover border)
    // reaches the screens; kept opaque, the view area under a screen (its
    // picture and the window's background) is not painted with every frame
    // only to be painted over.
}

// Clearing the overlay key forces new texts at the next paint, since two workers could give the
// same key. The background key holds the graticule, so the grid follows by itself.
void TrendMainWidgetPlotter::setWorker(Trend* worker)
{
    m_worker = worker;
    m_overlayKey.clear();
    update();
}

// No key needs clearing here: the mask is part of overlayKey, and the grid does not depend on it.
void TrendMainWidgetPlotter::setChannelMask(int mask)
{
    m_channelMask = mask;
    update();
}

// Replaces the mask with the worker's own channel selection; without a worker the old mask stays.
void TrendMainWidgetPlotter::takeTrendSource()
{
    if (!m_worker)
        return;
    m_channelMask = int(m_worker->trendSource());
    // The grid follows the graticule the instrument reported.
    m_backgroundKey.clear();
    update();
}

// A number outside the table gets a fixed purple instead of reading past the end of kColors.
QColor TrendMainWidgetPlotter::channelColor(int channel)
{
    QColor color;
    if (channel >= 0 && channel < Trend::ChannelCount)
        color.setNamedColor(QLatin1String(kColors[channel]));
    else
        color = QColor(125, 0, 125);
    return color;
}

// Maps upper to row 4 and lower to height - 4. With height 108 and a scale of 100 to 0 the step is
// 1, so 100 lands on row 4, 50 on 54 and 0 on 104. Values beyond the scale are not clamped and
// land outside that range.
double TrendMainWidgetPlotter::valueY(double value, double upper, double lower, int height)
{
    const double step = (upper - lower) / (height - 8);
    // Equal or nearly equal ends would divide by almost nothing, so the value is put at mid
    // height.
    if (std::fabs(step) < 1e-6)
        return height / 2;
    return (upper - value) / step + 4;
}

// The number of screens times the height of this one stands for the height of the whole stack, so
// texts keep their size when the view is split: one screen of 578 pixels and two of 289 both give
// 1.0. Reads m_height, which paintEvent must have set before.
double TrendMainWidgetPlotter::textScale() const
{
    const double screens = m_worker ? m_worker->trendScreens() : 1;
    return qMax(double(0.9f), screens * m_height / 578.0);
}

// Ten divisions, as many as the grid has columns. A timeDiv of 9000 makes 90000 seconds, which
// reads "1day 01:00:00". The sum is done in 64 bits because a large uint times ten would overflow.
QString TrendMainWidgetPlotter::windowText(uint timeDiv)
{
    const quint64 total = quint64(timeDiv) * 10;
    const quint64 days = total / 86400;
    const quint64 rest = total % 86400;
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg(rest / 3600, 2, 10, QLatin1Char('0'))
                              .arg(rest % 3600 / 60, 2, 10, QLatin1Char('0'))
                              .arg(rest % 60, 2, 10, QLatin1Char('0'));
    if (days > 0)
        return QStringLiteral("%1day ").arg(days) + clock;
    return clock;
}

// Writes time items as a clock and other items with a fixed number of digits and a prefix. With 5
// digits, 1234.5 becomes 1.2345 at prefix index 9 and reads "1.2345 K" plus the unit; 0.05 becomes
// 50 at index 7 and reads "50.000 m".
QString TrendMainWidgetPlotter::valueText(int digits, double value, const QString& unit, int channel) const
{
    const int function = m_worker ? m_worker->trendFunction(uchar(channel)) : 0;
    if (function == PABasicItem::ItemTime) {
        const bool manual = m_worker && m_worker->trendScaleMode(uchar(channel)) == Trend::Manual;
        bool negative = false;
        // A time below zero is shown with its sign under a manual scale and as zero otherwise. The
        // value is made positive here because the conversion to quint64 below needs it.
        if (value < 0) {
            if (manual)
                negative = true;
            value = manual ? -value : 0;
        }
        const quint64 whole = quint64(value);
        const quint64 hours = whole / 3600;
        const QString fixed = QString::number(value, 'f', 5);
        const int dot = fixed.indexOf(QLatin1Char('.'));
        // The dot and three decimals are cut from five, not rounded: 59.9996 gives ".999" and does
        // not climb to the next second. 3675.25 reads "01:01:15.250".
        const QString fraction = dot < 0 ? QString() : fixed.mid(dot, 4);
        const QString h = hours > 99 ? QString::number(hours) : QStringLiteral("%1").arg(hours, 2, 10, QLatin1Char('0'));
        return (negative ? QStringLiteral("-") : QString()) +
               QStringLiteral("%1:%2:%3")
                   .arg(h)
                   .arg(whole % 3600 / 60, 2, 10, QLatin1Char('0'))
                   .arg(QString::number(whole % 60) + fraction);
    }

    double a = std::fabs(value);
    int prefix = 8;
    // Brings the magnitude into 1 to below 1000 as far as the prefixes reach. Zero matches neither
    // branch and keeps the empty prefix.
    if (!isPhaseItem(function)) {
        if (a > 0 && a < 1) {
            while (a < 1 && prefix > 0 && a > 0) {
                a *= 1000;
                --prefix;
            }
        } else if (a >= 1000) {
            while (a >= 1000 && prefix < 16) {
                a /= 1000;
                ++prefix;
            }
        }
    }
    // Counts the digits before the dot, so that the decimals can fill up the rest. The limit of
    // 400 ends the loop for infinity, which division never makes smaller; a finite double needs
    // fewer steps.
    int integerDigits = 0;
    for (double x = a; x >= 1 && integerDigits < 400; x /= 10)
        ++integerDigits;
    // Rounding can add a digit in front: 99.9999 with 5 digits is formatted as "100.000". Padding
    // with zeros and cutting to digits + 1 characters, the dot included, brings it back to
    // "100.00".
    QString t = QString::number(a, 'f', qMax(0, digits - integerDigits));
    t += t.contains(QLatin1Char('.')) ? QStringLiteral("0000") : QStringLiteral(".0000");
    t = t.left(digits + 1);
    // When the whole digits use up the width the cut ends on the dot: 123 with 3 digits gives
    // "123.", and the dot is dropped.
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    QString result = t + QLatin1Char(' ') + QLatin1String(kPrefixes[prefix]);
    // The digits were made from the magnitude, so the sign is put back here.
    if (value < 0)
        result.prepend(QLatin1Char('-'));
    return result + unit;
}

// Builds the text from the channel number, the item's name, the element and, for harmonic items,
// the order. It needs a worker; paintEvent returns early without one, before the overlay is built.
QString TrendMainWidgetPlotter::channelName(int k) const
{
    const int function = m_worker->trendFunction(uchar(k));
    QString name = QStringLiteral("T%1  ").arg(k + 1) + PABasicItem::itemDisplayName(function);
    static const QRegularExpression endsInDigits(QStringLiteral("\\d+$"));
    static const QRegularExpression harmonic(QStringLiteral("\\(\\*\\)$"));
    // A name that already ends in digits gets no element. The two spaces after the channel number
    // keep that number from matching when the item's name is empty.
    if (!endsInDigits.match(name).hasMatch()) {
        QString element;
        if (function != PABasicItem::ItemMath && function != PABasicItem::ItemTime) {
            switch (m_worker->trendElement(uchar(k))) {
            case 0:
                element = QStringLiteral("1");
                break;
            case 1:
                element = QStringLiteral("2");
                break;
            case 2:
                element = QStringLiteral("3");
                break;
            case 3:
                element = QStringLiteral("\u03a3");
                break;
            default:
                break;
            }
        }
        // The element goes before the bracket and the order replaces the star: a name ending in
        // "U(*)" with element 0 and order 3 ends in "U1(3)".
        if (harmonic.match(name).hasMatch()) {
            name.insert(name.size() - 3, element);
            name.replace(QLatin1Char('*'), QString::number(m_worker->trendOrder(uchar(k))));
        } else {
            name += element;
        }
    }
    // These spaces count in the width buildOverlay measures, and so keep a gap between a wide name
    // and its value.
    return name + QStringLiteral("  ");
}

// The order of the layers matters: the background covers the last frame, the curves come next, and
// the texts with their black bands lie over the curves.
void TrendMainWidgetPlotter::paintEvent(QPaintEvent*)
{
    if (!m_worker)
        return;
    // Set before anything else is drawn, because textScale, overlayKey and drawCurves work from
    // these two fields.
    m_width = width();
    m_height = height();
    if (m_width <= 0 || m_height <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    QPainter painter(this);

    // Holds what buildBackground depends on: size, graticule and pixel ratio. A new input to that
    // picture must be added here, or the old picture stays.
    const QString backgroundKey = QStringLiteral("%1x%2/%3/%4").arg(m_width).arg(m_height).arg(m_worker->graticule()).arg(dpr);
    if (backgroundKey != m_backgroundKey) {
        buildBackground(size(), dpr);
        m_backgroundKey = backgroundKey;
    }
    painter.drawPixmap(0, 0, m_background);

    drawCurves(painter);

    const QByteArray key = overlayKey();
    if (key != m_overlayKey) {
        buildOverlay(size(), dpr);
        m_overlayKey = key;
    }
    // At ratio 1 a logical pixel is a picture pixel, so copying just the rectangles with texts
    // gives the same result as the whole picture with less blending.
    if (dpr == 1.0) {
        for (const QRect& part : m_overlayParts)
            painter.drawPixmap(part.topLeft(), m_overlay, part);
    } else {
        // Parts of a scaled picture could be sampled differently at their
        // edges than the whole.
        painter.drawPixmap(0, 0, m_overlay);
    }

    // The waiting message depends on the data, not only on the settings.
    if (m_worker->timeDiv() > 30) {
        // Looks at the first shown channel that has a function and then stops, so the message
        // appears at most once and later channels have no say in it.
        for (int k = 0; k < Trend::ChannelCount; ++k) {
            if (!(m_channelMask & (1 << k)) || m_worker->trendFunction(uchar(k)) == 0)
                continue;
            if (m_worker->values(k).isEmpty()) {
                const double ts = textScale();
                painter.setPen(Qt::white);
                painter.setFont(screenFont("Ubuntu", ts, 15, logicalDpiX()));
                painter.drawText(int(ts * 5), m_height / 2, tr("Waiting for the first data..."));
            }
            break;
        }
    }
}

// Called when the background key has changed. The picture has size * dpr real pixels; with its
// ratio set, the drawing below can use the same logical coordinates as the screen.
void TrendMainWidgetPlotter::buildBackground(const QSize& size, qreal dpr)
{
    ++m_backgroundBuilds;
    m_background = QPixmap(size * dpr);
    m_background.setDevicePixelRatio(dpr);
    m_background.fill(Qt::black);
    QPainter p(&m_background);
    const int w = size.width(), h = size.height();
    const int graticule = m_worker->graticule();
    QColor gridColor(80, 80, 80, 200);
    // Graticule 0 is a full dashed grid of ten columns and six rows, 1 a solid cross with ticks at
    // the same divisions; other values leave just the border.
    if (graticule == 0 || graticule == 1) {
        p.setPen(QPen(gridColor, 1, graticule == 0 ? Qt::DashLine : Qt::SolidLine));
        if (graticule == 0) {
            for (int i = 1; i <= 5; ++i)
                p.drawLine(QLineF(0, h * i / 6.0, w, h * i / 6.0));
            for (int i = 1; i <= 9; ++i)
                p.drawLine(QLineF(w * i / 10.0, 0, w * i / 10.0, h));
        } else {
            p.drawLine(QLineF(0, h / 2.0, w, h / 2.0));
            p.drawLine(QLineF(w / 2.0, 0, w / 2.0, h));
            for (int i = 1; i <= 5; ++i) {
                const int y = h * i / 6;
                p.drawLine(w / 2 - 5, y, w / 2 + 5, y);
            }
            for (int i = 1; i <= 9; ++i) {
                const int x = w * i / 10;
                p.drawLine(x, h / 2 - 5, x, h / 2 + 5);
            }
        }
    }
    // The pen is centred on the edge of the picture, so about half of its width of 2 falls outside
    // and is cut off.
    p.setPen(QPen(QBrush(Qt::darkGray), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, 0, w, h));
}

// Changes whenever the overlay has to be drawn again. A setting that buildOverlay starts to use
// must be added here too, or its change will not show until something else alters the key.
QByteArray TrendMainWidgetPlotter::overlayKey() const
{
    // Everything the texts show, byte for byte (made with every paint, so
    // no text is formatted for it).
    const Trend* t = m_worker;
    QByteArray key;
    key.reserve(int(12 * sizeof(double) + Trend::ChannelCount * 6 * sizeof(double)));
    // Each entry is widened to a double and so takes the same number of bytes, which keeps the
    // entries in step from one key to the next.
    const auto add = [&key](double value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
    add(m_width);
    add(m_height);
    add(m_channelMask);
    add(t->trendScreens());
    add(t->scaleValueSwitch());
    add(t->trendLabelSwitch());
    add(t->timeDiv());
    add(logicalDpiX());
    add(devicePixelRatioF());
    // Without names and values the overlay has at most the channel labels, which depend on the
    // mask and the size but not on a channel's function or scale.
    if (!t->scaleValueSwitch())
        return key;
    for (int k = 0; k < Trend::ChannelCount; ++k) {
        if (!(m_channelMask & (1 << k)))
            continue;
        const Trend::Channel& ch = t->channel(k);
        // The channel number leads its entries, so equal settings on different channels give
        // different keys.
        add(k);
        add(ch.function);
        add(int(ch.element));
        add(ch.order);
        add(int(ch.scaleMode));
        add(ch.upperScale);
        add(ch.lowerScale);
    }
    return key;
}

// The steps build on each other: the names and values are laid out first, the labels then avoid
// them, the times follow, and the bands go underneath last, when the places of the texts are
// known. The region left in m_overlayParts serves both paintEvent and the clearing at the next
// call.
void TrendMainWidgetPlotter::buildOverlay(const QSize& size, qreal dpr)
{
    ++m_overlayBuilds;
    QRegion parts;
    // Each text's place: its ink (which may reach left of its origin or
    // past its advance) and its line box, with a margin for the smoothed
    // edges.
    const double ts = textScale();
    const int dpi = logicalDpiX();
    // The fonts follow the text scale and the resolution; a text's ink is
    // measured once for them (the names and times come again with every
    // new scale value).
    if (ts != m_inkScale || dpi != m_inkDpi || m_inkRects.size() > 256) {
        // The size limit keeps the cache from growing without end while scale values change.
        m_inkRects.clear();
        m_inkScale = ts;
        m_inkDpi = dpi;
    }
    // Each text's place: the rectangle its ink covers (which may reach left
    // of its origin or past its advance), with a margin for safety.
    const auto addText = [this, &parts](const QFontMetrics& metrics, QChar font, int x, int y, const QString& text) {
        // The leading letter stands for the font: 's' for names and values, 'l' for labels, 't'
        // for times. The same text has different ink in each, so a new font needs a letter of its
        // own.
        const QString key = font + text;
        auto found = m_inkRects.constFind(key);
        if (found == m_inkRects.constEnd())
            found = m_inkRects.insert(key, metrics.boundingRect(text));
        parts += found->translated(x, y).adjusted(-3, -3, 3, 3);
    };
    // Reusing the picture saves allocating and clearing all of it. After hideEvent the picture is
    // null, its size does not match, and a new one is made.
    const bool reuse = dpr == 1.0 && m_overlay.size() == size && m_overlay.devicePixelRatio() == 1.0;
    if (!reuse) {
        m_overlay = QPixmap(size * dpr);
        m_overlay.setDevicePixelRatio(dpr);
        // A new QPixmap starts with undefined content, so it has to be cleared before texts are
        // drawn on it.
        m_overlay.fill(Qt::transparent);
    }
    QPainter p(&m_overlay);
    if (reuse) {
        // Only where the last texts were is anything to clear.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Source mode makes the transparent fill replace the old pixels; in the normal mode it
        // would leave them as they are.
        for (const QRect& part : m_overlayParts)
            p.fillRect(part, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const int w = size.width(), h = size.height();

    m_legendRects.clear();
    m_labelRects.clear();
    // The black bands under the texts: a curve passing there would make
    // them unreadable on small screens.
    QRegion bands;
    if (m_worker->scaleValueSwitch()) {
        const QFont font = screenFont("Helvetica [Cronyx]", ts, 13, dpi);
        p.setFont(font);
        const QFontMetrics metrics(font);
        const int fh = metrics.height();
        double x = ts * 5, y = fh + ts * 5;
        // A column is as wide as its widest row; a value starts after its
        // name even where the name is wider than the usual value offset.
        double columnWidth = ts * 185;
        // Draws one text and notes its ink for the label placement. addText must run before the
        // lookup, since it is what puts the ink into m_inkRects.
        const auto lay = [&](int tx, int ty, const QString& text) {
            p.drawText(tx, ty, text);
            addText(metrics, QLatin1Char('s'), tx, ty, text);
            const QRect ink = m_inkRects.value(QLatin1Char('s') + text).translated(tx, ty);
            m_legendRects.append(ink);
            bands += ink.adjusted(-2, -2, 2, 2);
        };
        for (int k = 0; k < Trend::ChannelCount; ++k) {
            if (!(m_channelMask & (1 << k)))
                continue;
            const QString name = channelName(k);
            const int function = m_worker->trendFunction(uchar(k));
            const QString unit = PABasicItem::itemUnit(function);
            const double upper = m_worker->trendUpperScale(uchar(k));
            const double lower = m_worker->trendLowerScale(uchar(k));
            const QString upperText = valueText(5, upper, unit, k);
            QString lowerText = valueText(5, lower, unit, k);
            // Time texts, known by their colon, are left alone. For others take both ends at
            // 1234.5: four characters stand before the dot, so 0.1 is taken off and the lower end
            // reads "1.2344 K" under "1.2345 K".
            if (!upperText.contains(QLatin1Char(':')) && upperText == lowerText) {
                // The two ends never read the same: the lower one is written
                // one last digit lower.
                const QString fixed = QString::number(upper, 'f', 3);
                const int d = qMax(0, fixed.indexOf(QLatin1Char('.')));
                lowerText = valueText(5, lower - std::pow(0.1, 5 - d), unit, k);
            }
            const double valueOffset = qMax(ts * 100, double(metrics.horizontalAdvance(name)));
            const int valueWidth = qMax(metrics.horizontalAdvance(upperText), metrics.horizontalAdvance(lowerText));
            columnWidth = qMax(columnWidth, valueOffset + valueWidth + ts * 10);
            p.setPen(QPen(QBrush(channelColor(k)), 1.0, Qt::SolidLine));
            // The upper values run down from the top and the lower ones up from the bottom,
            // mirrored about the middle, so a channel's two rows share the same distance y.
            lay(int(x), int(y), name);
            lay(int(x), int(h - y), name);
            lay(int(valueOffset + x), int(y), upperText);
            lay(int(valueOffset + x), int(h - y), lowerText);
            y += fh;
            // Near the middle the two lists would meet, so the next channel starts a new column,
            // set off by the widest row of the finished one.
            if (y >= h / 2 - fh) {
                x += columnWidth;
                columnWidth = ts * 185;
                y = ts * 5 + fh;
            }
        }
    }

    if (m_worker->trendLabelSwitch()) {
        QFont font = screenFont("Helvetica [Cronyx]", ts, 13, dpi);
        font.setWeight(75);
        p.setFont(font);
        const QFontMetrics metrics(font);
        for (int k = 0; k < Trend::ChannelCount; ++k) {
            if (!(m_channelMask & (1 << k)))
                continue;
            p.setPen(channelColor(k));
            const QString text = QStringLiteral("T%1").arg(k + 1);
            double x, y;
            // Even channels sit right of a grid line below the middle, odd ones end left of the
            // next line one row higher. With w 1000 and h 600, T1 starts at x 205 and T2 ends at
            // 295, so neighbours do not share a place.
            if (k % 2 == 0) {
                x = w * (k / 2 + 2) / 10.0 + 5;
                y = h * 3 / 6.0 + 5 + metrics.height();
            } else {
                x = w * (k / 2 + 3) / 10.0 - 5 - metrics.horizontalAdvance(text);
                y = h * 2 / 6.0 + 5 + metrics.height();
            }
            // On a small screen the label's place can fall on the names and
            // values or on a label moved before it: it moves right until it
            // is clear of them.
            const QRect ink = metrics.boundingRect(text);
            // Each pass jumps past the furthest right edge it touches: a box starting at 203 that
            // meets a band ending at 240 moves by 38, to 241. The limit on the passes ends the
            // search even if no free place was found.
            for (int tries = 0; tries <= m_legendRects.size() + m_labelRects.size(); ++tries) {
                const QRect at = ink.translated(int(x), int(y)).adjusted(-2, -2, 2, 2);
                int right = -1;
                for (const QRect& band : bands)
                    if (band.intersects(at))
                        right = qMax(right, band.right());
                if (right < 0)
                    break;
                x += right + 1 - at.left();
            }
            p.drawText(int(x), int(y), text);
            addText(metrics, QLatin1Char('l'), int(x), int(y), text);
            // Recorded along with its band so that the labels after it keep clear of this one.
            m_labelRects.append(ink.translated(int(x), int(y)));
            bands += m_labelRects.last().adjusted(-2, -2, 2, 2);
        }
    }

    // The left end of the time axis reads zero and the right end the whole window; the right text
    // is placed by its own width, as days can make it longer.
    if (m_worker->scaleValueSwitch()) {
        const QFont font = screenFont("Helvetica [Cronyx]", ts, 12, dpi);
        p.setFont(font);
        p.setPen(Qt::gray);
        const QString text = windowText(m_worker->timeDiv());
        const int y = int(h - ts * 5);
        const QFontMetrics metrics(font);
        const QString start = QStringLiteral("00:00:00");
        const int x = int(w - metrics.horizontalAdvance(text) - ts * 5);
        p.drawText(int(ts * 5), y, start);
        p.drawText(x, y, text);
        addText(metrics, QLatin1Char('t'), int(ts * 5), y, start);
        addText(metrics, QLatin1Char('t'), x, y, text);
        bands += m_inkRects.value(QLatin1Char('t') + start).translated(int(ts * 5), y).adjusted(-2, -2, 2, 2);
        bands += m_inkRects.value(QLatin1Char('t') + text).translated(x, y).adjusted(-2, -2, 2, 2);
    }
    // The texts were drawn first to measure them; the bands go under them
    // now (the texts' own pixels stay as they are).
    p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    for (const QRect& band : bands)
        p.fillRect(band, Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    parts += bands;
    // Within the picture (whose pixels are the screen's at dpr 1, the only
    // case in which the parts are used alone).
    m_overlayParts = parts & QRect(QPoint(0, 0), size);
}

// Draws the curves so that the newest value ends at the right edge, and on the way measures the
// cursors and stores the results in the worker. It therefore has to run even if just a cursor has
// moved.
void TrendMainWidgetPlotter::drawCurves(QPainter& painter)
{
    Trend* t = m_worker;
    const int w = m_width, h = m_height;
    const double window = t->windowMs();
    const double pxPerMs = w / window;
    const int style = t->trendStyle();
    const bool cursors = t->cursorState();
    bool measured = false;

    for (int k = 0; k < Trend::ChannelCount; ++k) {
        if (!(m_channelMask & (1 << k)))
            continue;
        const QList<double>& values = t->values(k);
        const int n = values.size();
        if (n == 0)
            continue;
        const double upper = t->trendUpperScale(uchar(k));
        const double lower = t->trendLowerScale(uchar(k));
        const double covered = t->coveredTime(k);
        // A channel that does not fill the window yet starts further right: with w 1000, a window
        // of 10000 ms and 4000 ms covered, the curve runs from 600 to 1000.
        const double x0 = w - covered * pxPerMs;
        const double span = covered * pxPerMs;
        const bool c1Here = cursors && t->measureItemC1() == k;
        const bool c2Here = cursors && t->measureItemC2() == k;
        measured = measured || c1Here || c2Here;
        // The offsets count back from the right edge, so a cursor stands at w - r1 and an offset
        // beyond span lies left of the first value.
        const double r1 = t->cursorOffsetC1() * pxPerMs;
        const double r2 = t->cursorOffsetC2() * pxPerMs;
        int found1 = -1, found2 = -1;
        double x1 = 0, x2 = 0;

        if (style == 0 || style == 1) {
            // Style 0 takes two points per value, the start and end of its interval, which joined
            // make a staircase; style 1 takes one point per value.
            m_points.resize(style == 0 ? 2 * n : n);
            QPoint* out = m_points.data();
            double x = x0;
            for (int i = 0; i < n; ++i) {
                const double wi = w * t->intervalFraction(k, i);
                const int y = int(valueY(values.at(i), upper, lower, h));
                if (style == 0) {
                    *out++ = QPoint(int(x), y);
                    *out++ = QPoint(int(x + wi), y);
                } else {
                    *out++ = QPoint(int(x), y);
                }
                // x moves to the end of the interval before the cursor test, so the value found is
                // the first whose interval reaches the cursor. The found1 and found2 checks keep
                // later values from replacing it.
                x += wi;
                if (c1Here && found1 < 0 && r1 <= span && x >= w - r1) {
                    found1 = i;
                    x1 = x;
                }
                if (c2Here && found2 < 0 && r2 <= span && x >= w - r2) {
                    found2 = i;
                    x2 = x;
                }
            }
            const QColor color = channelColor(k);
            if (style == 0) {
                painter.setPen(QPen(QBrush(color), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                ThinStrokes::drawPolyline(painter, m_points.constData(), m_points.size());
            } else {
                painter.setPen(QPen(QBrush(color), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                painter.drawPoints(m_points.constData(), m_points.size());
            }
        }

        const QPen marker(QBrush(Qt::white), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        if (c1Here) {
            // No value lies under the cursor, either because the data does not reach that far back
            // or because the style is neither 0 nor 1; the cursor is marked invalid and its old
            // numbers stay.
            if (found1 < 0) {
                t->setC1Valid(false);
            } else {
                const double v = values.at(found1);
                t->c1Value = v;
                const int mx = int(x1), my = int(valueY(v, upper, lower, h));
                painter.setPen(marker);
                painter.drawLine(mx - 5, my, mx + 5, my);
                painter.drawLine(mx, my - 5, mx, my + 5);
                const qint64 ms = qint64(window / Trend::CursorPoints * t->positionC1());
                t->c1Seconds = ms * 0.001;
                // Both cursor blocks work out the difference, as the cursors may be on different
                // channels; the one measured last sees the new times of both.
                t->deltaSeconds = t->c2Seconds - t->c1Seconds;
                t->updateC1TimeText(k, qint64(window - ms));
                t->setC1Valid(true);
            }
        }
        if (c2Here) {
            if (found2 < 0) {
                t->setC2Valid(false);
            } else {
                const double v = values.at(found2);
                t->c2Value = v;
                const int mx = int(x2), my = int(valueY(v, upper, lower, h));
                painter.setPen(marker);
                painter.drawLine(mx - 5, my - 5, mx + 5, my + 5);
                painter.drawLine(mx - 5, my + 5, mx + 5, my - 5);
                const qint64 ms = qint64(window / Trend::CursorPoints * t->positionC2());
                t->c2Seconds = ms * 0.001;
                t->deltaSeconds = t->c2Seconds - t->c1Seconds;
                t->updateC2TimeText(k, qint64(window - ms));
                t->setC2Valid(true);
            }
        }
    }
    // Sent once after the loop, when the worker holds the results for both cursors, and also when
    // a cursor was found invalid. A directly connected slot runs inside the paint event.
    if (measured)
        emit cursorsMeasured();
}

void TrendMainWidgetPlotter::hideEvent(QHideEvent* event)
{
    // Pictures the size of the screen: drawn again when the screen shows,
    // rather than kept while another view is shown.
    m_background = QPixmap();
    // The keys must go together with the pictures: if they stayed, the next paint would find them
    // unchanged and draw empty pixmaps.
    m_backgroundKey.clear();
    m_overlay = QPixmap();
    m_overlayKey.clear();
    m_overlayParts = QRegion();
    m_inkRects.clear();
    QWidget::hideEvent(event);
}
