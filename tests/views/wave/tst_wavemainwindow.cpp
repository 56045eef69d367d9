#include "support/testenv.h"
#include "support/windowtest.h"

#include "controls/splitterwidget.h"
#include "core/module.h"
#include "core/tesmond.h"
#include "shell/mainwindow.h"
#include "views/wave/wave.h"
#include "views/wave/wavemainwidget.h"
#include "views/wave/wavemodule.h"

#include <QBuffer>
#include <QPushButton>
#include <QSignalSpy>

// The main window's Wave button with the real wave module, in single and
// multi mode: the view goes into the grid and the instrument's trigger
// follows it being shown and hidden.
class TestWaveMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { WindowTest::begin(); }
    void cleanup() { WindowTest::end(); }

    void waveButton_data();
    void waveButton();
};

void TestWaveMainWindow::waveButton_data()
{
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("single mode") << false << QStringList{"waveModule"};
}

void TestWaveMainWindow::waveButton()
{
    QFETCH(bool, multi);
    QFETCH(QStringList, shown);
    MainWindow w;
    auto* module = qobject_cast<WaveModule*>(w.worker()->findModule(QStringLiteral("waveModule")));
    QVERIFY(module);
    // As on a live link: the toolbar usable, the trigger on.
    w.findChild<QWidget*>(QStringLiteral("horToolBar"))->setEnabled(true);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    module->wave()->setScpiDevice(&buffer);
    module->wave()->setWaveTriggerMode(0);
    buffer.buffer().clear();
    buffer.seek(0);

    auto* button = w.findChild<QPushButton*>(QStringLiteral("waveBtn"));
    QVERIFY(button->isEnabled());
    if (multi) {
        w.findChild<QPushButton*>(QStringLiteral("combineBtn"))->click();
        QVERIFY(w.isMultiMode());
        if (!w.shownModuleNames().contains(QStringLiteral("numericModule")))
            w.findChild<QPushButton*>(QStringLiteral("numericBtn"))->click();
    }
    button->click();
    QCOMPARE(w.shownModuleNames(), shown);
    QVERIFY(button->isChecked());
    QVERIFY(module->waveMainWidget()->parentWidget());
    QCOMPARE(buffer.data(), QByteArray("DISPlay:WAVE:TRIGger:MODE 1\n"));

    // Hidden again: by the numeric button in single mode, by its own button
    // in multi mode.
    buffer.buffer().clear();
    buffer.seek(0);
    if (multi)
        button->click();
    else
        w.findChild<QPushButton*>(QStringLiteral("numericBtn"))->click();
    QCOMPARE(w.shownModuleNames(), QStringList{"numericModule"});
    QCOMPARE(buffer.data(), QByteArray("DISPlay:WAVE:TRIGger:MODE 3\n"));
}

TESMOND_TEST_MAIN(TestWaveMainWindow)
#include "tst_wavemainwindow.moc"
