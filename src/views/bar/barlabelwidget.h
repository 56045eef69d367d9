#pragma once

#include <QFont>
#include <QList>
#include <QRegion>
#include <QStaticText>
#include <QVector>
#include <QWidget>

class QLabel;

namespace Ui {
class BarLabelWidget;
}

// The texts of one bar graph on a transparent panel over it: the scale ends,
// the order window, the cursor read-out and the table of the ten largest
// orders. Only a changed text is set again.
//
// The texts are labels of the panel's form, which place them and hold their
// text and font, but the panel paints them: the graph is repainted with
// every data frame, and forty labels a graph laying their text out again on
// each paint cost more than the rest of the frame. The panel keeps each
// text laid out (QStaticText) until the text or its font changes, and draws
// it where and as the label would.
class BarLabelWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BarLabelWidget(QWidget* parent = nullptr);
    ~BarLabelWidget() override;

    void setCursorRowsVisible(bool visible);
    void setTableVisible(bool visible);
    void setScaleTexts(const QString& upperItem, const QString& upperValue, const QString& lowerItem,
                       const QString& lowerValue, const QString& scale);
    // Row 0 to 9 of the table; any other row is ignored.
    void setOrderText(int row, const QString& text);
    void setValueText(int row, const QString& text);
    void setC1OrderText(const QString& text);
    void setC2OrderText(const QString& text);
    void setC1ValueText(const QString& text);
    void setC2ValueText(const QString& text);
    void setDeltaText(const QString& text);

    QLabel* label(const char* name) const;
    // The boxes of the labels whose text changed since the last call, in
    // the panel's coordinates; empties the record.
    QRegion takeChangedArea();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setText(QLabel* label, const QString& text);
    QList<QLabel*> allLabels() const;

    // One label's text as last laid out.
    struct Drawn
    {
        QString text;
        QFont font;
        QStaticText layout;
        QSizeF size;
    };

    Ui::BarLabelWidget* ui;
    QList<QLabel*> m_painted;
    QVector<Drawn> m_drawn;
    QList<QLabel*> m_cursorRows;
    QList<QLabel*> m_ranks;
    QList<QLabel*> m_orders;
    QList<QLabel*> m_values;
    QRegion m_changed;
};
