/*
 * Checks the built-in VISA layer at the level of its vi calls, without the transport on top.
 * Resource names and searches run on made-up device and sysfs folders, where plain files stand in
 * for instruments; socket sessions run against a local QTcpServer. The tests share the backend
 * chosen at the start, one temporary folder and the search paths, which are process-wide and stay
 * as the last test set them. Tests that change the paths therefore use subfolders of their own.
 */
#include "support/testenv.h"

#include "link/visa/builtinvisa.h"
#include "link/visa/visa.h"
#include "link/visaiodevice.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace visa;

namespace {

// What an exception handler saw.
struct Seen
{
    // Atomic because the handler writes these from another thread while the test polls them.
    std::atomic<int> calls{0};
    std::atomic<ViStatus> status{0};
    std::atomic<bool> otherThread{false};
    std::atomic<bool> operationIsRead{false};
    // Not atomic: it is set before the handler is installed and only read afterwards.
    std::thread::id testThread;
};

// Asks the event context which operation failed and with what status, and stores the answers in
// the Seen object that was passed as user data when the handler was installed.
ViStatus recordException(ViSession, ViEventType type, ViEvent context, ViAddr user)
{
    auto* seen = static_cast<Seen*>(user);
    char operation[VI_FIND_BUFLEN] = {};
    ViStatus status = 0;
    viGetAttribute(context, VI_ATTR_OPER_NAME, operation);
    viGetAttribute(context, VI_ATTR_STATUS, &status);
    seen->status = status;
    seen->operationIsRead = type == VI_EVENT_EXCEPTION && QByteArray(operation) == "viRead";
    seen->otherThread = std::this_thread::get_id() != seen->testThread;
    // Raised last, so a test that sees the new count can rely on the other fields being filled in.
    ++seen->calls;
    return VI_SUCCESS;
}

// Writes a file, creating its folder.
void writeFile(const QString& path, const QByteArray& content)
{
    // Opening a file does not create its folder, so the whole path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestBuiltinVisa : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void expressions_data();
    void expressions();
    void searchListsUsbtmcDevices();
    void searchOfAnEmptyFolderFindsNothing();
    void usbResourceOpensItsDeviceFile();
    void unknownResources_data();
    void unknownResources();
    void socketRead();
    void lostPeerFailsReadAndRaisesException();
    void closeWakesABlockedRead();

private:
    // Opens a SOCKET session to a local server and hands back both ends.
    bool openSocketSession(QTcpServer& server, ViSession* rm, ViSession* vi, QTcpSocket** peer);

    // Root of the made-up device trees; the folder is deleted together with the test object.
    QTemporaryDir m_dir;
};

void TestBuiltinVisa::initTestCase()
{
    qputenv("TESMOND_VISA_LIBRARY", "builtin");
    // Fails at once if the setting did not take effect, before any test could run on another
    // backend.
    QCOMPARE(backendName(), QString("builtin"));
    QVERIFY(m_dir.isValid());
}

void TestBuiltinVisa::expressions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");

    const QString usb = "USB0::0x1AB1::0x0588::DS1ED1234::INSTR";
    // "?" matches any one character and "*" repeats what stands before it, so "?*" covers any rest
    // of the name.
    QTest::newRow("any usb") << "USB?*" << usb << true;
    QTest::newRow("leading slash ignored") << "/USB?*" << usb << true;
    QTest::newRow("gpib pattern on usb") << "/GPIB?*" << usb << false;
    QTest::newRow("everything") << "?*" << usb << true;
    QTest::newRow("case does not matter") << "usb?*instr" << usb << true;
    // "USB0" is only the beginning of the name, and a partial match does not count.
    QTest::newRow("whole name must match") << "USB0" << usb << false;
    QTest::newRow("question mark is one character")
        << "USB?::0x1AB1::0x0588::DS1ED1234::INSTR" << usb << true;
    QTest::newRow("character set") << "USB[0-3]?*" << usb << true;
    // The fourth character of the name is 0, the very one the set excludes.
    QTest::newRow("negated set") << "USB[!0]?*" << usb << false;
    // The name has a colon after "USB0". A dot that matched any character would accept it; a
    // literal dot does not.
    QTest::newRow("dot is literal") << "USB0.?*" << usb << false;
    QTest::newRow("alternatives") << "(GPIB|USB)?*INSTR" << usb << true;
    QTest::newRow("attribute filter is ignored") << "USB?* {VI_ATTR_MANF_ID==0x1AB1}" << usb << true;
    // The star has nothing before it to repeat, so the expression matches no name instead of every
    // name.
    QTest::newRow("dangling star matches nothing") << "*" << usb << false;
}

