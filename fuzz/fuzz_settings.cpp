// Fuzz target: the instrument's settings text, written over the settings
// mirror and read back through every accessor and through the value lookup
// and formatting whose result depends on it (power calculation mode, harmonic order limit,
// wiring, delta mode, ranges, crest factor...).

#include "fuzzenv.h"

#include "core/pabasicitem.h"
#include "core/poweranalyzer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtEndian>

#include <cstdint>
#include <cstring>

namespace {

QByteArray plausibleFrame()
{
    // Every word a small positive float, the harmonic counts of the four
    // records 52 and the trailer's words plain integers.
    QByteArray f(sizeof(DataFrame), '\0');
    const float v = 1.25f;
    for (int off = 0; off + 4 <= f.size(); off += 4)
        std::memcpy(f.data() + off, &v, 4);
    for (int rec : {24064, 38120 + 24064, 76240 + 24064, 114360})
        qToLittleEndian<qint32>(52, f.data() + rec + 284);
    for (int off = 128468; off < 128548; off += 4)
        qToLittleEndian<quint32>(3, f.data() + off);
    return f;
}

QByteArray plausibleConfig()
{
    QByteArray c(sizeof(ConfigBlock), '\0');
    qToLittleEndian<quint32>(7, c.data());
    for (int e = 0; e < 3; ++e)
        qToLittleEndian<qint32>(4, c.data() + 28 + 1024 * e + 888);
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnv::init();
    static qint64 stamp = 0;
    static const QString path = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("PA"),
                                          QStringLiteral("PowerAnalyzer"))
                                    .fileName();
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    if (stamp == 0) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        pa->setData(plausibleFrame(), 1);
        pa->setConfig(plausibleConfig());
    }

    // The first byte picks the connected model (display-mirroring or not,
    // single element or not); the rest is the settings text.
    static const char* const models[] = {"Forlin", "Arvex", "Dulmeth", "Y9"};
    const uint8_t pick = size ? data[0] : 0;
    pa->setModel(QString::fromLatin1(models[pick % 4]));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        if (size > 1)
            f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
        // A distinct time for every run, so no cached copy of an earlier
        // text is served.
        f.setFileTime(QDateTime::fromMSecsSinceEpoch(1600000000000LL + 1000 * ++stamp),
                      QFileDevice::FileModificationTime);
    }
    pa->reloadSettings();

    volatile double sink = 0;
    sink += pa->updateRate() + pa->updateTimeout() + pa->resolution() + pa->avgType() + pa->avgDepth(1) +
            pa->avgDepth(2) + pa->crestFactor() + pa->wiringType() + pa->deltaMeasureMode() +
            pa->maxHarmOrder() + pa->harmDenominator() + pa->pllSource() + pa->powerCalcMode() +
            pa->powerDisplayMode() + pa->isFreqFilterOn() + pa->isLineFilterOn() + pa->maxHold() +
            pa->hasHa() + pa->isAutoUpdate();
    sink += pa->mode().size() + pa->appVersion().size() + pa->mathItem().size() + pa->wiringName().size();
    for (int e = 0; e < 3; ++e) {
        sink += pa->voltageRangeIndex(e) + pa->voltageRangeValue(e) + pa->currentRangeIndex(e) +
                pa->currentRangeValue(e) + pa->currentRangeValueExt(e) + pa->extSensorRatio(e) + pa->vt(e) +
                pa->ct(e) + pa->sf(e) + pa->scalingStatus(e) + pa->syncSource(e) + pa->lineFilter(e) +
                pa->lineFilterIndex(e) + pa->lineFilterValue(e) + pa->freqFilter(e);
        sink += pa->voltageRangeText(e).size() + pa->currentRangeText(e).size();
        double u = 0, i = 0;
        pa->getRange(e, &u, &i);
        sink += u + i;
    }
    for (int k = 0; k < 4; ++k)
        sink += pa->ledFunction(k, 0).size() + pa->ledFunction(k, 1).size() + pa->ledElement(k);
    for (int ch = 0; ch < 12; ++ch)
        sink += pa->daItem(ch).size();

    // Value lookups of every item of every element; the harmonic items also
    // at the edges of the order range the settings allow.
    for (int element = 0; element <= 3; ++element)
        for (int item = 0; item < PABasicItem::ItemCount; ++item) {
            const bool harmonic = item >= 36 && item <= 52;
            for (int order : {1, 0, 50, 101}) {
                sink += pa->getValueText(PABasicItem::BasicItemInfo(element, item, order, false), order == 1)
                            .size();
                if (!harmonic)
                    break;
            }
            if (item >= 64) {
                float value = 0;
                if (pa->getDeltaValue(PABasicItem::BasicItemInfo(element, item, 1, false), &value))
                    sink += value;
            }
        }
    (void)sink;
    return 0;
}
