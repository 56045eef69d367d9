#include "support/blockedclock.h"
#include "support/fsseam.h"
#include "support/instrumentdata.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "store/store.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>
#include <QElapsedTimer>

#include <cstdio>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace InstrumentData;

// The storage worker: its commands, the instrument's store states, and the
// CSV log it writes on the PC from data frames built at their byte offsets.
class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commands_data();
    void commands();
    void instrumentStates_data();
    void instrumentStates();
    void instrumentStatesIgnoredWhilePcLogs();
    void idleInstrumentStoreReportsItsErrors();
    void conversionRelay();
    void startRefusals_data();
    void startRefusals();
    void failedStartChangesNothing_data();
    void failedStartChangesNothing();
    void pcLogBytes();
    void logNamesNeverReuseAFile();
    void stopCountEndsTheLog();
    void pauseWritesNoRecord();
    void vanishedFileStopsTheLog_data();
    void vanishedFileStopsTheLog();
    void movedLogKeepsItsRowsWhereItWent_data();
    void movedLogKeepsItsRowsWhereItWent();
    void logLostOnTheServerStopsTheLog_data();
    void logLostOnTheServerStopsTheLog();
    void logOnADiskTakenAwayIsUnreachable_data();
    void logOnADiskTakenAwayIsUnreachable();
    void logGoesOnOnEveryFileSystem_data();
    void logGoesOnOnEveryFileSystem();
    void keptRowsNeverStallTheWindow_data();
    void keptRowsNeverStallTheWindow();
    void windowNeverWaitsForTheLog();
    void logThatCannotKeepUpSaysSo();
    void startCalledOff_data();
    void startCalledOff();
    void pauseOnceTheFileIsThere();
    void stoppedShareNeverHoldsTheWindow_data();
    void stoppedShareNeverHoldsTheWindow();
    void theProgramsEndLetsGoBeforeItWaits();
    void outageNamesItsReason_data();
    void outageNamesItsReason();
    void resetShowsNoCountOfTheClosedLog();
    void logOnARealFatVolumeKeepsEveryRow();
    void metadataChangesKeepTheLog_data();
    void metadataChangesKeepTheLog();
    void rowTimesFollowTheFrames_data();
    void rowTimesFollowTheFrames();
    void fullDiskStopsTheLogKeepingRows_data();
    void fullDiskStopsTheLogKeepingRows();
    void harmonicCellsMatchTheirNames();
    void numberAndTimeTexts_data();
    void numberAndTimeTexts();
    void numberTextsOfEveryKindOfFloat();
    void selectionLoadsAndDefaults();
    void resetSettingsDefaults();
    void wavesOnlyForElementsOneToThree();

private:
    void connectModel(const QString& model, const QByteArray& settings = QByteArray());
    void startLogWithOneRow(bool everyItem = false);
    void feedStatus(quint32 state, quint32 count, quint32 exception = 0);
    void feedFrame(float urms, float p);
    void feedFrameWritten(float urms, float p);
    QByteArray sent();
    QString logText() const;
    static int rowsNumberedOn(const QString& path);

    QTemporaryDir m_dir;
    PowerAnalyzer* m_pa = nullptr;
    Store* m_store = nullptr;
    QBuffer* m_device = nullptr;
};

void TestStore::init()
{
    WindowTest::begin(1);
    Store::setFreeBytesOverride(-1);
    Settings::setValue(QStringLiteral("system/filePath"), m_dir.path());
    m_pa = new PowerAnalyzer;
    m_store = new Store;
    m_store->setPowerAnalyzer(m_pa);
    m_device = new QBuffer;
    m_device->open(QIODevice::ReadWrite);
    m_store->setScpiDevice(m_device);
}

void TestStore::cleanup()
{
    delete m_store;
    // Logs closed with the worker write their last rows on their own.
    QTRY_COMPARE_WITH_TIMEOUT(Store::closingLogs(), 0, 60000);
    delete m_device;
    delete m_pa;
    Store::setFreeBytesOverride(-1);
    WindowTest::end();
    for (const QString& f : QDir(m_dir.path()).entryList(QDir::Files | QDir::System))
        QFile::remove(m_dir.filePath(f));
}

void TestStore::connectModel(const QString& model, const QByteArray& settings)
{
    m_pa->setModel(model);
    deliverSettings(*m_pa, settings.isEmpty() ? QByteArray("[SYS]\nUPDATERATE=500\nOPTION=HA\n") : settings);
    QVERIFY(m_pa->setConfig(configBlock(0x3, 4, 1.0f)));
    m_store->onConfigUpdated();
    m_store->onSettingsUpdated();
    sent();
}

void TestStore::feedStatus(quint32 state, quint32 count, quint32 exception)
{
    QByteArray record(StatusSize, '\0');
    put<quint32>(record, 8, state);
    put<quint32>(record, 12, count);
    put<quint32>(record, 16, exception);
    QVERIFY(m_pa->setStatus(record));
    m_store->onStatusUpdated();
}

void TestStore::feedFrame(float urms, float p)
{
    QByteArray frame = zeroFrame();
    for (int e = 0; e < 3; ++e) {
        put<float>(frame, recordBase(e) + 0, urms + e);
        put<float>(frame, recordBase(e) + 4 * 4, urms + e); // the AC word, for AC mode
        put<float>(frame, recordBase(e) + 4 * 24, p + e);
        put<float>(frame, recordBase(e) + 4 * 12, 1.5f);
        put<float>(frame, recordBase(e) + 4 * 8, 50.0f);
        put<float>(frame, recordBase(e) + 4 * 20, 50.0f);
    }
    QVERIFY(m_pa->setData(frame, 1));
    m_store->onDataUpdated(2);
}

// A frame, and the wait until the log's writer wrote the row (or the log
// ended).
void TestStore::feedFrameWritten(float urms, float p)
{
    feedFrame(urms, p);
    // The writer's word comes as an event: turns of the event loop until
    // it came, as short as the writer is quick.
    QElapsedTimer waited;
    waited.start();
    while (!m_store->isLogSettled() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(100);
    }
    QVERIFY(m_store->isLogSettled());
}

// A log on the PC, one row a frame, started and written its first row;
// with every item, a row is tens of kilobytes and a log grows fast.
void TestStore::startLogWithOneRow(bool everyItem)
{
    connectModel(QStringLiteral("Corvane"));
    if (everyItem) {
        QStringList all;
        for (int i = 0; i < Store::itemCount(); ++i)
            all << Store::itemNameOf(i);
        for (uint e = 0; e < 4; ++e)
            m_store->setItemsStored(all, true, e, true, false);
    }
    m_store->setInterval(0, false);
    feedFrame(230.0f, 1.0f);
    m_store->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_store->status(), 2u, 60000);
    feedFrameWritten(230.0f, 1.0f);
}

// The rows of the log at `path` after its column line, when they are
// numbered 1, 2, 3 … without a gap and the file ends with a whole line;
// -1 otherwise.
int TestStore::rowsNumberedOn(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = f.readAll().split('\n');
    int at = 0;
    while (at < lines.size() && !lines.at(at).startsWith("Store No.,"))
        ++at;
    // The column line, then the rows, then the empty piece after the last
    // line's end.
    const int rows = lines.size() - at - 2;
    if (rows < 0 || !lines.last().isEmpty())
        return -1;
    for (int k = 1; k <= rows; ++k) {
        if (!lines.at(at + k).startsWith(QByteArray::number(k) + ','))
            return -1;
    }
    return rows;
}

QByteArray TestStore::sent()
{
    const QByteArray bytes = m_device->data();
    m_device->buffer().clear();
    m_device->seek(0);
    return bytes;
}

QString TestStore::logText() const
{
    // What the disk holds once the log's writer wrote what it was handed
    // (or, the log closed, once it ended), also where the file system
    // gives back zeros while the log is open.
    if (!QTest::qWaitFor([this] { return m_store->isLogSettled(); }, 60000) ||
        (!m_store->isLogOpen() && !QTest::qWaitFor([] { return Store::closingLogs() == 0; }, 60000)))
        return QStringLiteral("<the log's writer did not end>");
    FsSeam::Inside raw;
    QFile f(m_store->logFileName());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void TestStore::commands_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray none;
    for (const QString& model : {QStringLiteral("Forlin"), QStringLiteral("Corvane")}) {
        const bool m = model == QLatin1String("Forlin");
        auto row = [&](const char* action, const QByteArray& bytes) {
            QTest::newRow(qPrintable(model + QLatin1Char(' ') + QLatin1String(action)))
                << model << QString::fromLatin1(action) << (m ? bytes : none);
        };
        row("mode 1", "STORe:CONTrol:MODe 1\n");
        row("count 20", "STORe:CONTrol:COUNt 20\n");
        row("stop 3725", "STORe:CONTrol:STop 1,2,5\n");
        row("item Urms e2 on", "STORe:ITEM:ELEMent 2,URMS,1 \n");
        row("item λ(*) e1 off", "STORe:ITEM:ELEMent 1,LAMDA(*),0 \n");
        row("items all e3 off", "STORe:ITEM:ELEMent 3,All,0 \n");
        row("items one by one", "STORe:ITEM:ELEMent 1,P,1 \nSTORe:ITEM:ELEMent 1,Q,1 \n");
        row("wave I e3", "STORe:ITEM:ELEMent 3,WaveI,1 \n");
        row("unknown item", QByteArray());
        // The interval goes to every model.
        QTest::newRow(qPrintable(model + QStringLiteral(" interval 3725")))
            << model << QStringLiteral("interval 3725") << QByteArray(":STORe:INTerval 1,2,5\n");
    }
}

void TestStore::commands()
{
    QFETCH(QString, model);
    QFETCH(QString, action);
    QFETCH(QByteArray, bytes);
    connectModel(model);
    if (action == QLatin1String("mode 1"))
        m_store->setMode(1);
    else if (action == QLatin1String("count 20"))
        m_store->setMaxCount(20);
    else if (action == QLatin1String("stop 3725"))
        m_store->setStopTime(3725);
    else if (action == QLatin1String("item Urms e2 on")) {
        m_store->setItemStored(QStringLiteral("Urms"), false, 1, false);
        m_store->setItemStored(QStringLiteral("Urms"), true, 1, true);
    } else if (action == QLatin1String("item λ(*) e1 off"))
        m_store->setItemStored(QStringLiteral("λ(*)"), false, 0, true);
    else if (action == QLatin1String("items all e3 off"))
        m_store->setItemsStored({QStringLiteral("Urms"), QStringLiteral("P")}, false, 2, true, true);
    else if (action == QLatin1String("items one by one"))
        m_store->setItemsStored({QStringLiteral("P"), QStringLiteral("Q")}, true, 0, false, true);
    else if (action == QLatin1String("wave I e3"))
        m_store->setItemUIStored(QStringLiteral("I"), true, 2, true);
    else if (action == QLatin1String("unknown item"))
        m_store->setItemStored(QStringLiteral("Urms;RST"), true, 0, true);
    else if (action == QLatin1String("interval 3725"))
        m_store->setInterval(3725, true);
    QCOMPARE(sent(), bytes);
}

