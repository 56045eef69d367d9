#pragma once

// The bar view's tests: an analyzer connected from hand-made instrument
// data with harmonic rows, and the commands a worker writes.

#include "core/poweranalyzer.h"
#include "support/instrumentdata.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>

namespace BarTest {

using namespace InstrumentData;

inline void connectAs(PowerAnalyzer& pa, const QString& model, quint32 mask, const QByteArray& ini = QByteArray())
{
    pa.setModel(model);
    deliverSettings(pa, ini);
    pa.setConfig(configBlock(mask));
}

inline QByteArray wiringIni(int wiring, const QByteArray& more = QByteArray())
{
    return "[LEDKEY]\nWiringMethod=" + QByteArray::number(wiring) + "\n" + more;
}

// Offset of a harmonic row field: U 0, I 24 of order n of element e.
constexpr int harmonicOffset(int element, int order, int field)
{
    return recordBase(element) + 368 + 132 * order + field;
}

// A frame whose element 1 voltage harmonics are `u[n]` for orders 1.. and
// whose records all carry `rows` harmonic rows.
inline QByteArray harmonicFrame(const QList<float>& u, int rows = 52)
{
    QByteArray frame = zeroFrame();
    for (int e = 0; e < 4; ++e)
        put<qint32>(frame, recordBase(e) + 284, rows);
    for (int n = 0; n < u.size(); ++n)
        put<float>(frame, harmonicOffset(0, n + 1, 0), u.at(n));
    return frame;
}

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

} // namespace BarTest
