#include "controls/timevalidator.h"

TimeValidator::TimeValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent) {}

QValidator::State TimeValidator::validate(QString& input, int& pos) const
{
    if (input.isEmpty())
        return Acceptable;
    // QIntValidator lets a number above the range through as intermediate
    // while it has no more digits than the top ("60" for 0 to 59). Such a
    // part could never finish its edit and would stay on screen beside a
    // value it does not show, so it is refused while typing, as is a lone
    // sign.
    const State state = QIntValidator::validate(input, pos);
    return state == Intermediate ? Invalid : state;
}
