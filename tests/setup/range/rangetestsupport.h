#pragma once

// The range tests connect the process-wide analyzer (the model's range
// lists read it) from hand-made instrument data and watch what the range
// worker writes to the instrument.

#include "core/poweranalyzer.h"
#include "setup/range/range.h"
#include "support/instrumentdata.h"

#include <QBuffer>
#include <QByteArray>
#include <QMap>
#include <QString>

namespace RangeTest {

using namespace InstrumentData;

// Settings text from "Section/Key/Sub" paths, as a Qt INI file stores them.
inline QByteArray iniText(const QMap<QString, QString>& keys)
{
    QMap<QString, QList<QPair<QString, QString>>> sections;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const int slash = it.key().indexOf(QLatin1Char('/'));
        QString key = it.key().mid(slash + 1);
        key.replace(QLatin1Char('/'), QLatin1Char('\\'));
        sections[it.key().left(slash)].append({key, it.value()});
    }
    QByteArray text;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        text += '[' + it.key().toLatin1() + "]\n";
        for (const auto& kv : it.value())
            text += kv.first.toLatin1() + '=' + kv.second.toLatin1() + '\n';
    }
    return text;
}

// Settings as "key=value" lines (paths as above), one per entry.
inline QMap<QString, QString> keyMap(const QStringList& lines)
{
    QMap<QString, QString> keys;
    for (const QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

// A data frame whose trailer reports these voltage and current range
// indices for elements 0 to 2.
inline QByteArray frameReporting(quint32 v0, quint32 v1, quint32 v2, quint32 c0, quint32 c1, quint32 c2)
{
    QByteArray frame = zeroFrame();
    const quint32 v[3] = {v0, v1, v2};
    const quint32 c[3] = {c0, c1, c2};
    for (int e = 0; e < 3; ++e) {
        put<quint32>(frame, 128472 + 4 * e, v[e]);
        put<quint32>(frame, 128504 + 4 * e, c[e]);
    }
    return frame;
}

// The worker, connected as `model` with three installed elements and the
// given settings, after its first data frame.
struct Fixture
{
    PowerAnalyzer& pa = *PowerAnalyzer::instance();
    Range worker;
    QBuffer scpi;

    void connectAs(const QString& model, const QStringList& settings, quint32 mask = 0x7,
                   const QByteArray& frame = QByteArray())
    {
        pa.setModel(model);
        deliverSettings(pa, iniText(keyMap(settings)));
        pa.setConfig(configBlock(mask));
        pa.setData(frame.isEmpty() ? frameReporting(1, 1, 1, 1, 1, 1) : frame);
        worker.setPowerAnalyzer(&pa);
        scpi.open(QIODevice::ReadWrite);
        worker.setScpiDevice(&scpi);
        worker.onSettingsUpdated();
        worker.onDataUpdated(1);
        clearSent();
    }

    QByteArray sent() const { return scpi.data(); }
    void clearSent()
    {
        scpi.buffer().clear();
        scpi.seek(0);
    }
};

} // namespace RangeTest
