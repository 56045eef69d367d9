/*
 * Holds the display's mode, items, harmonic order and formula, and keeps them in step with the
 * instrument. A setter drops a value equal to the stored one, then stores it, writes the command
 * and updates the analyzer's mirror. In the other direction, onSettingsUpdated() reads the mirror
 * into the members and emits initialized(). A function has three spellings here: the display name
 * in the members, the keyword in command lines and the token in the mirror. The setLedUi methods
 * and loadLedUiItems() use a further set of analyzer fields, which hold zero-based elements and
 * function indexes.
 */
#include "setup/system/uidisplay.h"

#include "core/poweranalyzer.h"
#include "setup/system/displayitems.h"

#include <QPair>
#include <QVector>

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// The display commands' keywords of the names that are not their own.
const QVector<QPair<QString, QString>>& commandKeywords()
{
    // A name without a row, such as "U" or "MATH", goes into the command line unchanged, so a row
    // is needed only where keyword and name differ.
    static const QVector<QPair<QString, QString>> table = {
        {u("Time"), u("TIME")},    {u("λ"), u("LAMBda")},     {u("φ"), u("PHI")},        {u("U+peak"), u("UPPeak")},
        {u("U-peak"), u("UMPeak")}, {u("I+peak"), u("IPPeak")}, {u("I-peak"), u("IMPeak")}, {u("P+peak"), u("PPPeak")},
        {u("P-peak"), u("PMPeak")}, {u("WP"), u("WH")},        {u("WP+"), u("WHP")},      {u("WP-"), u("WHM")},
        {u("q"), u("AH")},         {u("q+"), u("AHP")},       {u("q-"), u("AHM")},       {u("Order"), u("ORDer")},
        {u("FreqU"), u("FU")},     {u("FreqI"), u("FI")},     {u("Uhdf"), u("UHDF")},    {u("Ihdf"), u("IHDF")},
        {u("Phdf"), u("PHDF")},    {u("φU"), u("PHIU")},      {u("φI"), u("PHII")},      {u("ΔU1"), u("DU1")},
        {u("ΔU2"), u("DU2")},      {u("ΔU3"), u("DU3")},      {u("ΔUΣ"), u("DUS")},      {u("ΔI"), u("DI")},
        {u("ΔP1"), u("DP1")},      {u("ΔP2"), u("DP2")},      {u("ΔP3"), u("DP3")},      {u("ΔPΣ"), u("DPS")},
    };
    return table;
}

// MATH formulas: display name and keyword.
const QVector<QPair<QString, QString>>& mirroringFormulas()
{
    // The row order is the order of the formula box. The page falls back to the first row when the
    // stored formula is plain "Effi", so moving that row changes what is shown.
    static const QVector<QPair<QString, QString>> table = {
        {u("Effi_Inverter"), u("Effi_Inverter")}, {u("Effi_Rectifier"), u("Effi_Rectifier")},
        {u("A+B"), u("ADD")},      {u("A-B"), u("SUB")},         {u("A*B"), u("MUL")},
        {u("A/B"), u("DIV")},      {u("(A*A)/B"), u("DIVB")},    {u("A/(B*B)"), u("DIVA")},
        {u("AV P1"), u("AVW1")},   {u("AV P2"), u("AVW2")},      {u("AV P3"), u("AVW3")},
        {u("AV P4"), u("AVW4")},
    };
    return table;
}

const QVector<QPair<QString, QString>>& otherFormulas()
{
    // Also serves the single-card models when a command is built: the names in
    // singleCardFormulas() all have a row here. A formula added there needs a row here too, or
    // choosing it sends nothing.
    static const QVector<QPair<QString, QString>> table = {
        {u("EFFI"), u("EFFiciency")}, {u("CF U1"), u("CFU1")}, {u("CF U2"), u("CFU2")}, {u("CF U3"), u("CFU3")},
        {u("CF I1"), u("CFI1")},      {u("CF I2"), u("CFI2")}, {u("CF I3"), u("CFI3")}, {u("A+B"), u("ADD")},
        {u("A-B"), u("SUB")},         {u("A*B"), u("MUL")},    {u("A/B"), u("DIV")},    {u("(A*A)/B"), u("DIVB")},
        {u("A/(B*B)"), u("DIVA")},    {u("AV P1"), u("AVW1")}, {u("AV P2"), u("AVW2")}, {u("AV P3"), u("AVW3")},
        {u("AV P4"), u("AVW4")},
    };
    return table;
}

