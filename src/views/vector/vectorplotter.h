#pragma once

#include <QColor>
#include <QLine>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class PowerAnalyzer;
class QLabel;
class Vector;
struct VectorArea;

namespace Ui {
class VectorPlotter;
}

// One phasor pane: a dotted polar grid, the voltage and current vectors of
// one element or of the whole wiring, and around them the fundamental
// values, phase angles, unbalance, PLL frequency and the range one grid
// circle stands for. The grid is drawn once per size into a pixmap; each
// frame only the vectors and the label texts change.
class VectorPlotter : public QWidget
{
    Q_OBJECT

public:
    // Colours of U1, I1, U2, I2, U3, I3: element e's voltage is entry 2e,
    // its current entry 2e + 1.
    static const QStringList& vectorColors();

    // One line of the drawing, in pixels relative to the pane's centre.
    struct Stroke
    {
        QLine line;
        QColor color;
        bool dotted = false;
    };

    VectorPlotter(QWidget* parent, int index);
    ~VectorPlotter() override;

    void setWorker(Vector* worker);
    int index() const { return m_index; }
    int shownElement() const { return m_element; }

    // Grid unit of a pane size: the smaller side over 8 (integer division).
    static int gridUnit(const QSize& size);
    // Pixels per grid unit of a vector: the element view keeps the fraction,
    // the wiring view cuts it to a whole number.
    static double vectorScale(bool wiringView, float scale, int unit);
    // The vectors drawn for the current frame at the current size.
    QList<Stroke> strokes() const;

    QLabel* label(const char* name) const;
    QWidget* box(const char* name) const;

public slots:
    void onWiringChanged(int wiringType);
    void onElementChanged();
    void onLabelOn(bool isLabelOn);
    void setElement();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onAnalyzerSet(PowerAnalyzer* analyzer);
    void updateLabels();
    void updateRangeLabel();
    void updateInfoLabels();
    void renderGrid();
    bool labelsOn() const;
    int wiringType() const;
    QList<QLabel*> elementLabels(int box) const;

    Ui::VectorPlotter* ui;
    const int m_index;
    QPointer<Vector> m_worker;
    PowerAnalyzer* m_analyzer = nullptr;
    int m_element = 0;
    QPixmap m_grid; // outline and polar grid at the current size
};