void TestStore::instrumentStates_data()
{
    QTest::addColumn<bool>("onPc"); // stores go to the PC, which logs nothing now
    QTest::addColumn<QList<int>>("states"); // instrument store states, in order
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QList<uint>>("counts");
    QTest::newRow("storing passes starting") << false << QList<int>{0} << QStringList{"Starting", "Running"}
                                             << QList<uint>{7};
    QTest::newRow("stopped") << false << QList<int>{0, 1} << QStringList{"Starting", "Running", "Stoped"}
                             << QList<uint>{7, 7};
    QTest::newRow("reset") << false << QList<int>{0, 2} << QStringList{"Starting", "Running", "Reset"}
                           << QList<uint>{7, 0};
    QTest::newRow("reset from reset says nothing") << false << QList<int>{2, 2} << QStringList{} << QList<uint>{0, 0};
    // A store started on the instrument's own panel while the PC is idle.
    QTest::newRow("PC idle, instrument storing") << true << QList<int>{0} << QStringList{"Starting", "Running"}
                                                 << QList<uint>{7};
    QTest::newRow("PC idle, instrument stopped") << true << QList<int>{1} << QStringList{"Starting", "Stoped"}
                                                 << QList<uint>{7};
    QTest::newRow("PC idle, instrument reset") << true << QList<int>{2, 2} << QStringList{} << QList<uint>{};
}

void TestStore::instrumentStates()
{
    QFETCH(bool, onPc);
    QFETCH(QList<int>, states);
    QFETCH(QStringList, statuses);
    QFETCH(QList<uint>, counts);
    Settings::setValue(QStringLiteral("system/storeMode"), !onPc);
    connectModel(QStringLiteral("Forlin"));
    QSignalSpy status(m_store, &Store::statusChanged);
    QSignalSpy count(m_store, &Store::countChanged);
    QSignalSpy started(m_pa, &PowerAnalyzer::instrucmentStoreStarted);
    for (int s : states)
        feedStatus(quint32(s), 7);
    // Each start reported switches the system worker to the instrument.
    QCOMPARE(started.size(), statuses.count(QStringLiteral("Starting")));
    QStringList got;
    for (const auto& a : status)
        got << a.at(0).toString();
    QCOMPARE(got, statuses);
    QList<uint> gotCounts;
    for (const auto& a : count)
        gotCounts << a.at(0).toUInt();
    QCOMPARE(gotCounts, counts);
}

void TestStore::instrumentStatesIgnoredWhilePcLogs()
{
    connectModel(QStringLiteral("Corvane"));
    feedFrame(230.0f, 1.0f);
    m_store->setInterval(0, false);
    m_store->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_store->status(), 2u, 60000);
    QSignalSpy status(m_store, &Store::statusChanged);
    feedStatus(2, 0); // the instrument's own store is reset
    feedStatus(1, 3);
    QCOMPARE(m_store->status(), 2u);
    QVERIFY(m_store->isLogOpen());
    QVERIFY(status.isEmpty());
}

void TestStore::idleInstrumentStoreReportsItsErrors()
{
    connectModel(QStringLiteral("Corvane"));
    QSignalSpy info(m_store, &Store::information);
    feedStatus(0, 3, 1);
    feedStatus(1, 3, 3);
    QCOMPARE(info.size(), 2);
    QCOMPARE(info.at(0).at(0).toString(), QStringLiteral("Insufficient space in the instrument, storage stoped!"));
    QCOMPARE(info.at(1).at(0).toString(), QStringLiteral("UnKnown error from instrucment!"));
}

void TestStore::conversionRelay()
{
    connectModel(QStringLiteral("Forlin"));
    QSignalSpy relay(m_store, &Store::conversionChanged);
    feedStatus(2, 0, 0); // store on the PC, no conversion: nothing
    QCOMPARE(relay.size(), 0);
    m_pa->setStoreConversionProgress(40);
    feedStatus(2, 0, 2);
    feedStatus(2, 0, 0);
    feedStatus(2, 0, 0);
    QCOMPARE(relay.size(), 2);
    QCOMPARE(relay.at(0), (QVariantList{true, 40}));
    QCOMPARE(relay.at(1).at(0).toBool(), false);
    // A start while converting is held back.
    feedStatus(2, 0, 2);
    m_store->start();
    QCOMPARE(m_store->status(), 0u);
}

void TestStore::startRefusals_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("interval");
    QTest::addColumn<uint>("stopTime");
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("noItems");
    QTest::addColumn<QString>("message");
    QTest::newRow("stop time below interval") << 1u << 5u << 2u << qint64(-1) << false
                                              << "Stop time cannot be less than storage interval. Please resetting!";
    QTest::newRow("interval below update period") << 0u << 0u << 1u << qint64(-1) << false << "";
    QTest::newRow("disk full") << 0u << 0u << 1u << qint64(1000) << false
                               << "Storage space is full. Please resetting!";
    QTest::newRow("nothing selected") << 0u << 0u << 1u << qint64(-1) << true
                                      << "A measurable item is required to be selected. Please resetting!";
}

void TestStore::startRefusals()
{
    QFETCH(uint, mode);
    QFETCH(uint, interval);
    QFETCH(uint, stopTime);
    QFETCH(qint64, freeBytes);
    QFETCH(bool, noItems);
    QFETCH(QString, message);
    connectModel(QStringLiteral("Corvane"));
    Store::setFreeBytesOverride(freeBytes);
    m_store->setMode(mode);
    m_store->setStopTime(stopTime);
    m_store->setInterval(interval, false);
    if (noItems)
        for (uint e = 0; e < 4; ++e)
            m_store->setItemsStored(m_store->storedItemNames(e, true), false, e, false, false);
    QSignalSpy status(m_store, &Store::statusChanged);
    QSignalSpy info(m_store, &Store::information);
    m_store->start();
    if (message.isEmpty()) { // interval 0 is one record per frame: accepted
        QTRY_COMPARE_WITH_TIMEOUT(m_store->status(), 2u, 60000);
        return;
    }
    // The room is the log's writer's to ask: that refusal comes after
    // "Starting", which it takes back.
    QTRY_COMPARE_WITH_TIMEOUT(info.size(), 1, 60000);
    QCOMPARE(info.at(0).at(0).toString(), message);
    QStringList statuses;
    for (const auto& a : status)
        statuses << a.at(0).toString();
    QCOMPARE(statuses, freeBytes >= 0 ? (QStringList{"Starting", "Error", "Reset"}) : QStringList{"Error"});
    QCOMPARE(m_store->status(), 0u);
    QVERIFY(!m_store->isLogOpen());
    QVERIFY(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
}

void TestStore::failedStartChangesNothing_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("message"); // a pattern
    QTest::newRow("folder cannot be created") << "folder" << "^The log folder .*/file/log cannot be created\\.$";
    QTest::newRow("file cannot be created") << "file" << "^The log file .*/File\\.csv cannot be created: .+$";
}

// A start that fails takes back its "Starting": nothing stays locked,
// nothing is left behind, and the reason is the real one. Once the cause is
// gone, a start succeeds.
void TestStore::failedStartChangesNothing()
{
    QFETCH(QString, cause);
    QFETCH(QString, message);
    connectModel(QStringLiteral("Corvane"));
    m_store->setInterval(0, false);
    feedFrame(230.0f, 1.0f);
    QFile blocker(m_dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    if (cause == QLatin1String("folder")) {
        Settings::setValue(QStringLiteral("system/filePath"), m_dir.filePath(QStringLiteral("file/log")));
    } else {
        // The name is taken by a link to nowhere, which no new file replaces.
        Settings::setValue(QStringLiteral("system/isFileAutoName"), false);
        Settings::setValue(QStringLiteral("system/fileName"), QStringLiteral("File"));
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("nowhere/x")), m_dir.filePath(QStringLiteral("File.csv"))));
    }
    QSignalSpy status(m_store, &Store::statusChanged);
    QSignalSpy told(m_pa, &PowerAnalyzer::storeStatusChanged);
    QSignalSpy info(m_store, &Store::information);
    m_store->start();
    QTRY_COMPARE_WITH_TIMEOUT(info.size(), 1, 60000);
    QStringList statuses;
    for (const auto& a : status)
        statuses << a.at(0).toString();
    QCOMPARE(statuses, (QStringList{"Starting", "Error", "Reset"}));
    QStringList toldAnalyzer;
    for (const auto& a : told)
        toldAnalyzer << a.at(0).toString();
    QCOMPARE(toldAnalyzer, (QStringList{"Starting", "Reset"}));
    QVERIFY2(QRegularExpression(message).match(info.at(0).at(0).toString()).hasMatch(),
             qPrintable(info.at(0).at(0).toString()));
    QCOMPARE(m_store->status(), 0u);
    QVERIFY(!m_store->isLogOpen());
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::System),
             cause == QLatin1String("folder") ? QStringList{"file"} : (QStringList{"file", "File.csv"}));

    QFile::remove(m_dir.filePath(QStringLiteral("File.csv")));
    Settings::setValue(QStringLiteral("system/filePath"), m_dir.path());
    m_store->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_store->status(), 2u, 60000);
    QVERIFY(m_store->isLogOpen());
}

void TestStore::pcLogBytes()
{
    connectModel(QStringLiteral("Corvane"));
    for (uint e = 0; e < 4; ++e)
        m_store->setItemsStored(m_store->storedItemNames(e, true), false, e, false, false);
    for (uint e = 0; e < 2; ++e)
        m_store->setItemsStored({QStringLiteral("Urms"), QStringLiteral("P")}, true, e, false, false);
    m_store->setWiringGroup(0);
    m_store->setInterval(0, false);
    feedFrame(230.1f, 1.2f);
    m_store->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_store->status(), 2u, 60000);
    feedFrame(230.1f, 1.2f);
    const QString text = logText();
    QVERIFY(text.startsWith(QStringLiteral("Model,")));
    const QStringList lines = text.split(QLatin1Char('\n'));
    const int at = lines.indexOf(QStringLiteral("Store No.,Date,Time,Urms-E1[V],P-E1[W],Urms-E2[V],P-E2[W],"));
    QVERIFY2(at > 0, qPrintable(text));
    QVERIFY(QRegularExpression(QStringLiteral("^1,\\d{4}/\\d\\d/\\d\\d,\\d\\d:\\d\\d:\\d\\d \\d{3},"
                                              "230\\.1000,1\\.2000,231\\.1000,2\\.2000,$"))
                .match(lines.at(at + 1))
                .hasMatch());
    QVERIFY(text.contains(QStringLiteral("\nElement,E1,E2,")));

    // A spreadsheet's reader sees the same columns in every row.
    const QString py = QStringLiteral(
        "import csv,sys\nrows=list(csv.reader(open(sys.argv[1],encoding='utf-8')))\n"
        "i=[n for n,r in enumerate(rows) if r and r[0]=='Store No.'][0]\n"
        "assert all(len(r)==len(rows[i]) for r in rows[i+1:] if r), 'ragged'\nprint(len(rows)-i-1)\n");
    QProcess python;
    // The system's own interpreter, not the first on the PATH; it reads a
    // finished file, so its time judges nothing of the program's: the limit
    // is only against a hang.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), py, m_store->logFileName()});
    QVERIFY2(python.waitForFinished(180000), qPrintable(python.errorString()));
    QCOMPARE(python.exitCode(), 0);
    QCOMPARE(python.readAllStandardOutput().trimmed(), QByteArray("1"));
}

