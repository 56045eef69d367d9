/*
 * Tests the utility worker alone, with an analyzer filled by hand and a QBuffer in place of the
 * link. Two kinds of preference run through it and are told apart here: instrument values are sent
 * as commands and mirrored in the analyzer, while file preferences are written to the program's
 * settings and send nothing. Values that come from the instrument are taken over silently, so that
 * they are not sent back. The information texts are rebuilt from the model, the configuration
 * block, the element list and the settings text whenever a settings update is handled.
 */
#include "support/testenv.h"

#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "setup/system/system.h"
#include "support/instrumentdata.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>

using namespace InstrumentData;

namespace {

// The sum entry at the end of some element lists. It stands for no card, so the worker drops it
// from its own list.
const QString kSigma = QString::fromUtf8("\u03a3");

// Calibration time, input type and external-sensor option of one element.
void putCard(QByteArray& block, int element, quint32 time, quint32 inputType, quint32 extOption = 0)
{
    // The offsets count from the start of the element's own section, which configBase() gives. The
    // values are 32 bits wide, and the four bytes at offset 60 are left as the block had them.
    put<quint32>(block, configBase(element) + 56, time);
    put<quint32>(block, configBase(element) + 64, inputType);
    put<quint32>(block, configBase(element) + 68, extOption);
}

} // namespace

// The Utility page's worker: the information texts it builds from the
// instrument, the commands of the instrument preferences, the program's file
// preferences and where they persist, and the factory reset.
class TestSystem : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void instrumentPreferences_data();
    void instrumentPreferences();
    void unchangedValuesSendNothing();
    void information_data();
    void information();
    void calibrationDates();
    void daOptionIsReportedOnEveryUpdate();
    void settingsPacketTakesTheInstrumentValues();
    void filePreferencesPersist();
    void storageOnTheInstrumentMovesThePreference();
    void storeStatusGate_data();
    void storeStatusGate();
    void resetSettings();
    void resetAtDefaultsOnlyReloads();
    void factoryReset();

private:
    QByteArray sent();

    PowerAnalyzer* m_pa = nullptr;
    System* m_system = nullptr;
    QBuffer* m_device = nullptr;
};

// The settings text holds the resolution's default of 5. Tests can therefore treat 5 as
// "unchanged" and 4 as a change.
void TestSystem::init()
{
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    deliverSettings(*m_pa, "[SYS]\nPRESOLUTION=5\n");
    m_system = new System;
    // The name has to match the prefix of the kept keys, such as system/fileName, that the
    // persistence test reads.
    m_system->setObjectName(QStringLiteral("system"));
    m_system->setPowerAnalyzer(m_pa);
    m_device = new QBuffer;
    m_device->open(QIODevice::ReadWrite);
    m_system->setScpiDevice(m_device);
}

void TestSystem::cleanup()
{
    // The worker holds pointers to the other two, so it is deleted before them.
    delete m_system;
    delete m_device;
    delete m_pa;
}

// Hands over the bytes written so far and starts again from empty; the seek puts the next write
// back at byte 0 after the clear.
QByteArray TestSystem::sent()
{
    const QByteArray bytes = m_device->data();
    m_device->buffer().clear();
    m_device->seek(0);
    return bytes;
}

// One double column carries all three kinds of value. The crest factor uses the sign for its
// variant: 6 is sent as "6" and -6 as "A6", while the mirror keeps the number -6. Zero suppression
// reads 0.0 as off and expects no notification, as its change raises none of the watched signals.
void TestSystem::instrumentPreferences_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("mirrorKey");
    QTest::addColumn<QString>("mirrorValue");
    QTest::addColumn<int>("notifies");
    QTest::newRow("resolution 4") << "resolution" << 4.0 << QByteArray("DISP:UTIL:RESO 4\n") << "SYS/PRESOLUTION"
                                  << "4" << 1;
    QTest::newRow("crest 6") << "crest" << 6.0 << QByteArray("DISP:UTIL:CRES 6\n") << "GUI/Wave/CrestFactor"
                             << "6" << 1;
    QTest::newRow("crest A6") << "crest" << -6.0 << QByteArray("DISP:UTIL:CRES A6\n") << "GUI/Wave/CrestFactor"
                              << "-6" << 1;
    QTest::newRow("zero off") << "zero" << 0.0 << QByteArray(":FACTory:ZEROSUPPression 0\n") << "GUI/ZERO"
                              << "false" << 0;
}

