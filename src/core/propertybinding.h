#pragma once

#include <QMetaProperty>
#include <QObject>
#include <QPointer>

// Keeps one Qt property of a destination object equal to a property of a
// source object: every notify signal of the source property copies the value
// through the destination's setter. Two bindings in opposite directions end
// their echo only because setters ignore a value they already hold.
class PropertyBinding : public QObject
{
    Q_OBJECT
public:
    PropertyBinding(QObject* source, const QMetaProperty& sourceProperty, QObject* destination,
                    const QMetaProperty& destinationProperty, bool copyNow);
    ~PropertyBinding() override;

    bool isConnected() const { return m_connected; }

    // Null when an object is null or a property name is unknown; otherwise a
    // new binding that has made its first copy.
    static PropertyBinding* create(QObject* src, const QString& srcProp, QObject* dst,
                                   const QString& dstProp);
    // Both directions, each with its first copy (a to b, then b to a).
    static bool bindBoth(QObject* a, const QString& aProp, QObject* b, const QString& bProp);
    // Deletes the binding; returns whether it was connected (false for null).
    static bool release(PropertyBinding* binding);

protected slots:
    void onNotify();

private:
    // Guarded: a binding must not write into, or read from, an object that
    // has been destroyed meanwhile.
    QPointer<QObject> m_source;
    QPointer<QObject> m_destination;
    QMetaProperty m_sourceProperty;
    QMetaProperty m_destinationProperty;
    bool m_connected = false;
};
