#include "support/testenv.h"
#include "support/windowtest.h"

#include "controls/abstractmessagebox.h"
#include "controls/loaddialog.h"
#include "core/module.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
#include "shell/connectdevicebutton.h"
#include "shell/connectionwidget.h"
#include "shell/mainwindow.h"
#include "simulator/instrumentsimulator.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port that takes connections into its queue but never accepts
// them; its queue holds one, filled at once, so every later connection
// attempt waits for an answer that never comes.
class SilentPeer
{
public:
    SilentPeer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_fd, 0) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_filler.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    }
    ~SilentPeer()
    {
        m_filler.abort();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // True once the queue is full.
    bool ready() { return m_port && (m_filler.state() == QAbstractSocket::ConnectedState || m_filler.waitForConnected(10000)); }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    QTcpSocket m_filler;
};

} // namespace

// The main window against the instrument simulator, end to end: the
// connection flow, the connected and idle states, the display commands that
// follow the view, hold and trigger, the lamps and link loss.
class TestMainWindowLink : public QObject
{
    Q_OBJECT

    template <typename T = QWidget> T* child(const char* name) const
    {
        return m_window->findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QString labelText(const char* name) const { return child<QLabel>(name)->text(); }

    // Asks the window to connect as the connection dialog does; returns once
    // the attempt has ended.
    void requestConnection(const QString& url) { emit m_window->connectionDialog()->connectTo(url); }
    // Connects over TCP and waits for the first frame to bring up the view.
    bool connectAndWaitForView()
    {
        QSignalSpy data(m_window->worker(), &Tesmond::dataUpdated);
        requestConnection(QStringLiteral("127.0.0.1"));
        if (!data.wait(8000))
            return false;
        return QTest::qWaitFor([this] { return child<QStackedWidget>("stackedWidget")->isVisible(); }, 3000);
    }
    // Everything the program wrote to the instrument until now has arrived
    // there once two polls more have: the program has at most one poll
    // under way, and the link keeps the order of what it writes.
    bool waitUntilWrittenArrived()
    {
        const int polls = m_sim->commandCount("SYNC:ALL?");
        return QTest::qWaitFor([&] { return m_sim->commandCount("SYNC:ALL?") >= polls + 2; }, 10000);
    }
    bool isConnectedState() const
    {
        auto* connect = child<ConnectDeviceButton>("connectBtn");
        return connect->closeButton->isVisibleTo(connect) && child<QFrame>("horToolBar")->isEnabled();
    }
    int boxesWith(const QString& text) const
    {
        int n = 0;
        for (const AbstractMessageBox::Shown& box : AbstractMessageBox::shownBoxes())
            n += box.text == text;
        return n;
    }
    bool overlayVisible() const
    {
        const auto overlays = m_window->findChildren<LoadDialog*>();
        for (const LoadDialog* d : overlays) {
            if (d->isVisible())
                return true;
        }
        return false;
    }

    bool makeWindow()
    {
        m_window = new MainWindow;
        m_window->worker()->networkDevice()->setPort(m_sim->port());
        m_window->resize(1280, 800);
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window);
    }

private slots:
    void init()
    {
        WindowTest::begin();
        m_sim = new InstrumentSimulator;
        QVERIFY(m_sim->listen());
    }

    void cleanup()
    {
        QVERIFY(WindowTest::closeWindow(m_window));
        delete m_sim;
        m_sim = nullptr;
        WindowTest::end();
    }

    void connectedStateFollowsModelAndOptions_data()
    {
        QTest::addColumn<QString>("modelField");
        QTest::addColumn<bool>("harmonics");
        QTest::addColumn<bool>("rangeShown");
        QTest::addColumn<QString>("logo");
        QTest::newRow("mirroring model with harmonics")
            << "ZUBForlin" << true << false << ":/logo/Forlin_logo.png";
        QTest::newRow("mirroring model without")
            << "ZUBDulmeth" << false << false << ":/logo/Dulmeth_logo.png";
        QTest::newRow("single-card model") << "ZUBArvex" << true << true << ":/logo/Arvex_logo.png";
        QTest::newRow("three-card model without")
            << "ZUBCorvane" << false << true << ":/logo/Corvane_logo.png";
    }

