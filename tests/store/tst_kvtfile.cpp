#include "support/childprocess.h"
#include "support/testenv.h"
#include "support/withoutoverride.h"

#include "core/settings.h"
#include "store/kvtfile.h"
#include "store/replacingfile.h"

#include "simulator/simkvt.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <QTextCodec>
#include <QtEndian>

#include <atomic>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The files in `folder` once FUSE (where the folder is on it) has let go of
// the names it hid for a moment (.fuse_hidden*: a name unlinked while its
// file was open, removed when the close arrives, after close() returned).
// One that stays is a fault and shows after the wait.
QStringList filesOnceReleased(const QString& folder)
{
    const auto files = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System); };
    const bool released = QTest::qWaitFor(
        [&] { return files().filter(QRegularExpression(QStringLiteral("^\\.fuse_hidden"))).isEmpty(); },
        60000);
    Q_UNUSED(released) // what stays shows in the names
    return files();
}

} // namespace

// Files are made by the simulator's writer from the documented layout, so a
// wrong offset in the reader shows as a wrong value here.
// Converts into `csv` (replacing what is there), its first bytes written in
// one second of the clock and its last in a later one: what a share kept of
// the file while it was written (as sshfs and NFS keep a status for up to a
// minute) then differs from what the share's server holds.
static bool convertAcrossASecond(KvtFile& converter, const QString& csv)
{
    QObject waiting;
    QObject::connect(
        &converter, &KvtFile::progressChanged, &waiting,
        [waited = false](int) mutable {
            // Its first report comes before the text is written.
            const qint64 started = QDateTime::currentSecsSinceEpoch();
            while (!waited && QDateTime::currentSecsSinceEpoch() == started)
                QThread::msleep(5);
            waited = true;
        },
        Qt::DirectConnection);
    return converter.toCsv(csv);
}

class TestKvtFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void formatNumber_data();
    void formatNumber();
    void formatMatchesQtText();
    void openRefuses_data();
    void openRefuses();
    void secondOpenIsRefused();
    void recordBoundsAndCache();
    void truncatedRecordFailsAndLeavesNoCsv();
    void followsTheHeaderOffsets();
    void masking_data();
    void masking();
    void itemValues();
    void blockLayoutGolden_data();
    void blockLayoutGolden();
    void columnLayoutGolden_data();
    void columnLayoutGolden();
    void threadsWriteTheSameText_data();
    void threadsWriteTheSameText();
    void columnNames_data();
    void columnNames();
    void fileWithoutWavesWhileMirroring();
    void rowsMatchTheHeader_data();
    void rowsMatchTheHeader();
    void blockLayoutShape_data();
    void blockLayoutShape();
    void settingsHeaderTexts();
    void versionTextStaysUtf8();
    void onlyRegularFiles_data();
    void onlyRegularFiles();
    void progressAndEmptyFile();
    void failuresReportAndKeepExistingCsv();
    void csvOfAnotherProgramStays_data();
    void csvOfAnotherProgramStays();
    void csvSavedWhileAskedStays_data();
    void csvSavedWhileAskedStays();
    void stopsMidFile_data();
    void stopsMidFile();
    void folderNotWritable();
    void batchIntoANewFolderLeavesOnlyItsCsvs();
    void stampsAndDurations_data();
    void stampsAndDurations();

private:
    QString save(const SimKvt& kvt, const QString& name = QStringLiteral("f.kvt"));
    static KvtFile::Instrument instrument(bool mirroring, const QString& model = QStringLiteral("ZUBForlin"));
    QString convert(KvtFile& reader, const QString& kvtPath, bool* ok = nullptr);
    QTemporaryDir m_dir;
};

void TestKvtFile::init()
{
    TestEnv::clearSettings();
}

QString TestKvtFile::save(const SimKvt& kvt, const QString& name)
{
    const QString path = m_dir.filePath(name);
    [&] { QVERIFY(kvt.save(path)); }();
    return path;
}

KvtFile::Instrument TestKvtFile::instrument(bool mirroring, const QString& model)
{
    KvtFile::Instrument in;
    in.connected = true;
    in.mirroring = mirroring;
    in.threeCard = true;
    in.rawModel = model;
    in.model = QString(model).remove(QStringLiteral("ZUB"));
    in.maxVoltage = mirroring ? 1500 : 1000;
    return in;
}

QString TestKvtFile::convert(KvtFile& reader, const QString& kvtPath, bool* ok)
{
    const QString csv = kvtPath + QStringLiteral(".csv");
    QFile::remove(csv);
    const bool opened = reader.open(kvtPath);
    const bool done = opened && reader.toCsv(csv);
    reader.close();
    if (ok)
        *ok = done;
    QFile f(csv);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void TestKvtFile::formatNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("mathStatus");
    QTest::addColumn<QString>("text");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("half") << 0.5 << 0 << 500 << 0 << "500.0000E-03";
    QTest::newRow("negative") << -1234.5 << 0 << 500 << 0 << "-1.2345E+03";
    QTest::newRow("zero") << 0.0 << 0 << 500 << 0 << "0.0000E+00";
    QTest::newRow("negative zero has no sign") << -0.0 << 0 << 500 << 0 << "0.0000E+00";
    QTest::newRow("upper limit") << 999999990000.0 << 0 << 500 << 0 << "1000.0000E+09";
    QTest::newRow("above upper") << 999999990001.0 << 0 << 500 << 0 << "inf";
    QTest::newRow("lower limit") << -99999990000.0 << 0 << 500 << 0 << "-100.0000E+09";
    QTest::newRow("below lower") << -99999990001.0 << 0 << 500 << 0 << "inf";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 0 << 500 << 0 << "inf";
    QTest::newRow("tiny") << 1e-13 << 0 << 500 << 0 << "0.0000E+00";
    QTest::newRow("tiny negative") << -1e-13 << 0 << 500 << 0 << "-0.0000E+00";
    QTest::newRow("pico") << 2.5e-12 << 0 << 500 << 0 << "2.5000E-12";
    QTest::newRow("micro") << 3e-6 << 0 << 500 << 0 << "3.0000E-06";
    QTest::newRow("kilo") << 12345.0 << 0 << 500 << 0 << "12.3450E+03";
    QTest::newRow("mega") << 2.5e6 << 0 << 500 << 0 << "2.5000E+06";
    QTest::newRow("nan") << nan << 0 << 500 << 0 << "error";
    QTest::newRow("freq below 500 ms floor") << 4.9 << 5 << 500 << 0 << "error";
    QTest::newRow("freq at 500 ms floor") << 5.0 << 5 << 500 << 0 << "5.0000E+00";
    QTest::newRow("freq just below ceiling") << 110049.0 << 12 << 500 << 0 << "110.0490E+03";
    QTest::newRow("freq at ceiling") << 110050.0 << 12 << 500 << 0 << "error";
    QTest::newRow("freq 100 ms floor") << 19.9 << 5 << 100 << 0 << "error";
    QTest::newRow("freq 5 s floor") << 0.4 << 12 << 5000 << 0 << "error";
    QTest::newRow("freq other rate never invalid") << 1.0 << 5 << 50 << 0 << "1.0000E+00";
    QTest::newRow("low value of another item") << 1.0 << 0 << 500 << 0 << "1.0000E+00";
    QTest::newRow("math error") << 1.0 << 28 << 500 << 1 << "error";
    QTest::newRow("math no value") << 1.0 << 28 << 500 << 2 << "------";
    QTest::newRow("math other status") << 1.0 << 28 << 500 << 3 << "1.0000E+00";
    QTest::newRow("status only for math") << 1.0 << 0 << 500 << 1 << "1.0000E+00";
    // Exact ties round away from zero, as Qt writes every other number of
    // the file.
    QTest::newRow("tie") << 230.03125 << 0 << 500 << 0 << "230.0313E+00";
    QTest::newRow("negative tie") << -1.03125 << 0 << 500 << 0 << "-1.0313E+00";
}

void TestKvtFile::formatNumber()
{
    QFETCH(double, value);
    QFETCH(int, item);
    QFETCH(int, rate);
    QFETCH(int, mathStatus);
    QFETCH(QString, text);
    SimKvtShape shape;
    shape.updateRateMs = quint32(rate);
    shape.records = 0;
    KvtFile reader;
    QVERIFY(reader.open(save(SimKvt(shape))));
    reader.setMathStatus(quint32(mathStatus));
    QCOMPARE(reader.formatNumber(value, item), text);
}