void TestStore::logNamesNeverReuseAFile()
{
    Settings::setValue(QStringLiteral("system/isFileAutoName"), false);
    Settings::setValue(QStringLiteral("system/fileName"), QStringLiteral("File"));
    for (const char* name : {"File.csv", "File1.csv"}) {
        QFile f(m_dir.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    QCOMPARE(m_store->csvFilePath(), m_dir.filePath(QStringLiteral("File2.csv")));
    // A name that tries to leave the folder stays inside it.
    Settings::setValue(QStringLiteral("system/fileName"), QStringLiteral("../../evil"));
    QCOMPARE(m_store->csvFilePath(), m_dir.filePath(QStringLiteral("evil.csv")));
    // Automatic names: a second log in the same second gets a counter. A
    // loaded machine may pass into the next second between the two names
    // (the second then has a name of its own): the pair is taken again.
    Settings::setValue(QStringLiteral("system/isFileAutoName"), true);
    QString first;
    QString second;
    for (int attempt = 0; attempt < 5; ++attempt) {
        first = m_store->csvFilePath();
        QFile f(first);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        second = m_store->csvFilePath();
        if (second.startsWith(first.chopped(4)))
            break;
    }
    QVERIFY(second != first);
    QCOMPARE(second, first.chopped(4) + QStringLiteral("1.csv"));
}

void TestStore::stopCountEndsTheLog()
{
    connectModel(QStringLiteral("Corvane"));
    m_store->setInterval(0, false);
    m_store->setMaxCount(2);
    feedFrame(230.0f, 1.0f);
    m_store->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_store->status(), 2u, 60000);
    QSignalSpy count(m_store, &Store::countChanged);
    for (int k = 0; k < 4; ++k)
        feedFrame(230.0f, 1.0f);
    QTRY_COMPARE(count.size(), 2);
    QCOMPARE(m_store->status(), 0u); // closed without a question
    QVERIFY(!m_store->isLogOpen());
    QVERIFY(AbstractMessageBox::shownBoxes().isEmpty());
}

// A log paced by its timer: a record the timer asked for just before a
// pause is not written by a frame that arrives after it.
void TestStore::pauseWritesNoRecord()
{
    // An interval of 3 s over a 2 s update period: each timeout asks the
    // next frame for the record.
    connectModel(QStringLiteral("Corvane"), "[SYS]\nUPDATERATE=2000\nOPTION=HA\n");
    m_store->setInterval(3, false);
    feedFrame(230.0f, 1.0f);
    m_store->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_store->status(), 2u, 60000);
    QSignalSpy count(m_store, &Store::countChanged);
    m_store->onStoreIntervalTimeOut();
    feedFrame(230.0f, 1.0f);
    QTRY_COMPARE(count.size(), 1);
    m_store->onStoreIntervalTimeOut();
    m_store->stop(); // the user pauses before the next frame
    QCOMPARE(m_store->status(), 1u);
    feedFrame(230.0f, 1.0f);
    feedFrame(230.0f, 1.0f);
    QCOMPARE(count.size(), 1);
    const QString log = logText();
    // The column line and the one record.
    QCOMPARE(log.mid(log.indexOf(QStringLiteral("\nStore No.,")) + 1).count(QLatin1Char('\n')), 2);
    // Started again, the timer paces the log as before.
    m_store->start();
    m_store->onStoreIntervalTimeOut();
    feedFrame(230.0f, 1.0f);
    QTRY_COMPARE(count.size(), 2);
}

// Whether the folder's own file system has files without a name (a FUSE
// folder has not).
static bool hasUnnamedFiles(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR, 0600);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

void TestStore::vanishedFileStopsTheLog_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("atClose"); // found when the log closes rather than at the next row
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("left"); // what the log's name holds afterwards ("<none>": nothing)
    QTest::addColumn<QByteArray>("fs");   // the file system the log is on
    QTest::addColumn<bool>("kept");       // whether the rows written so far are kept
    // Without unnamed files there is no copy: a log that only lost its name
    // still has every row in its own file, one emptied or written over has
    // none left to keep. Where times are whole seconds (exFAT, sshfs),
    // another program's bytes written with the file's times set back move
    // neither the size nor a time: the bytes read back tell. Where the file
    // system gives back zeros while the log is open (the seam's fusefat),
    // they tell once the log is closed.
    for (const QByteArray& fs :
         {QByteArray("local disk"), QByteArray("no unnamed files EOPNOTSUPP"), QByteArray("no unnamed files EISDIR"),
          QByteArray("exFAT through FUSE"), QByteArray("sshfs"), QByteArray("FAT through fusefat"),
          QByteArray("share answering by name")}) {
        const bool copy = fs == "local disk" && hasUnnamedFiles(m_dir.path());
        const bool every = fs == "local disk" || fs.startsWith("no unnamed");
        const QString on = fs == "local disk" ? QString() : QStringLiteral(" (%1)").arg(QString::fromLatin1(fs));
        for (bool atClose : {false, true}) {
            const QString when = (atClose ? QStringLiteral(", then closed") : QString()) + on;
            auto row = [&](const char* name, const char* how, const char* text, const QByteArray& left, bool kept) {
                if (every || QByteArray(how).startsWith("in place") || QByteArray(how).startsWith("last row"))
                    QTest::newRow(qPrintable(QLatin1String(name) + when))
                        << how << atClose << text << left << fs << kept;
            };
            row("deleted", "delete", "no longer exists", "<none>", true);
            row("replaced by another program", "replace", "was replaced by another file", "theirs\n", true);
            row("truncated by another program", "truncate", "was emptied or written over", "", copy);
            row("emptied and written by a shell", "shell", "was emptied or written over", "theirs\n", copy);
            row("written over in place", "in place", "was emptied or written over", "XXXX", copy);
            // Same size and its old modification time: its change time
            // moved (where there is one), and the bytes tell.
            row("written over in place, its time set back", "in place, time kept", "was emptied or written over",
                "XXXX", copy);
            // A log longer than the bytes kept to compare, written over at
            // its end.
            row("long log written over at its end, its time set back", "in place at the end, time kept",
                "was emptied or written over", "", copy);
            // Zeros written over the last row are another program's bytes
            // as well where the file system gives back what was written.
            row("NULs over its last row", "last row NULs", "was emptied or written over", "", copy);
            row("ZZZZ over its last row, its time set back", "last row ZZZZ, time kept", "was emptied or written over",
                "", copy);
        }
    }
}

// The log's file gone, or another program's doing under its name (a file
// put in its place, the file emptied, cut or written over): the log stops
// at the next record, or at its close, with a box; the other program's
// bytes are left alone, and the rows written so far stay on the disk.
void TestStore::vanishedFileStopsTheLog()
{
    QFETCH(QString, how);
    QFETCH(bool, atClose);
    QFETCH(QString, text);
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, fs);
    QFETCH(bool, kept);
    FsSeam::Below seam(m_dir.path(), FsSeam::fileSystem(fs));
    const bool atTheEnd = how.contains(QStringLiteral("at the end"));
    startLogWithOneRow(atTheEnd);
    const QString path = m_store->logFileName();
    // Three times the bytes the log keeps to compare, and more.
    while (atTheEnd && QFileInfo(path).size() <= 3 * 64 * 1024)
        feedFrameWritten(230.0f, 1.0f);
    feedFrameWritten(230.0f, 1.0f);
    const QString written = logText();
    const QByteArray bytes = written.toUtf8();
    // Another process does it, as a user's tools would.
    auto run = [](const QString& script, const QString& file) {
        QProcess sh;
        sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), file});
        QVERIFY(sh.waitForFinished(20000));
        QCOMPARE(sh.exitCode(), 0);
    };
    // Writes the script's bytes in place and sets the file's times back to
    // what they were, so that neither its size nor its times move where
    // times are whole seconds, whatever the clock.
    const QString timeKept = QStringLiteral("touch -r \"$1\" \"$1.time\" && %1 && touch -r \"$1.time\" \"$1\" && "
                                            "rm \"$1.time\"");
    if (how == QLatin1String("delete")) {
        QVERIFY(QFile::remove(path));
    } else if (how == QLatin1String("replace")) {
        // As an editor saves: a new file, renamed over the old name.
        run(QStringLiteral("printf 'theirs\\n' > \"$1.tmp\" && mv \"$1.tmp\" \"$1\""), path);
    } else if (how == QLatin1String("truncate")) {
        run(QStringLiteral("truncate -s 0 \"$1\""), path);
    } else if (how == QLatin1String("shell")) {
        run(QStringLiteral("printf 'theirs\\n' > \"$1\""), path);
    } else if (how == QLatin1String("in place")) {
        run(QStringLiteral("printf XXXX | dd of=\"$1\" conv=notrunc status=none"), path);
        left += bytes.mid(4);
    } else if (how == QLatin1String("last row NULs")) {
        // A hundred zeros up to the last row's line end.
        const int at = bytes.size() - 101;
        run(QStringLiteral("dd if=/dev/zero of=\"$1\" bs=1 count=100 seek=%1 conv=notrunc status=none").arg(at), path);
        left = bytes;
        left.replace(at, 100, QByteArray(100, '\0'));
    } else {
        const qint64 at = how.startsWith(QLatin1String("last row")) ? bytes.size() - 10
                          : atTheEnd                                ? bytes.size() - 8
                                                                    : 0;
        run(timeKept.arg(QStringLiteral("printf %1 | dd of=\"$1\" bs=1 seek=%2 conv=notrunc status=none")
                             .arg(QLatin1String(how.contains(QLatin1String("ZZZZ")) ? "ZZZZ" : "XXXX"))
                             .arg(at)),
            path);
        left = bytes;
        left.replace(int(at), 4, how.contains(QLatin1String("ZZZZ")) ? "ZZZZ" : "XXXX");
    }
    QSignalSpy count(m_store, &Store::countChanged);
    const bool zeros = FsSeam::fileSystem(fs).zerosBeforeClose && how != QLatin1String("delete") &&
                       how != QLatin1String("replace") && how != QLatin1String("truncate") &&
                       how != QLatin1String("shell");
    if (zeros && !atClose) {
        // The file system gives back no bytes while the log is open: the
        // log goes on a row, and the bytes are compared at its close.
        feedFrame(230.0f, 1.0f);
        QTRY_COMPARE(count.size(), 1);
        QVERIFY(AbstractMessageBox::shownBoxes().isEmpty());
        count.clear();
        {
            FsSeam::Inside raw;
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            left = f.readAll();
        }
        m_store->onDisconected();
    } else if (atClose) {
        m_store->onDisconected();
    } else {
        feedFrame(230.0f, 1.0f);
    }
    QTRY_COMPARE(m_store->status(), 0u);
    QCOMPARE(count.size(), 0);
    QVERIFY(!m_store->isLogOpen());
    // A copy of the rows runs beside the window: the box comes at its end.
    QTRY_COMPARE(AbstractMessageBox::shownBoxes().size(), 1);
    const auto boxes = AbstractMessageBox::shownBoxes();
    QCOMPARE(boxes.first().title, QStringLiteral("Store Failed"));
    QVERIFY2(boxes.first().text.contains(text), qPrintable(boxes.first().text));
    {
        FsSeam::Inside raw;
        QFile f(path);
        QCOMPARE(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>"), left);
    }
    const QString keptName =
        QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral("-1.csv");
    if (kept) {
        QVERIFY2(boxes.first().text.endsWith(QStringLiteral("The rows written so far are kept in %1.").arg(keptName)),
                 qPrintable(boxes.first().text));
        QFile k(keptName);
        QVERIFY(k.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(k.readAll()), written);
    } else {
        QVERIFY2(boxes.first().text.endsWith(QStringLiteral("The rows written so far could not be kept.")),
                 qPrintable(boxes.first().text));
        QVERIFY(!QFileInfo::exists(keptName));
    }
    // Closed again, nothing more is said.
    m_store->onDisconected();
    QCOMPARE(AbstractMessageBox::shownBoxes().size(), 1);
}

