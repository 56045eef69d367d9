#pragma once

// The vector view's tests: an analyzer connected from hand-made instrument
// data, and the commands a worker writes, captured one by one.

#include "core/poweranalyzer.h"
#include "support/instrumentdata.h"
#include "views/vector/vectorworker.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QString>

namespace VectorTest {

using namespace InstrumentData;

inline void connectAs(PowerAnalyzer& pa, const QString& model, quint32 mask, const QByteArray& ini)
{
    pa.setModel(model);
    deliverSettings(pa, ini);
    pa.setConfig(configBlock(mask));
}

// The settings text of a wiring type.
inline QByteArray wiringIni(int wiring, const QByteArray& more = QByteArray())
{
    return "[LEDKEY]\nWiringMethod=" + QByteArray::number(wiring) + "\n" + more;
}

// Collects what a worker writes to the instrument, one command a line.
struct CommandLog
{
    QBuffer buffer;

    CommandLog() { buffer.open(QIODevice::ReadWrite); }
    QList<QByteArray> lines() const
    {
        QList<QByteArray> out = buffer.data().split('\n');
        out.removeAll(QByteArray());
        return out;
    }
    void clear()
    {
        buffer.buffer().clear();
        buffer.seek(0);
    }
};

// Offsets of a phasor area field: element 0 to 2, or 3 for the sum.
constexpr int vectorAreaBase(int element)
{
    return element == 3 ? 114360 + 13872 : elementBase(element) + 37888;
}
constexpr int vectorRecord(int element, int k)
{
    return vectorAreaBase(element) + 112 + 20 * k;
}

// Writes one phasor from the origin to (x, y) with its line style.
inline void putVector(QByteArray& frame, int element, int k, float x, float y, qint32 style = 0)
{
    const int r = vectorRecord(element, k);
    put<float>(frame, r + 8, x);
    put<float>(frame, r + 12, y);
    put<qint32>(frame, r + 16, style);
}

} // namespace VectorTest