void TestBuiltinVisa::expressions()
{
    QFETCH(QString, expression);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(BuiltinVisa::matchesExpression(expression, name), matches);
}

void TestBuiltinVisa::searchListsUsbtmcDevices()
{
    // A fake /dev with three usbtmc files and one unrelated file, and a fake
    // sysfs tree: usbtmc0 and usbtmc10 are described, usbtmc2 is not.
    const QString dev = m_dir.filePath("dev");
    const QString sys = m_dir.filePath("sys");
    // Created out of order on purpose: the expected list runs 0, 2, 10, by number, whereas sorting
    // as text would put 10 before 2.
    writeFile(dev + "/usbtmc10", "");
    writeFile(dev + "/usbtmc2", "");
    writeFile(dev + "/usbtmc0", "");
    writeFile(dev + "/ttyUSB0", "");
    // Has the right prefix but no number after it, so it must not be listed.
    writeFile(dev + "/usbtmcx", "");
    // The ids come back in upper case with 0x in front, 1ab1 as 0x1AB1, while the serial number
    // keeps its case.
    writeFile(sys + "/usbtmc0/idVendor", "1ab1\n");
    writeFile(sys + "/usbtmc0/idProduct", "0588\n");
    writeFile(sys + "/usbtmc0/serial", "DS1ed1234\n");
    writeFile(sys + "/usbtmc0/device/bInterfaceNumber", "00\n");
    writeFile(sys + "/usbtmc10/idVendor", "0957\n");
    writeFile(sys + "/usbtmc10/idProduct", "1755\n");
    writeFile(sys + "/usbtmc10/serial", "MY123\n");
    // A non-zero interface number becomes a part of its own, "::2"; the 00 of usbtmc0 adds nothing
    // to the name.
    writeFile(sys + "/usbtmc10/device/bInterfaceNumber", "02\n");
    setUsbtmcPaths(dev, sys);

    // usbtmc2 has no description, so it gets zero ids and its file name takes the place of the
    // serial number.
    const QStringList expected{"USB0::0x1AB1::0x0588::DS1ed1234::INSTR",
                               "USB0::0x0000::0x0000::usbtmc2::INSTR",
                               "USB0::0x0957::0x1755::MY123::2::INSTR"};
    QCOMPARE(VisaIODevice::findResources("/USB?*"), expected);
    // A search without results also logs a warning, which has to be announced beforehand.
    QTest::ignoreMessage(QtWarningMsg, "Error Find VISA device!");
    QCOMPARE(VisaIODevice::findResources("/GPIB?*"), QStringList());
}

void TestBuiltinVisa::searchOfAnEmptyFolderFindsNothing()
{
    const QString empty = m_dir.filePath("empty");
    QDir().mkpath(empty);
    setUsbtmcPaths(empty, empty);
    QTest::ignoreMessage(QtWarningMsg, "Error Find VISA device!");
    QCOMPARE(VisaIODevice::findResources("/USB?*"), QStringList());
}

