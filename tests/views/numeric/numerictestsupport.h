#pragma once

// Helpers shared by the numeric view's tests: an instrument state built from
// hand-written bytes at the documented offsets and a mirror INI text.

#include "core/poweranalyzer.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <cstring>

namespace NumericTest {

inline QString mirrorPath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("PA"),
                     QStringLiteral("PowerAnalyzer"))
        .fileName();
}

// Writes the instrument's settings text and makes the analyzer read it.
inline void setMirror(PowerAnalyzer& pa, const QByteArray& ini)
{
    const QString path = mirrorPath();
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(ini);
    file.close();
    pa.reloadSettings();
}

// A configuration block with the installed-element mask at byte 0.
inline void setElementMask(PowerAnalyzer& pa, quint32 mask)
{
    QByteArray block(8220, '\0');
    std::memcpy(block.data(), &mask, sizeof(mask));
    pa.setConfig(block);
}

inline int recordBase(int element)
{
    return element == 3 ? 114360 : 38120 * element + 24064;
}

template <typename T> void put(QByteArray& frame, int offset, T value)
{
    if (offset >= 0 && offset + int(sizeof(T)) <= frame.size())
        std::memcpy(frame.data() + offset, &value, sizeof(T));
}

inline QByteArray zeroFrame()
{
    return QByteArray(128548, '\0');
}

// Connects the analyzer as the given model with the given installed elements
// and settings text.
inline void connectAs(PowerAnalyzer& pa, const QString& model, quint32 mask, const QByteArray& ini)
{
    pa.setModel(model);
    setMirror(pa, ini);
    setElementMask(pa, mask);
}

} // namespace NumericTest
