#pragma once

#include <QIntValidator>

// The check of one part (hours, minutes or seconds) of CustomTimeEdit: an
// empty part may be typed; anything else must be a number in the range.
class TimeValidator : public QIntValidator
{
public:
    TimeValidator(int bottom, int top, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
