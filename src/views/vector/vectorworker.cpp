/*
 * Holds the state of the vector view and announces its changes, builds the value labels and sends
 * the display commands. There are two ways in: the public setters announce every call, the write
 * functions only a real change. A mirroring model's settings replace some members until a model
 * without mirroring brings back the stored ones. New settings and new frames mark the labels
 * stale, and labelTexts rebuilds them when next asked.
 */
#include "views/vector/vectorworker.h"

#include "core/poweranalyzer.h"
#include "core/settings.h"

#include <QtGlobal>

namespace {

int clampSplit(int count)
{
    return qBound(1, count, VectorSettingRules::PaneCount);
}

// Unlike the split count, a view out of range goes to 0, not to the nearest limit: 7 gives 0.
int clampView(int view)
{
    return (view >= 0 && view < VectorSettingRules::PaneCount) ? view : 0;
}

} // namespace

Vector::Vector(QObject* parent) : Worker(parent)
{
    static const char* const patterns[] = {"U%1(1) = %2", "I%1(1) = %2", "P%1(1) = %2", "S%1(1) = %2",
                                           "Q%1(1) = %2", "λ%1(1) = %2", "Φ%1(1) = %2"};
    for (int element = 0; element < 3; ++element) {
        for (int k = 0; k < 7; ++k) {
            m_items.append(PABasicItem::BasicItemInfo(element, PABasicItem::ItemUHarm + k, 1, false));
            // arg() fills the lowest marker, so %2 stays open for the value: the first pattern for
            // element 1 becomes "U2(1) = %2".
            m_labelFormats.append(QString::fromUtf8(patterns[k]).arg(element + 1));
        }
    }
    // onSettingsUpdated writes to entry 0 without a size check, so the list must have its four
    // entries from the start.
    m_vectorSettings = VectorSettingRules::normalized(VectorSettings());
    registerVectorSettingTypes();
}

VectorSetting Vector::setting(int pane) const
{
    return (pane >= 0 && pane < m_vectorSettings.size()) ? m_vectorSettings.at(pane) : VectorSetting();
}

bool Vector::area(int element, VectorArea* out) const
{
    return m_analyzer && m_analyzer->vectorArea(element, out);
}

// --- Properties -------------------------------------------------------------------

void Vector::setSplitCount(int count)
{
    m_splitCount = clampSplit(count);
    emit splitCountChanged(m_splitCount);
}

void Vector::setCurrentView(int currentView)
{
    m_currentView = clampView(currentView);
    emit viewChanged(m_currentView);
}

void Vector::setVectorSettings(VectorSettings vectorSettings)
{
    m_vectorSettings = VectorSettingRules::normalized(vectorSettings);
    emit vectorSettingsChanged(m_vectorSettings);
}

void Vector::setLabelOn(bool isLabelOn)
{
    m_isLabelOn = isLabelOn;
    // The label switch is shared by the panes, so unlike the plotter commands it goes out whatever
    // pane is being edited.
    if (mirrors())
        writeScpi(QStringLiteral("DISPlay:VECTor:INFO %1 \n").arg(isLabelOn ? 1 : 0));
    emit labelChanged(m_isLabelOn);
}

void Vector::writeSplitCount(int count)
{
    count = clampSplit(count);
    if (count == m_splitCount)
        return;
    m_splitCount = count;
    emit splitCountChanged(count);
}

void Vector::writeCurrentView(int view)
{
    view = clampView(view);
    if (view == m_currentView)
        return;
    m_currentView = view;
    emit viewChanged(view);
}

void Vector::writeLabelOn(bool on)
{
    if (on == m_isLabelOn)
        return;
    m_isLabelOn = on;
    emit labelChanged(on);
}

// --- Commands ---------------------------------------------------------------------

bool Vector::mirrors() const
{
    return m_analyzer && m_analyzer->isDisplayMirroring();
}

// For example sendUScale(2.54) writes "DISPlay:VECTor:PLOT1ter:USCAle 2.5"; without an analyzer
// the command is dropped.
void Vector::sendPlotterCommand(const char* head, const QString& argument)
{
    // The instrument mirrors the first pane alone.
    if (!mirrors() || m_currentView != 0)
        return;
    writeScpi(QStringLiteral("DISPlay:VECTor:PLOT1ter:%1 %2 \n").arg(QLatin1String(head), argument));
}

void Vector::sendItem(int element)
{
    sendPlotterCommand("ITEM", QString::number(element));
}

void Vector::sendUScale(float scale)
{
    sendPlotterCommand("USCAle", QString::number(double(scale), 'f', 1));
}

void Vector::sendIScale(float scale)
{
    sendPlotterCommand("ISCAle", QString::number(double(scale), 'f', 1));
}

void Vector::sendLinked(bool linked)
{
    sendPlotterCommand("LINKed", QString::number(linked ? 1 : 0));
}

// --- Notifications ----------------------------------------------------------------

