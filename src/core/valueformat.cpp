/*
 * Turns one measured number into the short text shown for it. A typical form first answers NaN and
 * values out of reach with a fixed text, then scales the magnitude, prints it into a stack Text,
 * finds the decimal point and prints again with the decimals the integer digits leave room for.
 * compose then joins sign, digits and prefix into the one QString that is returned. Nothing is
 * kept between calls, so the forms can be called in any order.
 */
#include "core/valueformat.h"

#include <QDebug>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ValueFormat {

namespace {

// A small text buffer on the stack. Large enough for any double written with
// a few decimals ("%.6f" of DBL_MAX is 316 characters).
struct Text
{
    char s[400];
    int n = 0;

    Text() { s[0] = '\0'; }

    // v with the given number of decimals (rounded to nearest).
    void fixed(double v, int decimals)
    {
        // printf takes a negative precision as if none were given and would write six decimals, so
        // it is raised to zero here.
        if (decimals < 0)
            decimals = 0;
        // snprintf returns the length the text would have had, which can exceed the buffer; n is
        // held to what was really stored. A failed print counts as empty text.
        const int len = std::snprintf(s, sizeof s, "%.*f", decimals, v);
        n = len < 0 ? 0 : qMin(len, int(sizeof s) - 1);
    }
    // Cuts characters off without rounding; a length at or past the end changes nothing.
    void truncate(int len)
    {
        if (len >= 0 && len < n) {
            n = len;
            s[n] = '\0';
        }
    }
    // Expects the point printf writes under the C numeric locale; with a decimal comma it would
    // find nothing. -1 means the text has no decimals.
    int indexOfPoint() const
    {
        const char* p = static_cast<const char*>(std::memchr(s, '.', size_t(n)));
        return p ? int(p - s) : -1;
    }
};

// Despite its name, prefix goes behind the digits. The text is built by length, without a
// terminator, and the 8 spare bytes must hold the sign and the whole prefix.
QString compose(bool negative, const Text& number, const char* prefix)
{
    char out[sizeof(Text::s) + 8];
    int n = 0;
    if (negative)
        out[n++] = '-';
    std::memcpy(out + n, number.s, size_t(number.n));
    n += number.n;
    for (const char* p = prefix; *p; ++p)
        out[n++] = *p;
    return QString::fromLatin1(out, n);
}

// The digit form into a buffer (see digitsForm).
void digitsInto(Text& out, double v, int d)
{
    // The number of integer digits is taken from a rounded text, because rounding can add one.
    // With d = 4, 9.9996 first prints as "10.000", one character over d digits and a point;
    // printed with one decimal less it is "10.00", whose point at 2 leaves 4 - 2 decimals. The
    // last print starts from v again, so the result is rounded only once.
    const int c = d - 1;
    Text s0;
    s0.fixed(v, c);
    const int x = s0.n - (d + 1);
    Text s;
    if (x > 0 && x <= c)
        s.fixed(v, c - x);
    else
        s = s0;
    s.truncate(d + 1);
    const int p = s.indexOfPoint();
    if (p >= 0)
        out.fixed(v, d - p);
    else
        out = s;
}

// Magnitude scaling shared by the plain and precision forms. Returns false
// below one micro unit.
bool scaleSi(double a, double& scaled, const char*& prefix, const char* kilo)
{
    // The unrounded magnitude chooses the step: 999.96 gets no prefix and reads "1000" with four
    // digits. NaN fails each comparison and returns false, with scaled and prefix left as the
    // caller set them.
    if (a >= 1e6) {
        scaled = a / 1e6;
        prefix = "M";
    } else if (a >= 1000) {
        scaled = a / 1000;
        prefix = kilo;
    } else if (a >= 1) {
        scaled = a;
        prefix = "";
    } else if (a >= 0.001) {
        scaled = a / 0.001;
        prefix = "m";
    } else if (a >= 1e-6) {
        scaled = a / 1e-6;
        prefix = "u";
    } else {
        return false;
    }
    return true;
}

// Tests the magnitude, and the limit itself still passes: 9.999e9 with r = 4 reads "9999M" in
// precisionForm, while specialText and plainFormat already answer "INF" there. NaN passes too, so
// callers test for it first.
bool beyondReach(double a, int r)
{
    return (r == 4 && a > 9.999e9) || (r == 5 && a > 9.9999e10);
}

// One measuring range: values are divided by divisor and shown with decimals places, one more when
// r is 5.
struct RangeRow
{
    double upTo;
    int decimals;
    double divisor;
    const char* prefix;
};

// Display decimals and prefix by measuring range; a range that matches no
// row (above 600 M, or not a number) takes the last one.
const RangeRow kRangeRows[] = {
    {0.0060001, 3, 0.001, "m"},  {0.060001, 2, 0.001, "m"},   {0.60001, 1, 0.001, "m"},
    {6.0001, 3, 1, ""},          {60.0001, 2, 1, ""},         {600.0001, 1, 1, ""},
    {6000.0001, 3, 1000, "K"},   {60000.0001, 2, 1000, "K"},  {600000.0001, 1, 1000, "K"},
    {6000000.0001, 3, 1e6, "M"}, {6e7 + 0.0001, 2, 1e6, "M"}, {6e8 + 0.0001, 1, 1e6, "M"},
};
const RangeRow kLastRangeRow = {0, 0, 1e6, "M"};

const RangeRow& rangeRow(double range)
{
    // The rows must stay in ascending order, since the first limit not below the range wins. The
    // limits lie slightly above the nominal ranges, so that a range of 600 still finds the
    // 600.0001 row.
    for (const RangeRow& row : kRangeRows) {
        if (range <= row.upTo)
            return row;
    }
    return kLastRangeRow;
}

} // namespace