// The number text is built without a text conversion for speed; Qt's own
// fixed text with four decimals of the scaled magnitude is the reference it
// must equal, ties and all.
void TestKvtFile::formatMatchesQtText()
{
    SimKvtShape shape;
    shape.records = 0;
    KvtFile reader;
    QVERIFY(reader.open(save(SimKvt(shape))));
    auto reference = [](double v) {
        const double m = double(float(std::fabs(v)));
        static const struct
        {
            double below, scale;
            const char* exp;
        } t[] = {{1e-9, 1e12, "E-12"}, {1e-6, 1e9, "E-09"},  {0.001, 1e6, "E-06"}, {1, 1000, "E-03"},
                 {1000, 1, "E+00"},    {1e6, 0.001, "E+03"}, {1e9, 1e-6, "E+06"},  {1e12, 1e-9, "E+09"}};
        const QString sign = v < 0 ? QStringLiteral("-") : QString();
        if (m < 1e-12)
            return sign + QStringLiteral("0.0000E+00");
        for (const auto& r : t)
            if (m < r.below)
                return sign + QString::number(m * r.scale, 'f', 4) + QLatin1String(r.exp);
        return sign + QString::number(m * 1e-12, 'f', 4) + QStringLiteral("E+12");
    };
    quint64 x = 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 200000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Magnitudes from 1e-14 to 1e11, and exact ties such as 0.00005 steps.
        const double mant = double(x % 10000000) / 10000.0;
        const double v =
            (i % 3 == 0 ? mant / 2 : mant) * std::pow(10.0, int(x >> 40) % 25 - 14) * (x & 1 ? -1 : 1);
        if (v < -99999990000.0 || v > 999999990000.0)
            continue;
        QCOMPARE(reader.formatNumber(v, 0), reference(v));
    }

    // Every value in a file is a float, and its group of decades comes from
    // a table by binary exponent: random bit patterns over the whole finite
    // range, the floats on both sides of every group boundary, and the
    // floats nearest to a rounding tie in every group.
    int checked = 0;
    QStringList wrong;
    auto check = [&](float f) {
        const double v = f;
        if (!std::isfinite(v) || v < -99999990000.0 || v > 999999990000.0)
            return;
        ++checked;
        const QString text = reader.formatNumber(v, 0);
        const QString expected = reference(v);
        if (text != expected && wrong.size() < 5)
            wrong << QStringLiteral("%1: %2, Qt %3").arg(v, 0, 'g', 17).arg(text, expected);
    };
    quint32 y = 0x2545F491u;
    auto next = [&y] {
        y ^= y << 13;
        y ^= y >> 17;
        y ^= y << 5;
        return y;
    };
    for (int i = 0; i < 300000; ++i) {
        const quint32 bits = next();
        float f;
        std::memcpy(&f, &bits, 4);
        check(f);
    }
    const double scales[] = {1e12, 1e9, 1e6, 1000, 1, 0.001, 1e-6, 1e-9};
    for (double bound : {1e-12, 1e-9, 1e-6, 0.001, 1.0, 1000.0, 1e6, 1e9, 1e12}) {
        float f = float(bound);
        for (int k = 0; k < 4; ++k)
            f = std::nextafter(f, 0.0f);
        for (int k = 0; k < 9; ++k, f = std::nextafter(f, 1e30f)) {
            check(f);
            check(-f);
        }
    }
    for (int i = 0; i < 6000; ++i) {
        const double tie = (double(next() % 10000000) + 0.5) / 10000.0;
        for (double scale : scales) {
            const float f = float(tie / scale);
            check(f);
            check(std::nextafter(f, 0.0f));
            check(std::nextafter(f, 1e30f));
        }
    }
    // The exact ties: every odd number of 32nds below 1000 and its neighbours.
    for (int k = 1; k < 32000; k += 2) {
        const float f = float(k) / 32.0f;
        check(f);
        check(-f);
        check(std::nextafter(f, 0.0f));
        check(std::nextafter(f, 1e30f));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));
    QVERIFY(checked > 200000);
}

void TestKvtFile::openRefuses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    SimKvtShape shape;
    shape.records = 1;
    const QByteArray good = SimKvt(shape).bytes();
    QByteArray wrongMagic = good;
    wrongMagic[1] = 'K';
    SimKvt farSettings(shape);
    farSettings.setHeaderWord(12, quint32(good.size() + 10));
    QTest::newRow("59 bytes") << good.left(59) << "damaged";
    QTest::newRow("60 bytes, other magic") << wrongMagic.left(60) << "not a KVT file";
    QTest::newRow("settings beyond the end") << farSettings.bytes() << "settings block is missing";
    QTest::newRow("settings cut short") << good.left(60 + 300) << "settings block is missing";
    QTest::newRow("last record cut short") << good.left(good.size() - 1) << "fewer records than its header";
    SimKvt negative(shape);
    negative.setHeaderWord(8, quint32(-5));
    QTest::newRow("negative record count") << negative.bytes() << "record count is negative";
    SimKvt huge(shape);
    huge.setHeaderWord(8, 0x7fffffff);
    QTest::newRow("huge record count") << huge.bytes() << "fewer records than its header";
    SimKvt overlapping(shape);
    overlapping.setHeaderWord(20, 100);
    overlapping.setHeaderWord(8, 2);
    QTest::newRow("overlapping records") << overlapping.bytes() << "shorter than their content";
}

void TestKvtFile::openRefuses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    const QString path = m_dir.filePath(QStringLiteral("bad.kvt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    KvtFile reader;
    QVERIFY(!reader.open(path));
    QVERIFY2(reader.errorString().contains(why), qPrintable(reader.errorString()));
    QVERIFY(!reader.isOpen());
    QVERIFY(!reader.record(0));
    QVERIFY(!reader.open(m_dir.filePath(QStringLiteral("missing.kvt"))));
}

void TestKvtFile::secondOpenIsRefused()
{
    SimKvtShape shape;
    const QString a = save(SimKvt(shape), QStringLiteral("a.kvt"));
    const QString b = save(SimKvt(shape), QStringLiteral("b.kvt"));
    KvtFile reader;
    QVERIFY(reader.open(a));
    QVERIFY(!reader.open(b));
    QCOMPARE(reader.fileName(), a);
    QVERIFY(reader.record(0));
    reader.close();
    QVERIFY(reader.open(b));
}

void TestKvtFile::recordBoundsAndCache()
{
    SimKvtShape shape;
    shape.records = 3;
    SimKvt kvt(shape);
    const QString path = save(kvt);
    KvtFile reader;
    reader.setInstrument(instrument(false));
    QVERIFY(reader.open(path));
    QVERIFY(!reader.record(-1));
    QVERIFY(!reader.record(3));
    const KvtRecord* last = reader.record(2);
    QVERIFY(last);
    QCOMPARE(last->stampMs, SimKvt::stampMs(shape, 2));
    // A second fetch of the same record comes from the cache: cut the file
    // behind the reader's back and the cached record is still there, while
    // any other record now fails.
    QVERIFY(QFile::resize(path, kvt.recordOffset(1)));
    QCOMPARE(reader.record(2), last);
    QVERIFY(!reader.record(1));
    QVERIFY(reader.errorString().contains(QStringLiteral("record 2")));
}

void TestKvtFile::truncatedRecordFailsAndLeavesNoCsv()
{
    SimKvtShape shape;
    shape.records = 4;
    SimKvt kvt(shape);
    kvt.truncate(kvt.recordOffset(3) + 100);
    const QString path = save(kvt);
    KvtFile reader;
    reader.setInstrument(instrument(false));
    bool ok = true;
    const QString csv = convert(reader, path, &ok);
    QVERIFY(!ok);
    QVERIFY(csv.isEmpty());
    QVERIFY(!QFile::exists(path + QStringLiteral(".csv")));
    // Nothing but the two files: no temporary left behind either.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).filter(QStringLiteral("f.kvt")).size(), 1);
}

void TestKvtFile::followsTheHeaderOffsets()
{
    SimKvtShape shape;
    shape.gap = 37; // unused bytes between the blocks and inside each record
    shape.records = 2;
    KvtFile reader;
    reader.setInstrument(instrument(false));
    QVERIFY(reader.open(save(SimKvt(shape))));
    const KvtRecord* r = reader.record(1);
    QVERIFY(r);
    QCOMPARE(r->basicFloat(0, 0), SimKvt::basicValue(1, 0, 0));
    QCOMPARE(r->stampMs, SimKvt::stampMs(shape, 1));
    QCOMPARE(reader.settingsWord(0x020), 500u);
}

void TestKvtFile::masking_data()
{
    QTest::addColumn<int>("crest");
    QTest::addColumn<float>("lambda");
    QTest::addColumn<float>("urms");
    QTest::addColumn<float>("irms");
    QTest::addColumn<bool>("masked");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Element 1's ranges: 150 V and 5 A; crest factor 3 gives thresholds
    // of 0.45 V and 0.015 A for every element.
    QTest::newRow("valid") << 3 << 0.9f << 10.0f << 1.0f << false;
    QTest::newRow("lambda 2 kept") << 3 << 2.0f << 10.0f << 1.0f << false;
    QTest::newRow("lambda -2 kept") << 3 << -2.0f << 10.0f << 1.0f << false;
    QTest::newRow("lambda above 2") << 3 << 2.01f << 10.0f << 1.0f << true;
    QTest::newRow("lambda below -2") << 3 << -2.01f << 10.0f << 1.0f << true;
    QTest::newRow("lambda nan") << 3 << nan << 10.0f << 1.0f << true;
    QTest::newRow("urms below threshold") << 3 << 0.9f << 0.44f << 1.0f << true;
    QTest::newRow("urms at threshold kept")
        << 3 << 0.9f << float(double(150.0f) * 0.001 * 3) << 1.0f << false;
    QTest::newRow("irms below threshold") << 3 << 0.9f << 10.0f << 0.01f << true;
    QTest::newRow("nan urms alone kept") << 3 << 0.9f << nan << 1.0f << false;
    QTest::newRow("crest 0: small values kept") << 0 << 0.9f << 0.0001f << 0.0f << false;
}

void TestKvtFile::masking()
{
    QFETCH(int, crest);
    QFETCH(float, lambda);
    QFETCH(float, urms);
    QFETCH(float, irms);
    QFETCH(bool, masked);
    SimKvtShape shape;
    shape.records = 1;
    shape.crestFactor = crest;
    SimKvt kvt(shape);
    // Element 2 is tested against element 1's ranges.
    kvt.setBasic(0, 1, 28, lambda);
    kvt.setBasic(0, 1, 0, urms);
    kvt.setBasic(0, 1, 12, irms);
    KvtFile reader;
    reader.setInstrument(instrument(false));
    QVERIFY(reader.open(save(kvt)));
    const KvtRecord* r = reader.record(0);
    QVERIFY(r);
    QCOMPARE(std::isnan(r->basicFloat(1, 28)), masked);
    QCOMPARE(std::isnan(r->basicFloat(1, 27)), masked);
    QVERIFY(!std::isnan(r->basicFloat(0, 28)));
    if (masked) {
        QCOMPARE(r->basic[1][28], 0xFFC00000u);
        QCOMPARE(reader.formatNumber(r->basicFloat(1, 28), 0), QStringLiteral("error"));
    }
}

void TestKvtFile::itemValues()
{
    SimKvtShape shape;
    shape.records = 2;
    shape.waves = true;
    KvtFile reader;
    reader.setInstrument(instrument(true));
    QVERIFY(reader.open(save(SimKvt(shape))));
    const KvtRecord* r = reader.record(1);
    QVERIFY(r);
    QCOMPARE(reader.itemValue(r, 0, 0, 0), SimKvt::basicValue(1, 0, 0));   // Urms
    QCOMPARE(reader.itemValue(r, 1, 15, 0), SimKvt::basicValue(1, 1, 26)); // S
    QCOMPARE(reader.itemValue(r, 2, 16, 0), SimKvt::basicValue(1, 2, 25)); // Q
    QCOMPARE(reader.itemValue(r, 3, 7, 0), SimKvt::basicValue(1, 3, 12));  // Σ Irms
    QCOMPARE(reader.itemValue(r, 5, 7, 0), SimKvt::basicValue(1, 3, 12));  // any element above 3 is Σ
    QCOMPARE(reader.itemValue64(r, 1, 21, 0), SimKvt::integrationMs(1, 1));
    QCOMPARE(reader.itemValue(r, 0, 28, 0), SimKvt::mathValue(1));
    QCOMPARE(reader.itemValue(r, 2, 29, 3), SimKvt::harmonicValue(1, 2, 3, 2));  // U(3)
    QCOMPARE(reader.itemValue(r, 0, 33, 4), SimKvt::harmonicValue(1, 0, 4, 15)); // Q(4)
    QCOMPARE(reader.itemValue(r, 0, 40, 2), SimKvt::harmonicValue(1, 0, 2, 19)); // Phdf(2)
    QCOMPARE(reader.itemValue(r, 1, 41, 7), 4.25f);                              // Uthd
    QCOMPARE(reader.itemValue(r, 3, 42, 0), 10.5f);                              // Σ Ithd
    QCOMPARE(reader.itemValue(r, 0, 43, 0), 0.01f + 1.0f);                       // ∆U1: float 0
    QCOMPARE(reader.itemValue(r, 2, 50, 0), 0.17f + 1.0f);                       // ∆Urms∑: float 16
    QCOMPARE(reader.itemValue(r, 0, 55, 0), 0.04f + 1.0f);                       // ∆I: float 3
    QCOMPARE(reader.itemValue(r, 0, 59, 0), 0.20f + 1.0f);                       // ∆P∑: float 19
    QVERIFY(std::isnan(reader.itemValue(r, 0, 60, 0)));
    QVERIFY(std::isnan(reader.itemValue(r, 0, 29, 102))); // outside the rows
    QCOMPARE(r->waveCount(0), 8);
    QCOMPARE(r->wave[2].voltage[2 * 3], 0.5f * 3 + 2);
}

// The golden files hold whatever thread count formats them: with one, the
// calling thread does everything; with several, each record is a batch of
// its own on some worker and the writer puts them back in order.
static void threadRows()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("perBatch");
    QTest::newRow("one thread") << 1 << 0;
    QTest::newRow("three threads, a record per batch") << 3 << 1;
}

