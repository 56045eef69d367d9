#include "support/testenv.h"
#include "support/windowtest.h"

#include "controls/abstractmessagebox.h"
#include "controls/customtimeedit.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
#include "shell/connectionwidget.h"
#include "shell/mainwindow.h"
#include "shell/menuwidget.h"
#include "simulator/instrumentsimulator.h"
#include "store/store.h"
#include "store/storemodule.h"
#include "store/storesettingswidget.h"
#include "files/fileexplorer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

// Storage as the user runs it against the simulated instrument: the page
// opened from the storage settings button, the start, pause and reset
// buttons of the main window, on the instrument and as a CSV log on the PC.
class TestStoreEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageChoicesReachTheInstrument();
    void instrumentStoreFollowsTheButtons();
    void pcLogWritesACsv();
    void failedPcStartLocksNothing();
    void storeStartedOnTheInstrumentIsFollowed();

private:
    bool connectWindow();
    template <typename T = QWidget> T* child(const char* name) const
    {
        return m_window->findChild<T*>(QLatin1String(name));
    }
    QString text(const char* name) const { return child<QLabel>(name)->text(); }
    bool onStorePage(const std::function<void(StoreSettingsWidget*)>& act);
    StoreModule* module() const
    {
        return qobject_cast<StoreModule*>(m_window->worker()->findModule(QStringLiteral("storeModule")));
    }

    InstrumentSimulator* m_sim = nullptr;
    MainWindow* m_window = nullptr;
    QTemporaryDir m_dir;
};

void TestStoreEndToEnd::init()
{
    WindowTest::begin();
    m_sim = new InstrumentSimulator;
    QVERIFY(m_sim->listen());
    Settings::setValue(QStringLiteral("system/filePath"), m_dir.path());
}

void TestStoreEndToEnd::cleanup()
{
    QVERIFY(WindowTest::closeWindow(m_window));
    delete m_sim;
    m_sim = nullptr;
    WindowTest::end();
}

bool TestStoreEndToEnd::connectWindow()
{
    m_window = new MainWindow;
    if (!WindowTest::showAimedAt(m_window, m_sim->port()))
        return false;
    QSignalSpy data(m_window->worker(), &Tesmond::dataUpdated);
    emit m_window->connectionDialog()->connectTo(QStringLiteral("127.0.0.1"));
    if (!data.wait(8000))
        return false;
    return QTest::qWaitFor([this] { return child<QStackedWidget>("stackedWidget")->isVisible(); }, 3000);
}

bool TestStoreEndToEnd::onStorePage(const std::function<void(StoreSettingsWidget*)>& act)
{
    return WindowTest::onSettingsPage<StoreSettingsWidget>(
        m_window, [this] { child<QPushButton>("storeSettingsBtn")->click(); }, QStringLiteral("Store Settings"), act);
}

void TestStoreEndToEnd::pageChoicesReachTheInstrument()
{
    QVERIFY(connectWindow());
    QTRY_VERIFY(module()->store()->element() == 7);
    m_sim->clearRecords();
    QVERIFY(onStorePage([](StoreSettingsWidget* page) {
        page->findChild<QCheckBox*>(QStringLiteral("timerRadio"))->click();
        auto* count = page->findChild<QLineEdit*>(QStringLiteral("countEdit"));
        count->clear();
        QTest::keyClicks(count, QStringLiteral("250"));
        QTest::keyClick(count, Qt::Key_Return);
        auto* interval = page->findChild<CustomTimeEdit*>(QStringLiteral("intervalEdit"));
        interval->secondEdit()->setText(QStringLiteral("2"));
        emit interval->secondEdit()->editingFinished();
        auto* stop = page->findChild<CustomTimeEdit*>(QStringLiteral("stopTimeEdit"));
        stop->minuteEdit()->setText(QStringLiteral("1"));
        emit stop->minuteEdit()->editingFinished();
        page->findChild<QCheckBox*>(QStringLiteral("allOffButton"))->click();
        page->findChild<QCheckBox*>(QStringLiteral("cb_P"))->click();
        page->findChild<QButtonGroup*>(QStringLiteral("buttonGroupElement"))->button(3)->click();
        page->findChild<QCheckBox*>(QStringLiteral("cb_DU1_S"))->click();
        page->findChild<QRadioButton*>(QStringLiteral("wavelist"))->click();
        page->findChild<QCheckBox*>(QStringLiteral("itemI"))->click();
        page->findChild<QRadioButton*>(QStringLiteral("numlist"))->click();
    }));
    // Exactly these bytes, in this order, blanks before the line ends kept.
    const QByteArray expected = "STORe:CONTrol:MODe 1\n"
                                "STORe:CONTrol:COUNt 250\n"
                                ":STORe:INTerval 0,0,2\n"
                                "STORe:CONTrol:STop 0,1,1\n"
                                "STORe:ITEM:ELEMent 1,All,0 \n"
                                "STORe:ITEM:ELEMent 1,P,1 \n"
                                "STORe:ITEM:ELEMent 4,DU1,1 \n"
                                ":STORe:SAVETYPESTATE 0 \n"
                                "STORe:ITEM:ELEMent 1,WaveI,1 \n"
                                ":STORe:SAVETYPESTATE 1 \n";
    QTRY_VERIFY(m_sim->receivedBytes().contains(expected));

    // The instrument keeps what it was told and reports it in its settings.
    const QByteArray settings = m_sim->settingsText();
    for (const char* line :
         {"StoreMode=1", "StoreCount=250", "StopTime=61", "StoreTimeGap=2", "SAVETYPESTATE=1"})
        QVERIFY2(settings.contains(line), line);
    const quint64 p = quint64(1) << 14;
    QVERIFY2(settings.contains("[Element1]") &&
                 settings.contains(QByteArray("Store\\BaiscMask=") + QByteArray::number(p)),
             settings.constData());
}