QString noValueText()
{
    return QStringLiteral("------");
}
QString errorText()
{
    return QStringLiteral("Error");
}
QString infText()
{
    return QStringLiteral("INF");
}
QString overloadText()
{
    return QStringLiteral("OL");
}
QString overflowText()
{
    return QStringLiteral("OF");
}

// Compares with its own copies of the texts, so a text changed in a function above must be changed
// here as well.
bool isInvalidText(const QString& text)
{
    return text == QLatin1String("Error") || text == QLatin1String("INF") ||
           text == QLatin1String("------") || text == QLatin1String("OF") || text == QLatin1String("OL");
}

int resolutionDigits(unsigned resolution)
{
    return resolution == 5 ? 5 : 4;
}

QString specialText(double v, int r)
{
    if (std::isnan(v))
        return errorText();
    if (std::isinf(v))
        return infText();
    if ((r == 4 && v >= 9.999e9) || (r == 5 && v > 9.9999e10))
        return infText();
    return QString();
}

QString digitsForm(double v, int d)
{
    Text t;
    digitsInto(t, v, d);
    return compose(false, t, "");
}

QString plainFormat(double v, int d)
{
    if (std::isnan(v))
        return errorText();
    const double a = std::fabs(v);
    if ((d == 4 && a >= 9.999e9) || (d == 5 && a > 9.9999e10))
        return infText();
    double scaled = 0;
    const char* prefix = "";
    Text t;
    if (!scaleSi(a, scaled, prefix, "K")) {
        // Too small to show: zero, without sign or prefix. A NaN lands here
        // too; callers test for it first.
        digitsInto(t, 0.0, d);
        return compose(false, t, "");
    }
    digitsInto(t, scaled, d);
    return compose(v < 0, t, prefix);
}

QString precisionForm(double v, int r)
{
    if (std::isnan(v))
        return errorText();
    const bool negative = v < 0;
    const double a = std::fabs(v);
    if (beyondReach(a, r))
        return infText();
    double scaled = 0;
    const char* prefix = "";
    bool shown = scaleSi(a, scaled, prefix, "k");
    if (!shown) {
        // Below one micro unit the value reads as zero, like the plain form:
        // without a sign that would only say "a tiny negative number".
        scaled = 0;
        prefix = "";
    }
    Text t;
    t.fixed(scaled, r);
    const int p = t.indexOfPoint();
    if (p >= 0) {
        if (p > r)
            return errorText();
        // Rounding can still carry into a new digit: 9.9996 with r = 4 has its point at 1, prints
        // with three decimals as "10.000", and loses the last zero to read "10.00".
        t.fixed(scaled, r - p);
        if (t.n == r + 2)
            t.truncate(t.n - 1);
    }
    return compose(negative && shown, t, prefix);
}