void TestKvtFile::blockLayoutGolden_data()
{
    threadRows();
}

// A small file whose every line was checked by hand against the layout.
void TestKvtFile::blockLayoutGolden()
{
    QFETCH(int, threads);
    QFETCH(int, perBatch);
    SimKvtShape shape;
    shape.elementMask = 0x1;
    shape.sigma = true;
    shape.harmonicRows = 4;
    shape.records = 2;
    SimKvt kvt(shape);
    kvt.setMathStatus(1, 2.0f); // second record: MATH has no value
    KvtFile reader;
    reader.setParallelism(threads, perBatch);
    reader.setInstrument(instrument(false, QStringLiteral("ZUBCorvane")));
    bool ok = false;
    const QString csv = convert(reader, save(kvt), &ok);
    QVERIFY(ok);
    QFile golden(TestEnv::sourceDir() + QStringLiteral("/tests/store/golden/block_small.csv"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QCOMPARE(csv, QString::fromUtf8(golden.readAll()));
}

void TestKvtFile::columnLayoutGolden_data()
{
    threadRows();
}

void TestKvtFile::columnLayoutGolden()
{
    QFETCH(int, threads);
    QFETCH(int, perBatch);
    SimKvtShape shape;
    shape.elementMask = 0x3;
    shape.sigma = true;
    shape.harmonicRows = 5;
    shape.records = 2;
    shape.waves = true;
    shape.waveCount = 3;
    SimKvt kvt(shape);
    Settings::setValue(
        QStringLiteral("Element0/Store/BaiscMask"),
        QString::number((1ULL << 0) | (1ULL << 7) | (1ULL << 21) | (1ULL << 28) | (1ULL << 34)));
    Settings::setValue(QStringLiteral("Element1/Store/BaiscMask"),
                       QString::number((1ULL << 29) | (1ULL << 36) | (1ULL << 41)));
    Settings::setValue(QStringLiteral("Element3/Store/BaiscMask"),
                       QString::number((1ULL << 14) | (1ULL << 43) | (1ULL << 54)));
    Settings::setValue(QStringLiteral("Element0/Store/WaveMask"), 1);
    KvtFile reader;
    reader.setParallelism(threads, perBatch);
    reader.setInstrument(instrument(true));
    bool ok = false;
    const QString csv = convert(reader, save(kvt), &ok);
    QVERIFY(ok);
    QFile golden(TestEnv::sourceDir() + QStringLiteral("/tests/store/golden/column_small.csv"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QCOMPARE(csv, QString::fromUtf8(golden.readAll()));
}

void TestKvtFile::columnNames_data()
{
    QTest::addColumn<int>("element");
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("waveMask");
    QTest::addColumn<QString>("names");
    QTest::newRow("Urms and Irms") << 0 << QList<int>{0, 7} << 5 << 0 << "Urms-1[V],Irms-1[A],";
    QTest::newRow("math never") << 0 << QList<int>{28} << 5 << 0 << "";
    QTest::newRow("delta of sigma") << 3 << QList<int>{43, 54} << 5 << 0 << "∆U1,∆Umn∑,";
    QTest::newRow("U(*) N=5") << 1 << QList<int>{29} << 5 << 0
                              << "U(DC)-2[V],U(Total)-2[V],U(1)-2[V],U(2)-2[V],U(3)-2[V],";
    QTest::newRow("lambda N=5") << 0 << QList<int>{34} << 5 << 0
                                << "λ(1)-1,λ(DC)-1,λ(Total)-1,λ(1)-1,λ(2)-1,λ(3)-1,";
    QTest::newRow("lambda N=2") << 0 << QList<int>{34} << 2 << 0 << "λ(DC)-1,λ(Total)-1,";
    QTest::newRow("phiU N=3") << 0 << QList<int>{36} << 3 << 0 << "";
    QTest::newRow("phiU N=5") << 0 << QList<int>{36} << 5 << 0 << "φU(2)-1[°],φU(3)-1[°],";
    QTest::newRow("Uhdf no total") << 0 << QList<int>{38} << 4 << 0 << "Uhdf(DC)-1,Uhdf(1)-1,Uhdf(2)-1,";
    QTest::newRow("thd") << 3 << QList<int>{41, 42} << 4 << 0 << "Uthd-∑[%],Ithd-∑[%],";
    QTest::newRow("voltage wave") << 0 << QList<int>{} << 5 << 1
                                  << "1:UMax-1,1:UMax-2,1:UMax-3,1:UMin-1,1:UMin-2,1:UMin-3,";
    QTest::newRow("current wave") << 1 << QList<int>{} << 5 << 2
                                  << "2:IMax-1,2:IMax-2,2:IMax-3,2:IMin-1,2:IMin-2,2:IMin-3,";
}

void TestKvtFile::columnNames()
{
    QFETCH(int, element);
    QFETCH(QList<int>, items);
    QFETCH(int, rows);
    QFETCH(int, waveMask);
    QFETCH(QString, names);
    SimKvtShape shape;
    shape.harmonicRows = rows;
    shape.records = 1;
    shape.waves = true;
    shape.waveCount = 3;
    quint64 mask = 0;
    for (int i : items)
        mask |= 1ULL << i;
    Settings::setValue(QStringLiteral("Element%1/Store/BaiscMask").arg(element), QString::number(mask));
    if (element < 3)
        Settings::setValue(QStringLiteral("Element%1/Store/WaveMask").arg(element), waveMask);
    KvtFile reader;
    reader.setInstrument(instrument(true));
    bool ok = false;
    const QString csv = convert(reader, save(SimKvt(shape)), &ok);
    QVERIFY(ok);
    const QStringList lines = csv.split(QLatin1Char('\n'));
    const int at = lines.indexOf(QRegularExpression(QStringLiteral("^Store No\\.,Date,Time,.*")));
    QVERIFY(at > 0);
    QCOMPARE(lines.at(at), QStringLiteral("Store No.,Date,Time,") + names);
    const int cells = names.count(QLatin1Char(','));
    QCOMPARE(lines.at(at + 1).count(QLatin1Char(',')), 3 + cells);
}

// A file stored without wave blocks, read while a display-mirroring model is
// connected: no wave columns, every record still read from its own place,
// and the delta values, which are stored with the waves, are cells of a
// value not there rather than zeros.
void TestKvtFile::fileWithoutWavesWhileMirroring()
{
    SimKvtShape withWaves;
    withWaves.records = 1;
    withWaves.waves = true;
    withWaves.waveCount = 2;
    SimKvtShape plain;
    plain.records = 3;
    Settings::setValue(QStringLiteral("Element0/Store/BaiscMask"), QStringLiteral("1"));
    Settings::setValue(QStringLiteral("Element0/Store/WaveMask"), 1);
    Settings::setValue(QStringLiteral("Element3/Store/BaiscMask"),
                       QString::number((quint64(1) << 43) | (quint64(1) << 55)));
    KvtFile reader;
    bool ok = false;
    reader.setInstrument(instrument(true));
    const QStringList waved =
        convert(reader, save(SimKvt(withWaves), QStringLiteral("w.kvt")), &ok).split(QLatin1Char('\n'));
    QVERIFY(ok);
    const int names =
        waved.indexOf(QStringLiteral("Store No.,Date,Time,Urms-1[V],1:UMax-1,1:UMax-2,1:UMin-1,1:UMin-2,"
                                     "∆U1,∆I,"));
    QVERIFY(names > 0);
    QVERIFY2(waved.at(names + 1).endsWith(QStringLiteral(",10.0000E-03,40.0000E-03,")),
             qPrintable(waved.at(names + 1)));
    reader.setInstrument(instrument(true));
    const QStringList lines =
        convert(reader, save(SimKvt(plain), QStringLiteral("p.kvt")), &ok).split(QLatin1Char('\n'));
    QVERIFY(ok);
    const int at = lines.indexOf(QStringLiteral("Store No.,Date,Time,Urms-1[V],∆U1,∆I,"));
    QVERIFY(at > 0);
    QCOMPARE(lines.at(at + 3), QStringLiteral("3,2026-01-01,00:00:01 000,10.5000E+00,------,------,"));
}

void TestKvtFile::rowsMatchTheHeader_data()
{
    QTest::addColumn<uint>("elementMask");
    QTest::addColumn<bool>("sigma");
    QTest::addColumn<bool>("harmonics");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("waveCount");
    QTest::newRow("one element") << 1u << false << false << 3 << 8;
    QTest::newRow("three and sigma, harmonics") << 7u << true << true << 4 << 8;
    QTest::newRow("elements 1 and 3") << 5u << true << true << 2 << 1500;
    QTest::newRow("no wave samples") << 2u << false << true << 2 << 0;
    QTest::newRow("too many wave samples") << 2u << false << true << 2 << 1501;
    QTest::newRow("empty") << 7u << true << true << 0 << 8;
}

void TestKvtFile::rowsMatchTheHeader()
{
    QFETCH(uint, elementMask);
    QFETCH(bool, sigma);
    QFETCH(bool, harmonics);
    QFETCH(int, records);
    QFETCH(int, waveCount);
    SimKvtShape shape;
    shape.elementMask = elementMask;
    shape.sigma = sigma;
    shape.harmonics = harmonics;
    shape.records = records;
    shape.waves = true;
    shape.waveCount = waveCount;
    for (int j = 0; j < 4; ++j)
        Settings::setValue(QStringLiteral("Element%1/Store/BaiscMask").arg(j), QString::number(~0ULL));
    for (int j = 0; j < 3; ++j)
        Settings::setValue(QStringLiteral("Element%1/Store/WaveMask").arg(j), 3);
    KvtFile reader;
    reader.setInstrument(instrument(true));
    bool ok = false;
    const QStringList lines = convert(reader, save(SimKvt(shape)), &ok).split(QLatin1Char('\n'));
    QVERIFY(ok);
    const int at = lines.indexOf(QRegularExpression(QStringLiteral("^Store No\\.,Date,Time,.*")));
    QVERIFY(at > 0);
    const int columns = lines.at(at).count(QLatin1Char(','));
    for (int n = 0; n < records; ++n) {
        const QString row = lines.at(at + 1 + n);
        QVERIFY2(row.startsWith(QString::number(n + 1) + QLatin1Char(',')), qPrintable(row.left(40)));
        QCOMPARE(row.count(QLatin1Char(',')), columns);
        QVERIFY(!row.contains(QLatin1String("error")));
    }
    QCOMPARE(lines.size(), at + 1 + records + 1); // the last line end leaves one empty piece
}

void TestKvtFile::blockLayoutShape_data()
{
    QTest::addColumn<uint>("elementMask");
    QTest::addColumn<bool>("sigma");
    QTest::addColumn<bool>("harmonics");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("basicRows");
    QTest::addColumn<int>("tables");
    QTest::newRow("three and sigma with harmonics") << 7u << true << true << 12 << 4 << 4;
    QTest::newRow("one, no sigma, no harmonics") << 1u << false << false << 12 << 1 << 0;
    QTest::newRow("invalid row count") << 3u << true << true << 103 << 3 << 0;
    QTest::newRow("two rows") << 2u << false << true << 2 << 1 << 1;
    QTest::newRow("one row") << 1u << true << true << 1 << 2 << 2;
}

void TestKvtFile::blockLayoutShape()
{
    QFETCH(uint, elementMask);
    QFETCH(bool, sigma);
    QFETCH(bool, harmonics);
    QFETCH(int, rows);
    QFETCH(int, basicRows);
    QFETCH(int, tables);
    SimKvtShape shape;
    shape.elementMask = elementMask;
    shape.sigma = sigma;
    shape.harmonics = harmonics;
    shape.harmonicRows = rows;
    shape.records = 3;
    KvtFile reader;
    reader.setInstrument(instrument(false, QStringLiteral("ZUBArvex")));
    bool ok = false;
    const QString csv = convert(reader, save(SimKvt(shape)), &ok);
    QVERIFY(ok);
    QCOMPARE(csv.count(QStringLiteral("\nStore No.:")), 3);
    QCOMPARE(csv.count(QStringLiteral("<Basic Data>")), 3);
    const int elementRows = csv.count(QRegularExpression(QStringLiteral("\nE[123],")));
    const int sumRows = csv.count(QStringLiteral("\nWiringGroup,"));
    QCOMPARE(elementRows + sumRows, 3 * basicRows);
    QCOMPARE(csv.count(QStringLiteral("Order,DC,")), 3 * tables);
    if (harmonics && rows > 102)
        QCOMPARE(csv.count(QStringLiteral("has no valid harmonic data")), 3 * basicRows);
    if (sigma)
        QVERIFY(csv.contains(
            QStringLiteral("------,------,------,------,------,------,------,------,------,------,")));
    if (rows == 2 && harmonics)
        QVERIFY(csv.contains(QStringLiteral("Order,DC,Total\n")));
    // Each row of a harmonic table has a cell for each of the block's rows
    // and no more.
    const QRegularExpression tableRow(
        QStringLiteral("^[A-Za-z]+\\(\\*\\)(\\[[^]]*\\])?\\((1|2|3|Σ)\\)(,.*)$"));
    int checkedRows = 0;
    for (const QString& line : csv.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = tableRow.match(line);
        if (!m.hasMatch())
            continue;
        ++checkedRows;
        QVERIFY2(m.captured(3).count(QLatin1Char(',')) == rows, qPrintable(line));
    }
    QCOMPARE(checkedRows, 3 * (tables == 0 ? 0 : (elementRows / 3) * 12 + (sigma ? 6 : 0)));
    if (rows == 1) {
        QVERIFY(csv.contains(QStringLiteral("\nLambda(*)(1),------\n")));
        QVERIFY(csv.contains(QStringLiteral("\nPhi(*)[deg](1),------\n")));
        QVERIFY(csv.contains(QStringLiteral("\nLambda(*)(Σ),------\n")));
    }
}

void TestKvtFile::settingsHeaderTexts()
{
    SimKvtShape shape;
    shape.extSensorFlag = true;
    shape.records = 1;
    shape.crestFactor = 0;
    SimKvt kvt(shape);
    kvt.setSettingsWord(0x050 + 16 * 2, 0); // element 3: no range set
    KvtFile reader;
    reader.setInstrument(instrument(false, QStringLiteral("ZUBDulmeth-3")));
    bool ok = false;
    const QString csv = convert(reader, save(kvt), &ok);
    QVERIFY(ok);
    const QStringList expected = {"Model,ZUBDulmeth-3",
                                  "Version,V1.02.003",
                                  "Date,2026-01-01",
                                  "Time,00:00:00",
                                  "",
                                  "<Settings>",
                                  "Element,E1,E2,E3,",
                                  "Wiring,3P4W,3P4W,3P4W,",
                                  "Module,1000V/5A/1000V,1000V/5A/1000V,1000V/5A/1000V,",
                                  "Voltage Range,150V(Auto),1.5V,0V,",
                                  "Current Range,5A,2.5A(Auto),0V(E),",
                                  "Sensor Ratio,OFF,OFF,100.0000,",
                                  "Scaling,OFF,ON,OFF,",
                                  "Vt Ratio,1,1,1,",
                                  "Ct Ratio,2.5,2.5,2.5,",
                                  "SF Ratio,1,1,1,",
                                  "Sync Source,Volt,Curr,Volt,",
                                  "Line Filter,OFF,ON,OFF,",
                                  "Freq Filter,ON,OFF,OFF,",
                                  "Average,ON Liner:8,ON Liner:8,ON Liner:8,",
                                  "Mode,RMS,RMS,RMS,",
                                  "Math,EFFI,EFFI,EFFI,",
                                  "Update Rate,500ms,500ms,500ms,",
                                  "Integ Mode,Normal,Normal,Normal,",
                                  "Resolution,5,5,5,",
                                  "Crest Factor,6A,6A,6A,",
                                  "Zero,ON,ON,ON,",
                                  "",
                                  "<Harmonics Settings>",
                                  "Element,E1,E2,E3,",
                                  "Harm Order,50,50,50,",
                                  "Harm THD,CSA,IEC,CSA,",
                                  "Harm Display,ON,ON,ON,",
                                  ""};
    const QStringList lines = csv.split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(0, expected.size()), expected);
}

// The instrument's version text is ASCII; bytes beyond it do not make the
// CSV invalid UTF-8.
void TestKvtFile::versionTextStaysUtf8()
{
    SimKvtShape shape;
    shape.records = 1;
    SimKvt kvt(shape);
    kvt.setSettingsWord(0x004, qFromLittleEndian<quint32>("V1.\xB5"));
    kvt.setSettingsWord(0x008, qFromLittleEndian<quint32>("\xFF\xC3x\0"));
    KvtFile reader;
    reader.setInstrument(instrument(false));
    const QString path = save(kvt);
    QVERIFY(reader.open(path));
    const QString csvPath = m_dir.filePath(QStringLiteral("version.csv"));
    QVERIFY(reader.toCsv(csvPath));
    reader.close();
    QFile f(csvPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.contains("\nVersion,V1.???x\n"));
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    QCOMPARE(state.invalidChars, 0);
}

void TestKvtFile::onlyRegularFiles_data()
{
    QTest::addColumn<QString>("input");  // what the KVT file given is
    QTest::addColumn<QString>("target"); // what the CSV's name already is
    QTest::addColumn<QString>("why");
    QTest::newRow("fifo as input") << "fifo"
                                   << "none"
                                   << "not a regular file";
    QTest::newRow("fifo as target") << "file"
                                    << "fifo"
                                    << "not a regular file";
    QTest::newRow("device as target") << "file"
                                      << "device"
                                      << "not a regular file";
    QTest::newRow("link to the input as target") << "file"
                                                 << "link to input"
                                                 << "the file being converted";
    QTest::newRow("other name of the input as target") << "file"
                                                       << "hard link to input"
                                                       << "the file being converted";
}

// Only a regular file is converted, only into a regular file, and never onto
// itself: everything stays as it was, and the reason is told at once.
void TestKvtFile::onlyRegularFiles()
{
    QFETCH(QString, input);
    QFETCH(QString, target);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString kvtPath = dir.filePath(QStringLiteral("in.kvt"));
    const QString csvPath = dir.filePath(QStringLiteral("in.csv"));
    SimKvtShape shape;
    shape.records = 2;
    const QByteArray kvtBytes = SimKvt(shape).bytes();
    if (input == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(kvtPath).constData(), 0600), 0);
    else
        QVERIFY(SimKvt(shape).save(kvtPath));
    const QByteArray csvName = QFile::encodeName(csvPath);
    if (target == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(csvName.constData(), 0600), 0);
    } else if (target == QLatin1String("device")) {
        if (mknod(csvName.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            QSKIP("no device node can be made here");
    } else if (target == QLatin1String("link to input")) {
        QVERIFY(QFile::link(kvtPath, csvPath));
    } else if (target == QLatin1String("hard link to input")) {
        if (link(QFile::encodeName(kvtPath).constData(), csvName.constData()) != 0 &&
            (errno == EPERM || errno == ENOSYS))
            QSKIP("no second name of a file can be made on this file system");
        QCOMPARE(access(csvName.constData(), F_OK), 0);
    }
    struct stat before;
    QCOMPARE(lstat(csvName.constData(), &before), target == QLatin1String("none") ? -1 : 0);

    KvtFile reader;
    reader.setInstrument(instrument(false));
    // Run where a conversion that waits for good cannot hold the test: a
    // writer that comes and goes ends such a wait.
    std::atomic<int> state{0};
    bool ok = false;
    QString error;
    std::thread run([&] {
        ok = reader.open(kvtPath) && reader.toCsv(csvPath);
        error = reader.errorString();
        reader.close();
        state = 1;
    });
    const bool returned = QTest::qWaitFor([&] { return state.load() != 0; }, 10000);
    if (!returned) {
        for (const QString& fifo : {kvtPath, csvPath}) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    }
    run.join();
    QVERIFY2(returned, "the conversion waited on a file that is no regular file");
    QVERIFY(!ok);
    QVERIFY2(error.contains(why), qPrintable(error));
    struct stat after;
    QCOMPARE(lstat(csvName.constData(), &after), target == QLatin1String("none") ? -1 : 0);
    if (target != QLatin1String("none")) {
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
    }
    if (input == QLatin1String("file")) {
        QFile in(kvtPath);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QVERIFY(in.readAll() == kvtBytes);
    }
    QVERIFY(QDir(dir.path())
                .entryList(QDir::Hidden | QDir::Files | QDir::System)
                .filter(QStringLiteral(".in.csv."))
                .isEmpty());
}

void TestKvtFile::progressAndEmptyFile()
{
    SimKvtShape shape;
    shape.records = 4;
    KvtFile reader;
    reader.setInstrument(instrument(false));
    QSignalSpy progress(&reader, &KvtFile::progressChanged);
    bool ok = false;
    convert(reader, save(SimKvt(shape)), &ok);
    QVERIFY(ok);
    QList<int> values;
    for (const auto& args : progress)
        values << args.at(0).toInt();
    QCOMPARE(values, (QList<int>{0, 0, 25, 50, 75, 100}));

    shape.records = 0;
    progress.clear();
    reader.setInstrument(instrument(true));
    const QString csv = convert(reader, save(SimKvt(shape), QStringLiteral("empty.kvt")), &ok);
    QVERIFY(ok);
    QVERIFY(csv.endsWith(QStringLiteral("\n\n\nStore No.,Date,Time,\n")));
    QCOMPARE(progress.size(), 2);
}

void TestKvtFile::failuresReportAndKeepExistingCsv()
{
    KvtFile reader;
    QVERIFY(!reader.toCsv(m_dir.filePath(QStringLiteral("x.csv"))));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.csv"))));

    SimKvtShape shape;
    QVERIFY(reader.open(save(SimKvt(shape))));
    QVERIFY(!reader.toCsv(m_dir.filePath(QStringLiteral("no/such/folder/x.csv"))));
    QVERIFY(!reader.errorString().isEmpty());
    reader.close();

    // A damaged file converted over an existing CSV leaves that CSV as it was.
    SimKvt damaged(shape);
    damaged.truncate(damaged.recordOffset(1) + 10);
    const QString path = save(damaged, QStringLiteral("d.kvt"));
    const QString csv = path + QStringLiteral(".csv");
    QFile existing(csv);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep me\n");
    existing.close();
    reader.setInstrument(instrument(false));
    QVERIFY(!(reader.open(path) && reader.toCsv(csv)));
    reader.close();
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep me\n"));
}

void TestKvtFile::csvOfAnotherProgramStays_data()
{
    QTest::addColumn<bool>("existing"); // a CSV there when the conversion starts
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("error"); // empty: converted
    QTest::newRow("saved under the free name") << false << "create"
                                               << "was created by another program";
    QTest::newRow("put in the existing one's place") << true << "replace"
                                                     << "was changed by another program";
    // Not the file agreed to any more: the other program's edit stays.
    QTest::newRow("existing one edited in place") << true << "rewrite"
                                                  << "was changed by another program";
}

// Another program saves a CSV of its own under the name while the
// conversion runs: the conversion replaces only the file that was there
// when it started, and says why it stopped.
void TestKvtFile::csvOfAnotherProgramStays()
{
    QFETCH(bool, existing);
    QFETCH(QString, meanwhile);
    QFETCH(QString, error);
    const QString path = save(SimKvt(SimKvtShape()), QStringLiteral("DATA.kvt"));
    const QString csv = m_dir.filePath(QStringLiteral("DATA.csv"));
    QFile::remove(csv);
    auto put = [](const QString& to, const QByteArray& text) {
        QFile f(to);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    if (existing)
        put(csv, "old\n");
    KvtFile reader;
    reader.setInstrument(instrument(false));
    // Once, as the conversion starts.
    bool converting = false;
    // The recording's context: gone before what it records into.
    QObject recording;
    connect(
        &reader, &KvtFile::progressChanged, &recording,
        [&](int) {
            if (!converting)
                return;
            converting = false;
            if (meanwhile == QLatin1String("replace")) {
                put(csv + QStringLiteral(".tmp"), "theirs\n");
                QCOMPARE(std::rename(qPrintable(csv + QStringLiteral(".tmp")), qPrintable(csv)), 0);
            } else {
                put(csv, "theirs\n");
            }
        },
        Qt::DirectConnection);
    QVERIFY(reader.open(path));
    converting = true;
    const bool ok = reader.toCsv(csv);
    reader.close();
    QCOMPARE(ok, error.isEmpty());
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    if (ok) {
        QVERIFY(content.startsWith("Model,"));
    } else {
        QCOMPARE(content, QByteArray("theirs\n"));
        QVERIFY2(reader.errorString().startsWith(csv + QLatin1Char(' ') + error),
                 qPrintable(reader.errorString()));
    }
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*DATA*")}, QDir::Files | QDir::Hidden),
             (QStringList{"DATA.csv", "DATA.kvt"}));
}

void TestKvtFile::csvSavedWhileAskedStays_data()
{
    QTest::addColumn<QString>("meanwhile"); // what another program does while the question is open
    QTest::addColumn<bool>("atOnce");       // as the question shows, before its file is sampled
    QTest::addColumn<QString>("error");     // empty: converted
    const QString asked = QStringLiteral("was changed by another program while the question was open");
    QTest::newRow("nothing") << QString() << false << QString();
    QTest::newRow("saved and renamed over at once") << "save" << true << asked;
    QTest::newRow("saved and renamed over later") << "save" << false << asked;
    QTest::newRow("saved with the asked size and times, at once") << "copy" << true << asked;
    QTest::newRow("saved with the asked size and times, later") << "copy" << false << asked;
    QTest::newRow("deleted") << "delete" << false << QString();
    // This program's own conversion right before: what the system kept of
    // the file from before its last bytes and its rename is no change.
    QTest::newRow("converted just before") << "converted" << true << QString();
    // And longer before than any few seconds, where a share keeps a status
    // as long as a mount may (run on such a layer only: it waits).
    QTest::newRow("converted a while before") << "converted long ago" << true << QString();
    // By an earlier start of the program, whose memory went with it: what
    // the share keeps outlives a run.
    QTest::newRow("converted by an earlier start") << "converted by another process" << true << QString();
    // What changes the file's status but not its content is no change.
    QTest::newRow("rights changed") << "chmod" << false << QString();
    QTest::newRow("a sync client's tag set") << "xattr" << false << QString();
    QTest::newRow("read (access time moved)") << "atime" << false << QString();
    QTest::newRow("backed up, times put back") << "times back" << false << QString();
    QTest::newRow("a link made and removed") << "link" << false << QString();
    // Unless the answer came before its whole content was read (a large
    // file on a share far away): nothing then tells it from an edit.
    QTest::newRow("rights changed, answered before the content was read")
        << "chmod, answered first" << false << asked;
    // What changes its content is.
    QTest::newRow("edited in place") << "edit" << false << asked;
    // Only the change time tells this from a change of rights: the whole
    // content does.
    QTest::newRow("edited in its middle, times put back") << "edit middle, times back" << false << asked;
    QTest::newRow("edited in its middle, times put back, at once") << "edit middle, times back" << true << asked;
    QTest::newRow("truncated") << "truncate" << false << asked;
    // Times from before the question (a server's clock behind, cp -p or
    // rsync -t of an older file) are no sign that a change came before
    // it: whatever the question's look found is what the user was asked
    // about. (Where the share shows no change time of its own, the words
    // cannot say when it came.)
    QTest::newRow("saved and renamed over at once, its times 10 s back") << "save, times back" << true << "changed";
    QTest::newRow("truncated at once, its times 10 s back") << "truncate, times back" << true << "changed";
    QTest::newRow("appended to") << "append" << false << asked;
    // Nothing put under the name holds the conversion or the share: a FIFO
    // is told from the file asked about without waiting for a writer.
    QTest::newRow("a FIFO put under the name") << "fifo" << true << asked;
    // A file saved a day before, renamed over the name once the answer
    // came: its times say nothing of when it came, which was after.
    QTest::newRow("an older save renamed over during the conversion")
        << "older save" << false << "was changed by another program during the conversion";
}

// The conversion asks whether to replace an existing CSV, and while the
// question is open another program (on a share: another machine) saves a
// file of its own and renames it over the CSV. The user answers yes: the
// other program's file stays whole, and the words say when it came. On
// every file system, also where the share numbers files by their name and
// gives the new file the number of the one asked about (sshfs). The FUSE
// pass-through's runs put the folder on such layers.
void TestKvtFile::csvSavedWhileAskedStays()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, atOnce);
    QFETCH(QString, error);
    // The KVT on the local disk (its writer sets modes, which a FUSE run
    // without chmod refuses), the CSV in the folder of the run.
    QTemporaryDir local(qEnvironmentVariable("TESMOND_TEST_ROOT", QDir::tempPath()) +
                        QStringLiteral("/kvtXXXXXX"));
    QVERIFY(local.isValid());
    const QString path = local.filePath(QStringLiteral("ASKED.kvt"));
    QVERIFY(SimKvt(SimKvtShape()).save(path));
    // Made without QTemporaryDir, which gives up where its mode cannot be set.
    QByteArray made = QFile::encodeName(QDir::tempPath() + QStringLiteral("/Tesmond-XXXXXX"));
    QVERIFY(::mkdtemp(made.data()));
    QDir folder(QFile::decodeName(made));
    const auto removed = qScopeGuard([&] { folder.removeRecursively(); });
    const QString csv = folder.filePath(QStringLiteral("ASKED.csv"));
    // Where the other program sees the folder: the share's server, where
    // there is one.
    const QString server = qEnvironmentVariable("TESMOND_FUSE_SERVER_TMPDIR");
    const QString temp = QDir::tempPath() + QLatin1Char('/');
    const QString theirs =
        server.isEmpty() || !csv.startsWith(temp) ? csv : server + QLatin1Char('/') + csv.mid(temp.size());
    QByteArray old = "Store No.,Date,Time,Urms\n";
    for (int k = 0; old.size() < 12 * 1024; ++k)
        old += QByteArray::number(k).rightJustified(6, '0') + ",2026/12/17,16:00:00 000,1.2345\n";
    // Another value in its first lines, which the yes reads: where a share
    // shows whole seconds and no change time of its own (sshfs), only the
    // bytes tell this file from the one asked about.
    QByteArray saved = old;
    saved.replace(saved.indexOf("1.2345"), 6, "9.9999");
    const auto write = [](const QString& to, const QByteArray& text) {
        QFile f(to);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(text), qint64(text.size()));
    };
    write(theirs, old);
    const bool aged = meanwhile == QLatin1String("converted long ago");
    if (aged && qEnvironmentVariableIsEmpty("VANTREL_FUSE_CACHE_S"))
        QSKIP("ages a placement only where the share keeps a status long");
    if (meanwhile == QLatin1String("converted by another process")) {
        // The pass-through's plain runs let the kernel keep a status a
        // second: the known refusal below shows there by chance. It is
        // checked where a status is kept a minute, or not at all.
        if (!qEnvironmentVariableIsEmpty("TESMOND_FUSE_SERVER_TMPDIR") &&
            qEnvironmentVariableIsEmpty("VANTREL_FUSE_CALL_DELAY_MS") &&
            qEnvironmentVariableIsEmpty("VANTREL_FUSE_CACHE_S") && qEnvironmentVariableIsEmpty("TESMOND_FUSE_RENUMBER"))
            QSKIP("the kernel keeps a status a second here");
        HelperProcess earlier;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESMOND_KVT_CHILD"), path + QLatin1Char('\n') + csv);
        earlier.setProcessEnvironment(env);
        earlier.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(earlier.waitForFinished(60000));
        QVERIFY2(earlier.exitStatus() == QProcess::NormalExit && earlier.exitCode() == 0,
                 earlier.readAllStandardError().constData());
    } else if (meanwhile.startsWith(QLatin1String("converted"))) {
        KvtFile before;
        before.setInstrument(instrument(false));
        QVERIFY(before.open(path));
        QVERIFY2(convertAcrossASecond(before, csv), qPrintable(before.errorString()));
        // Older than any moment the program might count as lately.
        if (aged)
            QThread::sleep(12);
    }
    // The look-up the question comes after, on the conversion's thread.
    FileIdentity agreed = FileIdentity::held(csv);
    QVERIFY(agreed.exists);
    // What another program leaves under the name, where it refuses.
    QByteArray kept = "their own save\n";
    const QByteArray theirsName = QFile::encodeName(theirs);
    struct stat before;
    QCOMPARE(::stat(theirsName.constData(), &before), 0);
    const char* skipped = nullptr;
    const auto act = [&] {
        if (meanwhile == QLatin1String("delete")) {
            QVERIFY(QFile::remove(theirs));
            return;
        }
        if (meanwhile == QLatin1String("chmod")) {
            QCOMPARE(::chmod(theirsName.constData(), 0600), 0);
            kept = old;
            return;
        }
        if (meanwhile == QLatin1String("xattr")) {
            if (::setxattr(theirsName.constData(), "user.sync.state", "synced", 6, 0) != 0)
                skipped = "no extended attributes on the server's side";
            return;
        }
        if (meanwhile == QLatin1String("atime")) {
            const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
            QCOMPARE(::utimensat(AT_FDCWD, theirsName.constData(), times, 0), 0);
            return;
        }
        if (meanwhile == QLatin1String("times back")) {
            // cp -a reads it, then touch -r puts its own times back.
            QFile f(theirs);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), old);
            f.close();
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, theirsName.constData(), times, 0), 0);
            return;
        }
        if (meanwhile == QLatin1String("link")) {
            const QByteArray link = theirsName + ".l";
            if (::link(theirsName.constData(), link.constData()) != 0)
                skipped = "no hard links on the server's side";
            QCOMPARE(::unlink(link.constData()), 0);
            return;
        }
        if (meanwhile == QLatin1String("edit middle, times back") || meanwhile == QLatin1String("chmod, answered first")) {
            // Another value in a line of its middle, in place, and the
            // times it had put back (touch -r).
            QFile f(theirs);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const int at = old.indexOf("1.2345", old.size() / 2);
            QVERIFY(f.seek(at));
            QCOMPARE(f.write("9.9999"), qint64(6));
            f.close();
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, theirsName.constData(), times, 0), 0);
            kept = old;
            kept.replace(at, 6, "9.9999");
            return;
        }
        if (meanwhile == QLatin1String("edit") || meanwhile == QLatin1String("append")) {
            // In place: the same file, another value in its first line, or
            // a line more at its end.
            QFile f(theirs);
            QVERIFY(f.open(meanwhile == QLatin1String("edit") ? QIODevice::ReadWrite : QIODevice::Append));
            if (meanwhile == QLatin1String("edit")) {
                QVERIFY(f.seek(old.indexOf("1.2345")));
                QCOMPARE(f.write("9.9999"), qint64(6));
                kept = saved;
            } else {
                QCOMPARE(f.write("000999,2026/12/17,16:00:09 000,1.2345\n"), qint64(38));
                kept = old + "000999,2026/12/17,16:00:09 000,1.2345\n";
            }
            return;
        }
        const qint64 tenBack = QDateTime::currentSecsSinceEpoch() - 10;
        const struct timespec backThen[2] = {{time_t(tenBack), 0}, {time_t(tenBack), 0}};
        if (meanwhile == QLatin1String("truncate") || meanwhile == QLatin1String("truncate, times back")) {
            QCOMPARE(::truncate(theirsName.constData(), old.size() / 2), 0);
            if (meanwhile != QLatin1String("truncate"))
                QCOMPARE(::utimensat(AT_FDCWD, theirsName.constData(), backThen, 0), 0);
            kept = old.left(old.size() / 2);
            return;
        }
        if (meanwhile == QLatin1String("fifo")) {
            const QByteArray fifo = theirsName + ".f";
            QCOMPARE(::mkfifo(fifo.constData(), 0644), 0);
            QCOMPARE(std::rename(fifo.constData(), theirsName.constData()), 0);
            return;
        }
        const QString tmp = theirs + QStringLiteral(".tmp");
        write(tmp, meanwhile == QLatin1String("copy") ? saved : "their own save\n");
        if (meanwhile == QLatin1String("save, times back"))
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(tmp).constData(), backThen, 0), 0);
        if (meanwhile == QLatin1String("copy")) {
            // cp -p, rsync -t: the size and times of the file it replaces.
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(theirs).constData(), &st), 0);
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(tmp).constData(), times, 0), 0);
        }
        QCOMPARE(std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(theirs).constData()), 0);
    };
    if (meanwhile == QLatin1String("edit middle, times back") || meanwhile == QLatin1String("chmod, answered first")) {
        // Nor one edited where no sample looks, its times put back, where
        // the share shows no change time of its own (sshfs): a limit. Nor
        // does a change of its rights show there.
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(csv).constData(), &st), 0);
        if (st.st_ctim.tv_sec == st.st_mtim.tv_sec && st.st_ctim.tv_nsec == 0 && st.st_mtim.tv_nsec == 0)
            QSKIP("the share shows no change time of its own: only the modification tells");
    }
    if (meanwhile == QLatin1String("copy") && atOnce) {
        // A share that shows whole seconds and no change time of its own
        // (sshfs) cannot tell a file with the asked size and modification
        // second put there before its bytes were sampled: a limit, not
        // checked there.
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(csv).constData(), &st), 0);
        if (st.st_ctim.tv_sec == st.st_mtim.tv_sec && st.st_ctim.tv_nsec == 0 && st.st_mtim.tv_nsec == 0)
            QSKIP(
                "the share's times cannot tell a file saved with the asked size and times before the sample");
    }
    if (!meanwhile.isEmpty() && !meanwhile.startsWith(QLatin1String("converted")) && atOnce)
        act();
    // What the question's time notes of it, while it shows, on a thread of
    // its own as the conversion does: it must not wait for a writer of a
    // FIFO, nor hold the share for others.
    std::atomic<bool> sampled{false};
    const bool answeredFirst = meanwhile.endsWith(QLatin1String(", answered first"));
    if (answeredFirst)
        meanwhile.chop(int(std::strlen(", answered first")));
    std::thread sampling([&] {
        // The answer is there from the start: the reads it stops are the
        // whole content's, after the first and last bytes.
        agreed.takeSample(csv, [answeredFirst] { return answeredFirst; });
        sampled = true;
    });
    const auto released = qScopeGuard([&] {
        if (!sampled && meanwhile == QLatin1String("fifo")) {
            // Let a reader the FIFO holds go.
            const int writer = ::open(theirsName.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        sampling.join();
    });
    // Its bytes are read whole (at 200 ms a call, about fifteen calls): a
    // FIFO would hold it for good.
    QTRY_VERIFY_WITH_TIMEOUT(sampled, 20000);
    if (QTest::currentTestFailed())
        return;
    const bool duringConversion = meanwhile == QLatin1String("older save");
    if (!meanwhile.isEmpty() && !atOnce && !duringConversion)
        act();
    if (QTest::currentTestFailed())
        return;
    if (skipped)
        QSKIP(skipped);
    KvtFile reader;
    reader.setInstrument(instrument(false));
    QObject recording;
    if (duringConversion) {
        // Once, as the conversion writes (the look at the answer is past).
        connect(
            &reader, &KvtFile::progressChanged, &recording,
            [&, once = true](int) mutable {
                if (!once)
                    return;
                once = false;
                const QString tmp = theirs + QStringLiteral(".tmp");
                write(tmp, "their own save\n");
                const qint64 dayAgo = QDateTime::currentSecsSinceEpoch() - 86400;
                const struct timespec times[2] = {{time_t(dayAgo), 0}, {time_t(dayAgo), 0}};
                QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(tmp).constData(), times, 0), 0);
                QCOMPARE(std::rename(QFile::encodeName(tmp).constData(), theirsName.constData()), 0);
            },
            Qt::DirectConnection);
    }
    QVERIFY(reader.open(path));
    const bool ok = reader.toCsv(csv, agreed);
    reader.close();
    if (meanwhile == QLatin1String("fifo")) {
        QVERIFY(!ok);
        QCOMPARE(reader.errorString(), csv + QLatin1Char(' ') + error + QStringLiteral("; it was not replaced."));
        struct stat st;
        QCOMPARE(::lstat(theirsName.constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        QCOMPARE(filesOnceReleased(folder.path()), QStringList{"ASKED.csv"});
        return;
    }
    QFile f(theirs);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    if (error.isEmpty()) {
        QVERIFY2(ok, qPrintable(reader.errorString()));
        QVERIFY(content.startsWith("Model,"));
    } else {
        QVERIFY(!ok);
        if (error == QLatin1String("changed"))
            QVERIFY2(reader.errorString().startsWith(csv + QStringLiteral(" was changed by another program ")) &&
                         reader.errorString().endsWith(QStringLiteral("; it was not replaced.")),
                     qPrintable(reader.errorString()));
        else
            QCOMPARE(reader.errorString(),
                     csv + QLatin1Char(' ') + error + QStringLiteral("; it was not replaced."));
        QCOMPARE(content, meanwhile == QLatin1String("copy") ? saved : kept);
    }
    QCOMPARE(filesOnceReleased(folder.path()), QStringList{"ASKED.csv"});
}

void TestKvtFile::threadsWriteTheSameText_data()
{
    QTest::addColumn<bool>("mirroring");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("perBatch");
    for (bool mirroring : {false, true}) {
        const char* layout = mirroring ? "columns" : "blocks";
        QTest::addRow("%s, 2 threads, a record per batch", layout) << mirroring << 2 << 1;
        QTest::addRow("%s, 4 threads, 3 records per batch", layout) << mirroring << 4 << 3;
        QTest::addRow("%s, 8 threads, 7 records per batch", layout) << mirroring << 8 << 7;
        QTest::addRow("%s, 5 threads, one batch", layout) << mirroring << 5 << 0;
        QTest::addRow("%s, one thread, 2 records per batch", layout) << mirroring << 1 << 2;
    }
}

// Every record holds values of its own, so a batch written twice, out of
// order or left out shows against the one-thread text.
void TestKvtFile::threadsWriteTheSameText()
{
    QFETCH(bool, mirroring);
    QFETCH(int, threads);
    QFETCH(int, perBatch);
    SimKvtShape shape;
    shape.records = 41;
    shape.harmonicRows = 6;
    shape.waves = mirroring;
    shape.waveCount = 5;
    SimKvt kvt(shape);
    kvt.setMathStatus(17, 1.0f);
    for (int j = 0; j < 4; ++j)
        Settings::setValue(QStringLiteral("Element%1/Store/BaiscMask").arg(j), QString::number(~0ULL));
    for (int j = 0; j < 3; ++j)
        Settings::setValue(QStringLiteral("Element%1/Store/WaveMask").arg(j), 3);
    const QString path = save(kvt);
    KvtFile reader;
    reader.setParallelism(1, 1000);
    reader.setInstrument(instrument(mirroring));
    bool ok = false;
    const QString expected = convert(reader, path, &ok);
    QVERIFY(ok);
    QCOMPARE(expected.count(mirroring ? QStringLiteral("\n41,2026") : QStringLiteral("\nStore No.:41,")), 1);

    reader.setParallelism(threads, perBatch);
    reader.setInstrument(instrument(mirroring));
    QSignalSpy progress(&reader, &KvtFile::progressChanged);
    const QString csv = convert(reader, path, &ok);
    QVERIFY(ok);
    QCOMPARE(csv.size(), expected.size());
    QVERIFY(csv == expected);
    QList<int> values;
    for (const auto& args : progress)
        values << args.at(0).toInt();
    QCOMPARE(values.size(), 1 + 41 + 1);
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    QCOMPARE(values.last(), 100);
}

void TestKvtFile::stopsMidFile_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("threads");
    QTest::addColumn<QString>("why");
    for (int threads : {1, 4}) {
        QTest::addRow("disk full, %d threads", threads) << "disk full" << threads << "cannot be written";
        QTest::addRow("cancelled, %d threads", threads) << "cancel" << threads << "cancelled";
        QTest::addRow("file cut after opening, %d threads", threads)
            << "cut" << threads << "record 61 is incomplete";
    }
}

