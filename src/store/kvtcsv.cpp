// Conversion of a loaded stored-data file to CSV: the settings header, the
// number texts, and the two record layouts (blocks of lines per record, or
// one line per record under column names). The text is built as UTF-8 bytes
// in a buffer that goes to the file in large writes.

#include "store/kvtfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Room for one number text and its comma ("-1000.0000E+00," and the rare
// printf text are shorter).
constexpr int kCellMax = 32;

const char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                           "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                           "8081828384858687888990919293949596979899";

// The text goes into the buffer through a raw pointer: room for a whole row
// is made first, and the buffer is cut to what was written.
char* grow(QByteArray& out, int extra)
{
    const int at = out.size();
    out.resize(at + extra);
    return out.data() + at;
}

void finish(QByteArray& out, const char* end)
{
    out.resize(int(end - out.constData()));
}

template <size_t N>
char* put(char* p, const char (&text)[N])
{
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

char* put(char* p, const char* text)
{
    const size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    return p + n;
}

// Settings block offsets (element e at the stride given).
constexpr int kVersion = 0x004;
constexpr int kElementMask = 0x010;
constexpr int kStartTime = 0x018;
constexpr int kUpdateRate = 0x020;
constexpr int kAvgOn = 0x024;
constexpr int kAvgType = 0x028;
constexpr int kAvgCount = 0x02C;
constexpr int kMode = 0x030;
constexpr int kMath = 0x034;
constexpr int kIntegMode = 0x038;
constexpr int kResolution = 0x03C;
constexpr int kCrestFactor = 0x040;
constexpr int kZero = 0x044;
constexpr int kVoltRange = 0x048;
constexpr int kCurrRange = 0x04C;
constexpr int kRangeSet = 0x050;
constexpr int kModuleVolt = 0x054;
constexpr int kScaling = 0x078;
constexpr int kSync = 0x084;
constexpr int kExtSensor = 0x0A0;
constexpr int kRating = 0x0B8;
constexpr int kVoltAuto = 0x0CC;
constexpr int kCurrAuto = 0x0D0;
constexpr int kFreqFilter = 0x0E4;
constexpr int kLineFilter = 0x0FC;
constexpr int kWiring = 0x12C;
constexpr int kModuleCode = 0x138;
constexpr int kVt = 0x144;
constexpr int kCt = 0x150;
constexpr int kSf = 0x15C;
constexpr int kMaxOrder = 0x168;
constexpr int kThd = 0x174;
constexpr int kHarmonicsStored = 0x180;
constexpr int kSigmaFlag = 0x014;

constexpr quint32 kExtSensorOption = 2;
constexpr quint32 kHarmonicsOption = 4;

// Looks an index up in a fixed table; anything outside it gives `other`.
template <size_t N>
const char* pick(const char* const (&table)[N], quint32 index, const char* other)
{
    return index < N ? table[index] : other;
}

QByteArray utc(quint64 ms, const char* format)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
    return t.toString(QLatin1String(format)).toUtf8();
}

// The same text through a locale of the caller's own: QDateTime::toString()
// formats through the system locale, and a worker formats through its own
// copy of it.
QByteArray utc(const QLocale& locale, quint64 ms, const char* format)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
    return locale.toString(t, QLatin1String(format)).toUtf8();
}

// The fields of a record's time stamp (UTC), for the stamps from 1970 to
// the end of 9999; false for any other.
struct Stamp
{
    int year, month, day, hour, minute, second, ms;
};

bool stampFields(quint64 ms, Stamp& s)
{
    if (ms >= 253402300800000ULL)
        return false;
    const qint64 days = qint64(ms / 86400000);
    qint64 rest = qint64(ms % 86400000);
    s.hour = int(rest / 3600000);
    rest %= 3600000;
    s.minute = int(rest / 60000);
    rest %= 60000;
    s.second = int(rest / 1000);
    s.ms = int(rest % 1000);
    // Days since 1970-01-01 to the proleptic Gregorian date, counted in eras
    // of 400 years from 0000-03-01.
    const qint64 z = days + 719468;
    const qint64 era = z / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    s.day = int(doy - (153 * mp + 2) / 5 + 1);
    s.month = int(mp < 10 ? mp + 3 : mp - 9);
    s.year = int(yoe + era * 400 + (s.month <= 2 ? 1 : 0));
    return true;
}

char* twoDigits(char* p, int v)
{
    std::memcpy(p, kDigitPairs + 2 * v, 2);
    return p + 2;
}

// "yyyy<sep>MM<sep>dd"
char* writeDate(char* p, const Stamp& s, char separator)
{
    p = twoDigits(p, s.year / 100);
    p = twoDigits(p, s.year % 100);
    *p++ = separator;
    p = twoDigits(p, s.month);
    *p++ = separator;
    return twoDigits(p, s.day);
}

// "hh:mm:ss zzz"
char* writeTime(char* p, const Stamp& s)
{
    p = twoDigits(p, s.hour);
    *p++ = ':';
    p = twoDigits(p, s.minute);
    *p++ = ':';
    p = twoDigits(p, s.second);
    *p++ = ' ';
    *p++ = char('0' + s.ms / 100);
    return twoDigits(p, s.ms % 100);
}

