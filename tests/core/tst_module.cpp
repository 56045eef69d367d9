/*
 * Exercises property bindings between two objects, the SCPI write path of a worker, and the signal
 * by which a module offers its settings page. The helper objects count setter calls and real
 * changes, so a test can tell one forward write from an echo that comes back. Warnings are part of
 * the checked behaviour: they are collected while a Capture object lives, or announced to Qt Test
 * just before the call that raises them.
 */
#include "support/testenv.h"

#include "core/module.h"
#include "core/propertybinding.h"
#include "core/worker.h"

#include <QBuffer>
#include <QWidget>

namespace {

// Counts every setter call and every change that really happened, so that an
// echo between two bound objects shows up as extra calls.
class Side : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int plain READ plain WRITE setPlain)
public:
    int value() const { return m_value; }
    // The call is counted before the comparison, so writing the current value raises calls but not
    // changes. The early return also emits nothing, and that is what ends the loop between two
    // objects bound both ways.
    void setValue(int v)
    {
        ++calls;
        if (v == m_value)
            return;
        m_value = v;
        ++changes;
        emit valueChanged(v);
    }
    int plain() const { return m_plain; }
    // Emits no signal, as plain has no NOTIFY; a binding that reads from it has nothing to connect
    // to and can copy only once.
    void setPlain(int v)
    {
        ++calls;
        m_plain = v;
    }
    int calls = 0;
    int changes = 0;

signals:
    void valueChanged(int);

private:
    int m_value = 0;
    int m_plain = 0;
};

class MainView : public QWidget
{
    Q_OBJECT
signals:
    void showSettingsWidget();
};

class TestModuleClass : public Module
{
    Q_OBJECT
public:
    using Module::Module;
    using Module::setSettingsWidget;
};

class AnalyzerAwareWorker : public Worker
{
    Q_OBJECT
public:
    int paSet = 0;
public slots:
    void onPASet() override { ++paSet; }
};

// Captures warnings so that "no message" can be asserted.
QStringList g_messages;
// qInstallMessageHandler takes a plain function pointer that can carry no state, so the messages
// go to a global list.
void captureHandler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg)
        g_messages.append(msg);
}

// Starts with an emptied list and holds the message handler for its lifetime only. A failed
// QCOMPARE returns from the test function early, and the destructor still puts the previous
// handler back.
struct Capture
{
    QtMessageHandler previous;
    Capture()
    {
        g_messages.clear();
        previous = qInstallMessageHandler(captureHandler);
    }
    ~Capture() { qInstallMessageHandler(previous); }
};

const char* const kNoNotify =
    "Warning: Notify signal for plain is not defined, the property value will be copied "
    "only once on binding.";

} // namespace

class TestModule : public QObject
{
    Q_OBJECT
private slots:
    void bindMissingPropertyMakesNothing_data();
    void bindMissingPropertyMakesNothing();
    void oneWayWithoutNotifyCopiesOnce();
    void twoWayWithoutNotifyOnDestination();
    void twoWayEchoEndsAtUnchangedSetter();
    void bindingSurvivesDestroyedDestination();
    void staticHelpers();
    void writeScpiWithAndWithoutDevice();
    void setPowerAnalyzerCallsOnPASet();
    void mainWidgetAsksForSettingsWidget();
};

void TestModule::bindMissingPropertyMakesNothing_data()
{
    QTest::addColumn<QByteArray>("srcProp");
    QTest::addColumn<QByteArray>("dstProp");
    QTest::addColumn<bool>("nullSource");
    QTest::newRow("destination lacks property") << QByteArray("value") << QByteArray("missing") << false;
    QTest::newRow("source lacks property") << QByteArray("missing") << QByteArray("value") << false;
    QTest::newRow("null source") << QByteArray("value") << QByteArray("value") << true;
}

