/*
 * Copies one object's property into another's, driven by the source's notify signal through Qt's
 * meta-object system. create() resolves the property names, and the constructor connects and makes
 * the first copy; from then on onNotify() does each copy until the binding is deleted.
 */
#include "core/propertybinding.h"

#include <QDebug>
#include <QMetaMethod>

PropertyBinding::PropertyBinding(QObject* source, const QMetaProperty& sourceProperty, QObject* destination,
                                 const QMetaProperty& destinationProperty, bool copyNow)
    : QObject(nullptr), m_source(source), m_destination(destination), m_sourceProperty(sourceProperty),
      m_destinationProperty(destinationProperty)
{
    if (!source || !destination)
        return;
    // The slot is found by its text at run time, here and in the destructor, so renaming
    // onNotify() means changing both strings.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("onNotify()"));
    if (m_sourceProperty.hasNotifySignal()) {
        m_connected = bool(connect(source, m_sourceProperty.notifySignal(), this, slot));
    } else {
        qWarning().noquote() << QStringLiteral("Warning: Notify signal for ") +
                                    QLatin1String(m_sourceProperty.name()) +
                                    QStringLiteral(" is not defined, ") +
                                    QStringLiteral("the property value will be copied only once on binding.");
    }
    if (copyNow)
        onNotify();
}

PropertyBinding::~PropertyBinding()
{
    if (m_connected && m_source) {
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("onNotify()"));
        disconnect(m_source, m_sourceProperty.notifySignal(), this, slot);
    }
}

void PropertyBinding::onNotify()
{
    // Either pointer turns null when its object is destroyed; the binding then stays idle until
    // someone deletes it.
    if (!m_source || !m_destination)
        return;
    m_destinationProperty.write(m_destination, m_sourceProperty.read(m_source));
}

// The new binding has no parent, so the caller owns it and ends it with release().
PropertyBinding* PropertyBinding::create(QObject* src, const QString& srcProp, QObject* dst,
                                         const QString& dstProp)
{
    if (!src || !dst)
        return nullptr;
    const int srcIndex = src->metaObject()->indexOfProperty(srcProp.toLatin1().constData());
    const int dstIndex = dst->metaObject()->indexOfProperty(dstProp.toLatin1().constData());
    if (srcIndex < 0 || dstIndex < 0)
        return nullptr;
    return new PropertyBinding(src, src->metaObject()->property(srcIndex), dst,
                               dst->metaObject()->property(dstIndex), true);
}

// The first object wins at the start: with a = 5 and b = 7, the first copy sets b to 5 and the
// second writes b's value back to a.
bool PropertyBinding::bindBoth(QObject* a, const QString& aProp, QObject* b, const QString& bProp)
{
    PropertyBinding* forward = create(a, aProp, b, bProp);
    PropertyBinding* backward = create(b, bProp, a, aProp);
    return forward && backward;
}

bool PropertyBinding::release(PropertyBinding* binding)
{
    if (!binding)
        return false;
    // Read before the delete, as the flag goes with the object.
    const bool connected = binding->isConnected();
    delete binding;
    return connected;
}
