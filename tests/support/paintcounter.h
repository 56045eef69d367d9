#pragma once

#include <QEvent>
#include <QObject>
#include <QTest>
#include <QWidget>

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject
{
public:
    PaintCounter() = default;
    explicit PaintCounter(QWidget* widget) { watch(widget); }

    void watch(QWidget* widget) { widget->installEventFilter(this); }

    // Waits until the watched widgets have had a spell of 100 ms without a
    // paint (whatever showing or building asked for is painted first);
    // false if none came in 5 s. The count starts again from zero.
    bool waitForQuiet()
    {
        for (int spell = 0; spell < 50; ++spell) {
            count = 0;
            QTest::qWait(100);
            if (count == 0)
                return true;
        }
        return false;
    }

    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};
