/*
 * Checks how sizes grow with the screen's resolution. The rate is the logical dpi divided by 96;
 * most tests force it through overrideScaleRate, and a negative value hands it back to the screen.
 * scaleSize works out a size from the rate and two flag bits, 1 for the height and 2 for the
 * width. adjustWidgetSize applies that to a widget, fixes the sides it was asked for and marks the
 * widget as adjusted, so that a second call leaves it alone.
 */
#include "support/testenv.h"

#include "controls/dpiscale.h"

#include <QPushButton>
#include <QScreen>

class TestDpiScale : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every data row too, so a forced rate cannot leak into the next one.
    void cleanup() { overrideScaleRate(-1.0f); }

    void computedOnceFromTheScreen()
    {
        overrideScaleRate(-1.0f);
        const double dpi = QGuiApplication::screens().first()->logicalDotsPerInch();
        QCOMPARE(scaleRate(), float(dpi / 96.0));
        // The offscreen test screen stays below the threshold.
        QVERIFY(scaleRate() <= 1.1f);
        // The slots of this class bear the names of the free functions they test, so without the
        // leading :: the call would find the slot instead.
        QCOMPARE(::scaleSize(QSize(527, 202), ScaleBoth), QSize(527, 202));
    }

    void scaleSize_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("96 dpi") << 1.0f << QSize(527, 202) << 3 << QSize(527, 202);
        // 527 * 1.5 is 790.5 and becomes 790: fractions are cut off, not rounded. The 120 dpi row
        // shows the same with 22 * 1.25 = 27.5 giving 27.
        QTest::newRow("144 dpi both") << 1.5f << QSize(527, 202) << 3 << QSize(790, 303);
        QTest::newRow("144 dpi width") << 1.5f << QSize(527, 202) << 2 << QSize(790, 202);
        QTest::newRow("144 dpi height") << 1.5f << QSize(527, 202) << 1 << QSize(527, 303);
        QTest::newRow("120 dpi both") << 1.25f << QSize(20, 22) << 3 << QSize(25, 27);
        // As a float, 1.1f lies slightly above the double 1.1. A comparison against the double
        // would count it as over the threshold and give 110 by 110.
        QTest::newRow("exactly 1.1 is not scaled") << 1.1f << QSize(100, 100) << 3 << QSize(100, 100);
        QTest::newRow("no flags") << 1.5f << QSize(10, 10) << 0 << QSize(10, 10);
    }
    void scaleSize()
    {
        QFETCH(float, rate);
        QFETCH(QSize, size);
        QFETCH(int, flags);
        QFETCH(QSize, expected);
        overrideScaleRate(rate);
        QCOMPARE(::scaleSize(size, flags), expected);
    }

    void adjustWidgetSize_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QVariant>("adjustedBefore");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<bool>("fixedWidth");
        QTest::addColumn<bool>("fixedHeight");
        QTest::addColumn<bool>("marked");
        QTest::newRow("96 dpi: untouched")
            << 1.0f << 3 << QVariant() << QSize(100, 40) << false << false << false;
        QTest::newRow("1.5 both") << 1.5f << 3 << QVariant() << QSize(150, 60) << true << true << true;
        QTest::newRow("1.5 width") << 1.5f << 2 << QVariant() << QSize(150, 40) << true << false << true;
        QTest::newRow("1.5 height") << 1.5f << 1 << QVariant() << QSize(100, 60) << false << true << true;
        // The two limits meet here: 1.1 is enough for the widget to be fixed and marked, but not
        // enough for its size to change.
        QTest::newRow("exactly 1.1: fixed unscaled")
            << 1.1f << 3 << QVariant() << QSize(100, 40) << true << true << true;
        QTest::newRow("already adjusted")
            << 1.5f << 3 << QVariant(true) << QSize(100, 40) << false << false << true;
        // The value of the property counts, not its presence.
        QTest::newRow("adjusted false is enlarged")
            << 1.5f << 3 << QVariant(false) << QSize(150, 60) << true << true << true;
    }
    void adjustWidgetSize()
    {
        QFETCH(float, rate);
        QFETCH(int, flags);
        QFETCH(QVariant, adjustedBefore);
        QFETCH(QSize, expected);
        QFETCH(bool, fixedWidth);
        QFETCH(bool, fixedHeight);
        QFETCH(bool, marked);
        overrideScaleRate(rate);
        QWidget widget;
        widget.resize(100, 40);
        if (adjustedBefore.isValid())
            widget.setProperty("adjusted", adjustedBefore);
        ::adjustWidgetSize(&widget, flags);
        QCOMPARE(widget.size(), expected);
        // A side is fixed when its minimum and maximum agree; a fresh widget has them far apart.
        QCOMPARE(widget.minimumWidth() == widget.maximumWidth(), fixedWidth);
        QCOMPARE(widget.minimumHeight() == widget.maximumHeight(), fixedHeight);
        QCOMPARE(widget.property("adjusted").toBool(), marked);
    }

    void adjustsOnlyOnce()
    {
        overrideScaleRate(1.5f);
        QPushButton button;
        button.resize(20, 22);
        ::adjustWidgetSize(&button, ScaleBoth);
        ::adjustWidgetSize(&button, ScaleBoth);
        // 20 by 22 times 1.5 is 30 by 33. Scaling twice would have given 45 by 49.
        QCOMPARE(button.size(), QSize(30, 33));
        ::adjustWidgetSize(nullptr, ScaleBoth); // a null widget is ignored
    }
};

TESMOND_TEST_MAIN(TestDpiScale)
#include "tst_dpiscale.moc"