// A conversion that stops part way, in batches of two records: it fails with
// the reason, its CSV never appears and an existing one stays as it was, no
// temporary file is left behind, progress stops short of 100 and the reader
// converts again afterwards.
void TestKvtFile::stopsMidFile()
{
    QFETCH(QString, cause);
    QFETCH(int, threads);
    QFETCH(QString, why);
    QTemporaryDir dir;
    SimKvtShape shape;
    shape.records = 100;
    shape.harmonicRows = 20;
    SimKvt kvt(shape);
    const QString path = dir.filePath(QStringLiteral("big.kvt"));
    QVERIFY(kvt.save(path));
    const QString csv = dir.filePath(QStringLiteral("big.csv"));
    QFile existing(csv);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep me\n");
    existing.close();

    KvtFile reader;
    reader.setParallelism(threads, 2);
    reader.setInstrument(instrument(false));
    QVERIFY(reader.open(path));
    QList<int> values;
    // The recording's context: gone before what it records into.
    QObject recording;
    connect(&reader, &KvtFile::progressChanged, &recording, [&](int value) {
        values << value;
        if (cause == QLatin1String("cancel") && value >= 30)
            reader.cancel();
    });
    if (cause == QLatin1String("cut"))
        QVERIFY(QFile::resize(path, kvt.recordOffset(60) + 10));
    signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    if (cause == QLatin1String("disk full")) {
        // The CSV is about 1.3 MB: the disk fills a quarter of the way in.
        rlimit tight = old;
        tight.rlim_cur = 300000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    }
    const bool ok = reader.toCsv(csv);
    setrlimit(RLIMIT_FSIZE, &old);
    const QString error = reader.errorString();
    reader.close();
    disconnect(&reader, nullptr, &recording, nullptr);

    QVERIFY(!ok);
    QVERIFY2(error.contains(why), qPrintable(error));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep me\n"));
    existing.close();
    QCOMPARE(filesOnceReleased(dir.path()), (QStringList{"big.csv", "big.kvt"}));
    QVERIFY(!values.isEmpty());
    QVERIFY(values.last() < 100);
    if (cause == QLatin1String("cancel")) {
        // It stops at the record it was asked to.
        QCOMPARE(values.last(), 30);
    } else if (cause == QLatin1String("disk full")) {
        // Some batches went out before the disk filled, and none after.
        QVERIFY2(values.last() > 0 && values.last() < 50, qPrintable(QString::number(values.last())));
    }

    // A later conversion of the same reader runs in full.
    QVERIFY(kvt.save(path));
    reader.setInstrument(instrument(false));
    QVERIFY(reader.open(path));
    QVERIFY(reader.toCsv(csv));
    reader.close();
    QVERIFY(existing.open(QIODevice::ReadOnly));
    const QByteArray text = existing.readAll();
    QVERIFY(text.contains("\nStore No.:100,"));
    QVERIFY(text.size() > 1000000 && text.size() < 1600000);
}