void TestStore::movedLogKeepsItsRowsWhereItWent_data()
{
    QTest::addColumn<QByteArray>("fs");
    QTest::addColumn<QString>("to"); // where another program moves it: "folder" or "other" (another folder)
    QTest::addColumn<bool>("atClose");
    for (const QByteArray& fs : {QByteArray("local disk"), QByteArray("no unnamed files EOPNOTSUPP"),
                                 QByteArray("fuse passthrough"), QByteArray("FAT through fusefat")})
        for (const char* to : {"folder", "other"})
            for (bool atClose : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1, to %2%3")
                                             .arg(QString::fromLatin1(fs), QLatin1String(to),
                                                  atClose ? QStringLiteral(", then closed") : QString())))
                    << fs << QString::fromLatin1(to) << atClose;
}

// Another program renames or moves the log: the file still holds every row.
// The log stops, says where its rows are, and copies nothing.
void TestStore::movedLogKeepsItsRowsWhereItWent()
{
    QFETCH(QByteArray, fs);
    QFETCH(QString, to);
    QFETCH(bool, atClose);
    FsSeam::Below seam(m_dir.path(), FsSeam::fileSystem(fs));
    startLogWithOneRow();
    feedFrameWritten(230.0f, 1.0f);
    const QString path = m_store->logFileName();
    const QString moved = to == QLatin1String("folder") ? m_dir.filePath(QStringLiteral("renamed.csv"))
                                                       : m_dir.filePath(QStringLiteral("elsewhere/renamed.csv"));
    QVERIFY(QDir(m_dir.path()).mkpath(QFileInfo(moved).path()));
    QProcess mv;
    mv.start(QStringLiteral("mv"), {path, moved});
    QVERIFY(mv.waitForFinished(20000));
    QCOMPARE(mv.exitCode(), 0);
    QSignalSpy count(m_store, &Store::countChanged);
    if (atClose)
        m_store->onDisconected();
    else
        feedFrame(230.0f, 1.0f);
    QTRY_COMPARE(m_store->status(), 0u);
    QCOMPARE(count.size(), 0);
    QVERIFY(!m_store->isLogOpen());
    QTRY_COMPARE(AbstractMessageBox::shownBoxes().size(), 1);
    const auto box = AbstractMessageBox::shownBoxes().first();
    QCOMPARE(box.title, QStringLiteral("Store Failed"));
    QCOMPARE(box.text, QStringLiteral("The log file %1 was moved or renamed by another program; storage stopped. The "
                                      "rows written so far are in %2.")
                           .arg(path, moved));
    QFile f(moved);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QCOMPARE(text.mid(text.indexOf(QStringLiteral("\nStore No.,")) + 1).count(QLatin1Char('\n')), 3);
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*-1.csv")}, QDir::Files), QStringList());
    QCOMPARE(QDir(QFileInfo(moved).path()).entryList({QStringLiteral("*-1.csv")}, QDir::Files), QStringList());
    QFile::remove(moved);
    QDir(m_dir.path()).rmdir(QStringLiteral("elsewhere"));
}

// Where the folder is a share's, the path the share's server gives a file
// below it (the FUSE passthrough's run says where its folder lies);
// elsewhere the path itself.
static QString serverPath(const QString& path)
{
    const QString server = qEnvironmentVariable("TESMOND_FUSE_SERVER_TMPDIR");
    const QString temp = QDir::tempPath() + QLatin1Char('/');
    if (server.isEmpty() || !path.startsWith(temp))
        return path;
    return server + QLatin1Char('/') + path.mid(temp.size());
}

void TestStore::logLostOnTheServerStopsTheLog_data()
{
    QTest::addColumn<QByteArray>("fs");
    QTest::addColumn<QString>("how"); // "deleted" or "renamed" where the share's server keeps it
    QTest::addColumn<bool>("atClose");
    for (const QByteArray& fs :
         {QByteArray("local disk"), QByteArray("share answering by name"), QByteArray("fuse passthrough")})
        for (const char* how : {"deleted", "renamed", "saved over"})
            for (bool atClose : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 on the server (%2)%3")
                                             .arg(QLatin1String(how), QString::fromLatin1(fs),
                                                  atClose ? QStringLiteral(", then closed") : QString())))
                    << fs << QString::fromLatin1(how) << atClose;
}

// The log's name is deleted or renamed where the share's server keeps it
// (another machine, the server's own tools): a share through FUSE's
// high-level library then fails to tell the open log's status. The log
// stops at the next row, or at its close, and says where every row
// written so far is: in the renamed file where it is found, else kept
// beside the lost name.
void TestStore::logLostOnTheServerStopsTheLog()
{
    QFETCH(QByteArray, fs);
    QFETCH(QString, how);
    QFETCH(bool, atClose);
    FsSeam::Below seam(m_dir.path(), FsSeam::fileSystem(fs));
    startLogWithOneRow();
    feedFrameWritten(230.0f, 1.0f);
    const QString path = m_store->logFileName();
    QString written = logText();
    const QString renamed = m_dir.filePath(QStringLiteral("renamed.csv"));
    const QString onServer = serverPath(path);
    qint64 saved = -1; // the size of what the editor saved
    if (how == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(onServer));
    } else if (how == QLatin1String("renamed")) {
        QVERIFY(QFile::rename(onServer, serverPath(renamed)));
    } else {
        // As the server's editor saves what it read a row before (so the
        // log's last row went into the file the save then took the name
        // of): a copy with a line more, renamed over the log.
        const QString copy = serverPath(m_dir.filePath(QStringLiteral("saved.tmp")));
        QVERIFY(QFile::copy(onServer, copy));
        feedFrameWritten(230.0f, 1.0f);
        written = logText();
        QFile c(copy);
        QVERIFY(c.open(QIODevice::Append));
        QVERIFY(c.write("a line of the editor's\n") > 0);
        c.close();
        saved = c.size();
        QCOMPARE(std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(onServer).constData()), 0);
    }
    // The share shows it (sshfs's cache keeps a name 20 s).
    if (how == QLatin1String("saved over"))
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(path).size(), saved, 60000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(path), 60000);
    QSignalSpy count(m_store, &Store::countChanged);
    if (atClose)
        m_store->onDisconected();
    else
        feedFrame(230.0f, 1.0f);
    QTRY_COMPARE(m_store->status(), 0u);
    QCOMPARE(count.size(), 0);
    QVERIFY(!m_store->isLogOpen());
    QTRY_COMPARE(AbstractMessageBox::shownBoxes().size(), 1);
    const auto box = AbstractMessageBox::shownBoxes().first();
    QCOMPARE(box.title, QStringLiteral("Store Failed"));
    const QString keptName = m_dir.filePath(QFileInfo(path).completeBaseName() + QStringLiteral("-1.csv"));
    const QString keptText =
        QStringLiteral("The log file %1 no longer exists; storage stopped. The rows written so far are kept in %2.")
            .arg(path, keptName);
    const QString movedText = QStringLiteral("The log file %1 was moved or renamed by another program; storage "
                                             "stopped. The rows written so far are in %2.")
                                  .arg(path, renamed);
    // A share that lost the name cannot tell where the file went: the rows
    // are kept as a deleted log's. A log saved over by another program
    // keeps its rows beside it, where a share shows them as another
    // file's, or as its content written over.
    const QString savedText =
        QStringLiteral("The log file %1 was replaced by another file; storage stopped. The rows written so far are "
                       "kept in %2.")
            .arg(path, keptName);
    const QString writtenOverText = QStringLiteral("The log file %1 was emptied or written over by another program; "
                                                   "storage stopped. The rows written so far are kept in %2.")
                                        .arg(path, keptName);
    if (how == QLatin1String("deleted"))
        QCOMPARE(box.text, keptText);
    else if (how == QLatin1String("saved over"))
        QVERIFY2(box.text == savedText || box.text == writtenOverText, qPrintable(box.text));
    else
        QVERIFY2(box.text == keptText || box.text == movedText, qPrintable(box.text));
    const QString holder = box.text == movedText ? renamed : keptName;
    QFile f(holder);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), written);
    if (how == QLatin1String("renamed")) {
        // Nothing went on into the renamed file either.
        QFile r(renamed);
        QVERIFY(r.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(r.readAll()), written);
    }
}

void TestStore::logOnADiskTakenAwayIsUnreachable_data()
{
    QTest::addColumn<bool>("killed");      // the share's server killed first (else unmounted lazily)
    QTest::addColumn<bool>("mountedAnew"); // the share mounted again at its place before the next row
    for (bool killed : {false, true})
        for (bool mountedAnew : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("%1%2").arg(
                killed ? QStringLiteral("server killed, unmounted") : QStringLiteral("unmounted lazily"),
                mountedAnew ? QStringLiteral(", mounted again") : QString())))
                << killed << mountedAnew;
}

// The share the log is on is taken from under its name: unmounted lazily
// (fusermount -uz), or its server killed and the share unmounted, and
// perhaps mounted again at the same place. Every row written is on the
// server. The log stops at the next row and says its disk cannot be
// reached, the rows being in it: never that it was moved, replaced or
// lost, whether the row comes before the share is mounted again or after.
void TestStore::logOnADiskTakenAwayIsUnreachable()
{
    QFETCH(bool, killed);
    QFETCH(bool, mountedAnew);
    const QString mountpoint = qEnvironmentVariable("TESMOND_FUSE_MOUNTPOINT");
    const QStringList serve = qEnvironmentVariable("TESMOND_FUSE_SERVE").split(QLatin1Char('\n'));
    // The server now serving the share: the run's, or the one the last row
    // mounted anew.
    static qint64 server = qEnvironmentVariableIntValue("TESMOND_FUSE_SERVER_PID");
    // Only in a run of its own: the share's server is another one after it.
    if (mountpoint.isEmpty() || serve.size() < 2 || server <= 0 ||
        !qEnvironmentVariableIsSet("TESMOND_TAKE_SHARE_AWAY"))
        QSKIP("needs the FUSE pass-through's run of its own (store/tst_store_on_fuse_taken_away)");
    const QString root = qEnvironmentVariable("TESMOND_FUSE_SERVER_TMPDIR").section(QLatin1Char('/'), 0, -2);
    const auto mountAgain = [&] {
        // Its words go nowhere: a pipe of the test's would stay open.
        QProcess again;
        again.setProgram(serve.first());
        again.setArguments(serve.mid(1) << root << mountpoint);
        again.setStandardOutputFile(QProcess::nullDevice());
        again.setStandardErrorFile(QProcess::nullDevice());
        QVERIFY(again.startDetached(&server));
        // The fixture's folder shows again once the share is there.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_dir.path()), 20000);
    };
    startLogWithOneRow();
    for (int k = 0; k < 4; ++k)
        feedFrameWritten(230.0f, 1.0f);
    const QString path = m_store->logFileName();
    const QString written = logText();
    const QString unmount = QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty()
                                ? "fusermount"
                                : "fusermount3";
    if (killed) {
        QCOMPARE(::kill(pid_t(server), SIGKILL), 0);
        // Its mount answers that its server is gone.
        QTRY_VERIFY(::access(QFile::encodeName(path).constData(), F_OK) != 0 && errno == ENOTCONN);
    }
    QCOMPARE(QProcess::execute(unmount, {QStringLiteral("-uz"), mountpoint}), 0);
    QVERIFY(!QFileInfo::exists(m_dir.path()));
    // Back for the rows after this one, also where this one fails.
    const auto back = qScopeGuard([&] {
        if (!QFileInfo::exists(m_dir.path()))
            mountAgain();
    });
    if (mountedAnew)
        mountAgain();
    QSignalSpy count(m_store, &Store::countChanged);
    feedFrame(230.0f, 1.0f);
    QTRY_COMPARE(m_store->status(), 0u);
    QCOMPARE(count.size(), 0);
    QVERIFY(!m_store->isLogOpen());
    QTRY_COMPARE(AbstractMessageBox::shownBoxes().size(), 1);
    const QString why =
        killed ? qt_error_string(ENOTCONN) : QStringLiteral("its disk is no longer mounted there");
    QCOMPARE(AbstractMessageBox::shownBoxes().first().text,
             QStringLiteral(
                 "The log file %1 cannot be reached: %2; storage stopped. The rows written so far are in it.")
                 .arg(path, why));
    if (!mountedAnew)
        mountAgain();
    // Every row written is on the server.
    QFile f(serverPath(path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), written);
}

