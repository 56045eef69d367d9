#pragma once

// The trend view's tests drive a worker from hand-made instrument data: a
// model, a settings mirror text, installed elements, and data frames with
// values written at their byte offsets.

#include "core/poweranalyzer.h"
#include "support/instrumentdata.h"
#include "views/trend/trend.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

namespace TrendTest {

using namespace InstrumentData;

// Offsets inside a measurement record.
constexpr int UrmsOffset = 0;
constexpr int IrmsOffset = 48;
constexpr int IntegTimeOffset = 216;
// Frame trailer.
constexpr int MathValueOffset = 128464;
constexpr int MathStatusOffset = 128468;
constexpr int UpdateCounterOffset = 128540;
// Status record.
constexpr int IntegStatusOffset = 4;

// A worker on a connected analyzer, its commands in a buffer.
struct Fixture
{
    PowerAnalyzer pa;
    Trend trend;
    QBuffer buffer;
    QByteArray frame = zeroFrame();
    QByteArray status = QByteArray(StatusSize, '\0');
    quint32 counter = 0;
    uint count = 0;

    explicit Fixture(const QString& model = QStringLiteral("Corvane"),
                     const QByteArray& ini = "[SYS]\nUPDATERATE=500\nHA=1\n[LEDKEY]\nWiringMethod=4\n",
                     quint32 mask = 7)
    {
        pa.setModel(model);
        deliverSettings(pa, ini);
        pa.setConfig(configBlock(mask));
        put<quint32>(status, IntegStatusOffset, 2); // integration reset
        pa.setStatus(status);
        buffer.open(QIODevice::ReadWrite);
        trend.setScpiDevice(&buffer);
        trend.setPowerAnalyzer(&pa);
    }

    // Channel k follows function f of element e alone (the other channels
    // switched off), order 1, automatic range.
    void follow(int k, int f, int e = 0)
    {
        trend.setTrendSource(1u << k);
        trend.setTrendFunction(uchar(k), PABasicItem::BasicItems(f));
        trend.setTrendElement(uchar(k), PABasicItem::Elements(e));
        trend.setTrendOrder(uchar(k), 1);
        trend.setTrendScaleMode(uchar(k), Trend::Auto);
        take();
    }
    void setFloat(int offset, float value) { put<float>(frame, offset, value); }
    void setUrms(int element, float value) { setFloat(recordBase(element) + UrmsOffset, value); }
    void setIntegration(quint32 code)
    {
        put<quint32>(status, IntegStatusOffset, code);
        pa.setStatus(status);
    }
    // One data frame with a new update counter (or the same one).
    void deliver(bool newCounter = true)
    {
        if (newCounter)
            ++counter;
        put<quint32>(frame, UpdateCounterOffset, counter);
        pa.setData(frame, ++count);
        trend.onDataUpdated(count);
    }
    QByteArray take()
    {
        const QByteArray bytes = buffer.data();
        buffer.buffer().clear();
        buffer.seek(0);
        return bytes;
    }
};

} // namespace TrendTest
