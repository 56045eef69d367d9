/*
 * Builds test input in two forms: settings text padded and written to the mirror file for the
 * analyzer to re-read, and zero-filled byte buffers whose fields put() sets at fixed offsets.
 */
#include "support/instrumentdata.h"

#include "core/poweranalyzer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace InstrumentData {

QString mirrorPath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("PA"),
                     QStringLiteral("PowerAnalyzer"))
        .fileName();
}

bool writeMirror(const QByteArray& text)
{
    // Sizes of consecutive writes run through all residues modulo 64.
    static int writes = 0;
    writes = (writes + 1) % 64;
    const int frame = text.size() + 3; // "\n;" before the filler, "\n" after it
    // The second modulo lifts a negative remainder, so the whole file's size comes to writes + 1
    // modulo 64. With writes at 1 and 100 bytes of text, frame is 103, -102 becomes 26, filler is
    // 27 and the file holds 130 bytes.
    const int filler = ((writes - frame) % 64 + 64) % 64 + 1;

    QDir().mkpath(QFileInfo(mirrorPath()).path());
    QFile file(mirrorPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray bytes = text;
    bytes += "\n;";
    bytes += QByteArray(filler, '#');
    bytes += '\n';
    return file.write(bytes) == bytes.size();
}

void deliverSettings(PowerAnalyzer& pa, const QByteArray& text)
{
    const bool written = writeMirror(text);
    // Reloads before the check, because QVERIFY2 returns from this function on failure.
    pa.reloadSettings();
    QVERIFY2(written, qPrintable(QStringLiteral("cannot write %1").arg(mirrorPath())));
}

QByteArray zeroFrame()
{
    return QByteArray(FrameSize, '\0');
}

QByteArray configBlock(quint32 mask, int wiring, float ratio)
{
    QByteArray block(ConfigSize, '\0');
    put<quint32>(block, 0, mask);
    for (int e = 0; e < 3; ++e) {
        put<float>(block, configBase(e) + 540, ratio);
        put<float>(block, configBase(e) + 544, ratio);
        put<float>(block, configBase(e) + 548, ratio);
        put<qint32>(block, configBase(e) + 888, wiring);
    }
    return block;
}

} // namespace InstrumentData