// Follows a change through three places: the command on the link, the signals of worker and
// analyzer, and the analyzer's own copy of the settings. The copy has to be right at once, without
// waiting for the instrument's next settings packet.
void TestSystem::instrumentPreferences()
{
    QFETCH(QString, setting);
    QFETCH(double, value);
    QFETCH(QByteArray, command);
    QFETCH(QString, mirrorKey);
    QFETCH(QString, mirrorValue);
    QFETCH(int, notifies);
    QSignalSpy resolution(m_system, &System::resolutionChanged);
    QSignalSpy crest(m_system, &System::crestFactorChanged);
    QSignalSpy paResolution(m_pa, &PowerAnalyzer::resolutionChanged);
    QSignalSpy paCrest(m_pa, &PowerAnalyzer::crestFactorChanged);
    if (setting == QLatin1String("resolution"))
        m_system->setResolution(uint(value));
    else if (setting == QLatin1String("crest"))
        m_system->setCrestFactor(value);
    else
        m_system->setZeroSuppression(value != 0.0);
    QCOMPARE(sent(), command);
    // Adding both counts lets one column serve every row; it also catches a setter that raises the
    // other preference's signal by mistake.
    QCOMPARE(resolution.count() + crest.count(), notifies);
    // The views re-format at once through the analyzer's signals.
    QCOMPARE(paResolution.count() + paCrest.count(), notifies);
    QCOMPARE(m_pa->value(mirrorKey).toString(), mirrorValue);
}

// Every value here equals the one the worker already has, so each setter must stop before it sends
// or signals. This keeps a page that writes its values back from causing traffic.
void TestSystem::unchangedValuesSendNothing()
{
    QSignalSpy spy(m_system, &System::resolutionChanged);
    QSignalSpy crest(m_system, &System::crestFactorChanged);
    QSignalSpy store(m_system, &System::storeModeChanged);
    QSignalSpy name(m_system, &System::fileNameChanged);
    m_system->setResolution(5);
    m_system->setCrestFactor(3.0);
    m_system->setZeroSuppression(true);
    m_system->setStoreMode(0);
    m_system->setFileName(QStringLiteral("File"));
    m_system->setImagePath(System::defaultImagePath());
    QVERIFY(sent().isEmpty());
    QCOMPARE(spy.count() + crest.count() + store.count() + name.count(), 0);
}

