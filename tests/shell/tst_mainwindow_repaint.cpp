#include "support/testenv.h"
#include "support/windowtest.h"

#include "core/tesmond.h"
#include "link/networkpadevice.h"
#include "shell/mainwindow.h"
#include "simulator/instrumentsimulator.h"

#include <QAbstractItemView>
#include <QResource>
#include <QSignalSpy>
#include <QStackedWidget>

namespace {

class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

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

    void everyFrameRepaintsTheViewNotThePanels()
    {
        InstrumentSimulator sim;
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
        QTest::qWait(50);

        QWidget* viewport = nullptr;
        for (QAbstractItemView* view : stack->findChildren<QAbstractItemView*>()) {
            if (view->isVisible())
                viewport = view->viewport();
        }
        QVERIFY(viewport);
        PaintCounter table(viewport);
        // A static text on each panel: painted only if its panel is.
        PaintCounter peak(window.findChild<QWidget*>(QStringLiteral("label_Peak")));
        PaintCounter title(window.findChild<QWidget*>(QStringLiteral("label")));
        for (int frame = 0; frame < 3; ++frame) {
            const int before = table.count;
            QVERIFY(frames.wait(3000));
            QTRY_VERIFY2(table.count > before, "the shown view was not repainted with the frame");
        }
        QCOMPARE(peak.count, 0);
        QCOMPARE(title.count, 0);

        window.worker()->closeDevice();
        QTRY_VERIFY(!window.worker()->isLinked());
    }
};

TESMOND_TEST_MAIN(TestMainWindowRepaint)
#include "tst_mainwindow_repaint.moc"