// Changes of the metadata alone that a user's commands make besides the
// seam's: the log goes on through them as through those.
static const std::vector<FsSeam::MetadataChange>& moreMetadataChanges()
{
    static const std::vector<FsSeam::MetadataChange> table{
        {"hard link made and removed",
         [](const QByteArray& path) {
             const QByteArray link = path + ".bak";
             return ::link(path.constData(), link.constData()) == 0 && ::unlink(link.constData()) == 0
                        ? 0
                        : errno;
         }},
        {"made read-only (chmod a-w)",
         [](const QByteArray& path) {
             struct stat st;
             return ::stat(path.constData(), &st) == 0 && ::chmod(path.constData(), st.st_mode & 07555) == 0
                        ? 0
                        : errno;
         }},
    };
    return table;
}

static std::vector<FsSeam::MetadataChange> everyMetadataChange()
{
    std::vector<FsSeam::MetadataChange> all = FsSeam::metadataChanges();
    all.insert(all.end(), moreMetadataChanges().begin(), moreMetadataChanges().end());
    return all;
}

void TestStore::metadataChangesKeepTheLog_data()
{
    QTest::addColumn<QByteArray>("fs");
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<bool>("paused"); // made while the log is paused, then the log is reset
    // sshfs sets the modification time with the access time, exFAT keeps
    // whole seconds: a time moves, the bytes are the log's own.
    for (const QByteArray& fs : {QByteArray("local disk"), QByteArray("fuse passthrough"), QByteArray("sshfs"),
                                 QByteArray("exFAT through FUSE")})
        for (const FsSeam::MetadataChange& change : everyMetadataChange())
            for (bool paused : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 on %2%3")
                                             .arg(QLatin1String(change.name), QString::fromLatin1(fs),
                                                  paused ? QStringLiteral(", reset while paused") : QString())))
                    << fs << QByteArray(change.name) << paused;
}

// Another program changes only the log's metadata or its times: the log
// goes on, or a reset closes it as usual, without a box and without a
// second file of its rows. The log is longer than the bytes it keeps to
// compare, three times over.
void TestStore::metadataChangesKeepTheLog()
{
    QFETCH(QByteArray, fs);
    QFETCH(QByteArray, change);
    QFETCH(bool, paused);
    FsSeam::Below seam(m_dir.path(), FsSeam::fileSystem(fs));
    startLogWithOneRow(true);
    const QString path = m_store->logFileName();
    int rows = 1;
    for (; QFileInfo(path).size() <= 3 * 64 * 1024; ++rows)
        feedFrameWritten(230.0f, 1.0f);
    if (paused)
        m_store->stop();
    // Where times are whole seconds, a time set to now moves only in the
    // next second.
    if (FsSeam::fileSystem(fs).coarseTimes) {
        const int second = QTime::currentTime().second();
        QTRY_VERIFY_WITH_TIMEOUT(QTime::currentTime().second() != second, 3000);
    }
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    const auto all = everyMetadataChange();
    const auto made = std::find_if(all.begin(), all.end(),
                                   [&](const FsSeam::MetadataChange& c) { return change == c.name; });
    QVERIFY(made != all.end());
    if (const int error = made->apply(QFile::encodeName(path)))
        QSKIP(qPrintable(QStringLiteral("this file system refuses it: %1").arg(qt_error_string(error))));
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    // The seam moves the modification time with the access time; a FUSE
    // mount below it may show the time it cached a while longer, and then
    // the log meets only the access time's change.
    if (FsSeam::fileSystem(fs).accessMovesModified && change.startsWith("access time") &&
        after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec)
        qInfo("the modification time shown has not moved yet");
    QSignalSpy count(m_store, &Store::countChanged);
    if (paused) {
        m_store->reset(); // its question is answered yes
        QCOMPARE(m_store->status(), 0u);
        QVERIFY(!m_store->isLogOpen());
        const auto boxes = AbstractMessageBox::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().title, QStringLiteral("Warning"));
    } else {
        feedFrame(230.0f, 1.0f);
        feedFrame(230.0f, 1.0f);
        QTRY_COMPARE(count.size(), 2);
        QCOMPARE(m_store->status(), 2u);
        QVERIFY(m_store->isLogOpen());
        const auto boxes = AbstractMessageBox::shownBoxes();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes.first().text));
    }
    const QString log = logText();
    QCOMPARE(log.mid(log.indexOf(QStringLiteral("\nStore No.,")) + 1).count(QLatin1Char('\n')),
             1 + rows + (paused ? 0 : 2));
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*-1.csv")}, QDir::Files), QStringList());
}

void TestStore::logGoesOnOnEveryFileSystem_data()
{
    QTest::addColumn<QByteArray>("fs");
    for (const FsSeam::FileSystem& fs : FsSeam::fileSystems())
        if (fs.quota < 0) // a quota's log stops when it is full
            QTest::newRow(fs.name) << QByteArray(fs.name);
}

// Nobody else touches the log: on every file system it takes every row to
// its close, without a box, and holds them whole afterwards.
void TestStore::logGoesOnOnEveryFileSystem()
{
    QFETCH(QByteArray, fs);
    FsSeam::Below seam(m_dir.path(), FsSeam::fileSystem(fs));
    startLogWithOneRow();
    QSignalSpy count(m_store, &Store::countChanged);
    for (int k = 0; k < 6; ++k)
        feedFrame(230.0f + k, 1.0f);
    QTRY_COMPARE(count.size(), 6);
    QCOMPARE(m_store->status(), 2u);
    const QString path = m_store->logFileName();
    m_store->onDisconected();
    QVERIFY(!m_store->isLogOpen());
    QTRY_COMPARE(Store::closingLogs(), 0);
    const auto boxes = AbstractMessageBox::shownBoxes();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes.first().text));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(!bytes.contains('\0'));
    const QByteArray rows = bytes.mid(bytes.indexOf("\nStore No.,") + 1);
    QCOMPARE(rows.count('\n'), 8);
    for (int k = 1; k <= 7; ++k)
        QVERIFY2(rows.contains('\n' + QByteArray::number(k) + ','), rows.constData());
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*-1.csv")}, QDir::Files), QStringList());
}

void TestStore::keptRowsNeverStallTheWindow_data()
{
    QTest::addColumn<QByteArray>("fs");
    QTest::addColumn<QString>("how");
    for (const QByteArray& fs : {QByteArray("no unnamed files EOPNOTSUPP"), QByteArray("fuse passthrough")})
        for (const char* how : {"deleted", "moved"})
            QTest::newRow(qPrintable(QStringLiteral("%1 (%2)").arg(QLatin1String(how), QString::fromLatin1(fs))))
                << fs << QString::fromLatin1(how);
}

// A log of megabytes on a share slower than the network, deleted or moved
// by another program: the window's thread reads at most the log's last
// bytes and writes nothing while its rows are kept (a deleted log's are
// copied beside the window; a moved log's need no copy), and the box comes
// once they are.
void TestStore::keptRowsNeverStallTheWindow()
{
    QFETCH(QByteArray, fs);
    QFETCH(QString, how);
    FsSeam::Below seam(m_dir.path(), FsSeam::fileSystem(fs));
    startLogWithOneRow(true);
    const QString path = m_store->logFileName();
    // Three times the largest piece the rows are copied in, and more.
    constexpr qint64 size = (3 << 20) + (64 << 10);
    for (int k = 0; QFileInfo(path).size() < size && m_store->isLogOpen(); ++k)
        feedFrameWritten(230.0f + float(k % 100), 1.0f);
    const QString written = logText();
    const QString moved = m_dir.filePath(QStringLiteral("moved.csv"));
    if (how == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(path));
    } else {
        QProcess mv;
        mv.start(QStringLiteral("mv"), {path, moved});
        QVERIFY(mv.waitForFinished(20000));
        QCOMPARE(mv.exitCode(), 0);
    }
    // Each write of 64 KiB at most now takes 40 ms: a copy of the log takes
    // at least this long.
    constexpr long writeMs = 40;
    const qint64 copyMs = (size / (64 * 1024)) * writeMs;
    FsSeam::slowWrites(writeMs);
    // The longest the event loop goes without a turn, from the row that
    // finds the log gone to the box.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 stall = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        stall = qMax(stall, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start();
    clock.start();
    FsSeam::watchThisThread();
    QTimer::singleShot(0, m_store, [this] { feedFrame(230.0f, 1.0f); });
    QTRY_COMPARE_WITH_TIMEOUT(AbstractMessageBox::shownBoxes().size(), 1, 120000);
    const auto windowBytes = FsSeam::watchedBytes();
    stall = qMax(stall, clock.elapsed() - last);
    tick.stop();
    FsSeam::slowWrites(0);
    QCOMPARE(m_store->status(), 0u);
    const auto box = AbstractMessageBox::shownBoxes().first();
    const QString keptName = m_dir.filePath(QFileInfo(path).completeBaseName() + QStringLiteral("-1.csv"));
    if (how == QLatin1String("deleted")) {
        QCOMPARE(box.text, QStringLiteral("The log file %1 no longer exists; storage stopped. The rows written so far "
                                          "are kept in %2.")
                               .arg(path, keptName));
        QFile k(keptName);
        QVERIFY(k.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(k.readAll()) == written);
    } else {
        QVERIFY2(box.text.endsWith(QStringLiteral("The rows written so far are in %1.").arg(moved)),
                 qPrintable(box.text));
        QVERIFY(!QFileInfo::exists(keptName));
    }
    // The disk's share of the window's time is counted, not timed: a
    // loaded machine stretches every turn of the event loop alike.
    const QString why = QStringLiteral("the window's thread read %1 and wrote %2 bytes of a log of %3; the event "
                                       "loop stood still for %4 ms at most, a copy takes at least %5 ms")
                            .arg(windowBytes.first)
                            .arg(windowBytes.second)
                            .arg(written.size())
                            .arg(stall)
                            .arg(copyMs);
    qInfo("%s", qPrintable(why));
    QVERIFY2(windowBytes.second == 0, qPrintable(why));
    QVERIFY2(windowBytes.first <= size / 16, qPrintable(why));
}