QString rangeForm(double v, double range, int r)
{
    if (std::isnan(v))
        return errorText();
    const bool negative = v < 0;
    const double a = std::fabs(v);
    if (beyondReach(a, r))
        return infText();
    // A range that is no number says nothing about the digits to show; the
    // precision form still shows the value itself.
    if (!std::isfinite(range))
        return precisionForm(v, r);

    const RangeRow& row = rangeRow(range);
    const int decimals = row.decimals + (r == 5 ? 1 : 0);
    const char* prefix = row.prefix;
    double x = a / row.divisor;
    // A value far above its range moves up one prefix, once, and keeps the row's decimals: 1234 in
    // the 600 range becomes 1.234 and reads "1.2k".
    if (x >= 1000 && std::strcmp(prefix, "M") != 0) {
        if (prefix[0] == '\0')
            prefix = "k";
        else if (prefix[0] == 'm')
            prefix = "";
        else
            prefix = "M";
        x /= 1000;
    }

    Text t;
    t.fixed(x, decimals);
    if (t.n > 10)
        qDebug() << "DataProcessor::adjustUIPQSData"
                 << "retString size is " << t.n;
    const int p = t.indexOfPoint();
    // More than r digits and a point: decimals are given up to fit. In the 6 range with r = 4,
    // 12.3456 prints as "12.346", is read back and becomes "12.35". The second rounding works on
    // the printed text, not on the value.
    if (p >= 0 && t.n > r + 1) {
        if (p > r)
            return errorText();
        const double back = std::strtod(t.s, nullptr);
        t.fixed(back, r - p);
    }
    return compose(negative, t, prefix);
}

QString integrationForm(double v)
{
    // A value that is not a number cannot be shown as an energy; without this
    // it would fall through every scale and read as zero.
    if (std::isnan(v))
        return errorText();
    const double a = std::fabs(v);
    const bool negative = v < 0;
    // These two limits also catch the infinities. The negative one is a digit shorter, which
    // leaves room for the minus sign.
    if (!negative && a > 9.99999e11)
        return QStringLiteral("999999M");
    if (negative && a >= 9.9999e10)
        return QStringLiteral("-99999M");

    double scaled = 0;
    const char* prefix = "";
    if (a >= 1e6) {
        scaled = a / 1e6;
        prefix = "M";
    } else if (a >= 1000) {
        scaled = a / 1000;
        prefix = "K";
    } else if (a >= 1) {
        scaled = a;
    } else if (a > 0) {
        scaled = a * 1000;
        prefix = "m";
    }

    Text t;
    t.fixed(scaled, 5);
    // Five digits are shown: 12345.6 scales to 12.3456, has its point at 2 and reads "12.346K".
    // Six integer digits occur only near the upper limit and are shown whole, without decimals.
    const int p = t.indexOfPoint();
    if (p > 6)
        return errorText();
    t.fixed(scaled, p == 6 ? 0 : 5 - p);
    return compose(negative, t, prefix);
}

QString distortionForm(double v, int r)
{
    if (std::isnan(v) || std::fabs(v) > 999.99)
        return noValueText();
    Text t;
    t.fixed(v, r - 2);
    // The minus sign, if there is one, was already printed with v; passing true would double it.
    return compose(false, t, "");
}

QString crestFactorForm(double v, int r)
{
    // Runs before the overflow test, so an infinite value reads "INF" and not "OF".
    const QString special = specialText(v, r);
    if (!special.isNull())
        return special;
    if (std::fabs(v) > 99.99)
        return overflowText();
    Text t;
    t.fixed(v, r == 4 ? 2 : 3);
    return compose(false, t, "");
}