    void connectedStateFollowsModelAndOptions()
    {
        QFETCH(QString, modelField);
        QFETCH(bool, harmonics);
        QFETCH(bool, rangeShown);
        QFETCH(QString, logo);
        m_sim->setModel(modelField);
        m_sim->setHarmonics(harmonics);
        QVERIFY(makeWindow());
        QVERIFY(!isConnectedState());
        // Vector and bar views of our own, beside the wave and trend views
        // that are built.
        QList<QWidget*> views;
        for (const char* name : {"vectorModule", "barModule"}) {
            auto* module = new Module;
            module->setObjectName(QLatin1String(name));
            views << new QWidget;
            module->setMainWidget(views.last());
            m_window->worker()->addModule(module);
        }

        QVERIFY(connectAndWaitForView());
        QVERIFY(isConnectedState());
        QTRY_VERIFY(!overlayVisible());
        QVERIFY(!m_window->connectionDialog()->isVisible());

        const QString model = PowerAnalyzer::instance()->model();
        QVERIFY2(modelField.endsWith(model) && !model.isEmpty(), qPrintable(model));
        QCOMPARE(button("connectBtn")->toolTip(),
                 QStringLiteral("Device: %1\nConnection mode: Network\nAddress: 127.0.0.1").arg(model));
        QVERIFY2(button("connectBtn")->styleSheet().contains(logo),
                 qPrintable(button("connectBtn")->styleSheet()));
        QCOMPARE(button("vectorBtn")->isEnabled(), harmonics);
        QCOMPARE(button("barBtn")->isEnabled(), harmonics);
        QVERIFY(button("numericBtn")->isEnabled());
        QVERIFY(button("waveBtn")->isEnabled());
        QVERIFY(button("trendBtn")->isEnabled());
        QCOMPARE(child<QFrame>("frame_range")->isVisible(), rangeShown);
        for (const char* name : {"measureBtn", "settingsBtn", "printScreenBtn", "fileBtn"})
            QVERIFY2(button(name)->isEnabled(), name);
        QVERIFY(child<QLabel>("integStatusLbl")->isVisible());
        QVERIFY(child<QLabel>("storeStatusLbl")->isVisible());

        // The first frame shows the numeric view alone.
        QCOMPARE(m_window->shownModuleNames(), QStringList{"numericModule"});
        QVERIFY(button("numericBtn")->isChecked());
        QCOMPARE(m_window->isMultiMode(), false);
        if (!harmonics) {
            QVERIFY(!m_window->rememberedViews().contains(3));
            QVERIFY(!m_window->rememberedViews().contains(4));
        }
        // The connect button of a linked window does nothing more.
        button("connectBtn")->click();
        QVERIFY(!m_window->connectionDialog()->isVisible());
        QCOMPARE(m_sim->connectionCount(), 1);
        qDeleteAll(views);
    }

    void harmonicsTakenAwayRemovesVectorAndBar()
    {
        QVERIFY(makeWindow());
        // A vector view of our own: the real one comes with its own module.
        auto* vector = new Module;
        vector->setObjectName(QStringLiteral("vectorModule"));
        vector->setProperty("mainViewIndex", 3);
        auto* view = new QWidget;
        vector->setMainWidget(view);
        m_window->worker()->addModule(vector);
        QVERIFY(connectAndWaitForView());
        QVERIFY(button("vectorBtn")->isEnabled());
        button("vectorBtn")->click();
        QCOMPARE(m_window->shownModuleNames(), QStringList{"vectorModule"});

        // A later settings packet without the option.
        QMetaObject::invokeMethod(m_window, "onDeviceConnected",
                                  Q_ARG(QString, PowerAnalyzer::instance()->model()),
                                  Q_ARG(QString, QString()), Q_ARG(uint, 0u), Q_ARG(QString, "127.0.0.1"));
        QCOMPARE(m_window->shownModuleNames(), QStringList{"numericModule"});
        QVERIFY(button("numericBtn")->isChecked());
        QVERIFY(!button("vectorBtn")->isChecked());
        QVERIFY(!button("vectorBtn")->isEnabled());
        QVERIFY(!button("barBtn")->isEnabled());
        QVERIFY(!m_window->rememberedViews().contains(3));
        QVERIFY(!m_window->rememberedViews().contains(4));
        delete view;
    }

