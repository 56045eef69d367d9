#pragma once

#include "core/pabasicitem.h"

#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QVector>
#include <QWidget>

class Bar;
class BarLabelWidget;

// One bar graph: one function of one element over the worker's window of
// harmonic orders, on a linear or logarithmic scale, with two order cursors
// and a table of the ten largest orders. The values of a window are looked
// up once per data frame (or settings change); a repaint in between only
// draws. The grid is drawn once per size into a pixmap. A new frame asks
// for a repaint of only what it changed: the bars and cursor markers that
// moved and the texts that changed.
class BarPlotter : public QWidget
{
    Q_OBJECT

public:
    struct Scale
    {
        double upper = 200.0;
        double lower = 0.01;
        double logUpper = 0.0;
        double logLower = 0.0;
        double logRange = 0.0;
        bool logarithmic = true;
        bool middleBaseline = false;
    };

    BarPlotter(int index, QWidget* parent = nullptr);

    void setWorker(Bar* worker);
    int index() const { return m_index; }
    BarLabelWidget* labels() const { return m_labels; }
    QString itemName() const { return m_itemName; }
    const Scale& scale() const { return m_scale; }
    // Orders of the window with a valid value and their magnitudes, largest
    // first, as of the last refresh.
    const QVector<QPair<int, double>>& orderList() const { return m_orderList; }

    // The scale of a graph: its mode, vertical axis and X position, the item
    // ID, the manual upper value and the largest magnitude in the window.
    static Scale computeScale(int scaleMode, int vertical, int xPosition, int itemId, double manual,
                              double largest);
    // Bar height in pixels of a value on a pane `height` pixels high.
    static double valueToHeight(const Scale& scale, double value, int height);
    // A scale end as text: SI prefix, fixed decimals, the item's unit.
    static QString scaleText(double value, int itemId);
    // "U1", "PΣ", "φU2"...: previous stays for a function outside 0 to 8.
    static QString itemName(int function, int element, const QString& previous);

    // One bar as drawn: its rectangle and whether it is red.
    struct BarRect
    {
        QRect rect;
        bool red = false;
        int order = 0;
    };
    QVector<BarRect> bars() const;
    QPoint c1Marker() const { return m_c1Point; }
    QPoint c2Marker() const { return m_c2Point; }

    // Looks the window's values up again and rebuilds the texts.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Where two lists of bars (as bars() gives them) differ on screen.
    static QRegion changedArea(const QVector<BarRect>& before, const QVector<BarRect>& after);
    // What a cursor marker at `marker` covers.
    static QRect markerBox(const QPoint& marker);
    void refreshFromItem();
    void markStale();
    void renderGrid();
    int windowEnd() const;

    const int m_index;
    QPointer<Bar> m_worker;
    BarLabelWidget* m_labels;
    QString m_itemName = QStringLiteral("U1");
    int m_scaleMode = 0;
    int m_vertical = 1;
    int m_xPosition = 0;
    int m_element = 0;
    int m_itemId = PABasicItem::ItemUHarm;
    int m_function = 0;
    double m_manual = 10.0;
    bool m_cursorsShown = false;
    bool m_tableShown = false;
    int m_startOrder = 1;
    int m_endOrder = 50;
    int m_c1 = 1;
    int m_c2 = 2;
    Scale m_scale;
    float m_largest = 0.0f;
    QVector<QPair<int, double>> m_orderList;
    // Value of each order of the window (index order - start); NaN: invalid.
    QVector<double> m_values;
    mutable QPoint m_c1Point;
    mutable QPoint m_c2Point;
    quint64 m_refreshedFrame = ~quint64(0);
    bool m_stale = true;
    QPixmap m_grid;
};
