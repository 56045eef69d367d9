/*
 * Checks the device classes behind the AbstractDevice factory: which class a model number yields,
 * which model names are accepted, and which voltage and current ranges a device offers. The tests
 * are table-driven: a _data slot fills rows and the slot of the same name fetches them by column
 * name. The range tests also rest on shared state, as they write a crest factor and sensor flags
 * to the settings file and reload the PowerAnalyzer singleton before they ask the device.
 */
#include "support/testenv.h"

#include "core/poweranalyzer.h"
#include "link/abstractdevice.h"

#include <QSettings>

namespace {

// Expected current lists for an element with its external sensor on, at crest factor 3 and 6. Each
// kSensor6 entry after Auto is half the kSensor3 entry at the same position, for example 1.25V for
// 2.5V. Order and spelling count, since whole lists are compared.
const QStringList kSensor3{"Auto", "50mV", "100mV", "200mV", "500mV", "1V", "2V", "2.5V", "5V", "10V"};
const QStringList kSensor6{"Auto", "25mV", "50mV", "100mV", "250mV", "500mV", "1V", "1.25V", "2.5V", "5V"};

// Puts an instrument settings text in place, as a settings packet would.
void setMirror(double crest, const QList<int>& sensorOn)
{
    {
        QSettings mirror(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("PA"),
                         QStringLiteral("PowerAnalyzer"));
        // Keys left by an earlier row would otherwise survive, since the file outlives each row.
        mirror.clear();
        mirror.setValue(QStringLiteral("GUI/Wave/CrestFactor"), crest);
        // Writes a flag for each of the three elements, false included, so a row states the full
        // sensor state: sensorOn {2} gives false, false, true for Element0 to Element2.
        for (int e = 0; e < 3; ++e)
            mirror.setValue(QStringLiteral("Element%1/I/IsExtSensorOn").arg(e), sensorOn.contains(e));
        mirror.sync();
    }
    // The singleton outlives the rows, so without a reload a row could be judged by the crest
    // factor and sensors of the one before.
    PowerAnalyzer::instance()->reloadSettings();
}

} // namespace

class TestAbstractDevice : public QObject
{
    Q_OBJECT
private slots:
    void create_data();
    void create();
    void isModelSupported_data();
    void isModelSupported();
    void ranges_data();
    void ranges();
};

// Models 0 to 5 must yield an object; the numbers on either side of that range must yield null. An
// empty class name marks the null rows, and create() branches on it.
void TestAbstractDevice::create_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("logo");
    QTest::newRow("Arvex") << 0 << "Arvex"
                           << "SingleCardDevice"
                           << ":/logo/Arvex_logo.png";
    QTest::newRow("Bristan") << 1 << "Bristan"
                             << "SingleCardDevice"
                             << ":/logo/Bristan_logo.png";
    QTest::newRow("Corvane") << 2 << "Corvane"
                             << "ThreeCardDevice"
                             << ":/logo/Corvane_logo.png";
    QTest::newRow("Dulmeth") << 3 << "Dulmeth"
                             << "ThreeCardDevice"
                             << ":/logo/Dulmeth_logo.png";
    QTest::newRow("Essavar") << 4 << "Essavar"
                             << "ThreeCardDevice"
                             << ":/logo/Essavar_logo.png";
    QTest::newRow("Forlin") << 5 << "Forlin"
                            << "ThreeCardDevice"
                            << ":/logo/Forlin_logo.png";
    // Six is the first number past Forlin at 5, so this row catches a bound tested with <= instead
    // of <.
    QTest::newRow("Count") << 6 << ""
                           << ""
                           << "";
    QTest::newRow("beyond") << 7 << ""
                            << ""
                            << "";
    QTest::newRow("negative") << -1 << ""
                              << ""
                              << "";
}