// The mask tells which cards are installed, bit 0 being element 1. The element list is given
// separately, so rows can ask for elements that have no card. The texts hold one entry per
// element, joined by commas, and the line breaks inside an entry belong to the text.
void TestSystem::information_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<QStringList>("elements");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<quint32>("inputType");
    QTest::addColumn<quint32>("extOption");
    QTest::addColumn<QString>("modelText");
    QTest::addColumn<QString>("cardType");
    QTest::addColumn<QString>("cardState");
    QTest::addColumn<QString>("range");

    const QStringList three{"Element1", "Element2", "Element3"};
    const QString card = QStringLiteral("Power\nCard");
    // The same DA4 option reads /DA12 on this three-card model and /DA4 on the single-card one
    // below.
    QTest::newRow("three cards, D/A and harmonics")
        << "ZUBCorvane" << 7u << three << QByteArray("[SYS]\nDA4=1\nHA=1\n") << 0u << 0u
        << "ZUBCorvane(/DA12/HA)" << QStringList{card, card, card}.join(',') << "ON,ON,ON"
        << "1000V /\n20A,1000V /\n20A,1000V /\n20A";
    QTest::newRow("single card, sum dropped")
        << "ZUBArvex" << 1u << QStringList{"Element1", kSigma} << QByteArray("[SYS]\nDA4=1\nGP-IB=1\n") << 0u
        << 0u << "ZUBArvex(/IG/DA4)" << card << "ON" << "1000V /\n50A";
    // Set against the row above, where input type 0 gives 50 A: type 2 changes the current range
    // to 20 A, and the HA option at 0 adds no suffix.
    QTest::newRow("single card, 20 A input") << "ZUBBristan" << 1u << QStringList{"Element1", kSigma}
                                             << QByteArray("[SYS]\nHA=0\n") << 2u << 0u << "ZUBBristan" << card
                                             << "ON" << "1000V /\n20A";
    // The EX option only says that there is an external sensor input; which suffix appears depends
    // on the card's value, 10 giving EX1 here and 3 giving EX2 in the next row.
    QTest::newRow("external sensor EX1") << "ZUBArvex" << 1u << QStringList{"Element1"}
                                         << QByteArray("[SYS]\nEX=1\n") << 0u << 10u << "ZUBArvex(/EX1)" << card
                                         << "ON" << "1000V /\n50A";
    QTest::newRow("external sensor EX2") << "ZUBArvex" << 1u << QStringList{"Element1"}
                                         << QByteArray("[SYS]\nEX=1\n") << 0u << 3u << "ZUBArvex(/EX2)" << card
                                         << "ON" << "1000V /\n50A";
    // Mask 5 leaves out element 2. Its type reads "None" and its state OFF, but the range text
    // still has an entry for it.
    QTest::newRow("mirroring model, 5 A cards, a missing one")
        << "ZUBDulmeth" << 5u << three << QByteArray("[SYS]\n") << 0u << 0u << "ZUBDulmeth"
        << QStringList{card, "None", card}.join(',') << "ON,OFF,ON" << "1500V /\n5A,1500V /\n5A,1500V /\n5A";
    QTest::newRow("mirroring model, 50 A cards") << "ZUBEssavar" << 1u << QStringList{"Element1"}
                                                 << QByteArray("[SYS]\n") << 0u << 0u << "ZUBEssavar" << card
                                                 << "ON" << "1500V /\n50A";
    // All three cards are installed, yet "Elementx" counts as missing because no element number
    // can be taken from its name.
    QTest::newRow("a name without a number") << "ZUBForlin" << 7u << QStringList{"Element1", "Elementx"}
                                             << QByteArray("[SYS]\n") << 0u << 0u << "ZUBForlin"
                                             << card + ",None" << "ON,OFF" << "1500V /\n20A,1500V /\n20A";
    // An empty element list gives empty texts, without stray commas.
    QTest::newRow("no elements") << "ZUBForlin" << 0u << QStringList{} << QByteArray("[SYS]\n") << 0u << 0u
                                 << "ZUBForlin" << "" << "" << "";
}

void TestSystem::information()
{
    QFETCH(QString, model);
    QFETCH(quint32, mask);
    QFETCH(QStringList, elements);
    QFETCH(QByteArray, settings);
    QFETCH(quint32, inputType);
    QFETCH(quint32, extOption);
    m_pa->setModel(model);
    QByteArray block = configBlock(mask);
    // All three sections get the same card data whatever the mask says, so an element shown as
    // missing is missing because of the mask and not for want of data.
    for (int e = 0; e < 3; ++e)
        putCard(block, e, 1700000000u, inputType, extOption);
    QVERIFY(m_pa->setConfig(block));
    // The keys are appended after the [SYS] section of each row and therefore belong to it.
    deliverSettings(*m_pa, settings + "SN=A1B2\nMAC=00-11\napp_version=1.0.7\n");
    // The list must be set before the update, since the texts are built for the elements known at
    // that moment.
    m_system->setElementList(elements);
    QSignalSpy initialized(m_system, &System::initialized);
    m_system->onSettingsUpdated();
    QCOMPARE(initialized.count(), 1);
    QTEST(m_system->modelText(), "modelText");
    QTEST(m_system->cardTypeText(), "cardType");
    QTEST(m_system->cardStateText(), "cardState");
    QTEST(m_system->rangeText(), "range");
    QVERIFY(!m_system->elementList().contains(kSigma));
    QCOMPARE(m_system->serialNumber(), QStringLiteral("A1B2"));
    QCOMPARE(m_system->macAddress(), QStringLiteral("00-11"));
    QCOMPARE(m_system->version(), QStringLiteral("1.0.7"));
    QVERIFY(sent().isEmpty());
}