// Whether the locale writes the stamps' numbers in ASCII digits: then the
// text is made here, as the locale would make it, without building a
// QDateTime and its text for every record.
bool plainDigits(const QLocale& locale)
{
    return locale.zeroDigit() == QLatin1String("0");
}

QByteArray general6(double v)
{
    return QByteArray::number(v, 'g', 6);
}

QByteArray fixed(double v, int decimals)
{
    return QByteArray::number(v, 'f', decimals);
}

// Engineering notation: the magnitude's group of three decades gives the
// mantissa's scale and the exponent text.
struct Decade
{
    double scale;
    char exponent[5];
};

// Below 1e-12 the mantissa is zero.
const Decade kDecades[10] = {{0.0, "E+00"},  {1e12, "E-12"}, {1e9, "E-09"},  {1e6, "E-06"},  {1000, "E-03"},
                             {1, "E+00"},    {0.001, "E+03"}, {1e-6, "E+06"}, {1e-9, "E+09"}, {1e-12, "E+12"}};
const double kDecadeBelow[9] = {1e-12, 1e-9, 1e-6, 0.001, 1, 1000, 1e6, 1e9, 1e12};

int decadeOf(quint32 bits)
{
    float m;
    std::memcpy(&m, &bits, 4);
    int g = 0;
    while (g < 9 && !(double(m) < kDecadeBelow[g]))
        ++g;
    return g;
}

// The group of a positive float by its binary exponent. A binade spans a
// factor of two, so at most one group boundary falls inside it: `split` is
// the first bit pattern of the upper group (beyond the binade when none).
// Positive floats order as their bit patterns, so one integer compare picks
// the group that the chain of comparisons above would.
struct Binade
{
    quint32 split;
    quint8 below;
    quint8 above;
};

const std::array<Binade, 256> kBinades = [] {
    std::array<Binade, 256> table{};
    for (quint32 e = 0; e < 256; ++e) {
        const quint32 lo = e << 23;
        const quint32 hi = lo | 0x7FFFFFu;
        Binade& b = table[e];
        b.below = quint8(decadeOf(lo));
        b.above = quint8(decadeOf(hi));
        b.split = 0xFFFFFFFFu;
        if (b.below == b.above)
            continue;
        quint32 l = lo;
        quint32 h = hi;
        while (h - l > 1) {
            const quint32 mid = l + (h - l) / 2;
            (decadeOf(mid) == b.below ? l : h) = mid;
        }
        b.split = h;
    }
    return table;
}();

// A mantissa within a hair of a rounding tie: Qt's own number text settles
// it, so that an exact tie rounds away from zero as every other number of
// the file does (the settings header's, written by Qt). Kept out of line, so
// that the common path needs no room for it.
Q_NEVER_INLINE char* writeNearTie(char* p, bool negative, double mantissa, const char* exponent)
{
    if (negative)
        *p++ = '-';
    const QByteArray text = QByteArray::number(mantissa, 'f', 4);
    std::memcpy(p, text.constData(), size_t(text.size()));
    p += text.size();
    std::memcpy(p, exponent, 4);
    return p + 4;
}

// The number text of a value without item rules: "error" for NaN, "inf"
// outside the instrument's limits, else the float magnitude's mantissa with
// four decimals and its exponent. The general case, for any double; the
// floats of a file take writeFloat() below, which gives the same text.
Q_NEVER_INLINE char* writeDouble(char* p, double v)
{
    if (std::isnan(v))
        return put(p, "error");
    // The two limits differ by a factor of ten, as the instrument's own
    // files have them.
    if (v < -99999990000.0 || v > 999999990000.0)
        return put(p, "inf");
    const float m = float(std::fabs(v));
    quint32 bits;
    std::memcpy(&bits, &m, 4);
    const Binade& binade = kBinades[bits >> 23];
    const Decade& decade = kDecades[bits < binade.split ? binade.below : binade.above];
    const double mantissa = double(m) * decade.scale;
    // Four decimals, correctly rounded, without a text conversion: a
    // conversion writes tens of millions of these. Only a value within a
    // hair of a rounding tie goes the slow way.
    const double scaled = mantissa * 10000.0;
    // The mantissa is below 1000.00005 here, so the whole part fits 32 bits
    // and truncation is the floor.
    const quint32 whole = scaled < 1e8 ? quint32(scaled) : 0;
    const double frac = scaled - double(whole);
    if (scaled >= 1e8 || std::fabs(frac - 0.5) < 1e-6)
        return writeNearTie(p, v < 0, mantissa, decade.exponent);
    const quint32 q = whole + (frac > 0.5 ? 1 : 0);
    if (v < 0)
        *p++ = '-';
    const quint32 decimals = q % 10000;
    const quint32 units = q / 10000;
    // The whole part: one to four digits (at most 1000).
    if (units >= 1000) {
        std::memcpy(p, kDigitPairs + 2 * (units / 100), 2);
        std::memcpy(p + 2, kDigitPairs + 2 * (units % 100), 2);
        p += 4;
    } else if (units >= 100) {
        *p++ = char('0' + units / 100);
        std::memcpy(p, kDigitPairs + 2 * (units % 100), 2);
        p += 2;
    } else if (units >= 10) {
        std::memcpy(p, kDigitPairs + 2 * units, 2);
        p += 2;
    } else {
        *p++ = char('0' + units);
    }
    *p++ = '.';
    std::memcpy(p, kDigitPairs + 2 * (decimals / 100), 2);
    std::memcpy(p + 2, kDigitPairs + 2 * (decimals % 100), 2);
    std::memcpy(p + 4, decade.exponent, 4);
    return p + 8;
}

