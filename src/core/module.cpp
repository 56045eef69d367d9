/*
 * Connects a worker's widgets and properties and manages how long the widgets live. A settings
 * page is made on first request, by a subclass override or the factory, and then offered through
 * the showSettingsWidget(QWidget*) signal. Raw pointers serve callers, while QPointer copies tell
 * releaseWidgets() which widgets still exist. bind() finds properties by name and keeps the
 * bindings until the destructor.
 */
#include "core/module.h"

#include "core/propertybinding.h"
#include "core/worker.h"

#include <QWidget>

Module::Module(QObject* parent) : QObject(parent)
{
    // The module listens to its own signal, so the state is recorded whoever emits it.
    connect(this, &Module::settingsEnabled, this, [this](bool enable) { m_settingsEnabled = enable; });
}

Module::~Module()
{
    releaseWidgets();
    // The bindings guard their objects, so ending them with their module is
    // safe whichever side has gone first.
    qDeleteAll(m_bindings);
    m_bindings.clear();
}

void Module::setMainWidget(QWidget* widget)
{
    m_mainWidget = widget;
    m_ownMainWidget = widget;
    // Connected by name at run time, because QWidget itself declares no such signal.
    if (widget)
        connect(widget, SIGNAL(showSettingsWidget()), this, SLOT(showSettingsWidget()));
}

void Module::setSettingsWidget(QWidget* widget)
{
    m_settingsWidget = widget;
    m_ownSettingsWidget = widget;
}

QWidget* Module::settingsWidget()
{
    // A null result is not remembered as built, so the next call tries again.
    if (!m_settingsWidget) {
        m_settingsWidget = createSettingsWidget();
        m_ownSettingsWidget = m_settingsWidget;
    }
    return m_settingsWidget;
}

void Module::releaseWidgets()
{
    for (QPointer<QWidget>* widget : {&m_ownMainWidget, &m_ownSettingsWidget}) {
        // A QPointer turns null when its widget is destroyed elsewhere, which prevents a second
        // delete.
        if (!*widget)
            continue;
        if (m_worker)
            m_worker->disconnect(widget->data());
        if (!(*widget)->parent())
            delete widget->data();
        *widget = nullptr;
    }
}

QWidget* Module::createSettingsWidget()
{
    return m_settingsFactory ? m_settingsFactory() : nullptr;
}

void Module::showSettingsWidget()
{
    if (QWidget* page = settingsWidget())
        emit showSettingsWidget(page);
}

void Module::bind(QObject* src, const char* srcProp, QObject* dst, const char* dstProp, bool twoWay)
{
    if (!src || !dst)
        return;
    const QMetaObject* srcMeta = src->metaObject();
    const QMetaObject* dstMeta = dst->metaObject();
    const int srcIndex = srcMeta->indexOfProperty(srcProp);
    const int dstIndex = dstMeta->indexOfProperty(dstProp);
    if (srcIndex < 0 || dstIndex < 0)
        return;
    const QMetaProperty srcProperty = srcMeta->property(srcIndex);
    const QMetaProperty dstProperty = dstMeta->property(dstIndex);
    m_bindings.append(new PropertyBinding(src, srcProperty, dst, dstProperty, true));
    // The way back makes no first copy: both sides already hold the source's value.
    if (twoWay)
        m_bindings.append(new PropertyBinding(dst, dstProperty, src, srcProperty, false));
}
