/*
 * Narrows the base class's integer check by comparing the number's size with the count of digits
 * typed; an empty field is accepted.
 */
#include "controls/intvalidator.h"

#include <cmath>

IntValidator::IntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent) {}

QValidator::State IntValidator::validate(QString& input, int& pos) const
{
    if (input.isEmpty())
        return Acceptable;
    bool ok = false;
    const int value = input.toInt(&ok, 10);
    if (!ok)
        return Invalid;
    int digits = input.size();
    if (input.startsWith(QLatin1Char('-')))
        --digits;
    const qint64 magnitude = std::llabs(qint64(value));
    // "-05" has two digits but magnitude 5, below 10, so it is refused; "+5" fails alike because
    // its sign is counted as a digit.
    if (magnitude != 0 && double(magnitude) < std::pow(10.0, digits - 1))
        return Invalid; // leading zeros or a sign other than '-'
    if (digits >= 2 && magnitude == 0)
        return Invalid; // "00", "-00"
    const State state = QIntValidator::validate(input, pos);
    return state == Intermediate ? Acceptable : state;
}