const QStringList& singleCardFormulas()
{
    static const QStringList list = {u("CF U1"), u("CF I1"), u("A+B"),     u("A-B"),  u("A*B"),
                                     u("A/B"),   u("(A*A)/B"), u("A/(B*B)"), u("AV P1")};
    return list;
}

QStringList names(const QVector<QPair<QString, QString>>& table)
{
    QStringList list;
    for (const auto& row : table)
        list << row.first;
    return list;
}

// A function the display commands may carry: one the tables know.
bool isKnownFunction(const QString& name)
{
    // toCommandKeyword() lets unknown names through unchanged, so this check decides which texts
    // can reach a command line.
    return DisplayItems::allFunctionList().contains(name) || DisplayItems::programNames().contains(name);
}

const QString kSigma = QString(QChar(0x03a3));
// Tokens as the mirror stores them, not display names. resetSettings() writes them to the mirror,
// and onSettingsUpdated() converts them to display names when there is no analyzer.
const char* const kNormalTokens[UiDisplay::ItemCount] = {"V", "A", "W", "PF"};
const char* const kHarmonicsTokens[UiDisplay::ItemCount] = {"ORDER", "A", "A", "THD_A%"};

int validElement(int element)
{
    // Elements run from 1 to 4, with 4 for the sum. Anything else becomes 1, so 0 and 5 both give
    // 1 while 4 stays.
    return element >= 1 && element <= UiDisplay::SigmaElement ? element : 1;
}

} // namespace

UiDisplay::UiDisplay(QObject* parent) : Worker(parent)
{
    // m_threeCard is still false here, so the formula starts as "CF U1" until a settings update
    // reports the model.
    initDefaults();
}

bool UiDisplay::isDisplayMirroring() const
{
    return m_analyzer && m_analyzer->isDisplayMirroring();
}

void UiDisplay::initDefaults()
{
    m_uiDisplayMode = NormalMode;
    m_uiOrder = 1;
    // Depends on m_threeCard, which initDefaults() leaves alone. A reset therefore uses the model
    // found by the last settings update.
    m_uiMathFormula = m_threeCard ? u("EFFI") : u("CF U1");
    static const char* const normal[ItemCount] = {"U", "I", "P", "λ"};
    static const char* const harmonics[ItemCount] = {"Order", "I", "I", "Ithd"};
    for (int i = 0; i < ItemCount; ++i) {
        m_items[i].function[NormalMode] = u(normal[i]);
        m_items[i].function[HarmonicsMode] = u(harmonics[i]);
        m_items[i].element[NormalMode] = 1;
        m_items[i].element[HarmonicsMode] = 1;
    }
}

QString UiDisplay::convertFunction(const QString& name, Direction direction)
{
    return direction == ToDisplayName ? DisplayItems::toProgramName(name) : DisplayItems::toInstrumentName(name);
}

void UiDisplay::toCommandKeyword(QString& name)
{
    // Replaces the name in place and stops at the first match, so "λ" becomes "LAMBda" and is not
    // looked up a second time.
    for (const auto& row : commandKeywords()) {
        if (row.first == name) {
            name = row.second;
            return;
        }
    }
}

QStringList UiDisplay::itemFunctionList(int item, bool harmonics)
{
    return DisplayItems::itemFunctionList(item, harmonics);
}

QStringList UiDisplay::allFunctionList()
{
    return DisplayItems::allFunctionList();
}

QString UiDisplay::itemFunction(int item, int mode) const
{
    if (item < 0 || item >= ItemCount || mode < 0 || mode > 1)
        return QString();
    return m_items[item].function[mode];
}

int UiDisplay::itemElement(int item, int mode) const
{
    if (item < 0 || item >= ItemCount || mode < 0 || mode > 1)
        return 0;
    return m_items[item].element[mode];
}