void Vector::onPASet()
{
    emit setPA(m_analyzer);
    if (m_analyzer && m_analyzer != m_connectedAnalyzer) {
        if (m_connectedAnalyzer)
            disconnect(m_connectedAnalyzer, nullptr, this, nullptr);
        // Made once per analyzer: a second connection would pass each wiring change on twice.
        connect(m_analyzer, &PowerAnalyzer::wiringTypeChanged, this, &Vector::wiringTypeChanged);
        m_connectedAnalyzer = m_analyzer;
    }
}

void Vector::onDataUpdated(uint count)
{
    m_labelsStale = true;
    if (count == 1 && m_analyzer) {
        const int elementCount = m_analyzer->elementCount();
        // Before the signals, because their slots read the list: the settings page must not find
        // an element that this instrument lacks.
        adjustElement(elementCount);
        emit firstDataArrived(elementCount);
        emit wiringTypeChanged(m_analyzer->wiringType());
        // The first pane holds the instrument's values on a display-mirroring
        // model: the views follow without the settings file taking them.
        if (m_mirrorTaken)
            emit factoryResetting();
        else
            emit vectorSettingsChanged(m_vectorSettings);
    }
    emit dataUpdated();
}

// Changes the list without announcing it, which is left to the caller. With two elements and no
// wiring, panes on 0, 1, 2, 3 end on 0, 1, 0, 0.
void Vector::adjustElement(int elementCount)
{
    const bool standAlone = m_analyzer && m_analyzer->wiringType() == 0;
    for (VectorSetting& s : m_vectorSettings) {
        if (s.element < 0 || s.element > VectorSettingRules::WiringElement)
            s.element = 0;
        if (standAlone && s.element == VectorSettingRules::WiringElement)
            s.element = 0;
        if (elementCount == 1 && s.element > 0)
            s.element = 0;
        else if (elementCount == 2 && s.element > 1)
            s.element = 0;
    }
}

void Vector::onSettingsUpdated()
{
    m_labelsStale = true;
    if (!mirrors()) {
        if (m_mirrorTaken)
            restoreOwnSettings();
        return;
    }
    // The instrument's first pane and label switch, never written to our
    // file: a model that keeps its settings here gets ours back.
    m_mirrorTaken = true;
    const PowerAnalyzer* pa = m_analyzer;
    const QString prefix = QStringLiteral("GUI/Vector/V%1-").arg(1);
    m_isLabelOn = pa->value(QStringLiteral("GUI/Vector/IsVectorInfoOn"), true).toBool();
    // Only the first pane is taken over; the other three keep the program's own settings.
    VectorSetting& first = m_vectorSettings[0];
    bool ok = false;
    const int element = pa->value(prefix + QStringLiteral("GroupIndex"), 0).toInt(&ok);
    first.element = (ok && element >= 0 && element <= VectorSettingRules::WiringElement) ? element : 0;
    first.isSync = pa->value(prefix + QStringLiteral("IsSyncOn"), true).toBool();
    // The scales are taken as they come; repairShownPane brings them into range when
    // factoryResetting reaches the settings page and this pane is the current one.
    first.voltScale = pa->value(prefix + QStringLiteral("VoltScale"), 1.0).toFloat();
    first.currentScale = pa->value(prefix + QStringLiteral("CurrentScale"), 1.0).toFloat();
    emit factoryResetting();
    emit labelChanged(m_isLabelOn);
}

void Vector::restoreOwnSettings()
{
    m_mirrorTaken = false;
    // The keys start with the object's name, so that must be the group under which the settings
    // file keeps this worker.
    const QString group = objectName() + QLatin1Char('/');
    m_isLabelOn = Settings::value(group + QStringLiteral("isLabelOn"), true).toBool();
    const QVariant panes = Settings::value(group + QStringLiteral("vectorSettings"));
    m_vectorSettings = VectorSettingRules::normalized(
        panes.canConvert<VectorSettings>() ? panes.value<VectorSettings>() : VectorSettings());
    emit factoryResetting();
    emit labelChanged(m_isLabelOn);
}

void Vector::resetSettings()
{
    m_splitCount = 1;
    emit splitCountChanged(1);
    m_currentView = 0;
    emit viewChanged(0);
    // Through the slot, so that a mirroring instrument gets the command too; the pane settings are
    // reset without one.
    setLabelOn(true);
    m_vectorSettings = VectorSettingRules::normalized(VectorSettings());
    emit vectorSettingsChanged(m_vectorSettings);
    emit factoryResetting();
}

QStringList Vector::labelTexts()
{
    if (!m_labelsStale && m_labelTexts.size() == ItemCount)
        return m_labelTexts;
    m_labelTexts.clear();
    for (int k = 0; k < m_items.size(); ++k) {
        QString text;
        if (m_analyzer) {
            text = m_analyzer->getValueText(m_items.at(k), false);
            // An invalid value stands alone, without a unit.
            if (!PowerAnalyzer::isInvalidText(text))
                text += PABasicItem::itemUnit(m_items.at(k).item);
        }
        m_labelTexts.append(m_labelFormats.at(k).arg(text));
    }
    // Without an analyzer the texts hold no values and stay stale, so the next call builds them
    // again.
    m_labelsStale = !m_analyzer;
    return m_labelTexts;
}
