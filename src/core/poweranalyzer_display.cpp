// What the instrument's own display shows in its areas A to D, the numeric
// view state that the instrument mirrors, and the D/A outputs.

#include "core/poweranalyzer.h"

namespace {

// Keeps the display and D/A output state as keyed settings, read through value() with a fallback
// and written through setValue(). Display areas are addressed by a letter index from 0 to 3 and
// D/A outputs by a channel, and the key is built from that number. A page or mode argument picks
// between two key families, so a getter and its setter must choose the same family. No setter here
// emits a signal, so interested code has to read the setting again.
constexpr int kHarmonicPage = 1;
constexpr int kManualLimits = 1;
constexpr int kGoNoGoLimits = 2;

// Gives the fallback for an area without a stored function. On page 1 letter 0 yields "ORDER", on
// other pages "V". The range check comes before the table lookup because the tables hold four
// entries; any other letter yields an empty string.
QString defaultLedFunction(int letter, int page)
{
    static const char* const normal[4] = {"V", "A", "W", "PF"};
    static const char* const harmonic[4] = {"ORDER", "A", "A", "THD_A%"};
    if (letter < 0 || letter > 3)
        return QString();
    return QString::fromLatin1(page == kHarmonicPage ? harmonic[letter] : normal[letter]);
}

} // namespace

// Page 1 reads the FunctionHrm keys and every other page the Function keys, so the two views keep
// separate choices. The fallback is taken for the same page, which keeps a harmonic default out of
// the normal view.
QString PowerAnalyzer::ledFunction(int letter, int page) const
{
    const char* pattern = page == kHarmonicPage ? "LEDKEY/FunctionHrm%1" : "LEDKEY/Function%1";
    return value(letterKey(pattern, letter), defaultLedFunction(letter, page)).toString();
}

// The page test has to match the one in ledFunction(), or a stored choice would be read back from
// the other key family. The text is stored unchecked.
void PowerAnalyzer::setLedFunction(int letter, int page, const QString& function)
{
    const char* pattern = page == kHarmonicPage ? "LEDKEY/FunctionHrm%1" : "LEDKEY/Function%1";
    setValue(letterKey(pattern, letter), function);
}

// The element is shared by the pages that are not harmonic; the harmonic view has its own keys,
// read by ledElementHrm(). An area that was never set reports 1.
int PowerAnalyzer::ledElement(int letter) const
{
    return value(letterKey("LEDKEY/Element%1", letter), 1u).toInt();
}

void PowerAnalyzer::setLedElement(int letter, uint element)
{
    setValue(letterKey("LEDKEY/Element%1", letter), element);
}

int PowerAnalyzer::ledElementHrm(int letter) const
{
    return value(letterKey("LEDKEY/ElementHrm%1", letter), 1u).toInt();
}

void PowerAnalyzer::setLedElementHrm(int letter, uint element)
{
    setValue(letterKey("LEDKEY/ElementHrm%1", letter), element);
}

// Each use generates a getter and a setter around one key, so both sides cannot drift apart. Name
// is pasted into the method names and Key must be a string literal, as QStringLiteral requires.
// ElementA, for example, gives ledUiElementA() and setLedUiElementA(), with 0 as the fallback.
#define LEDUI_ACCESSORS(Name, Key)                                                                           \
    uint PowerAnalyzer::ledUi##Name() const                                                                  \
    {                                                                                                        \
        return value(QStringLiteral(Key), 0u).toUInt();                                                      \
    }                                                                                                        \
    void PowerAnalyzer::setLedUi##Name(uint v)                                                               \
    {                                                                                                        \
        setValue(QStringLiteral(Key), v);                                                                    \
    }

// These LEDUI keys are separate from the LEDKEY ones above: writing one group leaves the other
// unchanged.
LEDUI_ACCESSORS(ElementA, "LEDUI/ElementA")
LEDUI_ACCESSORS(ElementB, "LEDUI/ElementB")
LEDUI_ACCESSORS(ElementC, "LEDUI/ElementC")
LEDUI_ACCESSORS(ElementD, "LEDUI/ElementD")
LEDUI_ACCESSORS(FunctionA, "LEDUI/FunctionA")
LEDUI_ACCESSORS(FunctionB, "LEDUI/FunctionB")
LEDUI_ACCESSORS(FunctionC, "LEDUI/FunctionC")
LEDUI_ACCESSORS(FunctionD, "LEDUI/FunctionD")

#undef LEDUI_ACCESSORS

