/*
 * Judges the text in stages: sign, conversion to a number, leading zeros, length, then the range.
 * A value outside the range is tested against the furthest point that more digits could bring it
 * to, worked out from the digits still free under m_totalDigits and decimals(). The base class
 * supplies only the bounds and the number of decimals; its own validate() is not called.
 */
#include "controls/doublevalidator.h"

#include <QStringList>

#include <cmath>

namespace {
const double kEpsilon = 1e-16;
}

DoubleValidator::DoubleValidator(double bottom, double top, int decimals, QObject* parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{
}

QValidator::State DoubleValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos);
    const double B = bottom();
    const double T = top();
    const int D = decimals();
    const int N = m_totalDigits;

    if (input.isEmpty())
        return Acceptable;

    const bool negative = input.startsWith(QLatin1Char('-'));
    if (negative) {
        if (B > -kEpsilon)
            return Invalid; // no negative values in this field
        if (input.size() == 1)
            return Acceptable;
    }

    bool ok = false;
    const double v = input.toDouble(&ok);
    if (!ok)
        return Invalid;

    const int point = input.indexOf(QLatin1Char('.'));
    if (point == 0)
        return Invalid;
    const QString integerPart = point < 0 ? input : input.split(QLatin1Char('.'), Qt::KeepEmptyParts).first();
    int m = integerPart.size();
    double w = integerPart.toDouble(&ok);
    // For "-.5" the integer part is a lone minus, which does not convert.
    if (!ok)
        w = 0.0;
    if (negative) {
        w = -w;
        m -= 1;
    }
    // No leading zeros.
    if ((w != 0.0 && w < std::pow(10.0, m - 1)) || (m > 1 && w == 0.0))
        return Invalid;

    if (point > 0) {
        if ((negative && input.size() > N + 2) || (!negative && input.size() > N + 1))
            return Invalid;
        if (input.contains(QLatin1Char('e'), Qt::CaseInsensitive))
            return Acceptable;
        if (input.size() - point - 1 > D)
            return Invalid;
        if (input.endsWith(QLatin1Char('.')))
            return Acceptable;
    }

    if (v - T <= kEpsilon && v - B >= -kEpsilon)
        return Acceptable;

    // Outside the range: how far could more typing still move the value?
    double reach = 0.0;
    double slack = 0.0;
    if (point < 0) {
        const int k = input.size() - (negative ? 1 : 0);
        // With N = 5, D = 2 and "7" typed, k is 1 and reach is (100 - 1) * 10 = 990; slack adds
        // 0.99, so 997.99 is the furthest value.
        reach = (std::pow(10.0, N - D - k) - 1.0) * std::pow(10.0, k);
        slack = 1.0 - std::pow(0.1, D);
    } else {
        const int wholeDigits = integerPart.size() - (negative ? 1 : 0);
        const int f = input.size() - point - 1;
        reach = (std::pow(10.0, N - D - wholeDigits) - 1.0) * std::pow(10.0, wholeDigits);
        slack = std::pow(0.1, f) - std::pow(0.1, D);
    }

    if (v - B < -kEpsilon) {
        // More digits only take a negative value further down.
        if (negative)
            return Invalid;
        if (reach + v + slack - B < -kEpsilon)
            return Invalid;
    }
    if (v - T <= kEpsilon)
        return Acceptable;
    if (v > kEpsilon)
        return Invalid;
    // Only values of zero or below are left, above a negative top: in -100 to -50, "-7" passes
    // because more digits can take it down.
    if (v - reach - slack - T > kEpsilon)
        return Invalid;
    return Acceptable;
}
