#pragma once

// The wave view's tests connect an analyzer from hand-made instrument data
// and read the commands the worker writes.

#include "core/poweranalyzer.h"
#include "support/instrumentdata.h"
#include "views/wave/wave.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

namespace WaveTest {

using namespace InstrumentData;

// Byte offsets of the wave data in an element block.
constexpr int HasWave = 4;
constexpr int ScreenPoints = 20;
constexpr int ValidPoints = 28;
constexpr int VoltagePoints = 64;
constexpr int CurrentPoints = 12064;

// Settings text of a connected instrument: ranges of 300 V and 5 A on every
// element, crest factor 3, update interval rate ms (or automatic), plus
// further lines of the [GUI] section.
inline QByteArray settingsText(unsigned rate = 500, const QByteArray& guiLines = QByteArray(),
                               bool autoUpdate = false)
{
    QByteArray t = "[SYS]\nUPDATERATE=" + QByteArray::number(rate) +
                   "\nAUTOUPDATE=" + (autoUpdate ? "true" : "false") + "\n";
    for (int e = 0; e < 3; ++e)
        t += "[Element" + QByteArray::number(e) + "]\nU\\RangeValue=300\nI\\RangeValue=5\n";
    return t + "[GUI]\nWave\\CrestFactor=3\n" + guiLines;
}

// Connects the analyzer as model with the installed elements and settings.
inline void connectAs(PowerAnalyzer& pa, const QString& model, quint32 mask, const QByteArray& ini)
{
    pa.setModel(model);
    deliverSettings(pa, ini);
    pa.setConfig(configBlock(mask));
}

// A frame whose every element carries waveforms: P points per screen, V
// valid, and for trace k point i the values (k + 1) * 10 + i / 1000 and its
// negative, written at the documented offsets.
inline QByteArray waveFrame(int perScreen = 1001, int valid = 1001, float scale = 1.0f)
{
    QByteArray f = zeroFrame();
    for (int e = 0; e < 3; ++e) {
        const int b = elementBase(e);
        put<qint32>(f, b + HasWave, 1);
        put<qint32>(f, b + ScreenPoints, perScreen);
        put<qint32>(f, b + ValidPoints, valid);
        for (int c = 0; c < 2; ++c) {
            const int k = 2 * e + c;
            const int base = b + (c ? CurrentPoints : VoltagePoints);
            for (int i = 0; i < 1500; ++i) {
                const float v = scale * (float((k + 1) * 10) + float(i) / 1000.0f);
                put<float>(f, base + 8 * i, -v);
                put<float>(f, base + 8 * i + 4, v);
            }
        }
    }
    return f;
}

// Commands written since the last call.
inline QByteArray take(QBuffer& buffer)
{
    const QByteArray bytes = buffer.data();
    buffer.buffer().clear();
    buffer.seek(0);
    return bytes;
}

} // namespace WaveTest
