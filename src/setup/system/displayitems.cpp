/*
 * Holds the names of the measured functions and converts between the program's names and the
 * instrument's. Conversion works by position: a name is looked up in one table and the entry at
 * the same row of the other is returned. Separate lists give the full function order, used for
 * index lookups, and the choices offered for each of four items.
 */
#include "setup/system/displayitems.h"

namespace {

// UTF-8 literals: the Greek letters are part of the names.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

QStringList list(std::initializer_list<const char*> texts)
{
    QStringList out;
    out.reserve(int(texts.size()));
    for (const char* t : texts)
        out << u8(t);
    return out;
}

// Built once, before main runs, and never changed.
const QStringList kProgramNames =
    list({"U",      "I",      "P",      "S",   "Q",     "Time",  "λ",    "φ",    "U+peak", "U-peak", "I+peak",
          "I-peak", "P+peak", "P-peak", "WP",  "FreqU", "FreqI", "Uthd", "Ithd", "Order",  "Uhdf",   "Ihdf",
          "Phdf",   "φU",     "φI",     "WP+", "WP-",   "q",     "q+",   "q-",   "MATH"});

// Row for row the counterpart of kProgramNames: "λ" and "PF" share row 6. Both tables must keep
// the same length and order, or names are converted wrongly.
const QStringList kInstrumentNames =
    list({"V",      "A",    "W",    "VA",  "var", "TIME", "PF",     "Phi",    "Vpk+",  "Vpk-",   "Apk+",
          "Apk-",   "Wpk+", "Wpk-", "Wh",  "VHz", "AHz",  "THD_V%", "THD_A%", "ORDER", "VPerct", "APerct",
          "WPerct", "VPhi", "APhi", "Wh+", "Wh-", "Ah",   "Ah+",    "Ah-",    "MATH"});

// The position is the index used by functionAt and functionIndex, so inserting a name shifts every
// later index. The order differs from kProgramNames: "FreqU" is 21 here and 15 there.
const QStringList kAllFunctions =
    list({"U",      "I",      "P",      "S",   "Q",   "Time", "λ",   "φ",   "U+peak", "U-peak", "I+peak",
          "I-peak", "P+peak", "P-peak", "WP",  "WP+", "WP-",  "q",   "q+",  "q-",     "MATH",   "FreqU",
          "FreqI",  "ΔU1",    "ΔU2",    "ΔU3", "ΔUΣ", "ΔI",   "ΔP1", "ΔP2", "ΔP3",    "ΔPΣ"});

const QStringList kNormalChoices[4] = {
    list({"U", "I", "P", "S", "Q", "Time"}),
    list({"U", "I", "P", "λ", "φ"}),
    list({"U", "I", "P", "U+peak", "U-peak", "I+peak", "I-peak", "P+peak", "P-peak", "WP", "WP+", "WP-", "q",
          "q+", "q-", "MATH"}),
    list({"U", "I", "P", "λ", "FreqU", "FreqI"}),
};

// Some of these names, such as "Order" and "Uhdf", are not in kAllFunctions, so functionIndex
// returns -1 for them.
const QStringList kHarmonicChoices[4] = {
    list({"U", "I", "P", "Order"}),
    list({"U", "I", "P", "Uhdf", "Ihdf", "Phdf", "φU", "φI"}),
    list({"U", "I", "P"}),
    list({"U", "I", "P", "λ", "FreqU", "FreqI", "Uthd", "Ithd"}),
};

} // namespace

namespace DisplayItems {

const QStringList& programNames()
{
    return kProgramNames;
}

const QStringList& instrumentNames()
{
    return kInstrumentNames;
}

QString toProgramName(const QString& instrumentName)
{
    const int row = kInstrumentNames.indexOf(instrumentName);
    // An unknown name falls back to row 0, which is "U" here and "V" in the other direction.
    return kProgramNames.at(row < 0 ? 0 : row);
}

QString toInstrumentName(const QString& programName)
{
    const int row = kProgramNames.indexOf(programName);
    return kInstrumentNames.at(row < 0 ? 0 : row);
}

const QStringList& allFunctionList()
{
    return kAllFunctions;
}

QString functionAt(int index)
{
    // Out-of-range indexes are clamped: -1 gives "U", and 99 gives the last entry, "ΔPΣ".
    if (index < 0)
        return kAllFunctions.first();
    return index < kAllFunctions.size() ? kAllFunctions.at(index) : kAllFunctions.last();
}

int functionIndex(const QString& name)
{
    return kAllFunctions.indexOf(name);
}

QStringList itemFunctionList(int item, bool harmonics)
{
    // The bounds match the four entries of both choice arrays; any other item gets an empty list.
    if (item < 0 || item > 3)
        return QStringList();
    return harmonics ? kHarmonicChoices[item] : kNormalChoices[item];
}

} // namespace DisplayItems