// A batch of three conversions into a new folder, then the same batch once
// more over its CSVs: the folder holds the three CSVs and nothing else, no
// second name that would keep an earlier CSV's bytes alive.
void TestKvtFile::batchIntoANewFolderLeavesOnlyItsCsvs()
{
    QTemporaryDir dir;
    SimKvtShape shape;
    shape.records = 5;
    const QString folder = dir.filePath(QStringLiteral("new"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("new")));
    const QStringList csvs = {"a.csv", "b.csv", "c.csv"};
    for (int round = 0; round < 2; ++round) {
        for (const QString& name : csvs) {
            const QString kvt =
                dir.filePath(QString(name).replace(QStringLiteral(".csv"), QStringLiteral(".kvt")));
            QVERIFY(SimKvt(shape).save(kvt));
            KvtFile reader;
            reader.setInstrument(instrument(false));
            QVERIFY2(reader.open(kvt) && reader.toCsv(folder + QLatin1Char('/') + name),
                     qPrintable(reader.errorString()));
            QVERIFY2(reader.warningString().isEmpty(), qPrintable(reader.warningString()));
        }
        QCOMPARE(filesOnceReleased(folder), csvs);
    }
}

// A CSV that cannot be made in its folder fails at once, saying where and
// why, and an existing CSV there stays as it was.
void TestKvtFile::folderNotWritable()
{
    QTemporaryDir dir;
    SimKvtShape shape;
    shape.records = 3;
    const QString path = dir.filePath(QStringLiteral("f.kvt"));
    QVERIFY(SimKvt(shape).save(path));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString csv = dir.filePath(QStringLiteral("out/f.csv"));
    QFile existing(csv);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep me\n");
    existing.close();
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("out")), QFile::ReadOwner | QFile::ExeOwner));
    KvtFile reader;
    reader.setInstrument(instrument(false));
    QVERIFY(reader.open(path));
    QSignalSpy progress(&reader, &KvtFile::progressChanged);
    bool ok = true;
    {
        WithoutOverride asUser;
        ok = reader.toCsv(csv);
    }
    QFile::setPermissions(dir.filePath(QStringLiteral("out")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!ok);
    QCOMPARE(reader.errorString(), csv + QStringLiteral(" cannot be written: Permission denied"));
    QCOMPARE(progress.size(), 0);
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep me\n"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{"f.csv"});
}

