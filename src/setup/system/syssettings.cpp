/*
 * Creates the workers behind the settings pages and passes each connection, configuration and
 * settings update on to them. A configuration update hands out the element names, runs the
 * children's own configuration step, and ends with a settings pass in which System builds its card
 * texts from those names. Messages from the children, and System's word on the D/A tab, leave as
 * signals of this object.
 */
#include "setup/system/syssettings.h"

#include "core/pabasicitem.h"
#include "core/poweranalyzer.h"
#include "setup/system/accurate.h"
#include "setup/system/da.h"
#include "setup/system/measure.h"
#include "setup/system/system.h"
#include "setup/system/uidisplay.h"

#include <QHash>
#include <QStringList>

SysSettings::SysSettings(QObject* parent) : Worker(parent)
{
    // Each child's object name is its own group in the settings file.
    m_system = new System(this);
    m_system->setObjectName(QStringLiteral("system"));
    m_measure = new Measure(this);
    m_measure->setObjectName(QStringLiteral("measure"));
    m_accurate = new Accurate(this);
    m_accurate->setObjectName(QStringLiteral("accurate"));
    m_da = new Da(this);
    m_da->setObjectName(QStringLiteral("DA"));
    m_uiDisplay = new UiDisplay(this);
    m_uiDisplay->setObjectName(QStringLiteral("uiDisplay"));

    // The loops below work from this list, so a child left out of it would get no analyzer, device
    // or update.
    m_childWorkers << m_system << m_measure << m_accurate << m_da << m_uiDisplay;
    connect(m_system, &System::hideDaTab, this, &SysSettings::hideDaTab);
    for (Worker* child : qAsConst(m_childWorkers))
        connect(child, &Worker::information, this, &Worker::information);
}

QString SysSettings::elementName(int id)
{
    static const QHash<int, QString> names = {
        {PABasicItem::NoElement, QStringLiteral("-----")},
        {PABasicItem::Element1, QStringLiteral("Element1")},
        {PABasicItem::Element2, QStringLiteral("Element2")},
        {PABasicItem::Element3, QStringLiteral("Element3")},
        {PABasicItem::SigmaElement, QString(QChar(0x03a3))},
    };
    return names.value(id);
}

void SysSettings::setPowerAnalyzer(PowerAnalyzer* analyzer)
{
    Worker::setPowerAnalyzer(analyzer);
    for (Worker* child : qAsConst(m_childWorkers))
        child->setPowerAnalyzer(analyzer);
}

void SysSettings::setScpiDevice(QIODevice* device)
{
    Worker::setScpiDevice(device);
    for (Worker* child : qAsConst(m_childWorkers))
        child->setScpiDevice(device);
}

void SysSettings::onDataUpdated(uint count)
{
    // The pages only need to know that a connection delivers data.
    if (count == 1)
        emit bindRangeAndSysSetting();
}

void SysSettings::onConfigUpdated()
{
    // Without an analyzer the list stays empty. A single-card model with one element gives
    // "Element1" followed by the sum sign.
    QStringList names;
    if (m_analyzer) {
        for (PABasicItem::Elements e : m_analyzer->elements())
            names << elementName(e);
        // Single-card models show their sum element; three-card ones do not.
        if (m_analyzer->isSingleCardDevice())
            names << elementName(PABasicItem::SigmaElement);
    }
    // The names must be set before the settings pass at the end: System::readCards builds one
    // entry per name and removes the sum sign from its own copy of the list.
    m_system->setElementList(names);
    m_measure->setElementList(names);
    m_da->setElementList(names);
    m_uiDisplay->setElementList(names);

    for (Worker* child : qAsConst(m_childWorkers))
        child->onConfigUpdated();
    // A new configuration may change what the settings mean: re-read them
    // even when no settings packet follows.
    onSettingsUpdated();
}

void SysSettings::onSettingsUpdated()
{
    for (Worker* child : qAsConst(m_childWorkers))
        child->onSettingsUpdated();
}
