/*
 * Builds the settings packet's INI text from scratch on each call. SimSettings::text fills an
 * IniText with fixed defaults and the values of its input, adds the trend defaults, and applies
 * the overrides last. Setting a path again replaces its value, so the later step wins and the
 * order of these steps matters. Sections and keys come out in the order they were first set.
 */
#include "simsettings.h"

#include "simtrend.h"

#include <QVector>

#include <utility>

namespace {

// A vector instead of a map keeps the keys in the order of their first setting.
struct Section
{
    QString name;
    QVector<std::pair<QString, QString>> keys;
};

// An ordered INI document addressed by "Section/Key/Sub" paths. set() and remove() have to split a
// path in the same way, or a key that was set could not be removed.
class IniText
{
public:
    void set(const QString& path, const QString& value)
    {
        QString section = QStringLiteral("General");
        QString key = path;
        const int slash = path.indexOf(QLatin1Char('/'));
        // Only the first slash separates the section; later ones turn into backslashes:
        // "SYS/AVEG/Type" becomes "AVEG\Type" under [SYS]. A path without a slash, such as
        // "app_version", goes to [General], and so does one that starts with a slash.
        if (slash > 0) {
            section = path.left(slash);
            key = path.mid(slash + 1);
        }
        key.replace(QLatin1Char('/'), QLatin1Char('\\'));
        Section& s = sectionOf(section);
        // An existing key is changed in place, which keeps its position and rules out duplicates
        // within a section.
        for (auto& kv : s.keys) {
            if (kv.first == key) {
                kv.second = value;
                return;
            }
        }
        s.keys.append({key, value});
    }
    // A path that is not there is ignored. The inner loop runs backwards so that a removal does
    // not shift entries still to be visited. An emptied section stays in the list and text()
    // passes over it.
    void remove(const QString& path)
    {
        const int slash = path.indexOf(QLatin1Char('/'));
        const QString section = slash > 0 ? path.left(slash) : QStringLiteral("General");
        QString key = slash > 0 ? path.mid(slash + 1) : path;
        key.replace(QLatin1Char('/'), QLatin1Char('\\'));
        for (Section& s : m_sections)
            if (s.name == section)
                for (int i = s.keys.size() - 1; i >= 0; --i)
                    if (s.keys[i].first == key)
                        s.keys.remove(i);
    }
    QByteArray text() const
    {
        QByteArray out;
        for (const Section& s : m_sections) {
            if (s.keys.isEmpty())
                continue;
            // Names and values go out as Latin-1 and without escaping, so they must not contain
            // line breaks or characters beyond that set.
            out += '[' + s.name.toLatin1() + "]\n";
            for (const auto& kv : s.keys)
                out += kv.first.toLatin1() + '=' + kv.second.toLatin1() + '\n';
            out += '\n';
        }
        return out;
    }

private:
    Section& sectionOf(const QString& name)
    {
        // The reference returned stays valid until another section is appended, so it must not be
        // held across a further call.
        for (Section& s : m_sections)
            if (s.name == name)
                return s;
        m_sections.append(Section{name, {}});
        return m_sections.last();
    }
    QVector<Section> m_sections;
};

QString b(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString n(double v)
{
    // Seven significant digits hide the noise of a float widened to double: 0.1f prints as "0.1",
    // not 0.1000000015.
    return QString::number(v, 'g', 7);
}
QString n(int v)
{
    return QString::number(v);
}
QString n(unsigned v)
{
    return QString::number(v);
}

} // namespace

QByteArray SimSettings::text(const SimSettingsInput& in)
{
    IniText ini;
    const bool ha = in.options.contains(QStringLiteral("HA"));

    ini.set("app_version", "2.3.14");
    ini.set("SYS/app_version", "2.3.14");
    ini.set("SYS/SN", "91L123456");
    ini.set("SYS/MAC", "00-1B-7C-02-3A-5F");
    // The option flags depend on exact, case-sensitive names in in.options.
    ini.set("SYS/HA", ha ? "1" : "0");
    ini.set("SYS/DA4", in.options.contains("DA4") ? "1" : "0");
    ini.set("SYS/EX", in.options.contains("EX") ? "1" : "0");
    ini.set("SYS/GP-IB", in.options.contains("GP-IB") ? "1" : "0");
    ini.set("SYS/RS-232", in.options.contains("RS-232") ? "1" : "0");
    ini.set("SYS/UPDATERATE", n(in.updateRate));
    ini.set("SYS/AUTOUPDATE", b(false));
    ini.set("SYS/UPDATE_TIMEOUT", "1000");
    ini.set("SYS/PRESOLUTION", "5");
    // SimOutputs::apply falls back to type "2" when its map holds none, so a new default here
    // needs the same change there.
    ini.set("SYS/AVEG/Switch", b(false));
    ini.set("SYS/AVEG/Type", "2");
    ini.set("SYS/AVEG/LINE_Depth", "8");
    ini.set("SYS/AVEG/EXP_Depth", "8");
    ini.set("SYS/IntegMode", "Normal");
    ini.set("SYS/IntegTimerH", "10000");
    ini.set("SYS/IntegTimerM", "0");
    ini.set("SYS/IntegTimerS", "0");
    ini.set("SYS/IntegDATimeH", "10000");
    ini.set("SYS/IntegDATimeM", "0");
    ini.set("SYS/IntegDATimeS", "0");
    // The store interval appears twice: here as 0 h 0 min 1 s and below as GUI/File/StoreTimeGap
    // in seconds. The two defaults have to agree, since SimStore::tick reads one or the other.
    ini.set("SYS/StoreTimeH", "0");
    ini.set("SYS/StoreTimeM", "0");
    ini.set("SYS/StoreTimeS", "1");
    ini.set("SYS/SAVETYPESTATE", "1");

    ini.set("Setup/Mode", in.mode);
    ini.set("Setup/MAXHOLD", b(false));
    ini.set("Setup/Scales", b(false));
    ini.set("Setup/DeltaMeasureMode", "0");

    ini.set("Power/POWER/PCalcMode", "0");

    ini.set("Elements/POWER/DisplayMode", "0");
    ini.set("Elements/UI/FreqFilter", b(false));
    for (int e = 0; e < 3; ++e) {
        ini.set(QStringLiteral("Elements/UI/FreqFilter%1").arg(e), b(false));
        ini.set(QStringLiteral("Elements/UI/LineFilter%1").arg(e), b(false));
    }

    // These sections count from 0 and are written for three elements whatever elementCount says.
    // The filter and sensor defaults equal what SimRange::addSettings reports for an untouched
    // SimInputs.
    for (int e = 0; e < 3; ++e) {
        const QString g = QStringLiteral("Element%1/").arg(e);
        ini.set(g + "U/RangeIndex", n(in.voltRangeIndex[e]));
        ini.set(g + "U/RangeValue", n(double(in.voltRange[e])));
        ini.set(g + "U/IsAutoRange", b(in.voltAuto[e]));
        ini.set(g + "U/LineFilterIndex", "0");
        ini.set(g + "U/LineFilterValue", "100");
        ini.set(g + "I/RangeIndex", n(in.curRangeIndex[e]));
        ini.set(g + "I/RangeValue", n(double(in.curRange[e])));
        ini.set(g + "I/RangeIndexEXT", "1");
        ini.set(g + "I/RangeValueExt", "0.05");
        ini.set(g + "I/IsAutoRange", b(in.curAuto[e]));
        ini.set(g + "I/IsExtSensorOn", b(false));
        ini.set(g + "I/ExtSensorRatio", "1000");
        ini.set(g + "I/IsSwLineFilterOn", b(false));
        // The scaling ratios have three fixed decimals, so 1 is written as "1.000", unlike the
        // ranges above.
        ini.set(g + "POWER/VT", QString::number(double(in.vt[e]), 'f', 3));
        ini.set(g + "POWER/CT", QString::number(double(in.ct[e]), 'f', 3));
        ini.set(g + "POWER/SF", QString::number(double(in.sf[e]), 'f', 3));
        ini.set(g + "POWER/SCalingSwitch", b(false));
        ini.set(g + "SYNC/SyncIndex", "0");
        if (e == 0) {
            ini.set(g + "HARM/TotalMax", n(in.maxHarmOrder));
            ini.set(g + "HARM/Denominator", "0");
            ini.set(g + "PLL/PLLIndex", "0");
        }
    }
    // The store masks count elements from 1, so [Element1] holds the first element's masks next to
    // the second element's ranges, and [Element3] holds masks alone.
    for (int e = 1; e <= 3; ++e) {
        const QString g = QStringLiteral("Element%1/Store/").arg(e);
        // 7 sets bits 0 to 2, which are URMS, UMN and UDC in SimStore's token table. With an
        // elementCount of 2, the third element gets 0.
        ini.set(g + "BaiscMask", e <= in.elementCount ? "7" : "0");
        ini.set(g + "WaveMask", "0");
    }

    // The mode is reported here and under Setup/Mode; both come from in.mode.
    ini.set("LEDKEY/SetupMode", in.mode);
    ini.set("LEDKEY/SetupMAXHOLD", "OFF");
    ini.set("LEDKEY/SetupMath", "EFFI");
    ini.set("LEDKEY/SetupScales", "OFF");
    // The settings count the single-phase two-wire method as 0; the
    // configuration block calls it 5.
    ini.set("LEDKEY/WiringMethod", n(in.wiring == 5 ? 0 : in.wiring));
    const char* normal[4] = {"V", "A", "W", "PF"};
    const char* harm[4] = {"ORDER", "A", "A", "THD_A%"};
    for (int k = 0; k < 4; ++k) {
        // k from 0 to 3 gives the letters A to D, so FunctionC is "W".
        const QString letter(QChar('A' + k));
        ini.set("LEDKEY/Function" + letter, normal[k]);
        ini.set("LEDKEY/FunctionHrm" + letter, harm[k]);
        ini.set("LEDKEY/Element" + letter, "1");
        ini.set("LEDKEY/ElementHrm" + letter, "1");
    }
    for (int ch = 1; ch <= 12; ++ch) {
        const QString c = QString::number(ch);
        // The items cycle through three elements: channel 5 gives 4 % 3 + 1 = 2, so "U 2".
        ini.set("LEDKEY/UtiltiyDAitems" + c, QStringLiteral("U %1").arg((ch - 1) % 3 + 1));
        // Mode 0 is FIXED in SimOutputs::apply. Both limit pairs are present from the start
        // because the mode decides which pair a limits command changes.
        ini.set("LEDKEY/UtiltiyDAChSCPIMode" + c, "0");
        ini.set("LEDKEY/UtilityDAMANUALUP" + c, "100");
        ini.set("LEDKEY/UtilityDAMANUALLOW" + c, "-100");
        ini.set("LEDKEY/UtilityDAGONOGOUP" + c, "100");
        ini.set("LEDKEY/UtilityDAGONOGOLOW" + c, "-100");
    }

    for (int k = 0; k < 4; ++k) {
        const QString letter(QChar('A' + k));
        ini.set("LEDUI/Element" + letter, "0");
        ini.set("LEDUI/Function" + letter, n(k));
    }
    for (int k = 1; k <= 16; ++k) {
        const QString g = QStringLiteral("LEDUI/Item16-num%1-").arg(k);
        // Channels count from 0 and functions from 1: item 6 has channel 5 % 4 = 1 and function 5
        // / 4 + 1 = 2.
        ini.set(g + "channel", n((k - 1) % 4));
        ini.set(g + "func", n((k - 1) / 4 + 1));
        ini.set(g + "order", "1");
    }

    ini.set("GUI/ZERO", b(false));
    ini.set("GUI/File/StoreTimeGap", "1");
    ini.set("GUI/File/StoreCount", "99999");
    ini.set("GUI/File/StoreMode", "0");
    ini.set("GUI/File/StopTime", "1");
    ini.set("GUI/Numeric/DoublePagenum", "1");
    ini.set("GUI/Numeric/StdPagenum", "1");
    ini.set("GUI/Numeric/SigleChannel", "2");
    ini.set("GUI/Numeric/SigleFunc", "36");
    ini.set("GUI/Numeric/ALL-OrderIndex", "1");
    ini.set("GUI/Wave/CrestFactor", "3");
    ini.set("GUI/Wave/IsTriggerType", "2");
    ini.set("GUI/Wave/PeriodLength", "50000");
    ini.set("GUI/Wave/TriggerPole", "0");
    ini.set("GUI/Wave/TriggerSource", "0");
    ini.set("GUI/Wave/TriggerThreshold", "0");
    ini.set("GUI/Trend/TimePerDiv", "3");
    // Held in a local so that both iterators of the loop belong to the same map.
    const QMap<QString, QString> trend = SimTrend::defaults();
    for (auto it = trend.cbegin(); it != trend.cend(); ++it)
        ini.set(it.key(), it.value());

    // Runs last so that an override beats any default. A null value drops the key, while an empty
    // but non-null one keeps it with nothing after the equals sign. A path without a default is
    // added at the end of its section.
    for (auto it = in.overrides.cbegin(); it != in.overrides.cend(); ++it) {
        if (it.value().isNull())
            ini.remove(it.key());
        else
            ini.set(it.key(), it.value());
    }
    return ini.text();
}