// Frames as the instrument sends them, on a share whose every call takes a
// round trip (the FUSE pass-through's run with a delay per call says how
// long): handling a frame never waits for the log's file, and every row
// reaches it.
void TestStore::windowNeverWaitsForTheLog()
{
    // Given as a decimal number ("150.0").
    const qint64 roundTrip = qint64(qEnvironmentVariable("VANTREL_FUSE_CALL_DELAY_MS").toDouble());
    // The start: the folder, its room, the name, the file and its head are
    // all calls on the share. The frames that come meanwhile write nothing.
    connectModel(QStringLiteral("Corvane"));
    m_store->setInterval(0, false);
    feedFrame(230.0f, 1.0f);
    // The times are those the thread was blocked: a loaded machine that
    // keeps it waiting for a processor does not count.
    QElapsedTimer clock;
    clock.start();
    BlockedClock took;
    took.start();
    m_store->start();
    qint64 longestStarting = took.blockedMs(); // the start, then each frame while starting
    while (m_store->status() != 2 && clock.elapsed() < 60000) {
        took.start();
        feedFrame(230.0f, 1.0f);
        QCoreApplication::processEvents();
        longestStarting = qMax(longestStarting, took.blockedMs());
        QThread::msleep(5);
    }
    QCOMPARE(m_store->status(), 2u);
    feedFrameWritten(230.0f, 1.0f);
    QSignalSpy count(m_store, &Store::countChanged);
    constexpr int frames = 30;
    int fed = 0;
    qint64 longest = 0; // the longest a frame's handling was blocked
    QTimer pace;
    pace.setInterval(20);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        if (fed == frames)
            return;
        BlockedClock took;
        took.start();
        feedFrame(230.0f + float(fed), 1.0f);
        longest = qMax(longest, took.blockedMs());
        ++fed;
    });
    pace.start();
    QTRY_COMPARE_WITH_TIMEOUT(fed, frames, 60000);
    pace.stop();
    QTRY_COMPARE_WITH_TIMEOUT(count.size(), frames, 120000);
    QCOMPARE(m_store->status(), 2u);
    QVERIFY(AbstractMessageBox::shownBoxes().isEmpty());
    const QString log = logText();
    QCOMPARE(log.mid(log.indexOf(QStringLiteral("\nStore No.,")) + 1).count(QLatin1Char('\n')), 2 + frames);
    const QString why = QStringLiteral("a frame was blocked %1 ms at most, the start or a frame while starting %2 ms, "
                                       "a call on the share %3 ms")
                            .arg(longest)
                            .arg(longestStarting)
                            .arg(roundTrip);
    qInfo("%s", qPrintable(why));
    // One call on the log's file from the window's thread would take a
    // whole round trip.
    if (roundTrip > 0)
        QVERIFY2(longest < roundTrip && longestStarting < roundTrip, qPrintable(why));
}

// A disk that holds every write far longer than the frames come: the rows
// wait for it up to a bound, then the log stops and says so; every row
// handed over before is written, numbered on without a gap.
void TestStore::logThatCannotKeepUpSaysSo()
{
    FsSeam::Below seam(m_dir.path(), FsSeam::fileSystem("local disk"));
    startLogWithOneRow(true);
    const QString path = m_store->logFileName();
    FsSeam::slowWrites(1000);
    const auto fast = qScopeGuard([] { FsSeam::slowWrites(0); });
    for (int k = 0; k < 20000 && m_store->status() == 2; ++k)
        feedFrame(230.0f, 1.0f);
    QCOMPARE(m_store->status(), 0u);
    FsSeam::slowWrites(0);
    const uint handed = m_store->count() - 1; // the last one was refused
    QTRY_COMPARE(AbstractMessageBox::shownBoxes().size(), 1);
    const auto box = AbstractMessageBox::shownBoxes().first();
    QCOMPARE(box.title, QStringLiteral("Store Failed"));
    QCOMPARE(box.text, QStringLiteral("The log file %1 cannot keep up with the measurements; storage stopped. The "
                                      "rows written so far are in it.")
                           .arg(path));
    QTRY_COMPARE_WITH_TIMEOUT(Store::closingLogs(), 0, 120000);
    QCOMPARE(rowsNumberedOn(path), int(handed));
    QCOMPARE(AbstractMessageBox::shownBoxes().size(), 1);
}

namespace {

// The FUSE passthrough's server stopped, as a share that stops answering,
// until the holder goes (also when the test failed), or at the latest after
// `mostMs`: a window's thread held by the share is not held for ever, and
// the time it was held shows.
class HeldShare
{
public:
    explicit HeldShare(int mostMs)
        : m_server(qEnvironmentVariableIntValue("TESMOND_FUSE_SERVER_PID"))
    {
        if (m_server <= 0)
            return;
        ::kill(m_server, SIGSTOP);
        m_watch = std::thread([this, mostMs] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_gone.wait_for(lock, std::chrono::milliseconds(mostMs), [this] { return m_released; }))
                m_timedOut = true;
            ::kill(m_server, SIGCONT);
        });
    }
    ~HeldShare() { release(); }
    bool isHeld() const { return m_server > 0; }
    // Whether the share had to go on by itself.
    bool timedOut()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_timedOut;
    }
    void release()
    {
        if (!m_watch.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_gone.notify_all();
        m_watch.join();
    }

private:
    pid_t m_server;
    std::thread m_watch;
    std::mutex m_mutex;
    std::condition_variable m_gone;
    bool m_released = false;
    bool m_timedOut = false;
};

} // namespace

void TestStore::startCalledOff_data()
{
    QTest::addColumn<QString>("act");
    QTest::newRow("stop") << "stop";
    QTest::newRow("reset") << "reset";
    QTest::newRow("disconnect") << "disconnect";
    QTest::newRow("factory reset") << "factory reset";
    QTest::newRow("the program's end") << "end";
}

// A start on a share that does not answer: a second start adds nothing,
// and every act that ends the storage calls it off at once, without
// waiting for the share (the program's end too: the window goes, the wait
// comes after it). Once the share answers, no file is left; no box.
void TestStore::startCalledOff()
{
    QFETCH(QString, act);
    connectModel(QStringLiteral("Corvane"));
    m_store->setInterval(0, false);
    feedFrame(230.0f, 1.0f);
    HeldShare held(20000);
    if (!held.isHeld())
        QSKIP("needs the FUSE passthrough's server (store/tst_store_on_fuse_stopped)");
    QSignalSpy status(m_store, &Store::statusChanged);
    QSignalSpy told(m_pa, &PowerAnalyzer::storeStatusChanged);
    BlockedClock clock;
    clock.start();
    m_store->start();
    m_store->start();
    feedFrame(230.0f, 1.0f);
    QVERIFY(m_store->isLogStarting());
    QCOMPARE(m_store->status(), 0u);
    if (act == QLatin1String("stop")) {
        m_store->stop();
    } else if (act == QLatin1String("reset")) {
        m_store->reset();
    } else if (act == QLatin1String("disconnect")) {
        m_store->onDisconected();
    } else if (act == QLatin1String("factory reset")) {
        m_store->resetSettings();
    } else {
        delete m_store;
        m_store = nullptr;
        Store::letGoOfLogs();
    }
    const qint64 took = clock.blockedMs();
    const bool timedOut = held.timedOut();
    held.release();
    QVERIFY2(!timedOut && took < 200, qPrintable(QStringLiteral("the start and the %1 were blocked %2 ms").arg(act).arg(took)));
    if (m_store) {
        QVERIFY(!m_store->isLogStarting());
        QVERIFY(!m_store->isLogOpen());
        QStringList statuses;
        for (const auto& a : status)
            statuses << a.at(0).toString();
        QCOMPARE(statuses, (QStringList{"Starting", "Reset"}));
        QStringList toldAnalyzer;
        for (const auto& a : told)
            toldAnalyzer << a.at(0).toString();
        QCOMPARE(toldAnalyzer, (QStringList{"Starting", "Reset"}));
    } else {
        Store::waitForLogs();
    }
    QTRY_COMPARE_WITH_TIMEOUT(Store::closingLogs(), 0, 60000);
    QCoreApplication::processEvents();
    QVERIFY(AbstractMessageBox::shownBoxes().isEmpty());
    if (m_store)
        QCOMPARE(m_store->status(), 0u);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Pause clicked while the log starts, once its file is there with its head
// but before the window heard of it, then Start again: one file, holding
// the second start's rows, and none with a head and no row.
void TestStore::pauseOnceTheFileIsThere()
{
    connectModel(QStringLiteral("Corvane"));
    m_store->setInterval(0, false);
    feedFrame(230.0f, 1.0f);
    const QDir dir(m_dir.path());
    m_store->start();
    QVERIFY(m_store->isLogStarting());
    // The writer's word that the file is there waits in the event queue,
    // unheard: the loop does not turn until the Pause.
    QElapsedTimer waited;
    waited.start();
    auto headed = [&] {
        const QStringList csv = dir.entryList({QStringLiteral("*.csv")}, QDir::Files);
        if (csv.size() != 1)
            return false;
        QFile f(dir.filePath(csv.first()));
        const QByteArray text = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return text.contains("\nStore No.,Date,Time,") && text.endsWith("\n");
    };
    while (!headed() && waited.elapsed() < 60000)
        QThread::usleep(1000);
    QVERIFY2(headed(), "the writer made no file with its head");
    QVERIFY(m_store->isLogStarting());
    m_store->stop();
    QVERIFY(!m_store->isLogStarting());
    m_store->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_store->status(), 2u, 60000);
    for (int k = 0; k < 3; ++k)
        feedFrameWritten(230.0f, 1.0f);
    m_store->stop();
    m_store->reset();
    QCOMPARE(m_store->status(), 0u);
    QTRY_COMPARE_WITH_TIMEOUT(Store::closingLogs(), 0, 60000);
    const QStringList csv = dir.entryList({QStringLiteral("*.csv")}, QDir::Files);
    QCOMPARE(csv.size(), 1);
    QFile f(dir.filePath(csv.first()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    const int columns = text.indexOf("\nStore No.,Date,Time,");
    QVERIFY2(columns > 0 && text.mid(columns + 1).count('\n') == 4, text.constData());
}

// A share that stops answering while the log runs: the rows wait for it up
// to the bound, then the log stops with its box, and no frame waits for the
// share on the way.
void TestStore::stoppedShareNeverHoldsTheWindow_data()
{
    QTest::addColumn<bool>("everyItem");
    QTest::newRow("short rows: the row bound") << false;
    QTest::newRow("long rows: the byte bound") << true;
}

void TestStore::stoppedShareNeverHoldsTheWindow()
{
    QFETCH(bool, everyItem);
    startLogWithOneRow(everyItem);
    const QString path = m_store->logFileName();
    HeldShare held(20000);
    if (!held.isHeld())
        QSKIP("needs the FUSE passthrough's server (store/tst_store_on_fuse_stopped)");
    qint64 longest = 0; // the longest a frame's handling was blocked
    BlockedClock took;
    for (int k = 0; k < 20000 && m_store->status() == 2; ++k) {
        took.start();
        feedFrame(230.0f, 1.0f);
        // The window's event loop turns between frames: the writer's words
        // are heard on the way.
        QCoreApplication::processEvents();
        longest = qMax(longest, took.blockedMs());
    }
    const bool timedOut = held.timedOut();
    held.release();
    qInfo("a frame was blocked %lld ms at most", longest);
    QCOMPARE(m_store->status(), 0u);
    QVERIFY2(!timedOut && longest < 200, qPrintable(QStringLiteral("a frame was blocked %1 ms").arg(longest)));
    QCOMPARE(AbstractMessageBox::shownBoxes().size(), 1);
    QCOMPARE(AbstractMessageBox::shownBoxes().first().text,
             QStringLiteral("The log file %1 cannot keep up with the measurements; storage stopped. The "
                            "rows written so far are in it.")
                 .arg(path));
}

// The program's end closes a log whose disk is slow without waiting for it
// (the window and the single-instance lock go first); the wait that comes
// after writes every row handed over, and no box reaches an event loop
// that is ending.
void TestStore::theProgramsEndLetsGoBeforeItWaits()
{
    FsSeam::Below seam(m_dir.path(), FsSeam::fileSystem("local disk"));
    startLogWithOneRow(true);
    const QString path = m_store->logFileName();
    FsSeam::slowWrites(1000);
    const auto fast = qScopeGuard([] { FsSeam::slowWrites(0); });
    for (int k = 0; k < 3; ++k)
        feedFrame(230.0f, 1.0f);
    const uint handed = m_store->count();
    QElapsedTimer clock;
    clock.start();
    Store::letGoOfLogs();
    QVERIFY2(clock.elapsed() < 500, qPrintable(QStringLiteral("the end waited %1 ms").arg(clock.elapsed())));
    QVERIFY(Store::closingLogs() > 0);
    Store::waitForLogs();
    QCOMPARE(Store::closingLogs(), 0);
    QCOMPARE(rowsNumberedOn(path), int(handed));
    QCoreApplication::processEvents();
    QCOMPARE(AbstractMessageBox::shownBoxes().size(), 0);
}

void TestStore::outageNamesItsReason_data()
{
    QTest::addColumn<QByteArray>("fs");
    QTest::addColumn<int>("error");
    for (const QByteArray& fs : {QByteArray("local disk"), QByteArray("sshfs")})
        for (const int error : {EIO, ENOTCONN})
            QTest::newRow(qPrintable(QString::fromLatin1(fs) + QLatin1Char(' ') + QString::fromLatin1(
                                                                                      error == EIO ? "EIO" : "ENOTCONN")))
                << fs << error;
}

// A share's outage (every look at the log's status fails with EIO or
// ENOTCONN) is no deleted log: the log stops with the system's reason and
// says the rows written so far are in the file, which they are.
void TestStore::outageNamesItsReason()
{
    QFETCH(QByteArray, fs);
    QFETCH(int, error);
    FsSeam::Below seam(m_dir.path(), FsSeam::fileSystem(fs));
    startLogWithOneRow();
    feedFrameWritten(231.0f, 1.0f);
    const QString path = m_store->logFileName();
    const QString written = logText();
    FsSeam::outage(error);
    feedFrame(232.0f, 1.0f);
    QTRY_COMPARE(m_store->status(), 0u);
    QTRY_COMPARE(AbstractMessageBox::shownBoxes().size(), 1);
    QTRY_COMPARE(Store::closingLogs(), 0);
    FsSeam::outage(0);
    const auto box = AbstractMessageBox::shownBoxes().first();
    QCOMPARE(box.title, QStringLiteral("Store Failed"));
    QCOMPARE(box.text, QStringLiteral("The log file %1 cannot be reached: %2; storage stopped. The rows written so far "
                                      "are in it.")
                           .arg(path, qt_error_string(error)));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), written);
    QCOMPARE(rowsNumberedOn(path), 2);
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*-1.csv")}, QDir::Files), QStringList());
}