QStringList UiDisplay::elementItems() const
{
    // Works on a copy, so the list given to setElementList() keeps its own entries whichever model
    // is connected.
    QStringList items = m_elementNames;
    if (isDisplayMirroring() || m_threeCard) {
        // The names may already contain the sum, so it is added only when absent and the box never
        // gets it twice from here.
        if (!items.contains(kSigma))
            items << kSigma;
    } else {
        items.removeOne(kSigma);
    }
    return items;
}

QStringList UiDisplay::mathFormulaList() const
{
    // Mirroring is tested before the card count, so a three-card model that mirrors its display
    // gets the mirroring list.
    if (isDisplayMirroring())
        return names(mirroringFormulas());
    if (m_threeCard)
        return names(otherFormulas());
    return singleCardFormulas();
}

bool UiDisplay::splitCommand(const QString& text, int* item, QString* value)
{
    if (!text.contains(QLatin1Char(':')))
        return false;
    // For "2:U" this gives item 2 and value "U". Only the part between the first and a second
    // colon is taken, so "2:U:x" also gives "U". Both outputs are written even when the result is
    // false, so callers must test the result before using them.
    bool ok = false;
    *item = text.section(QLatin1Char(':'), 0, 0).toInt(&ok);
    *value = text.section(QLatin1Char(':'), 1, 1);
    // Nothing outside the four items is touched.
    return ok && *item >= 0 && *item < ItemCount;
}

void UiDisplay::setUiDisplayMode(uint mode)
{
    // Two modes only; anything else would index past the items' pairs.
    if (mode == m_uiDisplayMode || mode > uint(HarmonicsMode))
        return;
    // Stored before the signal, so a slot that calls mode() or sets the same mode again already
    // meets the new value. The mirror follows after the signal.
    m_uiDisplayMode = mode;
    writeScpi(QStringLiteral(":HARMONICS:DISPLAY:STATE %1\n").arg(mode == 1 ? u("ON") : u("OFF")));
    emit uiDisplayModeChanged();
    if (m_analyzer)
        m_analyzer->setPowerDisplayMode(mode);
}

void UiDisplay::setUiFunc(const QString& text)
{
    int item = 0;
    QString function;
    if (!splitCommand(text, &item, &function))
        return;
    // Only the tables' names go into a command line.
    if (!isKnownFunction(function))
        return;
    // The text carries no mode. The same "0:U" changes the normal or the harmonics set, depending
    // on the mode at the time of the call.
    const int m = mode();
    DisplayItem& it = m_items[item];
    if (function == it.function[m])
        return;
    it.function[m] = function;
    // The mirror takes the token, while the command below takes the keyword. The two spellings
    // must not be swapped.
    if (m_analyzer)
        m_analyzer->setLedFunction(item, m, convertFunction(function, ToToken));

    // A copy, because toCommandKeyword() overwrites its argument and the display name is still
    // what the item stores.
    QString keyword = function;
    toCommandKeyword(keyword);
    if (m == HarmonicsMode) {
        // The order has no element, so none is appended. Other functions carry the item's stored
        // element: item 0 with "Ithd" and element 2 gives ":DISPlay:HARMonics:ITEM1 Ithd,2". Items
        // count from 0 here and from 1 in the command.
        if (keyword == QLatin1String("ORDer"))
            writeScpi(QStringLiteral(":DISPlay:HARMonics:ITEM%1 %2\n").arg(item + 1).arg(keyword));
        else
            writeScpi(QStringLiteral(":DISPlay:HARMonics:ITEM%1 %2,%3\n")
                          .arg(item + 1)
                          .arg(keyword)
                          .arg(it.element[HarmonicsMode]));
    } else {
        // Time and MATH belong to no element and go out alone, as in ":DISPLAY:NORMAL:ITEM1 TIME".
        // With "λ" and element 3 the same item gives ":DISPLAY:NORMAL:ITEM1 LAMBda,3".
        if (keyword == QLatin1String("TIME") || keyword == QLatin1String("MATH"))
            writeScpi(QStringLiteral(":DISPLAY:NORMAL:ITEM%1 %2\n").arg(item + 1).arg(keyword));
        else
            writeScpi(QStringLiteral(":DISPLAY:NORMAL:ITEM%1 %2,%3\n")
                          .arg(item + 1)
                          .arg(keyword)
                          .arg(it.element[NormalMode]));
    }
    emit uiFuncChanged();
}