// Mask 3 has no third card, so the third date reads "None". The expected dates are made by the
// same conversion to local time, which keeps the test independent of the machine's time zone.
void TestSystem::calibrationDates()
{
    m_pa->setModel(QStringLiteral("Forlin"));
    QByteArray block = configBlock(3);
    putCard(block, 0, 1600000000u, 0);
    putCard(block, 1, 1700000000u, 0);
    QVERIFY(m_pa->setConfig(block));
    m_system->setElementList({"Element1", "Element2", "Element3"});
    m_system->onSettingsUpdated();
    const QString format = QStringLiteral("yyyy-MM-dd\nhh:mm:ss");
    const QString expected = QDateTime::fromSecsSinceEpoch(1600000000).toString(format) + ',' +
                             QDateTime::fromSecsSinceEpoch(1700000000).toString(format) + ",None";
    QCOMPARE(m_system->calibrationDateText(), expected);
}

// The signal carries the option's state, so true means that the D/A tab stays and a missing key
// counts as false. It is raised even when nothing changed, which is why the receiving page must
// cope with repeats.
void TestSystem::daOptionIsReportedOnEveryUpdate()
{
    QSignalSpy spy(m_system, &System::hideDaTab);
    m_system->onSettingsUpdated();
    m_system->onSettingsUpdated();
    deliverSettings(*m_pa, "[SYS]\nDA4=true\n");
    m_system->onSettingsUpdated();
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QCOMPARE(spy.at(2).at(0).toBool(), true);
}

// Values arriving from the instrument replace the worker's own without a change signal or a
// command; sending them back would only echo what the instrument just reported.
void TestSystem::settingsPacketTakesTheInstrumentValues()
{
    // In the INI text a backslash separates key groups, so Wave\CrestFactor under [GUI] is read as
    // GUI/Wave/CrestFactor, the key the preference test checks as its mirror.
    deliverSettings(*m_pa, "[SYS]\nPRESOLUTION=4\n[GUI]\nZERO=false\nWave\\CrestFactor=6\n");
    QSignalSpy resolution(m_system, &System::resolutionChanged);
    QSignalSpy crest(m_system, &System::crestFactorChanged);
    m_system->onSettingsUpdated();
    QCOMPARE(m_system->resolution(), 4u);
    QCOMPARE(m_system->crestFactor(), 6.0);
    QCOMPARE(m_system->isZeroSuppression(), false);
    QCOMPARE(resolution.count() + crest.count(), 0);
    QVERIFY(sent().isEmpty());
    // Back to the instrument's value: a change sends again.
    m_system->setResolution(5);
    QCOMPARE(sent(), QByteArray("DISP:UTIL:RESO 5\n"));
}

