#pragma once

#include <QList>
#include <QWidget>

class QLabel;

namespace Ui {
class BarLabelWidget;
}

// The texts of one bar graph on a transparent panel over it: the scale ends,
// the order window, the cursor read-out and the table of the ten largest
// orders. Only a changed text is set again.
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

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static void setText(QLabel* label, const QString& text);
    QList<QLabel*> allLabels() const;

    Ui::BarLabelWidget* ui;
    QList<QLabel*> m_cursorRows;
    QList<QLabel*> m_ranks;
    QList<QLabel*> m_orders;
    QList<QLabel*> m_values;
};