    void visaResourceConnectsWithoutHistory()
    {
        QVERIFY(makeWindow());
        const QString resource = QStringLiteral("TCPIP0::127.0.0.1::%1::SOCKET").arg(m_sim->port());
        QSignalSpy data(m_window->worker(), &Tesmond::dataUpdated);
        m_window->connectionDialog()->show();
        requestConnection(resource);
        QVERIFY(data.wait(8000));
        QVERIFY(!m_window->connectionDialog()->isVisible());
        QTRY_VERIFY(isConnectedState());
        QCOMPARE(button("connectBtn")->toolTip().section('\n', 1, 1), QStringLiteral("Connection mode: USB"));
        QCOMPARE(button("connectBtn")->toolTip().section('\n', 2, 2), QStringLiteral("Address: ") + resource);
        QVERIFY(!Settings::value("IP/address").toString().contains(resource));
    }

    void failedAttemptsReportAndKeepTheDialog_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        QTest::newRow("not an address") << "no such place"
                                        << "Address invalid!";
        QTest::newRow("nobody listening") << "127.0.0.1"
                                          << "Connection failed!";
    }

    void failedAttemptsReportAndKeepTheDialog()
    {
        QFETCH(QString, url);
        QFETCH(QString, message);
        QVERIFY(makeWindow());
        // Nothing listens on the simulator's port once it is closed.
        m_sim->close();
        button("connectBtn")->click();
        QVERIFY(m_window->connectionDialog()->isVisible());
        requestConnection(url);
        QCOMPARE(boxesWith(message), 1);
        QTRY_VERIFY(!overlayVisible());
        QVERIFY(m_window->connectionDialog()->isVisible());
        QVERIFY(!isConnectedState());
        QVERIFY(!child<QStackedWidget>("stackedWidget")->isVisible());
    }

    void silentInstrumentEndsIdleWithConnectionFailed()
    {
        QVERIFY(makeWindow());
        m_window->worker()->setConnectionTimeout(400);
        m_sim->injectFault(InstrumentSimulator::Fault::DropReply, 1000);
        QSignalSpy down(m_window->worker(), &Tesmond::disconnected);
        requestConnection(QStringLiteral("127.0.0.1"));
        QVERIFY(overlayVisible());
        QVERIFY(down.wait(5000));
        QTRY_COMPARE(boxesWith("Connection failed!"), 1);
        QTRY_VERIFY(!overlayVisible());
        QVERIFY(!isConnectedState());
    }

    // An address that never answers: the attempt gives up after its two
    // tries while the overlay's own time-out runs out about then too.
    // Whichever ends first, one box reports the failure, the overlay goes
    // and Connect can be pressed again.
    void silentAddressFailsOnceWhicheverTimerEndsFirst_data()
    {
        QTest::addColumn<int>("overlayOffset"); // from the attempt's end, ms
        QTest::addColumn<bool>("enterMeanwhile");
        QTest::newRow("overlay times out just before") << -80 << false;
        QTest::newRow("overlay times out with it") << 0 << false;
        QTest::newRow("overlay times out just after") << 80 << false;
        QTest::newRow("Enter pressed while connecting") << 80 << true;
    }

    void silentAddressFailsOnceWhicheverTimerEndsFirst()
    {
        QFETCH(int, overlayOffset);
        QFETCH(bool, enterMeanwhile);
        SilentPeer peer;
        QVERIFY(peer.ready());
        QVERIFY(makeWindow());
        const int tryMs = 400;
        NetworkPADevice* device = m_window->worker()->networkDevice();
        device->setPort(peer.port());
        device->setConnectTimeout(tryMs);
        m_window->setConnectingTimeout(2 * tryMs + overlayOffset);

        QTest::mouseClick(button("connectBtn"), Qt::LeftButton);
        ConnectionWidget* dialog = m_window->connectionDialog();
        QVERIFY(dialog->isVisible());
        auto* connect = dialog->findChild<QPushButton*>(QStringLiteral("btnNetConnect"));
        dialog->findChild<QComboBox*>(QStringLiteral("IP_comboBox"))->setEditText(QStringLiteral("127.0.0.1"));
        // What the window shows behind the box: already the state it keeps.
        bool enabledUnderBox = false, overlayUnderBox = true;
        AbstractMessageBox::setResponder([&](AbstractMessageBox* box) {
            enabledUnderBox = connect->isEnabled();
            overlayUnderBox = overlayVisible();
            box->confirmButton()->click();
        });
        bool enterPressed = false;
        if (enterMeanwhile) {
            QTimer::singleShot(tryMs / 4, dialog, [&] {
                // Only into the running attempt.
                if (overlayVisible() && !connect->isEnabled()) {
                    QTest::keyClick(dialog, Qt::Key_Return);
                    enterPressed = true;
                }
            });
        }
        QElapsedTimer clock;
        clock.start();
        // Returns once the attempt has ended and its box was answered.
        QTest::mouseClick(connect, Qt::LeftButton);
        QVERIFY2(clock.elapsed() >= 2 * tryMs - 50, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(enterPressed, enterMeanwhile);
        QCOMPARE(boxesWith("Connection failed!"), 1);
        QVERIFY(enabledUnderBox);
        QVERIFY(!overlayUnderBox);
        QVERIFY(connect->isEnabled());
        // The overlay is gone for good: no time-out of it is left to come.
        QTRY_VERIFY(m_window->findChildren<LoadDialog*>().isEmpty());
        QCOMPARE(AbstractMessageBox::shownBoxes().size(), 1);
        QVERIFY(dialog->isVisible());
        QVERIFY(!isConnectedState());
        QVERIFY(!m_window->worker()->isLinked());
        // Nothing of the attempt goes on to report later.
        QCOMPARE(qobject_cast<QAbstractSocket*>(device->ioDevice())->state(), QAbstractSocket::UnconnectedState);
    }

    void displayModeFollowsTheView_data()
    {
        QTest::addColumn<QString>("modelField");
        QTest::addColumn<int>("numericLines");
        QTest::addColumn<int>("waveLines");
        QTest::newRow("Forlin mirrors its display") << "ZUBForlin" << 2 << 1;
        QTest::newRow("Essavar mirrors its display") << "ZUBEssavar" << 2 << 1;
        QTest::newRow("Arvex does not") << "ZUBArvex" << 0 << 0;
    }

    void displayModeFollowsTheView()
    {
        QFETCH(QString, modelField);
        QFETCH(int, numericLines);
        QFETCH(int, waveLines);
        m_sim->setModel(modelField);
        QVERIFY(makeWindow());
        QVERIFY(connectAndWaitForView());
        // The numeric view's own first-frame set-up goes out first.
        QVERIFY(waitUntilWrittenArrived());
        m_sim->clearRecords();

        // The view already shown, clicked again: the line goes out again.
        button("numericBtn")->click();
        QTRY_COMPARE(m_sim->commandCount("DISPlay:MODE numeric"), numericLines);
        button("waveBtn")->click();
        QTRY_COMPARE(m_sim->commandCount("DISPlay:MODE wave"), waveLines);
        // Leaving multi mode sends the numeric page's line for every model.
        button("combineBtn")->click();
        QVERIFY(m_window->isMultiMode());
        button("combineBtn")->click();
        QVERIFY(!m_window->isMultiMode());
        QTRY_COMPARE(m_sim->commandCount("DISPlay:MODE numeric"), numericLines + 1);
        // And nothing more.
        QVERIFY(waitUntilWrittenArrived());
        QCOMPARE(m_sim->commandCount("DISPlay:MODE wave"), waveLines);
        QCOMPARE(m_sim->commandCount("DISPlay:MODE numeric"), numericLines + 1);
        QCOMPARE(m_window->shownModuleNames(), QStringList{"numericModule"});
        QVERIFY(m_sim->receivedBytes().contains("DISPlay:MODE numeric \n"));
    }

    void holdAndTriggerReachTheInstrument()
    {
        QVERIFY(makeWindow());
        QVERIFY(connectAndWaitForView());
        QVERIFY(!button("singleBtn")->isEnabled());

        button("startBtn")->click();
        QTRY_VERIFY(m_sim->receivedBytes().contains("HOLD ON\n"));
        // A status record sent before the instrument took the command may
        // still show the old state for one frame: wait for the new one.
        QTRY_VERIFY(button("startBtn")->isChecked());
        QTRY_COMPARE(labelText("startLbl"), QStringLiteral("Start"));
        QTRY_VERIFY(button("singleBtn")->isEnabled());

        button("singleBtn")->click();
        QTRY_VERIFY(m_sim->receivedBytes().contains("*TRG\n"));

        button("startBtn")->click();
        QTRY_VERIFY(m_sim->receivedBytes().contains("HOLD OFF\n"));
        QTRY_COMPARE(labelText("startLbl"), QStringLiteral("Hold"));
        QTRY_VERIFY(!button("singleBtn")->isEnabled());
    }

    void indicatorsFollowTheInstrument()
    {
        m_sim->setModel(QStringLiteral("ZUBCorvane"));
        m_sim->setElementCount(2);
        m_sim->setUpdateRate(500);
        // Voltage of element 2 over its peak.
        m_sim->setStatusBits(1u << (7 + 3 * 1));
        QVERIFY(makeWindow());
        QVERIFY(connectAndWaitForView());

        QTRY_COMPARE(labelText("updateRateLbl"), QStringLiteral("500ms"));
        QCOMPARE(labelText("modeLbl"), PowerAnalyzer::instance()->mode());
        QVERIFY(!labelText("modeLbl").isEmpty());
        for (const char* name : {"i1OverIndicator", "u1OverIndicator", "i2OverIndicator", "u2OverIndicator"})
            QVERIFY2(button(name)->isVisible(), name);
        for (const char* name : {"i3OverIndicator", "u3OverIndicator"})
            QVERIFY2(!button(name)->isVisible(), name);
        QTRY_VERIFY(button("u2OverIndicator")->isChecked());
        QVERIFY(!button("i2OverIndicator")->isChecked());
        QVERIFY(!button("u1OverIndicator")->isChecked());
        QTRY_VERIFY(labelText("updateCountLbl").toInt() > 0);

        // The instrument's own hold key: the status record carries it.
        m_sim->setHold(true);
        QTRY_VERIFY(button("startBtn")->isChecked());
        QCOMPARE(labelText("startLbl"), QStringLiteral("Start"));
        QVERIFY(button("singleBtn")->isEnabled());
        m_sim->setHold(false);
        QTRY_VERIFY(!button("startBtn")->isChecked());
    }

    // A worker's message that answers a packet is shown after the link's
    // handling of that packet has returned: while the box stays open longer
    // than the watchdog's time, the polls go on and the link stays up.
    void messageBoxLeavesTheLinkPolling()
    {
        QVERIFY(makeWindow());
        Tesmond* worker = m_window->worker();
        // Short enough for the test, long enough that a loaded machine's
        // polls keep inside it.
        worker->dataUpdater()->setWatchdogInterval(2000);
        QVERIFY(connectAndWaitForView());
        QSignalSpy down(worker, &Tesmond::disconnected);

        // The box stays open for two and a half times the watchdog's time by
        // the program's clock, and until five polls have come while it is
        // open; a link that went down closes it at once.
        int pollsAtOpen = -1;
        int pollsAtClose = -1;
        QElapsedTimer open;
        QTimer closer;
        closer.setInterval(50);
        AbstractMessageBox::setResponder([&](AbstractMessageBox* box) {
            pollsAtOpen = m_sim->commandCount("SYNC:ALL?");
            open.start();
            QObject::connect(&closer, &QTimer::timeout, box, [&, box] {
                const int polls = m_sim->commandCount("SYNC:ALL?");
                if (down.isEmpty() && (open.elapsed() < 5000 || polls - pollsAtOpen < 5))
                    return;
                closer.stop();
                pollsAtClose = polls;
                box->reject();
            });
            closer.start();
        });
        // The message goes out from inside the handling of a data packet, as
        // a worker's answer to it would.
        bool sent = false;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(worker, &Tesmond::dataUpdated, &recording, [&sent, worker] {
            if (sent)
                return;
            sent = true;
            emit worker->information(QStringLiteral("Held open"));
        });
        QTRY_VERIFY_WITH_TIMEOUT(pollsAtClose >= 0, 30000);
        QCOMPARE(boxesWith("Held open"), 1);
        QCOMPARE(down.count(), 0);
        QVERIFY(worker->isLinked());
    }

    void linkLossReturnsToIdleOnce()
    {
        QVERIFY(makeWindow());
        QVERIFY(connectAndWaitForView());
        Module* numeric = m_window->worker()->findModule("numericModule");
        QVERIFY(numeric);
        QSignalSpy exited(numeric, &Module::exited);
        QSignalSpy down(m_window->worker(), &Tesmond::disconnected);

        m_sim->closeConnection();
        QVERIFY(down.wait(5000));
        QTRY_COMPARE(boxesWith("Connection disconnected"), 1);
        QTest::qWait(300);
        QCOMPARE(down.count(), 1);
        QCOMPARE(boxesWith("Connection disconnected"), 1);
        QCOMPARE(exited.count(), 1);

        QVERIFY(!isConnectedState());
        QVERIFY(m_window->shownModuleNames().isEmpty());
        QVERIFY(!child<QStackedWidget>("stackedWidget")->isVisible());
        QCOMPARE(button("connectBtn")->toolTip(), QString());
        QVERIFY(!button("numericBtn")->isChecked());
        for (const char* name : {"measureBtn", "settingsBtn", "printScreenBtn", "fileBtn"})
            QVERIFY2(!button(name)->isEnabled(), name);
        QVERIFY(!button("i1OverIndicator")->isVisible());
        QCOMPARE(labelText("updateCountLbl"), QStringLiteral("0"));

        // The window connects again as before, in single mode.
        QVERIFY(connectAndWaitForView());
        QVERIFY(isConnectedState());
        QCOMPARE(m_window->shownModuleNames(), QStringList{"numericModule"});
    }

    void userDisconnectAsksFirst()
    {
        QVERIFY(makeWindow());
        QVERIFY(connectAndWaitForView());
        auto* connect = child<ConnectDeviceButton>("connectBtn");

        AbstractMessageBox::answerAll(0);
        emit connect->disconnectDevice();
        QTest::qWait(200);
        QVERIFY(m_window->worker()->isLinked());
        QVERIFY(isConnectedState());

        AbstractMessageBox::answerAll(1);
        AbstractMessageBox::clearShownBoxes();
        emit connect->disconnectDevice();
        QTRY_VERIFY(!m_window->worker()->isLinked());
        QTRY_VERIFY(!isConnectedState());
        QCOMPARE(AbstractMessageBox::shownBoxes().first().text,
                 QStringLiteral("Do you want to disconnect from remote Power Meter?"));
        QTRY_VERIFY(m_sim->commandCount("COMM:REM 0") >= 1);
    }

    void exitButtonClosesTheLinkBeforeTheProgramEnds()
    {
        QVERIFY(makeWindow());
        QVERIFY(connectAndWaitForView());
        QSignalSpy down(m_window->worker(), &Tesmond::disconnected);

        // The exit question is answered Ok: the window stays until the link
        // is closed, then the event loop ends with 0.
        QTimer::singleShot(0, button("btnExit"), &QPushButton::click);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(10000);
        const int rc = QCoreApplication::exec();
        QCOMPARE(rc, 0);
        QCOMPARE(down.count(), 1);
        QVERIFY(!m_window->worker()->isLinked());
        // Written before the link closed; it reaches the instrument after.
        QTRY_VERIFY(m_sim->commandCount("COMM:REM 0") >= 1);
        QVERIFY(m_window->isVisible());
        QCOMPARE(AbstractMessageBox::shownBoxes().last().text,
                 QStringLiteral("Are you sure you want to exit Vantrel?"));
    }

private:
    InstrumentSimulator* m_sim = nullptr;
    MainWindow* m_window = nullptr;
};

TESMOND_TEST_MAIN(TestMainWindowLink)
#include "tst_mainwindow_link.moc"