// A Reset while the disk is slow: the closed log writes its last rows on
// its own, and none of them is counted under "Ready" (the count shows a
// log's rows from its Start on, of the log shown only).
void TestStore::resetShowsNoCountOfTheClosedLog()
{
    FsSeam::Below seam(m_dir.path(), FsSeam::fileSystem("local disk"));
    startLogWithOneRow();
    const QString path = m_store->logFileName();
    FsSeam::slowWrites(300);
    const auto fast = qScopeGuard([] { FsSeam::slowWrites(0); });
    for (int k = 0; k < 3; ++k)
        feedFrame(230.0f + k, 1.0f);
    const uint handed = m_store->count();
    QSignalSpy count(m_store, &Store::countChanged);
    m_store->reset(); // its question is answered yes
    QCOMPARE(m_store->status(), 0u);
    QVERIFY(!m_store->isLogOpen());
    QTRY_COMPARE_WITH_TIMEOUT(Store::closingLogs(), 0, 60000);
    // What the writer posted before it ended is heard.
    QCoreApplication::processEvents();
    QCOMPARE(rowsNumberedOn(path), int(handed));
    QCOMPARE(count.size(), 0);
    QVERIFY(AbstractMessageBox::shownBoxes().isEmpty() ||
            AbstractMessageBox::shownBoxes().first().text.startsWith(QStringLiteral("Storage will be stopped")));
    // The next Start counts its own rows from one.
    FsSeam::slowWrites(0);
    feedFrame(230.0f, 1.0f);
    m_store->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_store->status(), 2u, 60000);
    feedFrameWritten(230.0f, 1.0f);
    QCOMPARE(count.size(), 1);
    QCOMPARE(count.first().first().toUInt(), 1u);
}

// The log in a folder of a real FAT16 volume through fusefat, whose
// status answers differ from a local disk's while a file is open: every
// row is kept and no box comes.
void TestStore::logOnARealFatVolumeKeepsEveryRow()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
        QSKIP("this machine has no /dev/fuse");
    const QStringList sbin{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    const QString fusefat = QStandardPaths::findExecutable(QStringLiteral("fusefat"));
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.fat"), sbin).isEmpty()
                             ? QStandardPaths::findExecutable(QStringLiteral("mkfs.fat"))
                             : QStandardPaths::findExecutable(QStringLiteral("mkfs.fat"), sbin);
    if (fusefat.isEmpty() || mkfs.isEmpty())
        QSKIP("needs fusefat and mkfs.fat (Debian packages fusefat, dosfstools; scripts/install-deps.sh)");
    // The image on the local disk (the sandbox), whatever TMPDIR is.
    QTemporaryDir work(qEnvironmentVariable("TESMOND_TEST_ROOT", QDir::tempPath()) + QStringLiteral("/fatXXXXXX"));
    QVERIFY(work.isValid());
    const QString image = work.filePath(QStringLiteral("fat.img"));
    const QString mount = work.filePath(QStringLiteral("mnt"));
    QVERIFY(QDir().mkpath(mount));
    {
        QFile img(image);
        QVERIFY(img.open(QIODevice::WriteOnly));
        QVERIFY(img.resize(64 << 20));
    }
    auto run = [](const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return QString::fromLocal8Bit(p.readAll()).trimmed() + QStringLiteral(" (rc %1)").arg(p.exitCode());
        return QString();
    };
    QString failed = run(mkfs, {QStringLiteral("-F"), QStringLiteral("16"), image});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    failed = run(fusefat, {QStringLiteral("-o"), QStringLiteral("rw+"), image, mount});
    if (!failed.isEmpty())
        QSKIP(qPrintable(QStringLiteral("fusefat cannot mount here: ") + failed));
    const auto unmounted = qScopeGuard([&] {
        for (int k = 0; k < 50 && !run(QStringLiteral("fusermount"), {QStringLiteral("-u"), mount}).isEmpty(); ++k)
            QThread::msleep(100);
    });
    QVERIFY(QTest::qWaitFor([&] { return QStorageInfo(mount).rootPath() == QDir(mount).canonicalPath(); }, 15000));
    Settings::setValue(QStringLiteral("system/filePath"), mount + QStringLiteral("/logs"));
    connectModel(QStringLiteral("Corvane"));
    m_store->setInterval(0, false);
    feedFrame(230.0f, 1.0f);
    m_store->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_store->status(), 2u, 60000);
    QSignalSpy count(m_store, &Store::countChanged);
    for (int k = 0; k < 7; ++k) {
        feedFrame(230.0f + k, 1.0f);
        QTRY_COMPARE_WITH_TIMEOUT(count.size(), k + 1, 60000);
        const auto boxes = AbstractMessageBox::shownBoxes();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes.first().text));
    }
    QCOMPARE(m_store->status(), 2u);
    const QString path = m_store->logFileName();
    m_store->onDisconected();
    QTRY_COMPARE_WITH_TIMEOUT(Store::closingLogs(), 0, 60000);
    const auto boxes = AbstractMessageBox::shownBoxes();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes.first().text));
    QCOMPARE(rowsNumberedOn(path), 7);
}

void TestStore::rowTimesFollowTheFrames_data()
{
    QTest::addColumn<int>("gapMs"); // between two frames
    QTest::newRow("frames as fast as they come") << 0;
    QTest::newRow("frames slower than the update rate") << 350;
}

// Each row's time lies between one update period before its frame arrived
// and the arrival itself, however the frames' pace differs from the update
// rate (a rate faster than the poll sees only some of the updates).
void TestStore::rowTimesFollowTheFrames()
{
    QFETCH(int, gapMs);
    connectModel(QStringLiteral("Corvane"));
    m_pa->setUpdateRate(100);
    m_store->onConfigUpdated();
    m_store->setInterval(0, false);
    feedFrame(230.0f, 1.0f);
    m_store->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_store->status(), 2u, 60000);
    QList<QPair<QDateTime, QDateTime>> arrivals;
    for (int k = 0; k < 12; ++k) {
        if (gapMs > 0 && !arrivals.isEmpty()) {
            const QDateTime next = arrivals.last().second.addMSecs(gapMs);
            QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime() >= next, 20000);
        }
        const QDateTime before = QDateTime::currentDateTime();
        feedFrame(230.0f, 1.0f);
        arrivals.append({before, QDateTime::currentDateTime()});
    }
    const QStringList lines = logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int at = lines.indexOf(QRegularExpression(QStringLiteral("^Store No\\.,.*")));
    QVERIFY(at > 0);
    QCOMPARE(lines.size() - at - 1, arrivals.size());
    for (int k = 0; k < arrivals.size(); ++k) {
        const QStringList cells = lines.at(at + 1 + k).split(QLatin1Char(','));
        const QDateTime stamp = QDateTime::fromString(cells.at(1) + QLatin1Char(' ') + cells.at(2),
                                                      QStringLiteral("yyyy/MM/dd HH:mm:ss zzz"));
        QVERIFY(stamp.isValid());
        const QString why = QStringLiteral("row %1 at %2, its frame came between %3 and %4")
                                .arg(k + 1)
                                .arg(stamp.toString(Qt::ISODateWithMs), arrivals.at(k).first.toString(Qt::ISODateWithMs),
                                     arrivals.at(k).second.toString(Qt::ISODateWithMs));
        QVERIFY2(stamp >= arrivals.at(k).first.addMSecs(-100) && stamp <= arrivals.at(k).second, qPrintable(why));
    }
}

void TestStore::fullDiskStopsTheLogKeepingRows_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("text"); // a pattern
    QTest::newRow("file size limit at a row's end")
        << "size" << "^The log file .* cannot be written: File too large$";
    QTest::newRow("file size limit within a row")
        << "size+7" << "^The log file .* cannot be written: File too large$";
    QTest::newRow("small disk filling up")
        << "tmpfs" << "^Space is insufficient, please reserve a certain space to try again\\.\\nNo space left on device$";
    QTest::newRow("quota filling up")
        << "quota" << "^Space is insufficient, please reserve a certain space to try again\\.\\nDisk quota exceeded$";
}