QString powerFactorForm(double v, int r, bool smallSignal)
{
    const QString special = specialText(v, r);
    if (!special.isNull())
        return special;
    if (v > 2 || v < -2 || smallSignal)
        return errorText();
    const bool negative = v < 0;
    // A small overshoot is shown as exactly one: -1.5 reads "-1.000" with r = 4.
    double shown = v;
    if (shown >= 1.0001)
        shown = 1;
    else if (shown <= -1.0001)
        shown = -1;
    Text t;
    // The magnitude alone goes in, because digitsInto counts characters and a minus sign would
    // cost a digit.
    digitsInto(t, std::fabs(shown), r);
    return compose(negative, t, "");
}

QString phaseForm(double v, int r, int item, bool sumElement, double pf, bool smallSignal)
{
    const QString special = specialText(v, r);
    if (!special.isNull())
        return special;
    // Angles within one turn are brought to -180 through 180, so 270 becomes -90. This must come
    // before the lead/lag prefix is chosen, which goes by the sign.
    if (v >= -360 && v < -180)
        v += 360;
    else if (v > 180 && v <= 360)
        v -= 360;
    if (item == 15 || item == 42) {
        // An unknown power factor (NaN) fails these comparisons, so the angle is then kept unless
        // smallSignal is set.
        if (pf > 1.0001 && pf < 2)
            v = 0;
        else if (pf > 2 || pf < -2 || smallSignal)
            return errorText();
    }
    Text t;
    // Only the magnitude is printed; the direction is told by head alone. For item 15, 300 has
    // become -60 and reads "D 60.0".
    t.fixed(std::fabs(v), 1);
    const char* head = "";
    if (!sumElement) {
        if (item == 15)
            head = v < 0 ? "D " : "G ";
        else if ((item == 42 || item == 43 || item == 44) && v < 0)
            head = "- ";
    }
    char out[sizeof(Text::s) + 4];
    const int n = std::snprintf(out, sizeof out, "%s%s", head, t.s);
    return QString::fromLatin1(out, qMin(n, int(sizeof out) - 1));
}

QString timeForm(qint64 ms)
{
    // A negative count is no elapsed time at all.
    if (ms < 0)
        return errorText();
    // Parts of a second are dropped, not rounded: 3599999 ms reads "00:59:59".
    const qint64 hours = ms / 3600000;
    qint64 rest = ms % 3600000;
    const qint64 minutes = rest / 60000;
    rest %= 60000;
    const qint64 seconds = rest / 1000;
    char out[40];
    const int n = std::snprintf(out, sizeof out, hours > 99 ? "%lld:%02lld:%02lld" : "%02lld:%02lld:%02lld",
                                static_cast<long long>(hours), static_cast<long long>(minutes),
                                static_cast<long long>(seconds));
    return QString::fromLatin1(out, n);
}

bool isFrequencyUnmeasurable(double v, int r, bool autoUpdate, unsigned timeoutMs, unsigned rateMs)
{
    const bool overflow = (r == 4 && v >= 110050) || (r == 5 && v >= 110005);
    // The lowest measurable frequency follows from the timeout in auto update and from the update
    // rate otherwise. The limit itself counts as measurable: at a rate of 500 ms, 5 passes and 4.9
    // does not.
    double lowest = -1;
    if (autoUpdate) {
        switch (timeoutMs) {
        case 500:
            lowest = 5;
            break;
        case 1000:
            lowest = 2;
            break;
        case 2000:
            lowest = 1;
            break;
        case 5000:
            lowest = 0.5;
            break;
        default:
            return false;
        }
    } else {
        switch (rateMs) {
        case 100:
            lowest = 20;
            break;
        case 200:
            lowest = 12.5;
            break;
        case 500:
            lowest = 5;
            break;
        case 1000:
            lowest = 2;
            break;
        case 2000:
            lowest = 1;
            break;
        case 5000:
            lowest = 0.5;
            break;
        case 10000:
            lowest = 0.2;
            break;
        case 20000:
            lowest = 0.1;
            break;
        default:
            return false;
        }
    }
    return v < lowest || overflow;
}

} // namespace ValueFormat
