// Fuzz target: the instrument's settings text, written over the settings
// mirror as the stream engine writes it (serialized-looking values kept as
// plain text) and read back through every accessor and through the value lookup
// and formatting whose result depends on it (power calculation mode,
// harmonic order limit, wiring, delta mode, ranges, crest factor...).
//
// Input: the settings text, then one last byte that picks the connected
// model (bits 0-2), the element whose values are looked up (bits 3-4) and a
// window of its items (bits 5-7). The pick sits at the end so that a plain
// settings file, as the instrument sends it, is a valid input as it is (its
// final line feed becomes the pick).

#include "fuzzenv.h"

#include "core/pabasicitem.h"
#include "core/poweranalyzer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// Display-mirroring models and the others, the single-element one, and a
// name no device answers to.
const char* const kModels[8] = {"Forlin", "Arvex", "Dulmeth", "Y9", "Bristan", "Corvane", "Essavar", "Y7"};
constexpr int kItemWindows = 8;

PowerAnalyzer* g_analyzer = nullptr;
QString g_mirrorPath;
int g_model = -1;
qint64 g_stamp = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzEnv::init();
    g_mirrorPath = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("PA"),
                             QStringLiteral("PowerAnalyzer"))
                       .fileName();
    QDir().mkpath(QFileInfo(g_mirrorPath).absolutePath());
    g_analyzer = PowerAnalyzer::instance();
    g_analyzer->setData(plausibleFrame(), 1);
    g_analyzer->setConfig(plausibleConfig());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PowerAnalyzer* pa = g_analyzer;
    const uint8_t pick = size ? data[size - 1] : 0;
    const size_t textSize = size ? size - 1 : 0;

    // The device object is made again only when the model changes: making
    // it for the same name gives the same state.
    if (g_model != (pick & 7)) {
        g_model = pick & 7;
        pa->setModel(QString::fromLatin1(kModels[g_model]));
    }
    // Through the program's own mirror writer, which keeps values that
    // QSettings would decode as serialized types as plain text.
    if (!PowerAnalyzer::writeSettingsMirror(QByteArray(reinterpret_cast<const char*>(data), int(textSize))))
        return 0;
    {
        // A distinct time for every run, so no cached copy of an earlier
        // text is served.
        QFile f(g_mirrorPath);
        if (!f.open(QIODevice::ReadWrite))
            return 0;
        f.setFileTime(QDateTime::fromMSecsSinceEpoch(1600000000000LL + 1000 * ++g_stamp),
                      QFileDevice::FileModificationTime);
    }
    pa->reloadSettings();
    // The instrument's text is data: every value reads back as text.
    {
        QSettings* mirror = pa->settingsMirror();
        const QStringList keys = mirror->allKeys();
        for (const QString& key : keys) {
            // QSettings lists some odd keys (an escaped '=' or '/' in the
            // name) under a spelling it then cannot look up: such a key
            // reads as nothing, which is harmless. A decoded type is not.
            const int type = mirror->value(key).userType();
            if (type != QMetaType::QString && type != QMetaType::QStringList &&
                type != QMetaType::UnknownType)
                abort();
        }
    }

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

    // Value lookups of one window of the items of one element; the harmonic
    // items also at the edges of the order range the settings allow. (All
    // items of all elements on every input would cost milliseconds; the
    // pick byte reaches every one of them.)
    const int element = (pick >> 3) & 3;
    const int window = pick >> 5;
    const int per = (PABasicItem::ItemCount + kItemWindows - 1) / kItemWindows;
    const int first = window * per;
    const int last = std::min<int>(PABasicItem::ItemCount, first + per);
    for (int item = first; item < last; ++item) {
        const bool harmonic = item >= 36 && item <= 52;
        for (int order : {1, 0, 50, 101}) {
            sink +=
                pa->getValueText(PABasicItem::BasicItemInfo(element, item, order, false), order == 1).size();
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