void TestStoreEndToEnd::instrumentStoreFollowsTheButtons()
{
    Settings::setValue(QStringLiteral("system/storeMode"), true);
    QVERIFY(connectWindow());
    auto* start = child<QPushButton>("storeStartBtn");
    auto* reset = child<QPushButton>("storeResetBtn");
    StoreSettingsWidget* page = module()->storeSettingsWidget();
    QCOMPARE(text("storeStatusLbl"), QStringLiteral("Ready"));
    QVERIFY(page->findChild<QWidget*>(QStringLiteral("frame1"))->isEnabled());
    m_sim->clearRecords();

    start->click();
    QTRY_COMPARE(text("storeStatusLbl"), QStringLiteral("Start"));
    QCOMPARE(m_sim->commandCount("STOR:OPER START"), 1);
    QVERIFY(m_sim->receivedBytes().contains("STOR:OPER START\n"));
    QVERIFY(!page->findChild<QWidget*>(QStringLiteral("frame1"))->isEnabled());
    // The instrument counts its records; the bar shows its count live.
    QTRY_VERIFY_WITH_TIMEOUT(text("storeCountLbl").toInt() >= 2, 8000);

    start->click();
    QTRY_COMPARE(text("storeStatusLbl"), QStringLiteral("Pause"));
    QCOMPARE(m_sim->commandCount("STOR:OPER STOP"), 1);
    QVERIFY(reset->isEnabled());
    const QString paused = text("storeCountLbl");
    QTest::qWait(1500);
    QCOMPARE(text("storeCountLbl"), paused);
    QVERIFY(!page->findChild<QWidget*>(QStringLiteral("frame1"))->isEnabled());

    reset->click();
    QTRY_COMPARE(text("storeStatusLbl"), QStringLiteral("Ready"));
    QCOMPARE(m_sim->commandCount("STOR:OPER RESET"), 1);
    QVERIFY(page->findChild<QWidget*>(QStringLiteral("frame1"))->isEnabled());
    QVERIFY(!reset->isEnabled());
}

