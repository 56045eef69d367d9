#pragma once

#include <QPixmap>
#include <QByteArray>
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QVector>

#include "controls/opaquewidget.h"

class Trend;

// One trend screen: draws the channels of its mask over the worker's window
// (a black background, grid and frame, the curves with the cursor markers,
// channel names with their scale values, big channel labels, the window's
// time labels) and writes back what the cursors measure, telling when it
// has (cursorsMeasured).
//
// Painting runs on every data update, so the parts that change only with the
// size or the settings (background with grid and frame, the texts) are kept
// as pixmaps and made again only when their inputs change; each curve is one
// polyline call. The texts' picture is laid over the curves only where it
// holds a text: blending the transparent rest of it would change no pixel.
// The channel names and scale values stand on black bands of their own, so
// no curve crosses them, and are spaced by their measured widths; a big
// channel label that would fall on them moves right, past them.
class TrendMainWidgetPlotter : public OpaqueWidget
{
    Q_OBJECT
public:
    explicit TrendMainWidgetPlotter(QWidget* parent = nullptr);

    void setWorker(Trend* worker);
    Trend* worker() const { return m_worker; }
    void setChannelMask(int mask);
    int channelMask() const { return m_channelMask; }
    void takeTrendSource();

    // The scale-value text of a channel's limit.
    QString valueText(int digits, double value, const QString& unit, int channel) const;
    // Colour of channel k.
    static QColor channelColor(int channel);
    // The name shown for channel k: "T1  Urms1  ".
    QString channelName(int channel) const;
    // The text of the window's length, "00:00:30" or "1day 00:00:00".
    static QString windowText(uint timeDiv);

    // Height of the curve's value v between upper and lower on a screen of
    // the given height: upper 4 px below the top, lower 4 px above the
    // bottom; the middle line when the range is flat.
    static double valueY(double value, double upper, double lower, int height);
    // How often the cached parts were made (for tests and benchmarks).
    int backgroundBuilds() const { return m_backgroundBuilds; }
    int overlayBuilds() const { return m_overlayBuilds; }
    // The texts' picture as last made, and the parts of it that hold the
    // texts: only those are laid over the curves (for tests).
    const QPixmap& overlay() const { return m_overlay; }
    const QRegion& overlayParts() const { return m_overlayParts; }
    // Where the channel names with their scale values and the big channel
    // labels were last laid (their ink, in screen pixels; for tests).
    const QVector<QRect>& legendRects() const { return m_legendRects; }
    const QVector<QRect>& labelRects() const { return m_labelRects; }

signals:
    // The cursors' values, times and validity were written back to the
    // worker by the paint that is running now.
    void cursorsMeasured();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double textScale() const;
    void buildBackground(const QSize& size, qreal dpr);
    void buildOverlay(const QSize& size, qreal dpr);
    QByteArray overlayKey() const;
    void drawCurves(QPainter& painter);

    int m_channelMask = 0;
    QPointer<Trend> m_worker;
    int m_width = 0;
    int m_height = 0;

    QPixmap m_background;
    QString m_backgroundKey;
    QPixmap m_overlay;
    QByteArray m_overlayKey;
    // Where the texts lie in m_overlay (the rest is transparent), in
    // disjoint rectangles.
    QRegion m_overlayParts;
    QVector<QRect> m_legendRects;
    QVector<QRect> m_labelRects;
    // The ink rectangles of the texts drawn so far (keyed by a font's letter
    // and the text) for the text scale and resolution they were measured in.
    QHash<QString, QRect> m_inkRects;
    double m_inkScale = 0;
    int m_inkDpi = 0;
    int m_backgroundBuilds = 0;
    int m_overlayBuilds = 0;
    // Reused for every curve: grows to the largest window once.
    QVector<QPoint> m_points;
};