void UiDisplay::setUiEle(const QString& text)
{
    int item = 0;
    QString value;
    if (!splitCommand(text, &item, &value))
        return;
    bool ok = false;
    const int element = value.toInt(&ok);
    // The range check comes before the item is touched, so "1:0", "1:5" and "1:x" leave both the
    // item and the instrument as they were.
    if (!ok || element < 1 || element > SigmaElement)
        return;
    const int m = mode();
    DisplayItem& it = m_items[item];
    if (element == it.element[m])
        return;
    it.element[m] = element;
    // The command names function and element together, so the stored function is sent again. With
    // "I" in item 1, "1:4" in normal mode gives ":DISPLAY:NORMAL:ITEM2 I,4".
    QString keyword = it.function[m];
    toCommandKeyword(keyword);
    if (m == HarmonicsMode) {
        writeScpi(QStringLiteral(":DISPlay:HARMonics:ITEM%1 %2,%3\n").arg(item + 1).arg(keyword).arg(element));
        // The mirror keeps the elements of the two modes apart, hence a different setter in each
        // branch.
        if (m_analyzer)
            m_analyzer->setLedElementHrm(item, uint(element));
    } else {
        writeScpi(QStringLiteral(":DISPLAY:NORMAL:ITEM%1 %2,%3\n").arg(item + 1).arg(keyword).arg(element));
        if (m_analyzer)
            m_analyzer->setLedElement(item, uint(element));
    }
}

void UiDisplay::setUiOrder(uint order)
{
    if (order == m_uiOrder)
        return;
    m_uiOrder = order;
    writeScpi(QStringLiteral(":HARM:DISPlay:ORDer %1\n").arg(order));
    // The mirror is updated before the signal, so a slot that reads the order from the analyzer
    // gets the new one.
    if (m_analyzer)
        m_analyzer->setAllOrderIndex(order);
    emit uiOrderChanged();
}

void UiDisplay::setUiMathFormula(const QString& formula)
{
    // The efficiency entries differ between the two tables, so the model decides which one is
    // searched.
    const QVector<QPair<QString, QString>>& table = isDisplayMirroring() ? mirroringFormulas() : otherFormulas();
    if (formula == m_uiMathFormula)
        return;
    m_uiMathFormula = formula;
    // The command carries the keyword, so "A/(B*B)" goes out as ":MATH DIVA". A formula without a
    // row sends no command but is still stored and mirrored.
    for (const auto& row : table) {
        if (row.first == formula) {
            writeScpi(QStringLiteral(":MATH %1\n").arg(row.second));
            break;
        }
    }
    if (m_analyzer)
        m_analyzer->setMathItem(formula);
}

void UiDisplay::loadLedUiItems()
{
    if (!m_analyzer)
        return;
    const uint elements[ItemCount] = {m_analyzer->ledUiElementA(), m_analyzer->ledUiElementB(),
                                      m_analyzer->ledUiElementC(), m_analyzer->ledUiElementD()};
    const uint functions[ItemCount] = {m_analyzer->ledUiFunctionA(), m_analyzer->ledUiFunctionB(),
                                       m_analyzer->ledUiFunctionC(), m_analyzer->ledUiFunctionD()};
    for (int i = 0; i < ItemCount; ++i) {
        // The analyzer counts these elements from 0, the items from 1, so 3 becomes 4, the sum.
        // The cap keeps a huge unsigned value from turning negative or overflowing: it becomes 8,
        // then 9, and validElement() makes that 1.
        m_items[i].element[NormalMode] = validElement(int(qMin(elements[i], 8u)) + 1);
        // The function is stored as an index, not a token. Only the normal set is replaced; the
        // harmonics set keeps what onSettingsUpdated() read.
        m_items[i].function[NormalMode] = DisplayItems::functionAt(int(qMin(functions[i], 1000u)));
    }
}

void UiDisplay::setLedUiElement(int item, int value)
{
    // The value counts from 0. The cast turns a negative number into a very large one, so this
    // single comparison rejects -1 as well as 4.
    if (uint(value) > 3 || !m_analyzer)
        return;
    switch (item) {
    case 1:
        m_analyzer->setLedUiElementB(uint(value));
        break;
    case 2:
        m_analyzer->setLedUiElementC(uint(value));
        break;
    case 3:
        m_analyzer->setLedUiElementD(uint(value));
        break;
    // Item 0 lands here, and so would any number outside 1 to 3. Callers must pass a valid item.
    default:
        m_analyzer->setLedUiElementA(uint(value));
        break;
    }
}