uint PowerAnalyzer::doublePageNum() const
{
    return value(QStringLiteral("GUI/Numeric/DoublePagenum"), 1u).toUInt();
}

void PowerAnalyzer::setDoublePageNum(uint page)
{
    setValue(QStringLiteral("GUI/Numeric/DoublePagenum"), page);
}

uint PowerAnalyzer::stdPageNum() const
{
    return value(QStringLiteral("GUI/Numeric/StdPagenum"), 1u).toUInt();
}

void PowerAnalyzer::setStdPageNum(uint page)
{
    setValue(QStringLiteral("GUI/Numeric/StdPagenum"), page);
}

// The key spelling is part of the stored data. Getter and setter must use it exactly, or values
// already stored are no longer found.
uint PowerAnalyzer::singleChannel() const
{
    return value(QStringLiteral("GUI/Numeric/SigleChannel"), 2u).toUInt();
}

void PowerAnalyzer::setSingleChannel(uint channel)
{
    setValue(QStringLiteral("GUI/Numeric/SigleChannel"), channel);
}

uint PowerAnalyzer::singleFunction() const
{
    return value(QStringLiteral("GUI/Numeric/SigleFunc"), 36u).toUInt();
}

void PowerAnalyzer::setSingleFunction(uint function)
{
    setValue(QStringLiteral("GUI/Numeric/SigleFunc"), function);
}

int PowerAnalyzer::allOrderIndex() const
{
    return value(QStringLiteral("GUI/Numeric/ALL-OrderIndex"), 1u).toInt();
}

void PowerAnalyzer::setAllOrderIndex(uint index)
{
    setValue(QStringLiteral("GUI/Numeric/ALL-OrderIndex"), index);
}

// The D/A item and mode keys spell their prefix differently from the limit keys below, so a shared
// prefix would miss stored values.
QString PowerAnalyzer::daItem(int channel) const
{
    return value(channelKey("LEDKEY/UtiltiyDAitems%1", channel), QStringLiteral("U 1")).toString();
}

void PowerAnalyzer::setDaItem(int channel, const QString& item)
{
    setValue(channelKey("LEDKEY/UtiltiyDAitems%1", channel), item);
}

int PowerAnalyzer::daScpiMode(int channel) const
{
    return value(channelKey("LEDKEY/UtiltiyDAChSCPIMode%1", channel), 0u).toInt();
}

void PowerAnalyzer::setDaScpiMode(int channel, uint mode)
{
    setValue(channelKey("LEDKEY/UtiltiyDAChSCPIMode%1", channel), mode);
}

// Mode 1 reads the manual limit; any other mode, not just 2, reads the go/no-go limit. The
// fallback is 100.0, the counterpart of -100.0 in daLowerLimit().
double PowerAnalyzer::daUpperLimit(int channel, int mode) const
{
    const char* pattern = mode == kManualLimits ? "LEDKEY/UtilityDAMANUALUP%1" : "LEDKEY/UtilityDAGONOGOUP%1";
    return value(channelKey(pattern, channel), 100.0).toDouble();
}

// Stricter than the getter: only modes 1 and 2 write. With mode 0 nothing is stored, while
// daUpperLimit() still returns the go/no-go limit.
void PowerAnalyzer::setDaUpperLimit(int channel, int mode, double limit)
{
    if (mode == kManualLimits)
        setValue(channelKey("LEDKEY/UtilityDAMANUALUP%1", channel), limit);
    else if (mode == kGoNoGoLimits)
        setValue(channelKey("LEDKEY/UtilityDAGONOGOUP%1", channel), limit);
}

double PowerAnalyzer::daLowerLimit(int channel, int mode) const
{
    const char* pattern =
        mode == kManualLimits ? "LEDKEY/UtilityDAMANUALLOW%1" : "LEDKEY/UtilityDAGONOGOLOW%1";
    return value(channelKey(pattern, channel), -100.0).toDouble();
}

void PowerAnalyzer::setDaLowerLimit(int channel, int mode, double limit)
{
    if (mode == kManualLimits)
        setValue(channelKey("LEDKEY/UtilityDAMANUALLOW%1", channel), limit);
    else if (mode == kGoNoGoLimits)
        setValue(channelKey("LEDKEY/UtilityDAGONOGOLOW%1", channel), limit);
}

// Both setters apply their own mode test, so a mode other than 1 or 2 leaves both limits as they
// were.
void PowerAnalyzer::setDaLimits(int channel, int mode, double lower, double upper)
{
    setDaLowerLimit(channel, mode, lower);
    setDaUpperLimit(channel, mode, upper);
}