void TestStoreEndToEnd::pcLogWritesACsv()
{
    QVERIFY(connectWindow());
    auto* start = child<QPushButton>("storeStartBtn");
    Store* store = module()->store();
    QTRY_COMPARE(store->interval(), 1u);
    m_sim->clearRecords();
    start->click();
    QTRY_COMPARE(text("storeStatusLbl"), QStringLiteral("Start"));
    QVERIFY(store->isLogOpen());
    QTRY_VERIFY_WITH_TIMEOUT(text("storeCountLbl").toInt() >= 3, 10000);
    start->click();
    QTRY_COMPARE(text("storeStatusLbl"), QStringLiteral("Pause"));
    // Nothing goes to the instrument's storage.
    QCOMPARE(m_sim->commandCount("STOR:OPER START"), 0);
    const int rows = int(store->count());
    // The page counts the rows once they are in the file.
    QTRY_COMPARE(text("storeCountLbl").toInt(), rows);
    const QString path = store->logFileName();
    child<QPushButton>("storeResetBtn")->click();
    QTRY_COMPARE(text("storeStatusLbl"), QStringLiteral("Ready"));
    QVERIFY(!store->isLogOpen());
    QTRY_COMPARE(Store::closingLogs(), 0);

    // A spreadsheet's reader gets a row per record, each as wide as the
    // column line, the numbers readable.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    const QString py = QStringLiteral(
        "import csv,sys\nrows=list(csv.reader(open(sys.argv[1],encoding='utf-8',newline='')))\n"
        "i=[n for n,r in enumerate(rows) if r and r[0]=='Store No.'][0]\n"
        "head=rows[i]; data=[r for r in rows[i+1:] if r]\n"
        "assert all(len(r)==len(head) for r in data), 'ragged'\n"
        "assert [int(r[0]) for r in data]==list(range(1,len(data)+1)), 'numbering'\n"
        "assert 'Urms-E1[V]' in head, head\n"
        "u=float(data[-1][head.index('Urms-E1[V]')]); assert 150<u<300, u\n"
        "print(len(data))\n");
    QProcess python;
    // The system's own interpreter, not the first on the PATH; it reads a
    // finished file, so its time judges nothing of the program's: the limit
    // is only against a hang.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), py, path});
    QVERIFY2(python.waitForFinished(180000), qPrintable(python.errorString()));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    QCOMPARE(python.readAllStandardOutput().trimmed().toInt(), rows);
}

// A log that cannot be made: the user is told why, and the storage page,
// the main window's storage bar and the utility page stay usable, so that
// another folder can be chosen.
void TestStoreEndToEnd::failedPcStartLocksNothing()
{
    // The log's name is taken by a link to nowhere, which no new file replaces.
    Settings::setValue(QStringLiteral("system/isFileAutoName"), false);
    Settings::setValue(QStringLiteral("system/fileName"), QStringLiteral("File"));
    const QString taken = m_dir.filePath(QStringLiteral("File.csv"));
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("card/gone.csv")), taken));
    QVERIFY(connectWindow());
    Store* store = module()->store();
    StoreSettingsWidget* page = module()->storeSettingsWidget();
    QSignalSpy told(PowerAnalyzer::instance(), &PowerAnalyzer::storeStatusChanged);
    auto* start = child<QPushButton>("storeStartBtn");
    start->click();
    QTRY_VERIFY(!AbstractMessageBox::shownBoxes().isEmpty());
    QVERIFY2(AbstractMessageBox::shownBoxes().last().text.contains(QStringLiteral("cannot be created")),
             qPrintable(AbstractMessageBox::shownBoxes().last().text));
    QCOMPARE(store->status(), 0u);
    QVERIFY(!start->isChecked());
    QCOMPARE(text("storeStatusLbl"), QStringLiteral("Ready"));
    QVERIFY(page->findChild<QWidget*>(QStringLiteral("frame1"))->isEnabled());
    QCOMPARE(m_window->worker()->settingsDisabledCount(), 0);
    // The utility page follows the status told to the analyzer.
    QVERIFY(told.isEmpty() || told.last().at(0).toString() == QLatin1String("Reset"));

    // The name free again, the log starts.
    QVERIFY(QFile::remove(taken));
    start->click();
    QTRY_COMPARE(text("storeStatusLbl"), QStringLiteral("Start"));
    QVERIFY(store->isLogOpen());
}

// A store started on the instrument's own panel while the PC logs nothing:
// the window shows it, storage follows the instrument, and the store file
// is in use.
void TestStoreEndToEnd::storeStartedOnTheInstrumentIsFollowed()
{
    QVERIFY(connectWindow());
    QCOMPARE(text("storeStatusLbl"), QStringLiteral("Ready"));
    m_sim->setStoreStatus(0);
    QTRY_COMPARE(text("storeStatusLbl"), QStringLiteral("Start"));
    QVERIFY(Settings::value(QStringLiteral("system/storeMode")).toBool());
    QVERIFY(m_window->fileManager()->busyFiles.contains(QStringLiteral("/FileSave/storefile.kvt")));
    QVERIFY(!module()->store()->isLogOpen());
    QVERIFY(!module()->storeSettingsWidget()->findChild<QWidget*>(QStringLiteral("frame1"))->isEnabled());
}

TESMOND_TEST_MAIN(TestStoreEndToEnd)
#include "tst_store_e2e.moc"