// Each setter writes through to the program's settings at once, so the values can be read there
// without saving or closing the worker.
void TestSystem::filePreferencesPersist()
{
    QCOMPARE(m_system->filePath(), QDir::homePath() + QStringLiteral("/Documents/PA/FileSave"));
    QCOMPARE(m_system->imagePath(), QDir::homePath() + QStringLiteral("/Documents/PA/ImageSave"));
    m_system->setStoreMode(1);
    m_system->setFileName(QStringLiteral("Run 7"));
    m_system->setFilePath(QStringLiteral("/tmp/files"));
    m_system->setFileAutoName(false);
    m_system->setImageName(QStringLiteral("Shot"));
    m_system->setImagePath(QStringLiteral("/tmp/shots"));
    m_system->setImageAutoName(false);
    QVERIFY(sent().isEmpty());
    QCOMPARE(Settings::value(QStringLiteral("system/storeMode")).toUInt(), 1u);
    QCOMPARE(Settings::value(QStringLiteral("system/fileName")).toString(), QStringLiteral("Run 7"));
    QCOMPARE(Settings::value(QStringLiteral("system/filePath")).toString(), QStringLiteral("/tmp/files"));
    QCOMPARE(Settings::value(QStringLiteral("system/isFileAutoName")).toBool(), false);
    QCOMPARE(Settings::value(QStringLiteral("system/imageName")).toString(), QStringLiteral("Shot"));
    QCOMPARE(Settings::value(QStringLiteral("system/imagePath")).toString(), QStringLiteral("/tmp/shots"));
    QCOMPARE(Settings::value(QStringLiteral("system/isImageAutoName")).toBool(), false);
    // The instrument's preferences are not the program's to keep.
    QVERIFY(!Settings::value(QStringLiteral("system/resolution")).isValid());

    // A new worker under the same name comes back with them.
    System again;
    // The kept values belong to this name, so it must be set before they are read.
    again.setObjectName(QStringLiteral("system"));
    QCOMPARE(again.storeMode(), 1u);
    QCOMPARE(again.fileName(), QStringLiteral("Run 7"));
    QCOMPARE(again.imagePath(), QStringLiteral("/tmp/shots"));
    QCOMPARE(again.isImageAutoName(), false);
}

// The preference and the analyzer's signal are linked in both directions: storage starting on the
// instrument sets mode 1, and a mode change in the worker is announced on the analyzer. A second
// start finds mode 1 already set and is not announced again.
void TestSystem::storageOnTheInstrumentMovesThePreference()
{
    QSignalSpy bus(m_pa, &PowerAnalyzer::storeModeChanged);
    emit m_pa->instrucmentStoreStarted();
    QCOMPARE(m_system->storeMode(), 1u);
    QCOMPARE(bus.count(), 1);
    emit m_pa->instrucmentStoreStarted();
    QCOMPARE(bus.count(), 1);
    // Changes from the page reach the storage worker the same way.
    m_system->setStoreMode(0);
    QCOMPARE(bus.count(), 2);
    // Setting the analyzer again makes no second connection.
    m_system->setPowerAnalyzer(m_pa);
    m_system->setStoreMode(1);
    QCOMPARE(bus.count(), 3);
}

// Only the exact text "Reset" opens the gate. "Stoped" is spelled as the status arrives, and the
// lower-case row shows that case matters.
void TestSystem::storeStatusGate_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("reset") << "Reset" << true;
    QTest::newRow("stopped") << "Stoped" << false;
    QTest::newRow("running") << "Running" << false;
    QTest::newRow("starting") << "Starting" << false;
    QTest::newRow("lower case") << "reset" << false;
}

// Each status raises one signal, also when the answer is false, so the page hears about closing as
// well as opening.
void TestSystem::storeStatusGate()
{
    QFETCH(QString, status);
    QFETCH(bool, enabled);
    QSignalSpy spy(m_system, &System::storeStatusChanged);
    emit m_pa->storeStatusChanged(status);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), enabled);
}

