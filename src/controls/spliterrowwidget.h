#pragma once

#include <QList>
#include <QWidget>

class FocusFrame;
class QHBoxLayout;

// A row of two borderless cells; hidden while it holds nothing.
class SpliterRowWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SpliterRowWidget(QWidget* parent = nullptr);

    // Puts the widget into the next free cell; nothing when both are taken
    // or the widget is held already.
    void addWidget(QWidget* widget);
    void removeWidget(QWidget* widget);
    void clear();

    QList<QWidget*> widgets() const { return m_widgets; }

private:
    QHBoxLayout* m_layout;
    FocusFrame* m_first;
    FocusFrame* m_second;
    QList<QWidget*> m_widgets;
};