void TestAbstractDevice::create()
{
    QFETCH(int, model);
    QFETCH(QString, className);
    QFETCH(QString, family);
    QFETCH(QString, logo);
    const QSharedPointer<AbstractDevice> device = AbstractDevice::create(AbstractDevice::Model(model));
    if (className.isEmpty()) {
        QVERIFY(device.isNull());
        return;
    }
    QVERIFY(!device.isNull());
    QCOMPARE(int(device->model()), model);
    // The meta-object gives the run-time class, so a factory that built the wrong subclass is
    // caught even if model() returned the right number.
    QCOMPARE(QString::fromLatin1(device->metaObject()->className()), className);
    QVERIFY(device->inherits(family.toLatin1().constData()));
    const char* other = family == QLatin1String("SingleCardDevice") ? "ThreeCardDevice" : "SingleCardDevice";
    QVERIFY(!device->inherits(other));
    QCOMPARE(device->logoPath(), logo);
    // A QObject parent would delete the device too, while the shared pointer already owns it.
    QCOMPARE(device->parent(), nullptr);
}

// The name must match a model exactly: case, a trailing blank, a prefix or a scope makes it a
// different name. The scoped rows are there because Qt's QMetaEnum lookup by key also takes a name
// with its scope, so a plain lookup would let them through.
void TestAbstractDevice::isModelSupported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("supported");
    QTest::newRow("Essavar") << "Essavar" << true;
    QTest::newRow("Arvex") << "Arvex" << true;
    QTest::newRow("Forlin") << "Forlin" << true;
    QTest::newRow("lower case") << "essavar" << false;
    QTest::newRow("Count") << "Count" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("trailing blank") << "Forlin " << false;
    QTest::newRow("with prefix") << "ZUBForlin" << false;
    QTest::newRow("scoped name") << "AbstractDevice::Corvane" << false;
    QTest::newRow("scoped Count") << "AbstractDevice::Count" << false;
}

void TestAbstractDevice::isModelSupported()
{
    QFETCH(QString, name);
    QFETCH(bool, supported);
    QCOMPARE(AbstractDevice::isModelSupported(name), supported);
}