// The disk fills up, or the file reaches the largest size allowed, in the
// middle of a log: the log stops with the real reason, and the file ends on
// its last whole row.
void TestStore::fullDiskStopsTheLogKeepingRows()
{
    QFETCH(QString, limit);
    QFETCH(QString, text);
    QTemporaryDir small;
    bool mounted = false;
    auto unmount = qScopeGuard([&] {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), small.path()});
    });
    if (limit == QLatin1String("tmpfs")) {
        // A file system of its own, as small as a nearly full card; where
        // the tests may not mount one, the size-limit rows stand for it.
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=24k"), QStringLiteral("tmpfs"), small.path()});
        mounted = mount.waitForFinished(20000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        if (!mounted)
            QSKIP("no file system can be mounted here");
        Settings::setValue(QStringLiteral("system/filePath"), small.path());
        Store::setFreeBytesOverride(qint64(1) << 40);
    }
    // A user's quota on the disk: the system says "Disk quota exceeded"
    // where a full disk says "No space left on device".
    const FsSeam::FileSystem& quota = FsSeam::fileSystem("EDQUOT");
    std::unique_ptr<FsSeam::Below> seam;
    if (limit == QLatin1String("quota"))
        seam.reset(new FsSeam::Below(m_dir.path(), quota));
    const bool fillsUp = limit == QLatin1String("tmpfs") || seam;
    startLogWithOneRow();
    feedFrameWritten(230.0f, 1.0f);
    QCOMPARE(m_store->count(), 2u);
    QSignalSpy count(m_store, &Store::countChanged);
    if (fillsUp) {
        for (int k = 0; k < 5000 && m_store->status() == 2; ++k)
            feedFrameWritten(230.0f + k, 1.0f);
    } else {
        const QString before = logText();
        signal(SIGXFSZ, SIG_IGN);
        rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit tight = old;
        tight.rlim_cur = rlim_t(QFileInfo(m_store->logFileName()).size() + (limit == QLatin1String("size") ? 0 : 7));
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
        {
            // The writer meets the limit on its own thread.
            const auto loosen = qScopeGuard([&] { setrlimit(RLIMIT_FSIZE, &old); });
            feedFrame(230.0f, 1.0f);
            QTRY_COMPARE(m_store->status(), 0u);
        }
        QCOMPARE(count.size(), 0);
        QCOMPARE(logText(), before); // every finished row is still there, and nothing else
    }
    QTRY_COMPARE(m_store->status(), 0u);
    QVERIFY(!m_store->isLogOpen());
    QTRY_COMPARE(AbstractMessageBox::shownBoxes().size(), 1);
    const auto boxes = AbstractMessageBox::shownBoxes();
    QCOMPARE(boxes.first().title, QStringLiteral("Store Failed"));
    QVERIFY2(QRegularExpression(text).match(boxes.first().text).hasMatch(), qPrintable(boxes.first().text));
    // Whole rows only, each as wide as the column line, numbered on.
    const QString log = logText();
    QVERIFY(log.endsWith(QLatin1Char('\n')));
    const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int at = -1;
    for (int i = 0; i < lines.size() && at < 0; ++i)
        if (lines.at(i).startsWith(QStringLiteral("Store No.,")))
            at = i;
    QVERIFY(at > 0);
    const int cells = lines.at(at).count(QLatin1Char(','));
    for (int i = at + 1; i < lines.size(); ++i) {
        QCOMPARE(lines.at(i).count(QLatin1Char(',')), cells);
        QVERIFY(lines.at(i).startsWith(QString::number(i - at) + QLatin1Char(',')));
    }
    QCOMPARE(uint(lines.size() - at - 1), 2u + uint(count.size()));
    if (limit == QLatin1String("tmpfs")) {
        // The log had the whole disk: it stopped only when not one more
        // row fitted beside it.
        struct statvfs fs;
        QCOMPARE(statvfs(QFile::encodeName(small.path()).constData(), &fs), 0);
        const qint64 disk = qint64(fs.f_blocks) * qint64(fs.f_frsize);
        const qint64 size = QFileInfo(m_store->logFileName()).size();
        QVERIFY2(size + lines.last().size() + 1 + qint64(fs.f_frsize) > disk,
                 qPrintable(QStringLiteral("a log of %1 bytes on a disk of %2").arg(size).arg(disk)));
    }
    if (seam) {
        // The quota went to the log alone, as the whole disk does.
        const qint64 size = QFileInfo(m_store->logFileName()).size();
        QVERIFY2(size + lines.last().size() + 1 > quota.quota,
                 qPrintable(QStringLiteral("a log of %1 bytes under a quota of %2").arg(size).arg(quota.quota)));
    }
}

void TestStore::harmonicCellsMatchTheirNames()
{
    connectModel(QStringLiteral("Corvane"));
    StoreElementRecord r;
    r.rows = 5;
    for (int i = 0; i < 5; ++i)
        for (auto& h : r.harmonics)
            h.v[size_t(i)] = float(i) + 0.5f;
    for (int c = 29; c <= 40; ++c) {
        const int names = m_store->columnHeader(c, 0, 3).count(QLatin1Char(',')) + 1;
        const int cells = m_store->valueText(r, c, 3).count(QLatin1Char(',')) + 1;
        QVERIFY2(names == cells, qPrintable(QStringLiteral("item %1: %2 names, %3 cells").arg(c).arg(names).arg(cells)));
    }
    QCOMPARE(m_store->columnHeader(34, 0, 3),
             QStringLiteral("Lambda(1)-E1,Lambda(DC)-E1,Lambda(Total)-E1,Lambda(1)-E1,Lambda(2)-E1,Lambda(3)-E1"));
    QCOMPARE(m_store->valueText(r, 34, 3), QStringLiteral("1.5000,0.5000,4.5000,1.5000,2.5000,3.5000"));
    StoreElementRecord empty;
    QCOMPARE(m_store->valueText(empty, 29, 2), QStringLiteral("0.0000,0.0000,0.0000,0.0000"));
}

void TestStore::numberAndTimeTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("230.1") << 230.1 << "230.1000";
    QTest::newRow("-0.5") << -0.5 << "-0.5000";
    QTest::newRow("invalid delta") << 9.91e37 << "inf";
    QTest::newRow("upper") << 9.9991e9 << "inf";
    QTest::newRow("lower") << -9.99991e10 << "inf";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "error";
}

void TestStore::numberAndTimeTexts()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(Store::numberText(value), text);
    QCOMPARE(Store::timeText(3723000), QStringLiteral("01:02:03"));
    QCOMPARE(Store::timeText(360000000), QStringLiteral("100:00:00"));
    QCOMPARE(Store::timeText(quint64(5000) * 3600000 * 1000), QStringLiteral("5000000:00:00"));
}

void TestStore::numberTextsOfEveryKindOfFloat()
{
    // The log's fast number text must be the text Qt writes for the float,
    // rounding ties included (multiples of 1/32 end in ...5 at the fifth
    // decimal), over every magnitude the log writes.
    auto reference = [](double x) {
        const float m = float(std::fabs(x));
        return (x < 0 ? QStringLiteral("-") : QString()) + QString::number(double(m), 'f', 4);
    };
    QList<double> values{0.0, -0.0, 1e-9, -1e-9, 0.00005, 0.00015, 9.999e9, -9.9998e10, 123456.78, 0.5};
    for (int j = -2000; j <= 2000; ++j)
        values << j / 32.0 << j / 1024.0 << j * 1.0001;
    quint32 bits = 12345;
    for (int k = 0; k < 200000; ++k) {
        bits = bits * 1664525u + 1013904223u; // any float pattern
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        if (std::isfinite(f) && f > -9.9999e10f && f < 9.999e9f)
            values << double(f);
    }
    for (double x : qAsConst(values)) {
        QString text = QStringLiteral("a,");
        Store::appendNumberText(text, x);
        if (text.midRef(2) != reference(x))
            QFAIL(qPrintable(QStringLiteral("%1: %2 instead of %3").arg(x, 0, 'g', 17).arg(text.mid(2), reference(x))));
    }
}

void TestStore::selectionLoadsAndDefaults()
{
    // A fresh installation on a non-mirroring model: the defaults.
    connectModel(QStringLiteral("Corvane"));
    QCOMPARE(m_store->basicMask(0), Store::DefaultBasicMask);
    QCOMPARE(m_store->basicMask(3), Store::DefaultSumMask);
    QCOMPARE(m_store->waveMask(2), 3);
    QCOMPARE(m_store->storedItemNames(3, true),
             (QStringList{"Urms", "Irms", "P", "S", "Q", "λ", "φ"}));
    // Difference bits in the program's settings are not read for Σ.
    Settings::setValue(QStringLiteral("Element3/Store/BaiscMask"), QString::number((quint64(1) << 43) | 1));
    m_store->onSettingsUpdated();
    QVERIFY(!m_store->storedItemNames(3, false).contains(QStringLiteral("∆U1")));

    // A mirroring model: the instrument's masks, written into the program's settings.
    delete m_store;
    m_store = new Store;
    m_store->setPowerAnalyzer(m_pa);
    m_store->setScpiDevice(m_device);
    connectModel(QStringLiteral("Forlin"),
                 "[SYS]\nUPDATERATE=500\n[Element1]\nStore\\BaiscMask=5\nStore\\WaveMask=2\n"
                 "[Element4]\nStore\\BaiscMask=8796093022208\n");
    QCOMPARE(m_store->basicMask(0), quint64(5));
    QCOMPARE(m_store->waveMask(0), 2);
    QCOMPARE(m_store->storedItemNames(3, false), QStringList{QStringLiteral("∆U1")});
    QCOMPARE(Settings::value(QStringLiteral("Element0/Store/BaiscMask")).toULongLong(), quint64(5));
    QVERIFY(sent().isEmpty());
}

void TestStore::resetSettingsDefaults()
{
    connectModel(QStringLiteral("Forlin"));
    m_store->setMode(1);
    m_store->setMaxCount(5);
    m_store->setStopTime(70);
    m_store->setInterval(4, false);
    sent();
    QSignalSpy reset(m_store, &Store::settingsReset);
    m_store->resetSettings();
    QCOMPARE(m_store->mode(), 0u);
    QCOMPARE(m_store->interval(), 0u);
    QCOMPARE(m_store->maxCount(), 20u);
    QCOMPARE(m_store->stopTime(), Store::DefaultStopTime);
    QCOMPARE(m_store->basicMask(1), Store::DefaultBasicMask);
    QCOMPARE(reset.size(), 1);
    const QByteArray bytes = sent();
    QVERIFY(bytes.startsWith("STORe:CONTrol:MODe 0\nSTORe:CONTrol:COUNt 20\nSTORe:CONTrol:STop 0,0,1\n"));
    QCOMPARE(bytes.count("STORe:ITEM:ELEMent 1,"), 9);
    QCOMPARE(bytes.count("STORe:ITEM:ELEMent 4,"), 7);
}

void TestStore::wavesOnlyForElementsOneToThree()
{
    connectModel(QStringLiteral("Forlin"));
    const int before = m_store->waveMask(2);
    m_store->setItemUIStored(QStringLiteral("U"), !(before & 1), 3, true);
    m_store->setItemUIStored(QStringLiteral("U"), !(before & 1), 99, true);
    QVERIFY(sent().isEmpty());
    QCOMPARE(m_store->waveMask(2), before);
}

TESMOND_TEST_MAIN(TestStore)
#include "tst_store.moc"