// The mantissa of a float times 10^4, in exact integer arithmetic. A float
// is f * 2^E with a 24-bit integer f; its group of decades gives the power
// of ten p that scales its mantissa, so the figure wanted is f * 2^E * 10^p.
// For each binade and each group in it, that factor 2^E * 10^p is held as a
// 64-bit multiplier (exact for p >= 0, within 2^-63 otherwise) and the count
// of binary places of the product's high word: the whole part and the
// fraction of mantissa * 10^4 come out of one 64 x 64-bit multiplication.
struct Scaler
{
    // The general path writes this binade's group when the multiplier is
    // all ones and there is one place: the whole part is then far too large.
    quint64 multiplier = ~quint64(0);
    quint32 places = 1;  // binary places of the product's high word
    char exponent[4]{};  // the group's exponent text
};

int bitLength(unsigned __int128 x)
{
    int n = 0;
    for (; x; x >>= 1)
        ++n;
    return n;
}

Scaler scalerFor(quint32 binade, int decade)
{
    Scaler s;
    std::memcpy(s.exponent, kDecades[decade].exponent, 4);
    // The smallest group is written as zero, and the largest lies beyond
    // the instrument's limits; zeros and subnormals (binade 0) are in the
    // smallest group, NaN and infinity (binade 255) beyond the limits.
    if (decade == 0 && binade < 255) {
        s.multiplier = 0;
        s.places = 32;
        return s;
    }
    if (decade > 8 || binade == 0 || binade >= 255)
        return s;
    const int e = int(binade) - 150; // value = f * 2^e
    const int p = 19 - 3 * decade;    // decade 1 scales by 10^12, then 10^4 more
    // factor = multiplier * 2^-shift, multiplier in [2^63, 2^64).
    int shift;
    if (p >= 0) {
        unsigned __int128 five = 1;
        for (int k = 0; k < p; ++k)
            five *= 5;
        const int lead = 64 - bitLength(five);
        s.multiplier = quint64(five) << lead;
        shift = lead - (p + e);
    } else {
        unsigned __int128 five = 1;
        for (int k = 0; k < -p; ++k)
            five *= 5;
        const unsigned __int128 inverse = (unsigned __int128)1 << 127;
        const unsigned __int128 q = inverse / five; // 2^127 / 5^-p
        const int drop = bitLength(q) - 64;
        s.multiplier = quint64(q >> drop);
        shift = 127 - drop - (e + p);
    }
    // The operand is f * 2^40, so the high word is f * factor * 2^(shift - 24).
    // Its truncation errs by one unit of its last place: with 36 places or
    // more, that is far below the margin kept around the rounding ties.
    const int places = shift - 24;
    if (places < 36 || places > 63)
        return s;
    s.places = quint32(places);
    return s;
}

// Two per binade: the group below its split and the one above.
const std::array<Scaler, 512> kScalers = [] {
    std::array<Scaler, 512> table{};
    for (quint32 e = 0; e < 256; ++e) {
        table[2 * e] = scalerFor(e, kBinades[e].below);
        table[2 * e + 1] = scalerFor(e, kBinades[e].above);
    }
    return table;
}();

