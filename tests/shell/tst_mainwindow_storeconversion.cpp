#include "support/testenv.h"
#include "support/windowtest.h"

#include "core/tesmond.h"
#include "shell/connectionwidget.h"
#include "files/fileexplorer.h"
#include "shell/mainwindow.h"
#include "shell/storeconversiondialog.h"

#include "simulator/instrumentsimulator.h"

#include <QProgressBar>

// The instrument converts its store file: the main window follows it from
// the simulator's status records and progress answers to the end.
class TestMainWindowStoreConversion : public QObject
{
    Q_OBJECT

    // Shows the window at its normal size and connects it to the simulator
    // through the connection dialog; true once the first data frame arrived.
    static bool connectToSimulator(MainWindow& window, const InstrumentSimulator& sim)
    {
        window.resize(1280, 800);
        window.show();
        QSignalSpy data(window.worker(), &Tesmond::dataUpdated);
        emit window.connectionDialog()->connectTo(
            QStringLiteral("TCPIP0::127.0.0.1::%1::SOCKET").arg(sim.port()));
        return data.wait(8000);
    }

private slots:
    void init() { WindowTest::begin(); }
    void cleanup() { WindowTest::end(); }

    void followsTheInstrumentsConversion()
    {
        InstrumentSimulator sim;
        QVERIFY(sim.listen());
        MainWindow window;
        QVERIFY(connectToSimulator(window, sim));

        sim.runStoreConversion(20);
        QTRY_VERIFY_WITH_TIMEOUT(window.storeConversionDialog() != nullptr, 8000);
        QCOMPARE(window.fileManager()->busyFiles, QStringList{QStringLiteral("/FileSave/storefile.kvt")});
        QCOMPARE(window.worker()->settingsDisabledCount(), 1);
        // The progress the instrument answers reaches the dialog.
        QTRY_VERIFY_WITH_TIMEOUT(window.storeConversionDialog() &&
                                     window.storeConversionDialog()->bar()->maximum() == 100 &&
                                     window.storeConversionDialog()->bar()->value() >= 20,
                                 8000);
        QVERIFY(sim.commandCount("STOR:CONV:PROG?") >= 1);
        // It ends by itself once the instrument reports the conversion done.
        QTRY_VERIFY_WITH_TIMEOUT(!window.isStoreConversionRunning(), 15000);
        QVERIFY(!window.storeConversionDialog());
        QVERIFY(window.fileManager()->busyFiles.isEmpty());
        QCOMPARE(window.worker()->settingsDisabledCount(), 0);

        window.worker()->closeDevice();
        QTRY_VERIFY(!window.worker()->isLinked());
    }

    // The link breaks while the instrument converts: the conversion ends for
    // the program, and its file is free again for delete, rename and format
    // transfer once connected anew.
    void linkLossFreesTheStoreFile()
    {
        InstrumentSimulator sim;
        QVERIFY(sim.listen());
        MainWindow window;
        QVERIFY(connectToSimulator(window, sim));
        sim.runStoreConversion(1);
        QTRY_VERIFY_WITH_TIMEOUT(window.isStoreConversionRunning(), 8000);
        QVERIFY(window.fileManager()->busyFiles.contains(QStringLiteral("/FileSave/storefile.kvt")));

        sim.closeConnection();
        QTRY_VERIFY_WITH_TIMEOUT(!window.worker()->isLinked(), 30000);
        QVERIFY(!window.isStoreConversionRunning());
        QVERIFY(!window.storeConversionDialog());
        QVERIFY(window.fileManager()->busyFiles.isEmpty());
        QCOMPARE(window.worker()->settingsDisabledCount(), 0);
    }
};

TESMOND_TEST_MAIN(TestMainWindowStoreConversion)
#include "tst_mainwindow_storeconversion.moc"
