#pragma once

#include <QIntValidator>

// Integer check while typing: refuses leading zeros, a leading plus sign and
// a lone minus sign, and lets through numbers outside the range that more
// typing could still bring into it (the end-of-edit check takes them back).
class IntValidator : public QIntValidator
{
    Q_OBJECT
public:
    IntValidator(int bottom, int top, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