quint32 floatBits(float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// The largest magnitudes within the instrument's limits, as bit patterns:
// positive values, negative values.
const std::array<quint32, 2> kLimitBits = [] {
    auto largestWithin = [](double limit) {
        float f = float(limit);
        while (double(f) > limit)
            f = std::nextafter(f, 0.0f);
        return floatBits(f);
    };
    return std::array<quint32, 2>{largestWithin(999999990000.0), largestWithin(99999990000.0)};
}();

// "d." for every whole part 0 to 1000, left-aligned, with its length in the
// last byte.
const std::array<std::array<char, 8>, 1001> kUnits = [] {
    std::array<std::array<char, 8>, 1001> table{};
    for (int u = 0; u <= 1000; ++u) {
        const int n = std::snprintf(table[size_t(u)].data(), 7, "%d.", u);
        table[size_t(u)][7] = char(n);
    }
    return table;
}();

// The text of a float, as writeDouble() writes it, without floating point.
inline char* writeFloat(char* p, float value)
{
    const quint32 bits = floatBits(value);
    const quint32 magnitude = bits & 0x7FFFFFFFu;
    const quint32 binade = magnitude >> 23;
    const Scaler& s = kScalers[2 * binade + (magnitude >= kBinades[binade].split ? 1 : 0)];
    const quint64 f = quint64((magnitude & 0x7FFFFFu) | 0x800000u) << 40;
    const quint64 high = quint64((unsigned __int128)f * s.multiplier >> 64);
    const quint64 whole = high >> s.places;
    const quint64 fraction = high << (64 - s.places); // 2^63 is one half
    // Off the fast path: NaN, beyond the limits, and within 2^-25 of a
    // rounding tie, where the float's conversion to the double the general
    // path scales could decide (its error is below 10^-8 of a unit).
    if (Q_UNLIKELY(magnitude > kLimitBits[bits >> 31] ||
                   fraction - (quint64(1) << 63) + (quint64(1) << 39) < (quint64(1) << 40) || whole >= 10000000))
        return writeDouble(p, double(value));
    const quint32 q = quint32(whole) + quint32(fraction >> 63);
    // A minus for every negative value, but not for -0.
    *p = '-';
    p += bits > 0x80000000u ? 1 : 0;
    const quint32 units = q / 10000;
    const quint32 decimals = q - units * 10000;
    const quint32 hundreds = decimals / 100;
    std::memcpy(p, kUnits[units].data(), 8);
    p += kUnits[units][7];
    std::memcpy(p, kDigitPairs + 2 * hundreds, 2);
    std::memcpy(p + 2, kDigitPairs + 2 * (decimals - hundreds * 100), 2);
    std::memcpy(p + 4, s.exponent, 4);
    return p + 8;
}

// Any value: a float (every value of a file) takes the fast path.
inline char* writeValue(char* p, double v)
{
    const float f = float(v);
    if (double(f) == v)
        return writeFloat(p, f);
    return writeDouble(p, v);
}

bool inGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

bool KvtFile::isFrequencyInvalid(float f) const
{
    static const struct
    {
        quint32 rate;
        float lowest;
    } limits[] = {{100, 20.0f}, {200, 12.5f}, {500, 5.0f}, {1000, 2.0f}, {2000, 1.0f}, {5000, 0.5f}};
    const quint32 r = settingsWord(kUpdateRate);
    for (const auto& l : limits)
        if (l.rate == r)
            return f < l.lowest || f >= 110050.0f;
    return false;
}

void KvtFile::appendNumber(QByteArray& out, double v, int item, quint32 mathStatus) const
{
    char* p = grow(out, kCellMax);
    finish(out, writeNumber(p, v, item, mathStatus));
}

char* KvtFile::writeNumber(char* p, double v, int item, quint32 mathStatus) const
{
    if (item == 28) {
        if (mathStatus == 1)
            return put(p, "error");
        if (mathStatus == 2)
            return put(p, "------");
    }
    if ((item == 5 || item == 12) && isFrequencyInvalid(float(v)))
        return put(p, "error");
    return writeValue(p, v);
}

QString KvtFile::formatNumber(double value, int item) const
{
    QByteArray text;
    appendNumber(text, value, item, m_mathStatus);
    return QString::fromLatin1(text);
}

void KvtFile::writeSettingsHeader(QByteArray& out) const
{
    QList<int> elements;
    for (int e = 0; e < 3; ++e)
        if ((settingsWord(kElementMask) >> e) & 1)
            elements << e;
    const bool extSensor = m_header.optionFlags & kExtSensorOption;
    auto perElement = [&](const char* title, auto text) {
        out += title;
        for (int e : elements) {
            out += text(e);
            out += ',';
        }
    };
    auto global = [&](const char* title, const QByteArray& text) {
        perElement(title, [&](int) { return text; });
    };

    out += "Model,";
    out += m_instrument.rawModel.toUtf8();
    out += '\n';
    out += "Version,";
    QByteArray version = m_settings.mid(kVersion, 12);
    version.truncate(version.indexOf('\0') < 0 ? 12 : version.indexOf('\0'));
    // The instrument's text is ASCII; any other byte would make the file
    // invalid UTF-8.
    for (char& c : version)
        if (uchar(c) > 0x7F)
            c = '?';
    out += version;
    out += '\n';
    const quint64 startMs = quint64(settingsWord(kStartTime)) | (quint64(settingsWord(kStartTime + 4)) << 32);
    // Whole seconds, as the instrument prints the start of a store.
    const quint64 startWhole = startMs / 1000 * 1000;
    out += "Date,";
    out += utc(startWhole, "yyyy-MM-dd");
    out += '\n';
    out += "Time,";
    out += utc(startWhole, "HH:mm:ss");
    out += "\n\n";

    out += "<Settings>\n";
    perElement("Element,", [](int e) { return "E" + QByteArray::number(e + 1); });
    static const char* const wirings[] = {"1P2W", "1P3W", "3P3W", "3V3A", "3P4W"};
    perElement("\nWiring,", [&](int e) { return QByteArray(pick(wirings, settingsWord(kWiring + 4 * e), "UNKNOWN")); });
    perElement("\nModule,", [&](int e) {
        QByteArray current;
        const QString& model = m_instrument.model;
        if (model.contains(QLatin1String("Dulmeth")))
            current = "5";
        else if (model.contains(QLatin1String("Essavar")))
            current = "50";
        else if (m_instrument.threeCard)
            current = "20";
        else {
            static const char* const modules[] = {"20", "20", "20", "50", "50"};
            current = pick(modules, settingsWord(kModuleCode + 4 * e), "20");
        }
        QByteArray text = QByteArray::number(m_instrument.maxVoltage) + "V/" + current + "A";
        if (extSensor)
            text += "/" + QByteArray::number(settingsWord(kModuleVolt + 16 * e)) + "V";
        return text;
    });
    perElement("\nVoltage Range,", [&](int e) -> QByteArray {
        if (settingsWord(kRangeSet + 16 * e) == 0)
            return "0V";
        const double u = settingsFloat(kVoltRange + 16 * e);
        const QByteArray autoText = settingsWord(kVoltAuto + 8 * e) ? "(Auto)" : "";
        if (u < 1000)
            return general6(u) + "mV" + autoText;
        if (u < 10000)
            return fixed(u / 1000, 1) + "V" + autoText;
        return fixed(u / 1000, 0) + "V" + autoText;
    });
    perElement("\nCurrent Range,", [&](int e) -> QByteArray {
        const QByteArray unit = settingsWord(kExtSensor + 8 * e) == 0 ? "A" : "V(E)";
        if (settingsWord(kRangeSet + 16 * e) == 0)
            return "0" + unit;
        const double i = settingsFloat(kCurrRange + 16 * e);
        QByteArray text;
        if (i < 1000) {
            text = fixed(i, 0) + "m";
        } else {
            text = fixed(i / 1000, 1);
            if (text.endsWith('0'))
                text = fixed(i / 1000, 0);
        }
        return text + unit + (settingsWord(kCurrAuto + 8 * e) ? "(Auto)" : "");
    });
    if (extSensor) {
        perElement("\nSensor Ratio,", [&](int e) -> QByteArray {
            if (settingsWord(kExtSensor + 8 * e) != 1)
                return "OFF";
            const float r = 1000.0f / settingsFloat(kRating + 8 * e);
            if (r >= 99999.9999f)
                return "99999.9999";
            if (r <= 0.0001f)
                return "0.0001";
            return fixed(r, 4);
        });
    }
    perElement("\nScaling,", [&](int e) { return QByteArray(settingsWord(kScaling + 4 * e) ? "ON" : "OFF"); });
    perElement("\nVt Ratio,", [&](int e) { return general6(settingsFloat(kVt + 4 * e)); });
    perElement("\nCt Ratio,", [&](int e) { return general6(settingsFloat(kCt + 4 * e)); });
    perElement("\nSF Ratio,", [&](int e) { return general6(settingsFloat(kSf + 4 * e)); });
    static const char* const syncs[] = {"Volt", "Curr", "Volt", "Curr", "Volt", "Curr", "None"};
    perElement("\nSync Source,", [&](int e) { return QByteArray(pick(syncs, settingsWord(kSync + 4 * e), syncs[0])); });
    perElement("\nLine Filter,", [&](int e) { return QByteArray(settingsWord(kLineFilter + 8 * e) ? "ON" : "OFF"); });
    perElement("\nFreq Filter,", [&](int e) { return QByteArray(settingsWord(kFreqFilter + 8 * e) ? "ON" : "OFF"); });
    QByteArray average = "OFF";
    if (settingsWord(kAvgOn))
        average = (settingsWord(kAvgType) == 1 ? "ON Liner:" : "ON Exp:") + QByteArray::number(settingsWord(kAvgCount));
    global("\nAverage,", average);
    static const char* const modes[] = {"RMS", "MEAN", "DC", "AC"};
    global("\nMode,", pick(modes, settingsWord(kMode), "UNKNOWN"));
    static const char* const maths[] = {"EFFI",  "CF U1", "CF U2", "CF U3", "CF I1", "CF I2",
                                        "CF I3", "A+B",   "A-B",   "A*B",   "A/B",   "A^2/B",
                                        "A/B^2", "AV P1", "AV P2", "AV P3", "AV P4"};
    global("\nMath,", pick(maths, settingsWord(kMath), "UNKNOWN"));
    const quint32 rate = settingsWord(kUpdateRate);
    global("\nUpdate Rate,", rate >= 1000 ? QByteArray::number(rate / 1000) + "s" : QByteArray::number(rate) + "ms");
    static const char* const integModes[] = {"Normal", "Continuous"};
    global("\nInteg Mode,", pick(integModes, settingsWord(kIntegMode), "UNKNOWN"));
    global("\nResolution,", QByteArray::number(settingsWord(kResolution)));
    const qint32 cf = qint32(settingsWord(kCrestFactor));
    global("\nCrest Factor,", cf > 0 ? QByteArray::number(cf) : QByteArray("6A"));
    global("\nZero,", settingsWord(kZero) == 1 ? "ON" : "OFF");
    if (m_header.optionFlags & kHarmonicsOption) {
        out += "\n\n<Harmonics Settings>\n";
        perElement("Element,", [](int e) { return "E" + QByteArray::number(e + 1); });
        perElement("\nHarm Order,", [&](int e) { return QByteArray::number(settingsWord(kMaxOrder + 4 * e)); });
        perElement("\nHarm THD,", [&](int e) { return QByteArray(settingsWord(kThd + 4 * e) == 0 ? "CSA" : "IEC"); });
        global("\nHarm Display,", settingsWord(kHarmonicsStored) ? "ON" : "OFF");
    }
    out += "\n\n";
}

void KvtFile::writeBlockRecord(QByteArray& out, const KvtRecord& r, int n, const QLocale& locale,
                               bool plain) const
{
    const float status = r.mathStatus;
    const quint32 mathStatus = status >= 0.0f && status < 4294967296.0f ? quint32(status) : 0;
    out += "\nStore No.:" + QByteArray::number(n + 1) + ",Time:,";
    Stamp stamp;
    if (plain && stampFields(r.stampMs, stamp)) {
        char* p = grow(out, 32);
        p = writeDate(p, stamp, '/');
        *p++ = ',';
        p = writeTime(p, stamp);
        p = put(p, ",\n");
        finish(out, p);
    } else {
        out += utc(locale, r.stampMs, "yyyy/MM/dd,hh:mm:ss zzz,\n");
    }
    out += "\n<Basic Data>\n"
           "Function,Urms[V],Irms[A],Umn[V],Imn[A],Udc[V],Idc[A],P[W],S[VA],Q[var],Lambda,Phi[deg],FreqU[Hz],"
           "FreqI[Hz],U+peak[V],I+peak[A],U-peak[V],I-peak[A],P+peak[W],P-peak[W],CfU,CfI,Time,WP[Wh],WP+[Wh],"
           "WP-[Wh],q[Ah],q+[Ah],q-[Ah],Math\n";
    for (int e = 0; e < 3; ++e) {
        if (elementPresent(e)) {
            const QByteArray label = "E" + QByteArray::number(e + 1);
            writeBasicRow(out, label.constData(), r, e, mathStatus);
        }
    }
    if (sigmaStored())
        writeBasicRow(out, "WiringGroup", r, 3, mathStatus);
    if (harmonicsStored())
        writeHarmonicsData(out, r);
}

void KvtFile::writeBasicRow(QByteArray& out, const char* label, const KvtRecord& r, int slot,
                            quint32 mathStatus) const
{
    const bool sum = slot == 3;
    // Label, 31 cells and the integration time.
    char* p = grow(out, 128 + 32 * kCellMax);
    auto cell = [&](double v, int item) {
        p = writeNumber(p, v, item, mathStatus);
        *p++ = ',';
    };
    p = put(p, label);
    *p++ = ',';
    for (int i : {0, 12, 2, 14, 3, 15, 24, 26, 25, 28, 27}) {
        p = writeFloat(p, r.basicFloat(slot, i));
        *p++ = ',';
    }
    if (sum) {
        for (int k = 0; k < 10; ++k)
            p = put(p, "------,");
    } else {
        cell(r.basicFloat(slot, 8), 5);
        cell(r.basicFloat(slot, 20), 12);
        for (int i : {6, 18, 7, 19, 30, 31, 9, 21})
            cell(r.basicFloat(slot, i), 0);
    }
    const qint64 ms = qint64(r.integrationMs(slot));
    const qint64 h = ms / 3600000;
    const qint64 rest = ms % 3600000;
    if (ms >= 0 && h <= 99) {
        p = twoDigits(p, int(h));
        *p++ = ':';
        p = twoDigits(p, int(rest / 60000));
        *p++ = ':';
        p = twoDigits(p, int(rest % 60000 / 1000));
        *p++ = ',';
    } else {
        char buf[64];
        const int len = std::snprintf(buf, sizeof buf, h > 99 ? "%lld:%02lld:%02lld," : "%02lld:%02lld:%02lld,",
                                      static_cast<long long>(h), static_cast<long long>(rest / 60000),
                                      static_cast<long long>(rest % 60000 / 1000));
        std::memcpy(p, buf, size_t(len));
        p += len;
    }
    for (int i : {56, 57, 58, 61, 62, 63})
        cell(r.basicFloat(slot, i), 0);
    if (sum)
        p = put(p, "------,");
    else
        p = writeNumber(p, r.basicFloat(slot, 72), 28, mathStatus);
    *p++ = '\n';
    finish(out, p);
}

namespace {

struct HarmonicRow
{
    const char* label;
    int word;
};

const HarmonicRow kHarmonicRows[12] = {{"U(*)[V]", 2},      {"I(*)[A]", 8},        {"P(*)[W]", 14},
                                       {"S(*)[VA]", 16},    {"Q(*)[var]", 15},     {"Lambda(*)", 17},
                                       {"Phi(*)[deg]", 18}, {"PhiU(*)[deg]", 3},   {"PhiI(*)[deg]", 9},
                                       {"Uhdf(*)[%]", 4},   {"Ihdf(*)[%]", 10},    {"Phdf(*)[%]", 19}};

// The orders of a harmonic row that hold a value, [from, to); the other
// cells of the row are "------".
struct ValidOrders
{
    int from;
    int to;
};

ValidOrders validOrders(int row, int n)
{
    switch (row) {
    case 5: // Lambda
    case 6: // Phi
        return {1, 2};
    case 9:
    case 10:
    case 11: // the distortion factors have no total
        return {0, n - 1};
    case 7:
    case 8: // phases of U and I: neither DC, the fundamental nor the total
        return {2, n - 1};
    default:
        return {0, n};
    }
}

// One harmonic row's cells: the row count n is at most 102, so every word
// read here lies inside the block.
char* writeHarmonicCells(char* p, const KvtRecord& r, int slot, int row, int n)
{
    const quint32* words = r.harmonic[size_t(slot)].data() + 21 + kHarmonicRows[row].word;
    const ValidOrders valid = validOrders(row, n);
    // Only the block's own rows have cells: a block of one row has no
    // fundamental.
    const int from = qMin(valid.from, n);
    const int to = qMin(valid.to, n);
    int k = 0;
    for (; k < from; ++k)
        p = put(p, ",------");
    for (const quint32* word = words + 33 * k; k < to; ++k, word += 33) {
        *p++ = ',';
        float f;
        std::memcpy(&f, word, 4);
        p = writeFloat(p, f);
    }
    for (; k < n; ++k)
        p = put(p, ",------");
    return p;
}

void orderLine(QByteArray& out, int n)
{
    // The same few lines over and over: each is made once.
    static const std::array<QByteArray, KvtRecord::HarmonicRows + 1> lines = [] {
        std::array<QByteArray, KvtRecord::HarmonicRows + 1> made;
        for (int rows = 0; rows <= KvtRecord::HarmonicRows; ++rows) {
            QByteArray& line = made[size_t(rows)];
            line = "Order,DC,";
            for (int k = 1; k <= rows - 2; ++k) {
                line += QByteArray::number(k);
                line += ',';
            }
            line += "Total\n";
        }
        return made;
    }();
    out += lines[size_t(qBound(0, n, KvtRecord::HarmonicRows))];
}

} // namespace

void KvtFile::writeHarmonicsData(QByteArray& out, const KvtRecord& r) const
{
    out += "\n<Harmonics Data>\n";
    for (int e = 0; e < 3; ++e)
        if (elementPresent(e))
            writeElementHarmonics(out, r, e);
    if (sigmaStored())
        writeSumHarmonics(out, r);
}

void KvtFile::writeElementHarmonics(QByteArray& out, const KvtRecord& r, int e) const
{
    const int n = r.harmonicRowCount(e);
    const QByteArray number = QByteArray::number(e + 1);
    if (n == 0) {
        out += "E" + number + " has no valid harmonic data\n\n";
        return;
    }
    orderLine(out, n);
    for (int row = 0; row < 12; ++row) {
        char* p = grow(out, 64 + n * kCellMax);
        p = put(p, kHarmonicRows[row].label);
        *p++ = '(';
        p = put(p, number.constData());
        *p++ = ')';
        p = writeHarmonicCells(p, r, e, row, n);
        *p++ = '\n';
        finish(out, p);
    }
    out += "\nUthd[%](" + number + "),Ithd[%](" + number + ")\n";
    appendNumber(out, r.harmonicFloat(e, 5), 0, 0);
    out += ',';
    appendNumber(out, r.harmonicFloat(e, 11), 0, 0);
    out += "\n\n";
}

void KvtFile::writeSumHarmonics(QByteArray& out, const KvtRecord& r) const
{
    const int n = r.harmonicRowCount(3);
    if (n == 0) {
        out += "Wiring Group has no valid harmonic data\n\n";
        return;
    }
    orderLine(out, n);
    for (int row = 0; row < 6; ++row) {
        char* p = grow(out, 64 + n * kCellMax);
        p = put(p, kHarmonicRows[row].label);
        p = put(p, "(Σ)");
        p = writeHarmonicCells(p, r, 3, row, n);
        *p++ = '\n';
        finish(out, p);
    }
    out += '\n';
}

// --- Column layout ------------------------------------------------------------

namespace {

// The columns of one element's harmonic part: (item, row) pairs in column
// order, for a block with `n` rows.
template <typename Fn>
void forEachHarmonicColumn(quint64 mask, int n, Fn column)
{
    for (int i = 29; i <= 42; ++i) {
        if (!((mask >> i) & 1))
            continue;
        if (i == 41 || i == 42) {
            column(i, -1);
            continue;
        }
        if (i == 36 || i == 37) {
            if (n >= 4)
                for (int k = 2; k <= n - 2; ++k)
                    column(i, k);
            continue;
        }
        if ((i == 34 || i == 35) && n >= 3)
            column(i, 1);
        if (n >= 1)
            column(i, 0);
        if (!(i >= 38 && i <= 40) && n >= 2)
            column(i, n - 1);
        if (n >= 3)
            for (int k = 1; k <= n - 2; ++k)
                column(i, k);
    }
}

} // namespace

namespace {

QString rowName(int k, int n)
{
    if (k == 0)
        return QStringLiteral("DC");
    if (k == n - 1)
        return QStringLiteral("Total");
    return QString::number(k);
}

} // namespace

void KvtFile::writeColumnHeader(QByteArray& out, const KvtRecord* r, int j) const
{
    const bool present = j < 3 ? elementPresent(j) : sigmaStored();
    if (!present)
        return;
    const quint64 mask = m_basicMask[size_t(j)];
    const QString x = j < 3 ? QString::number(j + 1) : QStringLiteral("∑");
    auto name = [&](const QString& text) {
        out += text.toUtf8();
        out += ',';
    };
    for (int i = 0; i <= 27; ++i)
        if ((mask >> i) & 1)
            name(m_columnFormats.value(i).arg(x));
    if (j == 3)
        for (int i = 43; i <= 59; ++i)
            if ((mask >> i) & 1)
                name(m_columnFormats.value(i));
    if (harmonicsStored()) {
        // An empty file has no first record to take the row count from: its
        // harmonic and wave parts get no columns.
        const int n = r ? r->harmonicRowCount(j) : 0;
        forEachHarmonicColumn(mask, n, [&](int i, int k) {
            if (k < 0)
                name(m_columnFormats.value(i).arg(x));
            else
                name(m_columnFormats.value(i).arg(rowName(k, n), x));
        });
    }
    if (j < 3) {
        const int c = r ? r->waveCount(j) : 0;
        for (int bit = 0; bit < 2; ++bit) {
            if (!((m_waveMask[size_t(j)] >> bit) & 1))
                continue;
            const QString format = m_columnFormats.value(60 + bit);
            for (const char* side : {"Max", "Min"})
                for (int k = 1; k <= c; ++k)
                    name(format.arg(QString::number(j + 1), QLatin1String(side), QString::number(k)));
        }
    }
}

void KvtFile::writeColumnRow(QByteArray& out, const KvtRecord& r, int j) const
{
    const bool present = j < 3 ? elementPresent(j) : sigmaStored();
    if (!present)
        return;
    const quint64 mask = m_basicMask[size_t(j)];
    // Room for every cell the row can have: the basic and delta items, every
    // harmonic item over every row, and both wave sides of U and I.
    const int most = 28 + 17 + 14 * KvtRecord::HarmonicRows + 2 * 2 * KvtRecord::WaveSamples;
    char* p = grow(out, most * kCellMax);
    auto cell = [&](double v, int item) {
        p = writeNumber(p, v, item, 0);
        *p++ = ',';
    };
    for (int i = 0; i <= 27; ++i) {
        if (!((mask >> i) & 1))
            continue;
        if (i == 21)
            cell(double(itemValue64(&r, j, i, 0)), i);
        else
            cell(itemValue(&r, j, i, 0), i);
    }
    if (j == 3) {
        // A file stored without its wave part holds no delta values either:
        // their cells say so, as every cell of a value not there does.
        for (int i = 43; i <= 59; ++i) {
            if (!((mask >> i) & 1))
                continue;
            if (m_readWaves)
                cell(itemValue(&r, j, i, 0), i);
            else
                p = put(p, "------,");
        }
    }
    if (harmonicsStored()) {
        // The values itemValue() gives, read straight from the block: every
        // row named is below the block's row count (at most 102), so each
        // word lies inside it, and these items have no rules of their own.
        const quint32* words = r.harmonic[size_t(j)].data();
        forEachHarmonicColumn(mask, r.harmonicRowCount(j), [&](int i, int k) {
            const int word = i == 41 ? 5 : i == 42 ? 11 : 21 + 33 * k + kHarmonicRows[i - 29].word;
            float f;
            std::memcpy(&f, words + word, 4);
            p = writeFloat(p, f);
            *p++ = ',';
        });
    }
    if (j < 3) {
        const int c = r.waveCount(j);
        const KvtRecord::Wave& w = r.wave[size_t(j)];
        for (int bit = 0; bit < 2; ++bit) {
            if (!((m_waveMask[size_t(j)] >> bit) & 1))
                continue;
            const auto& samples = bit == 0 ? w.voltage : w.current;
            for (int side = 0; side < 2; ++side) {
                for (int k = 0; k < c; ++k) {
                    p = writeFloat(p, samples[size_t(2 * k + side)]);
                    *p++ = ',';
                }
            }
        }
    }
    finish(out, p);
}

bool KvtFile::writeColumnNames(QByteArray& out)
{
    if (!m_masksLoaded && inGuiThread())
        loadStoreMasks();
    out += "\nStore No.,Date,Time,";
    const KvtRecord* first = m_header.recordCount > 0 ? record(0) : nullptr;
    if (m_header.recordCount > 0 && !first)
        return false;
    for (int j = 0; j < 4; ++j)
        writeColumnHeader(out, first, j);
    out += '\n';
    return true;
}

void KvtFile::writeColumnRecord(QByteArray& out, const KvtRecord& r, int n, const QLocale& locale,
                                bool plain) const
{
    out += QByteArray::number(n + 1);
    out += ',';
    Stamp stamp;
    if (plain && stampFields(r.stampMs, stamp)) {
        char* p = grow(out, 32);
        p = writeDate(p, stamp, '-');
        *p++ = ',';
        p = writeTime(p, stamp);
        *p++ = ',';
        finish(out, p);
    } else {
        out += utc(locale, r.stampMs, "yyyy-MM-dd,");
        out += utc(locale, r.stampMs, "hh:mm:ss zzz,");
    }
    for (int j = 0; j < 4; ++j)
        writeColumnRow(out, r, j);
    out += '\n';
}

bool KvtFile::formatRecords(QFile& in, KvtRecord& r, int first, int count, QByteArray& out, const QLocale& locale,
                            QString* why) const
{
    const bool plain = plainDigits(locale);
    for (int n = first; n < first + count; ++n) {
        if (!readRecord(in, n, r)) {
            *why = recordDamaged(n);
            return false;
        }
        if (m_instrument.mirroring)
            writeColumnRecord(out, r, n, locale, plain);
        else
            writeBlockRecord(out, r, n, locale, plain);
    }
    return true;
}