void TestBuiltinVisa::usbResourceOpensItsDeviceFile()
{
    const QString dev = m_dir.filePath("dev2");
    const QString sys = m_dir.filePath("sys2");
    // Has no sysfs entry and must stay untouched; the check at the end proves that the bytes went
    // to usbtmc1 alone.
    writeFile(dev + "/usbtmc0", "");
    writeFile(dev + "/usbtmc1", "");
    writeFile(sys + "/usbtmc1/idVendor", "abcd\n");
    writeFile(sys + "/usbtmc1/idProduct", "0001\n");
    writeFile(sys + "/usbtmc1/serial", "SN7\n");
    writeFile(sys + "/usbtmc1/device/bInterfaceNumber", "00\n");
    setUsbtmcPaths(dev, sys);

    ViSession rm = 0, vi = 0;
    QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
    // Vendor and product may be written in either case, or in decimal.
    QCOMPARE(viOpen(rm, "usb0::0xABCD::1::SN7::INSTR", VI_NULL, 0, &vi), VI_SUCCESS);
    ViUInt32 written = 0;
    QCOMPARE(viWrite(vi, reinterpret_cast<const unsigned char*>("*IDN?\n"), 6, &written), VI_SUCCESS);
    QCOMPARE(written, 6u);
    char name[VI_FIND_BUFLEN] = {};
    QCOMPARE(viGetAttribute(vi, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
    // The session reports the name as it was given to viOpen(), not in the form a search would
    // build.
    QCOMPARE(QByteArray(name), QByteArray("usb0::0xABCD::1::SN7::INSTR"));
    // Closing the resource manager also closes the sessions opened through it, so vi needs no
    // viClose() of its own.
    QCOMPARE(viClose(rm), VI_SUCCESS);
    QCOMPARE(viGetAttribute(vi, VI_ATTR_RSRC_NAME, name), VI_ERROR_INV_OBJECT); // closed with its manager

    QFile usbtmc1(dev + "/usbtmc1"), usbtmc0(dev + "/usbtmc0");
    QVERIFY(usbtmc1.open(QIODevice::ReadOnly) && usbtmc0.open(QIODevice::ReadOnly));
    QCOMPARE(usbtmc1.readAll(), QByteArray("*IDN?\n"));
    QCOMPARE(usbtmc0.readAll(), QByteArray());
}

void TestBuiltinVisa::unknownResources_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("wellFormed");
    // Selects the expected error: a name that can be parsed but leads nowhere gives "not found",
    // one that cannot gives "invalid name".
    QTest::newRow("gpib has no backend") << QByteArray("GPIB0::5::INSTR") << true;
    QTest::newRow("usb device not plugged") << QByteArray("USB0::0x1234::0x5678::NOPE::INSTR") << true;
    // Relies on nothing listening on port 1 of the local machine.
    QTest::newRow("refused socket") << QByteArray("TCPIP0::127.0.0.1::1::SOCKET") << true;
    QTest::newRow("socket without port") << QByteArray("TCPIP0::127.0.0.1::SOCKET") << false;
    QTest::newRow("serial port") << QByteArray("ASRL1::INSTR") << false;
}

void TestBuiltinVisa::unknownResources()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, wellFormed);
    ViSession rm = 0, vi = 0;
    QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
    QCOMPARE(viOpen(rm, name.constData(), VI_NULL, 0, &vi),
             wellFormed ? VI_ERROR_RSRC_NFOUND : VI_ERROR_INV_RSRC_NAME);
    viClose(rm);
}

// The server picks a free port, which then goes into the resource name. The caller closes rm,
// while peer belongs to the server and must not be used after it is gone.
bool TestBuiltinVisa::openSocketSession(QTcpServer& server, ViSession* rm, ViSession* vi, QTcpSocket** peer)
{
    if (!server.listen(QHostAddress::LocalHost))
        return false;
    const QByteArray name =
        QStringLiteral("TCPIP0::127.0.0.1::%1::SOCKET").arg(server.serverPort()).toLatin1();
    // viOpen() can succeed before the server has accepted anything, because the system completes
    // the connection and queues it. That is why one thread can play both ends.
    if (viOpenDefaultRM(rm) != VI_SUCCESS || viOpen(*rm, name.constData(), VI_NULL, 0, vi) != VI_SUCCESS)
        return false;
    if (!server.waitForNewConnection(2000))
        return false;
    *peer = server.nextPendingConnection();
    return *peer != nullptr;
}

void TestBuiltinVisa::socketRead()
{
    QTcpServer server;
    ViSession rm = 0, vi = 0;
    QTcpSocket* peer = nullptr;
    QVERIFY(openSocketSession(server, &rm, &vi, &peer));
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    ViUInt32 timeout = 0;
    QCOMPARE(viGetAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    QCOMPARE(timeout, 200u);

    // Nothing there: the read waits for the timeout and returns no bytes.
    unsigned char buffer[64] = {};
    // Starts at 99 so that the check for 0 proves the count is written even when the read times
    // out.
    ViUInt32 count = 99;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(viRead(vi, buffer, sizeof buffer, &count), VI_ERROR_TMO);
    QCOMPARE(count, 0u);
    // The timeout is 200 ms; the lower limit of 150 leaves room for coarse timers.
    QVERIFY(clock.elapsed() >= 150);

    // What is there comes back at once, even when more room was asked for.
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    peer->write("Arvex,12\n");
    // Nothing runs the peer's event loop while viRead() blocks this thread, so its bytes have to
    // be sent off first.
    QVERIFY(peer->waitForBytesWritten(1000));
    QTest::qWait(50);
    clock.restart();
    QCOMPARE(viRead(vi, buffer, sizeof buffer, &count), VI_SUCCESS);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), int(count)), QByteArray("Arvex,12\n"));
    // Half the timeout of 5000 ms: a read that held out for all 64 bytes would take longer.
    QVERIFY(clock.elapsed() < 2500);

    // A read never takes more than asked for; the rest waits for the next.
    peer->write("0123456789");
    QVERIFY(peer->waitForBytesWritten(1000));
    QTest::qWait(50);
    // Takes 4 of the 10 bytes; the next read returns the remaining 6 although it has room for 64.
    QCOMPARE(viRead(vi, buffer, 4, &count), VI_SUCCESS);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), int(count)), QByteArray("0123"));
    QCOMPARE(viRead(vi, buffer, sizeof buffer, &count), VI_SUCCESS);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), int(count)), QByteArray("456789"));

    // Writes reach the peer whole.
    ViUInt32 written = 0;
    QCOMPARE(viWrite(vi, reinterpret_cast<const unsigned char*>("SYNC:ALL?\n"), 10, &written), VI_SUCCESS);
    QCOMPARE(written, 10u);
    QVERIFY(peer->waitForReadyRead(1000));
    QCOMPARE(peer->readAll(), QByteArray("SYNC:ALL?\n"));
    QCOMPARE(viClose(rm), VI_SUCCESS);
}