void TestAbstractDevice::ranges_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<double>("crest");
    QTest::addColumn<QList<int>>("sensorOn");
    QTest::addColumn<int>("element");
    QTest::addColumn<QStringList>("voltage");
    QTest::addColumn<QStringList>("current");

    // At crest factor 6 each range is half its crest factor 3 counterpart, so 15V in single3
    // stands where single6 has 7.5V. The same pairing holds for the three and high lists and for
    // the ampere lists in the rows below.
    const QStringList single3{"Auto", "6V",   "10V",  "15V",  "30V",  "60V",
                              "100V", "150V", "300V", "600V", "1000V"};
    const QStringList single6{"Auto", "3V", "5V", "7.5V", "15V", "30V", "50V", "75V", "150V", "300V", "500V"};
    const QStringList three3{"Auto", "15V", "30V", "60V", "150V", "300V", "600V", "1000V"};
    const QStringList three6{"Auto", "7.5V", "15V", "30V", "75V", "150V", "300V", "500V"};
    // Differs from three3 in the top range alone, 1500V against 1000V; high6 follows with 750V
    // against 500V.
    const QStringList high3{"Auto", "15V", "30V", "60V", "150V", "300V", "600V", "1500V"};
    const QStringList high6{"Auto", "7.5V", "15V", "30V", "75V", "150V", "300V", "750V"};

    QTest::newRow("Arvex cf3") << 0 << 3.0 << QList<int>{} << 0 << single3
                               << QStringList{"Auto",  "5mA", "10mA", "20mA", "50mA", "100mA", "200mA",
                                              "500mA", "1A",  "2A",   "5A",   "10A",  "20A"};
    QTest::newRow("Arvex cf6") << 0 << 6.0 << QList<int>{} << 0 << single6
                               << QStringList{"Auto",  "2.5mA", "5mA", "10mA", "25mA", "50mA", "100mA",
                                              "250mA", "500mA", "1A",  "2.5A", "5A",   "10A"};
    QTest::newRow("Bristan cf3") << 1 << 3.0 << QList<int>{} << 0 << single3
                                 << QStringList{"Auto", "1A", "2A", "5A", "10A", "20A", "50A"};
    QTest::newRow("Bristan cf6") << 1 << 6.0 << QList<int>{} << 0 << single6
                                 << QStringList{"Auto", "500mA", "1A", "2.5A", "5A", "10A", "25A"};
    // A single-card model asks element 0's sensor whatever element is named.
    QTest::newRow("Bristan element 1 follows element 0 sensor")
        << 1 << 3.0 << QList<int>{0} << 1 << single3 << kSensor3;
    // The counterpart of the row above: element 1 is asked about and has its sensor on, but
    // element 0 does not, so the ampere list is expected.
    QTest::newRow("Arvex element 1 sensor alone is ignored")
        << 0 << 3.0 << QList<int>{1} << 1 << single3
        << QStringList{"Auto",  "5mA", "10mA", "20mA", "50mA", "100mA", "200mA",
                       "500mA", "1A",  "2A",   "5A",   "10A",  "20A"};
    QTest::newRow("Corvane cf3") << 2 << 3.0 << QList<int>{} << 0 << three3
                                 << QStringList{"Auto", "500mA", "1A", "2A", "5A", "10A", "20A"};
    QTest::newRow("Corvane cf6") << 2 << 6.0 << QList<int>{} << 2 << three6
                                 << QStringList{"Auto", "250mA", "500mA", "1A", "2.5A", "5A", "10A"};
    QTest::newRow("Dulmeth cf3") << 3 << 3.0 << QList<int>{} << 1 << high3
                                 << QStringList{"Auto", "100mA", "200mA", "500mA", "1A", "2A", "5A"};
    QTest::newRow("Dulmeth cf6") << 3 << 6.0 << QList<int>{} << 1 << high6
                                 << QStringList{"Auto", "50mA", "100mA", "250mA", "500mA", "1A", "2.5A"};
    QTest::newRow("Essavar cf3") << 4 << 3.0 << QList<int>{} << 0 << high3
                                 << QStringList{"Auto", "1A", "2A", "5A", "10A", "20A", "50A"};
    QTest::newRow("Essavar cf6") << 4 << 6.0 << QList<int>{} << 0 << high6
                                 << QStringList{"Auto", "500mA", "1A", "2.5A", "5A", "10A", "25A"};
    QTest::newRow("Forlin cf3") << 5 << 3.0 << QList<int>{} << 0 << high3
                                << QStringList{"Auto", "500mA", "1A", "2A", "5A", "10A", "20A"};
    QTest::newRow("Forlin cf6") << 5 << 6.0 << QList<int>{} << 0 << high6
                                << QStringList{"Auto", "250mA", "500mA", "1A", "2.5A", "5A", "10A"};
    // Three cards: each element asks its own sensor.
    QTest::newRow("Forlin sensor on element 2, asked for 2")
        << 5 << 3.0 << QList<int>{2} << 2 << high3 << kSensor3;
    QTest::newRow("Forlin sensor on element 2, asked for 0")
        << 5 << 3.0 << QList<int>{2} << 0 << high3
        << QStringList{"Auto", "500mA", "1A", "2A", "5A", "10A", "20A"};
    // Sensor and crest factor 6 together, which picks kSensor6 and not kSensor3 or the ampere
    // list.
    QTest::newRow("Corvane sensor cf6") << 2 << 6.0 << QList<int>{1} << 1 << three6 << kSensor6;
    // Only 3 and 6 are valid crest factors: anything else reads as 3.
    QTest::newRow("crest 4 reads as 3") << 2 << 4.0 << QList<int>{} << 0 << three3
                                        << QStringList{"Auto", "500mA", "1A", "2A", "5A", "10A", "20A"};
}

void TestAbstractDevice::ranges()
{
    QFETCH(int, model);
    QFETCH(double, crest);
    QFETCH(QList<int>, sensorOn);
    QFETCH(int, element);
    QFETCH(QStringList, voltage);
    QFETCH(QStringList, current);
    // Settings go in before the device is created, so the test holds whether the device reads them
    // at construction or when asked.
    setMirror(crest, sensorOn);
    const QSharedPointer<AbstractDevice> device = AbstractDevice::create(AbstractDevice::Model(model));
    QCOMPARE(device->voltageRanges(), voltage);
    QCOMPARE(device->currentRanges(element), current);
}

TESMOND_TEST_MAIN(TestAbstractDevice)
#include "tst_abstractdevice.moc"
