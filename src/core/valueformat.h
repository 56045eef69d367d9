#pragma once

#include <QString>
#include <QtGlobal>

// The number forms that turn one measured value into the text the instrument
// itself would show. Everything here works on plain numbers: the caller has
// already looked the value up and read the settings the form depends on.
//
// Resolution r is the number of display digits, 4 or 5. Texts carry no unit.
// Every function works into stack buffers and builds one QString at the end,
// because the numeric page formats every visible cell on every data update.
namespace ValueFormat {

// The texts that stand instead of a number.
QString noValueText();  // "------"
QString errorText();    // "Error"
QString infText();      // "INF"
QString overloadText(); // "OL"
QString overflowText(); // "OF"

// True for the five texts above.
bool isInvalidText(const QString& text);

// The instrument knows 4 and 5 digits; any other stored value reads as 4.
int resolutionDigits(unsigned resolution);

// The common validity test: "Error" for NaN, "INF" for an infinite value or a
// value (signed, not its magnitude) beyond what r digits can show. A null
// QString when the value passes.
QString specialText(double v, int r);

// v with d significant digits (v is never negative here).
QString digitsForm(double v, int d);

// Significant-digit form with SI prefix ("M", "K", none, "m", "u").
QString plainFormat(double v, int d);

// The form of voltage, current and power values when the caller asks for the
// instrument's precision rather than its range (prefixes "M", "k", "m", "u").
QString precisionForm(double v, int r);

// The form of voltage, current and power values by the range R the value is
// measured in: the range decides decimals and prefix.
QString rangeForm(double v, double range, int r);

// Energies and charges ("999999M" / "-99999M" past the display's reach).
QString integrationForm(double v);

// Distortion factors: r - 2 decimals, "------" above 999.99.
QString distortionForm(double v, int r);

// Crest factors: "OF" above 99.99.
QString crestFactorForm(double v, int r);

// Power factor; smallSignal marks an input too small for a valid result.
QString powerFactorForm(double v, int r, bool smallSignal);

// Phase angles. item is the item ID (15, 42, 43 or 44); pf the matching power
// factor (read for 15 and 42 only, NaN when unknown); the sum element shows no
// lead/lag prefix.
QString phaseForm(double v, int r, int item, bool sumElement, double pf, bool smallSignal);

// Integration time of milliseconds as "hh:mm:ss".
QString timeForm(qint64 ms);

// True when the frequency v lies below what the update period can measure, or
// beyond what the display can show, so that it must read "Error".
bool isFrequencyUnmeasurable(double v, int r, bool autoUpdate, unsigned timeoutMs, unsigned rateMs);

} // namespace ValueFormat
