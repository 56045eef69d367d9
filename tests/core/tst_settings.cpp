/*
 * These tests check how Settings keeps the Qt properties of a Worker in an INI file. Naming a
 * worker gives it a Settings child that reads the group of that name through the property setters;
 * from then on notify signals write changes back. SampleWorker supplies properties that differ in
 * notify signal and STORED flag, and the tests compare its state with the program's file. Further
 * tests attach a Settings object by hand to load and save a separate file, and check the order in
 * which resetAll() reaches the workers.
 */
#include "support/testenv.h"

#include "core/settings.h"
#include "core/worker.h"

#include <QSettings>

namespace {

// A worker with the kinds of property the persistence has to tell apart.
class SampleWorker : public Worker
{
    Q_OBJECT
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(int quiet READ quiet WRITE setQuiet)
    Q_PROPERTY(int left READ left WRITE setLeft NOTIFY sidesChanged)
    Q_PROPERTY(int right READ right WRITE setRight NOTIFY sidesChanged)
    Q_PROPERTY(int transient READ transient WRITE setTransient NOTIFY transientChanged STORED false)
public:
    using Worker::Worker;
    int level() const { return m_level; }
    // The field is set before the signal goes out, so a listener that reads the property gets the
    // new value. Each real change also calls writeScpi(), which logs a warning here as there is no
    // device; a test must therefore announce the warning before every change of level.
    void setLevel(int v)
    {
        ++levelWrites;
        if (v == m_level)
            return;
        m_level = v;
        writeScpi(QStringLiteral("LEVEL %1\n").arg(v));
        emit levelChanged(v);
    }
    QString label() const { return m_label; }
    void setLabel(const QString& v)
    {
        if (v == m_label)
            return;
        m_label = v;
        emit labelChanged(v);
    }
    int quiet() const { return m_quiet; }
    // Emits nothing, so a change made here gives the persistence no cue to write.
    void setQuiet(int v) { m_quiet = v; }
    int left() const { return m_left; }
    // Stores silently although the property names sidesChanged as its notify signal; only
    // setSides() emits it.
    void setLeft(int v) { m_left = v; }
    int right() const { return m_right; }
    void setRight(int v) { m_right = v; }
    // Both fields are set before the single signal, so whoever reacts to it finds the new pair and
    // never a half-updated one.
    void setSides(int l, int r)
    {
        m_left = l;
        m_right = r;
        emit sidesChanged();
    }
    int transient() const { return m_transient; }
    // Emits on change like a stored property would, so only the STORED false flag can keep the
    // value out of the file.
    void setTransient(int v)
    {
        if (v == m_transient)
            return;
        m_transient = v;
        emit transientChanged();
    }

    int levelWrites = 0;
    int resets = 0;
    // Not owned. Several workers may share one list, which then shows the order of their resets;
    // null means no logging.
    QList<int>* resetLog = nullptr;
    int id = 0;

public slots:
    // Goes through the setters rather than the fields, so that the notify signals fire and the
    // defaults reach the file. Only level and label are reset.
    void resetSettings() override
    {
        ++resets;
        if (resetLog)
            resetLog->append(id);
        setLevel(0);
        setLabel(QString());
    }

signals:
    void levelChanged(int);
    void labelChanged(QString);
    void sidesChanged();
    void transientChanged();

private:
    int m_level = 0;
    QString m_label;
    int m_quiet = 0;
    int m_left = 0;
    int m_right = 0;
    int m_transient = 0;
};

QString iniPath()
{
    return TestEnv::settingsDir() + QStringLiteral("/PA/Tesmond.ini");
}

// Reads the program's settings file as it is on disk.
QVariant onDisk(const QString& key)
{
    Settings::value(QStringLiteral("__sync__")); // flushes the shared store
    QSettings file(iniPath(), QSettings::IniFormat);
    return file.value(key);
}

// Writes through the shared store, so a Settings object created next finds the value.
void writeOnDisk(const QString& key, const QVariant& value)
{
    Settings::setValue(key, value);
}

} // namespace

// Workers named normally get their Settings object automatically. The tests for separate files
// block signals while naming, so that the one attached by hand is the only one acting on the
// worker.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestEnv::clearSettings(); }

    void sharedStoreIsIniInProgramFile();
    void namingRestoresThroughSetterAndWritesBack();
    void notifyWritesOnlyPropertiesWithSignal();
    void sharedNotifySignalWritesBoth();
    void emptyNameUsesTopLevelKeys();
    void renamedWorkerWritesUnderEveryName();
    void loadReportsMissingAndBadValues_data();
    void loadReportsMissingAndBadValues();
    void saveAndLoadSeparateFile();
    void resetAllRunsInCreationOrderAndSkipsDestroyed();
};

void TestSettings::sharedStoreIsIniInProgramFile()
{
    // The first static call creates the store and makes INI the default.
    QCOMPARE(Settings::value(QStringLiteral("UI/Language"), 0).toInt(), 0);
    // The default format is process-wide in Qt, so it also applies to QSettings objects created
    // elsewhere without an explicit format.
    QCOMPARE(QSettings::defaultFormat(), QSettings::IniFormat);
    Settings::setValue(QStringLiteral("UI/Language"), 1);
    QCOMPARE(onDisk(QStringLiteral("UI/Language")).toInt(), 1);
    QCOMPARE(Settings::value(QStringLiteral("UI/Language"), 0).toInt(), 1);
}