void UiDisplay::setLedUiFunction(int item, const QString& function)
{
    const int index = DisplayItems::functionIndex(function);
    // A name without an index is ignored. m_items is not changed here; the new function gets there
    // when loadLedUiItems() next reads the analyzer.
    if (index < 0 || !m_analyzer)
        return;
    switch (item) {
    case 1:
        m_analyzer->setLedUiFunctionB(uint(index));
        break;
    case 2:
        m_analyzer->setLedUiFunctionC(uint(index));
        break;
    case 3:
        m_analyzer->setLedUiFunctionD(uint(index));
        break;
    default:
        m_analyzer->setLedUiFunctionA(uint(index));
        break;
    }
}

void UiDisplay::onSettingsUpdated()
{
    PowerAnalyzer* pa = m_analyzer;
    // Read first, because the formula fallback further down depends on the model. Without an
    // analyzer both flags become false.
    m_threeCard = pa && pa->isThreeCardDevice();
    m_hasHa = pa && pa->hasHa();

    const int mirrorMode = pa ? pa->powerDisplayMode() : 0;
    // A mode the page does not know reads as normal.
    m_uiDisplayMode = mirrorMode == HarmonicsMode ? HarmonicsMode : NormalMode;
    if (!m_hasHa) {
        m_uiDisplayMode = NormalMode;
        // The mirror is set back too, otherwise the next update would read the harmonics mode from
        // it again.
        if (pa)
            pa->setPowerDisplayMode(0);
    }

    // Both sets are read whatever the current mode, so the page can switch modes without waiting
    // for another update.
    for (int i = 0; i < ItemCount; ++i) {
        const QString normal = pa ? pa->ledFunction(i, NormalMode) : u(kNormalTokens[i]);
        const QString harmonics = pa ? pa->ledFunction(i, HarmonicsMode) : u(kHarmonicsTokens[i]);
        m_items[i].function[NormalMode] = convertFunction(normal, ToDisplayName);
        m_items[i].function[HarmonicsMode] = convertFunction(harmonics, ToDisplayName);
        m_items[i].element[NormalMode] = validElement(pa ? pa->ledElement(i) : 1);
        m_items[i].element[HarmonicsMode] = validElement(pa ? pa->ledElementHrm(i) : 1);
    }

    m_uiOrder = pa ? uint(pa->allOrderIndex()) : 1u;
    const QString formula = pa ? pa->mathItem() : u("EFFI");
    // Outside the mirroring models the formula names are in capitals, so a mirror text such as
    // "effi" has to become "EFFI" to match its row.
    m_uiMathFormula = isDisplayMirroring() ? formula : formula.toUpper();
    // "EFFI" is not in the single-card list, so that list's first entry takes its place.
    if (m_uiMathFormula == QLatin1String("EFFI") && !m_threeCard)
        m_uiMathFormula = u("CF U1");
    // Emitted last, since the page refills itself from the members on this signal.
    emit initialized();
}

void UiDisplay::resetSettings()
{
    initDefaults();
    if (m_analyzer) {
        // The defaults go into the mirror directly, not through the setters, so no command is
        // written here. Both modes' items are set, whichever mode was showing.
        m_analyzer->setPowerDisplayMode(0);
        for (int i = 0; i < ItemCount; ++i) {
            m_analyzer->setLedFunction(i, NormalMode, u(kNormalTokens[i]));
            m_analyzer->setLedFunction(i, HarmonicsMode, u(kHarmonicsTokens[i]));
            m_analyzer->setLedElement(i, 1);
            m_analyzer->setLedElementHrm(i, 1);
        }
        m_analyzer->setAllOrderIndex(1);
        m_analyzer->setMathItem(m_threeCard ? u("EFFI") : u("CF U1"));
        // The mirroring models have their own efficiency names, so this call replaces the formula
        // set just above.
        if (isDisplayMirroring())
            m_analyzer->setMathItem(u("Effi_Inverter"));
    }
    emit initialized();
}
