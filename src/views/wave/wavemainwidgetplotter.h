#pragma once

#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTransform>

#include "controls/opaquewidget.h"
#include "views/wave/wave.h"

class QPainter;


// One oscilloscope screen of the wave view: on a black background the
// graticule, the time labels and the frame, then for each trace assigned to
// it the waveform, its zero marker, its trigger-level marker, its scale
// texts and its label, and last the two cursor markers. Everything comes
// from the wave worker; the screen hands back only what it measured under
// the cursors.
//
// The background (everything up to the frame) changes only with the size,
// the graticule, the scale switch and the time base: it is drawn once into
// a pixmap and reused on every data update.
class WaveMainWidgetPlotter : public OpaqueWidget
{
    Q_OBJECT
public:
    explicit WaveMainWidgetPlotter(QWidget* parent = nullptr);

    void setWorker(Wave* worker);
    Wave* worker() const { return m_worker; }
    void setTraceMask(int mask);
    int traceMask() const { return m_traceMask; }

    // Draws the whole screen with painter p on a device of this widget's size.
    void paintScreen(QPainter& p);
    // Draws what the cached background holds: black, graticule, time labels
    // and frame.
    void drawBackground(QPainter& p) const;

    // The left margin and the drawing area of the current size.
    int margin() const { return width() / 40; }
    int drawWidth() const { return width() - margin(); }
    int drawHeight() const { return height(); }
    // The point size of the trace texts for this height.
    int textPointSize() const;
    // How often the background has been drawn (it should be rare).
    int backgroundBuilds() const { return m_backgroundBuilds; }

    double c1Value() const { return m_c1Value; }
    double c2Value() const { return m_c2Value; }
    QString c1Unit() const { return m_cursorUnits[0]; }
    QString c2Unit() const { return m_cursorUnits[1]; }

    static QColor traceColor(int k);

    // Takes what cursors 1 and 2 read on this screen's traces, as the next
    // paint draws them, into the screen and the worker (their values and
    // units); a cursor on a trace of the other screen is left alone.
    void readCursors();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct BackgroundKey
    {
        QSize size;
        int graticule = -1;
        bool showScale = false;
        int timeDiv = 0;
        qreal ratio = 0;
        bool operator==(const BackgroundKey& o) const
        {
            return size == o.size && graticule == o.graticule && showScale == o.showScale &&
                   timeDiv == o.timeDiv && ratio == o.ratio;
        }
    };

    void drawTrace(QPainter& p, int k, int textX, int textY, double fontHeight, const QTransform& plain,
                   const QTransform& centred);
    void drawCursor(QPainter& p, int which);
    // Cursor which (0 or 1): false when it is not drawn on this screen;
    // otherwise its reading is taken and at (if given) is where it sits.
    bool readCursor(int which, QPoint* at);

    int m_traceMask = 0;
    QPen m_gridPen;
    QPen m_tracePen;
    double m_c1Value = 0.0;
    double m_c2Value = 0.0;
    QString m_cursorUnits[2];
    // Guarded: the worker goes with its module, the screen may outlive it.
    QPointer<Wave> m_worker;

    QPixmap m_background;
    BackgroundKey m_backgroundKey;
    int m_backgroundBuilds = 0;
};