void TestSettings::namingRestoresThroughSetterAndWritesBack()
{
    // The values must be stored before the worker gets its name, because naming is what triggers
    // the restore.
    writeOnDisk(QStringLiteral("wave/level"), 2);
    writeOnDisk(QStringLiteral("wave/label"), QStringLiteral("abc"));
    SampleWorker worker;
    QSignalSpy levelSpy(&worker, &SampleWorker::levelChanged);
    // Restoring level 2 over the initial 0 runs setLevel(), which warns once. Qt Test fails a test
    // whose announced message does not arrive, so this also proves the setter was used.
    QTest::ignoreMessage(QtWarningMsg, "SCPI device is NULL, can not write scpi command!!");
    worker.setObjectName(QStringLiteral("wave"));
    QCOMPARE(worker.level(), 2);
    QCOMPARE(worker.label(), QStringLiteral("abc"));
    QCOMPARE(levelSpy.count(), 1);
    QCOMPARE(worker.findChildren<Settings*>().size(), 1);

    worker.setLabel(QStringLiteral("xyz"));
    QCOMPARE(onDisk(QStringLiteral("wave/label")).toString(), QStringLiteral("xyz"));
    // Writing label must leave the restored level in the file untouched.
    QCOMPARE(onDisk(QStringLiteral("wave/level")).toInt(), 2);
}

void TestSettings::notifyWritesOnlyPropertiesWithSignal()
{
    writeOnDisk(QStringLiteral("quietOne/quiet"), 7);
    SampleWorker worker;
    worker.setObjectName(QStringLiteral("quietOne"));
    QCOMPARE(worker.quiet(), 7); // restored although it has no notify signal
    worker.setQuiet(9);
    // The file keeps 7 while the property holds 9, so a signal writes its own properties and not
    // the whole object.
    worker.setLabel(QStringLiteral("x")); // another property's signal must not write quiet
    QCOMPARE(onDisk(QStringLiteral("quietOne/quiet")).toInt(), 7);
    // A property that is not stored is neither read nor written.
    writeOnDisk(QStringLiteral("quietOne/transient"), 5);
    // A second worker is needed because the first was named before the transient key existed.
    SampleWorker second;
    second.setObjectName(QStringLiteral("quietOne"));
    QCOMPARE(second.transient(), 0);
    // The signal does fire, as 3 differs from 0, yet the file must still hold 5.
    second.setTransient(3);
    QCOMPARE(onDisk(QStringLiteral("quietOne/transient")).toInt(), 5);
}

void TestSettings::sharedNotifySignalWritesBoth()
{
    SampleWorker worker;
    worker.setObjectName(QStringLiteral("pair"));
    // One emission has to store both values, 4 and 6, since the two properties share the signal.
    worker.setSides(4, 6);
    QCOMPARE(onDisk(QStringLiteral("pair/left")).toInt(), 4);
    QCOMPARE(onDisk(QStringLiteral("pair/right")).toInt(), 6);
}

void TestSettings::emptyNameUsesTopLevelKeys()
{
    writeOnDisk(QStringLiteral("label"), QStringLiteral("top"));
    SampleWorker worker;
    // The worker has no name, so the key is plain "label" without a group. The constructor already
    // restores the value, and the worker as parent takes ownership.
    Settings* settings = new Settings(&worker);
    QCOMPARE(worker.label(), QStringLiteral("top"));
    QCOMPARE(settings->parent(), &worker);
    worker.setLabel(QStringLiteral("again"));
    QCOMPARE(onDisk(QStringLiteral("label")).toString(), QStringLiteral("again"));
}

void TestSettings::renamedWorkerWritesUnderEveryName()
{
    SampleWorker worker;
    worker.setObjectName(QStringLiteral("first"));
    worker.setObjectName(QStringLiteral("second"));
    // Each naming adds a Settings child and the earlier one stays. Both react to the label change,
    // but both use the current name, so nothing appears under "first".
    QCOMPARE(worker.findChildren<Settings*>().size(), 2);
    worker.setLabel(QStringLiteral("v"));
    // The group is the name at the moment of the write.
    QCOMPARE(onDisk(QStringLiteral("second/label")).toString(), QStringLiteral("v"));
    QVERIFY(!onDisk(QStringLiteral("first/label")).isValid());
}

void TestSettings::loadReportsMissingAndBadValues_data()
{
    QTest::addColumn<QVariant>("level");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("levelAfter");
    QTest::addColumn<QString>("labelAfter");
    // quiet, left, right are always present in these files
    QTest::newRow("all present") << QVariant(3) << "a" << true << 3 << "a";
    // An invalid QVariant means that the key is left out of the file. Both bad rows expect load()
    // to return false, keep the level at 1 and still take the label, so one bad value does not
    // stop the rest.
    QTest::newRow("level missing") << QVariant() << "b" << false << 1 << "b";
    QTest::newRow("level not a number") << QVariant("abc") << "c" << false << 1 << "c";
}

