#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class Bar;
class BarPlotter;
class BarSplitterWidget;

// The bar view: six bar graphs in up to three rows, as many shown as the
// worker's screen split asks; a right click opens the settings page.
class BarMainWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BarMainWidget(QWidget* parent = nullptr);
    ~BarMainWidget() override;

    void setWorker(Bar* worker);
    const QList<BarPlotter*>& plotters() const { return m_plotters; }
    BarSplitterWidget* splitter() const { return m_splitter; }

signals:
    void showSettingsWidget();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange(int split);

    BarSplitterWidget* m_splitter;
    QList<BarPlotter*> m_plotters;
    QPointer<Bar> m_worker;
    int m_split = 0;
};