void TestBuiltinVisa::lostPeerFailsReadAndRaisesException()
{
    QTcpServer server;
    ViSession rm = 0, vi = 0;
    QTcpSocket* peer = nullptr;
    QVERIFY(openSocketSession(server, &rm, &vi, &peer));
    Seen seen;
    seen.testThread = std::this_thread::get_id();
    // Installing names the handler and enabling switches its delivery on; both are needed. The
    // handler writes to seen, so seen has to outlive the session.
    QCOMPARE(viInstallHandler(vi, VI_EVENT_EXCEPTION, &recordException, &seen), VI_SUCCESS);
    QCOMPARE(viEnableEvent(vi, VI_EVENT_EXCEPTION, VI_HNDLR, VI_NULL), VI_SUCCESS);

    // The peer's last words still arrive; then the loss shows.
    peer->write("bye");
    peer->flush();
    peer->close();
    QTest::qWait(50);
    unsigned char buffer[16];
    ViUInt32 count = 0;
    // The three bytes sent before the close are delivered as a normal read, and only the next read
    // reports the loss.
    QCOMPARE(viRead(vi, buffer, sizeof buffer, &count), VI_SUCCESS);
    QCOMPARE(count, 3u);
    QCOMPARE(viRead(vi, buffer, sizeof buffer, &count), VI_ERROR_CONN_LOST);
    QCOMPARE(count, 0u);
    // The handler runs on another thread, possibly after viRead() has returned, so its count is
    // polled.
    QTRY_COMPARE(seen.calls.load(), 1);
    QCOMPARE(seen.status.load(), VI_ERROR_CONN_LOST);
    QVERIFY(seen.operationIsRead);
    QVERIFY(seen.otherThread);

    // The session no longer names a resource; later calls fail without a
    // second exception.
    char name[VI_FIND_BUFLEN];
    // Any error will do here, since VISA error codes are negative.
    QVERIFY(viGetAttribute(vi, VI_ATTR_RSRC_NAME, name) < 0);
    ViUInt32 written = 0;
    QCOMPARE(viWrite(vi, buffer, 1, &written), VI_ERROR_CONN_LOST);
    QTest::qWait(50);
    QCOMPARE(seen.calls.load(), 1);
    // A lost session still has to be closed. This works once; after that the handle is invalid.
    QCOMPARE(viClose(vi), VI_SUCCESS);
    QCOMPARE(viClose(vi), VI_ERROR_INV_OBJECT);
    viClose(rm);
}

void TestBuiltinVisa::closeWakesABlockedRead()
{
    QTcpServer server;
    ViSession rm = 0, vi = 0;
    QTcpSocket* peer = nullptr;
    QVERIFY(openSocketSession(server, &rm, &vi, &peer));
    // Far above the 1000 ms allowed below, so an early return can only come from the close.
    QCOMPARE(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 20000), VI_SUCCESS);
    // Starts as success, so the final check passes only if viRead() stored an error.
    std::atomic<ViStatus> status{VI_SUCCESS};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        unsigned char buffer[16];
        ViUInt32 count = 0;
        status = viRead(vi, buffer, sizeof buffer, &count);
        done = true;
    });
    // Gives the thread time to enter viRead(), so that the close meets a read under way.
    QTest::qWait(100);
    QVERIFY(!done);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(viClose(vi), VI_SUCCESS);
    // The thread uses vi, status and done by reference, so it must end before they go out of
    // scope. Joining also ensures that the status is final.
    reader.join();
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(status < 0);
    viClose(rm);
}

TESMOND_TEST_MAIN(TestBuiltinVisa)
#include "tst_builtinvisa.moc"
