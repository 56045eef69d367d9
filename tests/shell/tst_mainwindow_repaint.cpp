#include "support/paintcounter.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include "core/tesmond.h"
#include "link/networkpadevice.h"
#include "shell/mainwindow.h"
#include "simulator/instrumentsimulator.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QResource>
#include <QSignalSpy>
#include <QStackedWidget>

#include <memory>
#include <vector>

// The window's repaint on every data frame, against the simulated
// instrument: it must reach the shown view (which has no repaint of its own
// for new data), and it need not reach the window's panels, whose contents
// repaint themselves when they change.
class TestMainWindowRepaint : public QObject
{
    Q_OBJECT

private slots:
    // The panels' pictures come from the resource bundle.
    void initTestCase()
    {
        QVERIFY(QResource::registerResource(TestEnv::binaryDir() + QStringLiteral("/qrc/remote.rcc")));
    }
    void init() { WindowTest::begin(); }
    void cleanup() { WindowTest::end(); }

    // Each view draws in its own widgets (the numeric table's viewport, the
    // plotters of the others); each frame must repaint those of the shown
    // view, whether the window's repaint reaches them or the view asks.
    void everyFrameRepaintsTheViewNotThePanels_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("drawer");
        QTest::newRow("numeric") << "numericBtn" << "QAbstractItemView";
        QTest::newRow("wave") << "waveBtn" << "WaveMainWidgetPlotter";
        QTest::newRow("trend") << "trendBtn" << "TrendMainWidgetPlotter";
        QTest::newRow("vector") << "vectorBtn" << "VectorPlotter";
        QTest::newRow("bar") << "barBtn" << "BarPlotter";
    }

    void everyFrameRepaintsTheViewNotThePanels()
    {
        QFETCH(QString, button);
        QFETCH(QString, drawer);
        InstrumentSimulator sim;
        // A harmonics model: every view's button works.
        sim.setModel(QStringLiteral("ZUBForlin"));
        QVERIFY(sim.listen());
        MainWindow window;
        window.worker()->networkDevice()->setPort(sim.port());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy frames(window.worker(), &Tesmond::dataUpdated);
        emit window.connectionDialog()->connectTo(QStringLiteral("127.0.0.1"));
        QVERIFY(frames.wait(8000));
        auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        QTRY_VERIFY(stack->isVisible());
        auto* viewButton = window.findChild<QAbstractButton*>(button);
        QVERIFY(viewButton);
        QTRY_VERIFY(viewButton->isEnabled());
        if (!viewButton->isChecked())
            viewButton->click();
        QVERIFY(viewButton->isChecked());
        QTest::qWait(50);

        std::vector<std::unique_ptr<PaintCounter>> counters;
        for (QWidget* w : stack->findChildren<QWidget*>()) {
            if (!w->isVisible() || !w->inherits(qPrintable(drawer)))
                continue;
            auto* view = qobject_cast<QAbstractItemView*>(w);
            counters.push_back(std::make_unique<PaintCounter>(view ? view->viewport() : w));
        }
        QVERIFY2(!counters.empty(), qPrintable(drawer + " not shown"));
        // A static text on each panel: painted only if its panel is.
        PaintCounter peak(window.findChild<QWidget*>(QStringLiteral("label_Peak")));
        PaintCounter title(window.findChild<QWidget*>(QStringLiteral("label")));
        for (int frame = 0; frame < 3; ++frame) {
            std::vector<int> before;
            for (const auto& c : counters)
                before.push_back(c->count);
            QVERIFY(frames.wait(3000));
            for (size_t k = 0; k < counters.size(); ++k)
                QTRY_VERIFY2(counters[k]->count > before[k], "the shown view was not repainted with the frame");
        }
        QCOMPARE(peak.count, 0);
        QCOMPARE(title.count, 0);

        window.worker()->closeDevice();
        QTRY_VERIFY(!window.worker()->isLinked());
    }
};

TESMOND_TEST_MAIN(TestMainWindowRepaint)
#include "tst_mainwindow_repaint.moc"
