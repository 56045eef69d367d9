#pragma once

#include <QDoubleValidator>

// Decimal check while typing. Its answer is acceptable or invalid, never
// intermediate: a value outside the range is let through only while more
// digits could still bring it into the range.
class DoubleValidator : public QDoubleValidator
{
    Q_OBJECT
public:
    DoubleValidator(double bottom, double top, int decimals, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

    // The largest number of digits the integer and fraction parts may hold
    // together.
    int totalDigits() const { return m_totalDigits; }
    void setTotalDigits(int digits) { m_totalDigits = digits; }

private:
    // Until the field sets it: as many significant digits as a double holds.
    int m_totalDigits = 15;
};