// Both sides start with different values, 5 and 7, so a stray copy in either direction would show.
// The later setter calls prove that no connection was left behind.
void TestModule::bindMissingPropertyMakesNothing()
{
    QFETCH(QByteArray, srcProp);
    QFETCH(QByteArray, dstProp);
    QFETCH(bool, nullSource);
    Side a, b;
    a.setValue(5);
    b.setValue(7);
    TestModuleClass module;
    Capture capture;
    module.bind(nullSource ? nullptr : &a, srcProp.constData(), &b, dstProp.constData(), true);
    QVERIFY(module.bindings().isEmpty());
    QVERIFY(g_messages.isEmpty());
    QCOMPARE(a.value(), 5);
    QCOMPARE(b.value(), 7);
    a.setValue(6);
    b.setValue(8);
    QCOMPARE(a.value(), 6);
    QCOMPARE(b.value(), 8);
}

void TestModule::oneWayWithoutNotifyCopiesOnce()
{
    Side a, b;
    a.setPlain(3);
    TestModuleClass module;
    {
        Capture capture;
        module.bind(&a, "plain", &b, "value", false);
        QCOMPARE(g_messages, QStringList{QString::fromLatin1(kNoNotify)});
    }
    QCOMPARE(module.bindings().size(), 1);
    // The binding stays in the module's list though it has no connection.
    QVERIFY(!module.bindings().first()->isConnected());
    QCOMPARE(b.value(), 3);
    a.setPlain(9);
    QCOMPARE(b.value(), 3);
}

void TestModule::twoWayWithoutNotifyOnDestination()
{
    Side a, b;
    a.setValue(4);
    TestModuleClass module;
    {
        Capture capture;
        // Only the way back, from plain to value, lacks a signal, so exactly one warning is
        // expected while the forward binding stays live.
        module.bind(&a, "value", &b, "plain", true);
        QCOMPARE(g_messages, QStringList{QString::fromLatin1(kNoNotify)});
    }
    QCOMPARE(module.bindings().size(), 2);
    QCOMPARE(b.plain(), 4); // forward copies at once
    a.setValue(11);
    QCOMPARE(b.plain(), 11);
    b.setPlain(20); // nothing comes back
    QCOMPARE(a.value(), 11);
}

void TestModule::twoWayEchoEndsAtUnchangedSetter()
{
    Side a, b;
    a.setValue(1);
    b.setValue(2);
    a.calls = a.changes = b.calls = b.changes = 0;
    TestModuleClass module;
    module.bind(&a, "value", &b, "value", true);
    // Both hold the source's value; the way back made no first copy.
    QCOMPARE(a.value(), 1);
    QCOMPARE(b.value(), 1);
    QCOMPARE(b.changes, 1);
    QCOMPARE(a.changes, 0);

    a.calls = a.changes = b.calls = b.changes = 0;
    // One change takes this path: a stores 10 and emits, the forward binding calls b, b stores 10
    // and emits, and the way back calls a again with 10, which returns early. That gives two calls
    // and one change on a, and one of each on b.
    a.setValue(10);
    QCOMPARE(b.value(), 10);
    QCOMPARE(b.changes, 1);
    QCOMPARE(a.changes, 1);
    QCOMPARE(a.calls, 2); // the user's call and the echo that stops
    QCOMPARE(b.calls, 1);

    a.calls = a.changes = b.calls = b.changes = 0;
    b.setValue(20);
    QCOMPARE(a.value(), 20);
    QCOMPARE(a.changes, 1);
    QCOMPARE(b.changes, 1);
    QCOMPARE(b.calls, 2);
}

void TestModule::bindingSurvivesDestroyedDestination()
{
    Side a;
    auto* b = new Side;
    TestModuleClass module;
    module.bind(&a, "value", b, "value", true);
    delete b;
    a.setValue(3); // must not write into the destroyed object
    QCOMPARE(a.value(), 3);
}

