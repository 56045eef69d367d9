#pragma once

// The instrument's complete settings as INI text, the payload of every
// settings packet. Keys are written the way a Qt INI file stores them:
// "[Element0]" then "U\RangeValue=300" for the path "Element0/U/RangeValue".

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>

struct SimSettingsInput
{
    QString model = QStringLiteral("Forlin"); // model name without the maker prefix
    QStringList options{QStringLiteral("HA")};
    QString mode = QStringLiteral("RMS");
    int elementCount = 3;
    int wiring = 4;
    unsigned updateRate = 500;
    std::array<float, 3> voltRange{{300, 300, 300}};
    std::array<float, 3> curRange{{5, 5, 5}};
    std::array<int, 3> voltRangeIndex{{5, 5, 5}};
    std::array<int, 3> curRangeIndex{{4, 4, 4}};
    std::array<bool, 3> voltAuto{{false, false, false}};
    std::array<bool, 3> curAuto{{false, false, false}};
    std::array<float, 3> vt{{1, 1, 1}};
    std::array<float, 3> ct{{1, 1, 1}};
    std::array<float, 3> sf{{1, 1, 1}};
    int maxHarmOrder = 50;
    // Keys set or replaced by hand ("Section/Key/Sub" paths); a null value
    // removes the key.
    QMap<QString, QString> overrides;
};

namespace SimSettings {

QByteArray text(const SimSettingsInput& in);

} // namespace SimSettings