void TestKvtFile::stampsAndDurations_data()
{
    QTest::addColumn<quint64>("stamp");
    QTest::addColumn<quint64>("duration");
    QTest::newRow("1970, nothing integrated") << quint64(0) << quint64(0);
    QTest::newRow("leap day 2000") << quint64(951782400123ULL) << quint64(3599999);
    QTest::newRow("2100 has no leap day") << quint64(4107542399999ULL) << quint64(359999999);
    QTest::newRow("2100-03-01, 100 hours") << quint64(4107542400000ULL) << quint64(360000000);
    QTest::newRow("end of 9999, years of hours")
        << quint64(253402300799999ULL) << quint64(123456789012345ULL);
    QTest::newRow("year 10000") << quint64(253402300800000ULL) << quint64(999);
    QTest::newRow("before 1970, negative duration") << quint64(0x8000000000000000ULL) << quint64(-3600001LL);
    QTest::newRow("last millisecond of a day") << quint64(1767311999999ULL) << quint64(86399999);
}

// A record's time stamp in both layouts reads as the system locale writes
// it, and its integration time as hours, minutes and seconds (hours with
// as many digits as they need), whatever the values.
void TestKvtFile::stampsAndDurations()
{
    QFETCH(quint64, stamp);
    QFETCH(quint64, duration);
    SimKvtShape shape;
    shape.records = 1;
    shape.startMs = stamp;
    SimKvt kvt(shape);
    auto bitsAsFloat = [](quint32 bits) {
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    };
    kvt.setBasic(0, 0, 54, bitsAsFloat(quint32(duration)));
    kvt.setBasic(0, 0, 55, bitsAsFloat(quint32(duration >> 32)));
    const QString path = save(kvt);
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(stamp), Qt::UTC);
    const QLocale locale = QLocale::system();

    KvtFile reader;
    reader.setInstrument(instrument(false));
    bool ok = false;
    const QStringList lines = convert(reader, path, &ok).split(QLatin1Char('\n'));
    QVERIFY(ok);
    const QString stampLine =
        QStringLiteral("Store No.:1,Time:,") + locale.toString(t, QStringLiteral("yyyy/MM/dd,hh:mm:ss zzz,"));
    QVERIFY2(lines.contains(stampLine), qPrintable(stampLine));
    const qint64 ms = qint64(duration);
    char expected[64];
    std::snprintf(expected, sizeof expected,
                  ms / 3600000 > 99 ? "%lld:%02lld:%02lld" : "%02lld:%02lld:%02lld",
                  static_cast<long long>(ms / 3600000), static_cast<long long>(ms % 3600000 / 60000),
                  static_cast<long long>(ms % 3600000 % 60000 / 1000));
    const int row = int(std::find_if(lines.begin(), lines.end(),
                                     [](const QString& l) { return l.startsWith(QStringLiteral("E1,")); }) -
                        lines.begin());
    QVERIFY(row < lines.size());
    QCOMPARE(lines.at(row).split(QLatin1Char(',')).value(22), QString::fromLatin1(expected));

    reader.setInstrument(instrument(true));
    const QStringList columns = convert(reader, path, &ok).split(QLatin1Char('\n'));
    QVERIFY(ok);
    const QString columnStamp =
        QStringLiteral("1,") + locale.toString(t, QStringLiteral("yyyy-MM-dd,hh:mm:ss zzz,"));
    QVERIFY2(columns.value(columns.size() - 2).startsWith(columnStamp),
             qPrintable(columns.value(columns.size() - 2)));
}

// The child: an earlier start of the program that converted the KVT and
// the CSV named (one a line) in TESMOND_KVT_CHILD, and ended.
static int childConversion()
{
    const QStringList paths = qEnvironmentVariable("TESMOND_KVT_CHILD").split(QLatin1Char('\n'));
    KvtFile converter;
    KvtFile::Instrument in;
    in.connected = true;
    in.threeCard = true;
    in.rawModel = QStringLiteral("ZUBForlin");
    in.model = QStringLiteral("Forlin");
    in.maxVoltage = 1000;
    converter.setInstrument(in);
    if (paths.size() != 2 || !converter.open(paths.at(0)) || !convertAcrossASecond(converter, paths.at(1))) {
        std::fprintf(stderr, "%s\n", qPrintable(converter.errorString()));
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("TESMOND_KVT_CHILD")) {
        QCoreApplication app(argc, argv);
        return childConversion();
    }
    TestEnv::prepare(argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("PA"));
    QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));
    TestKvtFile tc;
    QTEST_SET_MAIN_SOURCE_PATH
    const int failed = QTest::qExec(&tc, argc, argv);
    TestEnv::finish();
    return failed;
}
#include "tst_kvtfile.moc"