void TestModule::staticHelpers()
{
    Side a, b;
    a.setValue(5);
    QCOMPARE(PropertyBinding::create(nullptr, "value", &b, "value"), nullptr);
    QCOMPARE(PropertyBinding::create(&a, "value", &b, "nothing"), nullptr);
    // bindBoth reports failure as a bool, and b still holding 0 shows that the failed calls copied
    // nothing.
    QVERIFY(!PropertyBinding::bindBoth(&a, "value", &b, "nothing"));
    QCOMPARE(b.value(), 0);

    PropertyBinding* one = PropertyBinding::create(&a, "value", &b, "value");
    QVERIFY(one);
    QCOMPARE(b.value(), 5);
    QVERIFY(PropertyBinding::release(one));
    a.setValue(6);
    QCOMPARE(b.value(), 5); // released: no longer followed
    QVERIFY(!PropertyBinding::release(nullptr));

    // ignoreMessage has to come before the call, and the test fails if the warning does not
    // arrive. The resulting binding has no connection, so release answers false for it.
    QTest::ignoreMessage(QtWarningMsg, kNoNotify);
    PropertyBinding* inert = PropertyBinding::create(&a, "plain", &b, "plain");
    QVERIFY(!PropertyBinding::release(inert));

    // Both directions copy: first a to b, then b (now a's value) back to a.
    Side c, d;
    c.setValue(1);
    d.setValue(2);
    QVERIFY(PropertyBinding::bindBoth(&c, "value", &d, "value"));
    QCOMPARE(c.value(), 1);
    QCOMPARE(d.value(), 1);
    d.setValue(3);
    QCOMPARE(c.value(), 3);
}

void TestModule::writeScpiWithAndWithoutDevice()
{
    Worker worker;
    QTest::ignoreMessage(QtWarningMsg, "SCPI device is NULL, can not write scpi command!!");
    QCOMPARE(worker.writeScpi(QByteArray("*\n")), qint64(0));

    QBuffer link;
    link.open(QIODevice::ReadWrite);
    worker.setScpiDevice(&link);
    // The result is the number of bytes written: the star and the newline make 2. Without a device
    // it is 0.
    QCOMPARE(worker.writeScpi(QByteArray("*\n")), qint64(2));
    worker.writeScpi(QStringLiteral("HOLD ON\n"));
    QCOMPARE(link.data(), QByteArray("*\nHOLD ON\n"));

    worker.setScpiDevice(nullptr);
    // Each ignoreMessage covers one warning, so it is repeated ahead of every write without a
    // device.
    QTest::ignoreMessage(QtWarningMsg, "SCPI device is NULL, can not write scpi command!!");
    worker.writeScpi(QStringLiteral("X\n"));
    QCOMPARE(link.data(), QByteArray("*\nHOLD ON\n"));

    // A device destroyed with its link (the worker outlives it) is never
    // written to again.
    auto* closed = new QBuffer;
    closed->open(QIODevice::ReadWrite);
    worker.setScpiDevice(closed);
    delete closed;
    QCOMPARE(worker.scpiDevice(), static_cast<QIODevice*>(nullptr));
    QTest::ignoreMessage(QtWarningMsg, "SCPI device is NULL, can not write scpi command!!");
    QCOMPARE(worker.writeScpi(QByteArray("*\n")), qint64(0));
}

void TestModule::setPowerAnalyzerCallsOnPASet()
{
    AnalyzerAwareWorker worker;
    // Even a null analyzer counts as being set, so the slot runs once.
    worker.setPowerAnalyzer(nullptr);
    QCOMPARE(worker.paSet, 1);
}

void TestModule::mainWidgetAsksForSettingsWidget()
{
    TestModuleClass module;
    MainView view;
    // The main widget is attached before there is a settings page. The page is looked up when the
    // view's signal arrives: without one nothing is emitted, and later the page itself is passed
    // on.
    module.setMainWidget(&view);
    QCOMPARE(module.mainWidget(), &view);
    QSignalSpy spy(&module, QOverload<QWidget*>::of(&Module::showSettingsWidget));
    emit view.showSettingsWidget();
    QCOMPARE(spy.count(), 0); // no settings widget yet

    QWidget page;
    module.setSettingsWidget(&page);
    emit view.showSettingsWidget();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QWidget*>(), &page);
}

TESMOND_TEST_MAIN(TestModule)
#include "tst_module.moc"