void TestSettings::loadReportsMissingAndBadValues()
{
    QFETCH(QVariant, level);
    QFETCH(QString, label);
    QFETCH(bool, result);
    QFETCH(int, levelAfter);
    QFETCH(QString, labelAfter);

    const QString path = TestEnv::root() + QStringLiteral("/load.ini");
    QFile::remove(path);
    {
        // The inner scope matters: the QSettings destructor writes the file out before load()
        // reads it.
        QSettings file(path, QSettings::IniFormat);
        if (level.isValid())
            file.setValue(QStringLiteral("L/level"), level);
        file.setValue(QStringLiteral("L/label"), label);
        file.setValue(QStringLiteral("L/quiet"), 1);
        file.setValue(QStringLiteral("L/left"), 1);
        file.setValue(QStringLiteral("L/right"), 1);
    }
    SampleWorker worker;
    {
        // Named without the automatic Settings object.
        QSignalBlocker block(&worker);
        worker.setObjectName(QStringLiteral("L"));
    }
    QTest::ignoreMessage(QtWarningMsg, "SCPI device is NULL, can not write scpi command!!");
    // 1 differs from both the default 0 and the 3 in the file, so an untouched level can be told
    // from a reset or a loaded one.
    worker.setLevel(1);
    Settings settings(nullptr);
    settings.setObject(&worker); // the program's file has no group L: nothing changes
    QCOMPARE(worker.level(), 1);
    // Only the row that goes from 1 to 3 causes a warning. Announcing it for the other rows would
    // fail them, as the message would never come.
    if (levelAfter != 1)
        QTest::ignoreMessage(QtWarningMsg, "SCPI device is NULL, can not write scpi command!!");
    QCOMPARE(settings.load(path), result);
    QCOMPARE(worker.level(), levelAfter);
    QCOMPARE(worker.label(), labelAfter);
    settings.setObject(nullptr);
}

void TestSettings::saveAndLoadSeparateFile()
{
    const QString path = TestEnv::root() + QStringLiteral("/saved.ini");
    QFile::remove(path);
    SampleWorker source;
    {
        QSignalBlocker block(&source);
        source.setObjectName(QStringLiteral("S"));
    }
    QTest::ignoreMessage(QtWarningMsg, "SCPI device is NULL, can not write scpi command!!");
    source.setLevel(5);
    source.setLabel(QStringLiteral("five"));
    source.setQuiet(8);
    Settings saver(nullptr);
    saver.setObject(&source);
    QVERIFY(saver.save(path));

    QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("S/level")).toInt(), 5);
    // quiet has no notify signal but is saved all the same, so save() does not depend on signals.
    QCOMPARE(file.value(QStringLiteral("S/quiet")).toInt(), 8);
    // objectName is itself a property of every QObject; it names the group and must not show up as
    // a key. transient is left out because it is declared STORED false.
    QVERIFY(!file.contains(QStringLiteral("S/objectName")));
    QVERIFY(!file.contains(QStringLiteral("S/transient")));

    SampleWorker target;
    {
        QSignalBlocker block(&target);
        target.setObjectName(QStringLiteral("S"));
    }
    Settings loader(nullptr);
    loader.setObject(&target);
    // The target starts at level 0, so loading 5 changes it and warns once.
    QTest::ignoreMessage(QtWarningMsg, "SCPI device is NULL, can not write scpi command!!");
    QVERIFY(loader.load(path));
    QCOMPARE(target.level(), 5);
    QCOMPARE(target.label(), QStringLiteral("five"));
    QCOMPARE(target.quiet(), 8);
    saver.setObject(nullptr);
    loader.setObject(nullptr);
}

void TestSettings::resetAllRunsInCreationOrderAndSkipsDestroyed()
{
    Settings::resetAll(); // whatever is registered now must not crash
    QList<int> order;
    SampleWorker a, c;
    // On the heap so that it can be destroyed in the middle of the test. It is constructed after c
    // but named before it.
    auto* b = new SampleWorker;
    a.id = 1;
    b->id = 2;
    c.id = 3;
    for (SampleWorker* w : {&a, b, &c})
        w->resetLog = &order;
    a.setObjectName(QStringLiteral("ra"));
    b->setObjectName(QStringLiteral("rb"));
    c.setObjectName(QStringLiteral("rc"));
    c.setLabel(QStringLiteral("notDefault"));
    Settings::resetAll();
    // The ids follow the order of naming, which creates the Settings objects. Construction order
    // would have given 1, 3, 2.
    QCOMPARE(order, (QList<int>{1, 2, 3}));
    // The reset writes the defaults back through the notify signals.
    QCOMPARE(onDisk(QStringLiteral("rc/label")).toString(), QString());

    delete b;
    // Emptied so that the list shows the second pass alone, in which the deleted worker 2 must be
    // missing.
    order.clear();
    Settings::resetAll();
    QCOMPARE(order, (QList<int>{1, 3}));
}

// Both classes with Q_OBJECT are defined in this .cpp, so the moc output has to be included below,
// where their definitions are visible.
TESMOND_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