// Every preference is first moved off its default. The reset then restores worker and analyzer
// together, without a resolution signal; the single initialized signal tells the page to read
// everything again.
void TestSystem::resetSettings()
{
    m_system->setResolution(4);
    m_system->setCrestFactor(6);
    m_system->setZeroSuppression(false);
    m_system->setStoreMode(1);
    m_system->setFileName(QStringLiteral("x"));
    m_system->setImagePath(QStringLiteral("/tmp"));
    m_system->setFileAutoName(false);
    // The setters above have written commands; they are dropped so that the final check covers the
    // reset alone.
    sent();
    QSignalSpy resolution(m_system, &System::resolutionChanged);
    QSignalSpy store(m_system, &System::storeModeChanged);
    QSignalSpy initialized(m_system, &System::initialized);
    m_system->resetSettings();
    QCOMPARE(m_system->resolution(), 5u);
    QCOMPARE(m_system->crestFactor(), 3.0);
    QVERIFY(m_system->isZeroSuppression());
    QCOMPARE(m_pa->resolution(), 5u);
    QCOMPARE(m_pa->crestFactor(), 3.0);
    QVERIFY(m_pa->isZero());
    QCOMPARE(resolution.count(), 0);
    QCOMPARE(store.count(), 1);
    QCOMPARE(initialized.count(), 1);
    QCOMPARE(m_system->storeMode(), 0u);
    QCOMPARE(m_system->fileName(), QStringLiteral("File"));
    QCOMPARE(m_system->imagePath(), System::defaultImagePath());
    QVERIFY(m_system->isFileAutoName());
    // The defaults are stored too, otherwise the old name would return at the next start.
    QCOMPARE(Settings::value(QStringLiteral("system/fileName")).toString(), QStringLiteral("File"));
    // "*RST" resets the instrument itself.
    QVERIFY(sent().isEmpty());
}

// With everything at its default the setters find nothing to change and stay silent. The
// initialized signal still comes once, as a page showing something else has to reload.
void TestSystem::resetAtDefaultsOnlyReloads()
{
    QSignalSpy all(m_system, SIGNAL(storeModeChanged()));
    QSignalSpy names(m_system, &System::fileNameChanged);
    QSignalSpy paths(m_system, &System::filePathChanged);
    QSignalSpy autoName(m_system, &System::imageAutoNameChanged);
    QSignalSpy initialized(m_system, &System::initialized);
    m_system->resetSettings();
    QCOMPARE(all.count() + names.count() + paths.count() + autoName.count(), 0);
    QCOMPARE(initialized.count(), 1);
}

void TestSystem::factoryReset()
{
    m_system->setFileName(QStringLiteral("Kept until the reset"));
    QSignalSpy busy(m_pa, &PowerAnalyzer::busy);
    QSignalSpy initialized(m_system, &System::initialized);
    QElapsedTimer clock;
    // Started before the reset, so the time measured at the end can only be longer than the pause
    // itself.
    clock.start();
    m_system->doReset();
    QCOMPARE(sent(), QByteArray("*RST\n"));
    QCOMPARE(busy.count(), 1);
    QCOMPARE(busy.at(0).at(0).toInt(), 5000);
    // Every worker with kept settings is reset, this one too.
    QCOMPARE(m_system->fileName(), QStringLiteral("File"));
    // The number of re-reads is left open; what counts is that the page is told at least once.
    QVERIFY(initialized.count() >= 1);
    // The spy is created after the reset was requested, so it counts only signals that come from a
    // configuration block.
    QSignalSpy finished(m_system, &System::initFinished);
    // A block during the reset's pause answers a query sent before the
    // reset; the first one after the pause ends it.
    m_system->onConfigUpdated();
    QCOMPARE(finished.count(), 0);
    // Each polling round delivers another block and then looks for the signal, as the comma
    // operator evaluates the left side first. The blocks are ignored until the pause is over, so
    // the loop ends with the first one accepted. The outer parentheses keep the macro from taking
    // the comma as an argument separator.
    QTRY_VERIFY_WITH_TIMEOUT((m_system->onConfigUpdated(), !finished.isEmpty()), 20000);
    QVERIFY(clock.elapsed() >= System::ResetPauseMs);
}

TESMOND_TEST_MAIN(TestSystem)
#include "tst_system.moc"
