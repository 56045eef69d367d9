/*
 * Keeps the stored properties of a QObject in an INI file, under keys made of the object's name
 * and the property's name. Attaching a target connects the notify signals of its properties and
 * loads their saved values; after that each notification writes the current value into the shared
 * store. That store is opened on first use and is shared by all instances and the static
 * accessors. load() and save() can also work on a separate file, and a registry of live instances
 * lets resetAll() reach every target.
 */
#include "core/settings.h"

#include "core/privatefiles.h"
#include "core/settingstext.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QScopedPointer>
#include <QSettings>

namespace {

// Stays null until sharedStore() first runs, so other code should go through that function or test
// the pointer, as onNotify() does.
QSettings* g_store = nullptr;

// Holds plain pointers without owning them; the constructor adds an instance and the destructor
// takes it out.
QList<Settings*>& registry()
{
    static QList<Settings*> list;
    return list;
}

// Indices of the properties that persist: every stored one except objectName.
QList<QMetaProperty> storedProperties(const QObject* object)
{
    QList<QMetaProperty> result;
    if (!object)
        return result;
    const QMetaObject* meta = object->metaObject();
    // Index 0 is QObject's own objectName, which serves as the key prefix and is therefore not
    // stored as a value.
    for (int i = 1; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.isStored())
            result.append(property);
    }
    return result;
}

} // namespace

QSettings* Settings::sharedStore()
{
    if (!g_store) {
        // The process-wide default makes every plain QSettings() of the
        // program an INI file, whatever the platform.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        g_store = new QSettings();
        // Nothing has been read from the file yet. One that QSettings cannot
        // read (a hand-edited serialized value that makes the read throw)
        // would stop every start: it is set aside and the program starts
        // with defaults.
        const QString path = g_store->fileName();
        if (!SettingsText::isReadable(path)) {
            // The old store goes before the file is moved, and the new one is made afterwards so
            // that it opens the empty file put in its place.
            delete g_store;
            g_store = nullptr;
            setAsideUnreadable(path);
            g_store = new QSettings();
        }
    }
    return g_store;
}

// Returns the name the file was moved to, or an empty string when it could not be renamed and
// removal was tried instead. In both cases an empty file is then opened at the old path.
QString Settings::setAsideUnreadable(const QString& path)
{
    QString aside = path + QStringLiteral(".unreadable-") +
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = aside.section(QLatin1Char('~'), 0, 0) + QLatin1Char('~') + QString::number(n);
    if (QFile::rename(path, aside)) {
        qWarning().noquote() << "Settings file" << path << "could not be read; set aside as" << aside
                             << "- starting with default settings";
    } else {
        qWarning().noquote() << "Settings file" << path << "could not be read nor set aside; removed"
                             << "- starting with default settings";
        QFile::remove(path);
        aside.clear();
    }
    // The new file is made owner-only before QSettings first writes it.
    QFile fresh(path);
    if (fresh.open(QIODevice::WriteOnly))
        fresh.close();
    PrivateFiles::restrict(path);
    return aside;
}

// With a target, this object becomes its child and is destroyed with it; without one, the caller
// owns it. Stored values are already loaded when the constructor returns.
Settings::Settings(QObject* target) : QObject(nullptr)
{
    sharedStore();
    if (target)
        setObject(target);
    registry().append(this);
}

Settings::~Settings()
{
    registry().removeAll(this);
}

// An object named "Plot" with a property "color" gives "Plot/color". Without a name the key starts
// with a slash, which QSettings drops, so it matches what onNotify() writes outside any group.
QString Settings::keyOf(const char* propertyName) const
{
    const QString name = m_target ? m_target->objectName() : QString();
    return name + QLatin1Char('/') + QLatin1String(propertyName);
}

// The old target must be disconnected before m_target changes, or its signals would still arrive
// here. Connecting comes before load(), so a setter that notifies during the load stores its value
// again through onNotify(). A null target detaches and returns true, as there is nothing to load.
bool Settings::setObject(QObject* target)
{
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("onNotify()"));
    if (m_target) {
        for (const QMetaProperty& property : storedProperties(m_target)) {
            if (property.hasNotifySignal())
                disconnect(m_target, property.notifySignal(), this, slot);
        }
    }
    m_target = target;
    setParent(target);
    if (m_target) {
        for (const QMetaProperty& property : storedProperties(m_target)) {
            if (property.hasNotifySignal())
                connect(m_target, property.notifySignal(), this, slot);
        }
    }
    return load(QString());
}

bool Settings::load(const QString& fileName)
{
    QScopedPointer<QSettings> file;
    QSettings* store = sharedStore();
    if (!fileName.isEmpty()) {
        // A file chosen by the user is read only when QSettings can read
        // all of it.
        if (!SettingsText::isReadable(fileName))
            return false;
        file.reset(new QSettings(fileName, QSettings::IniFormat));
        store = file.data();
    }
    bool result = true;
    // A property without a stored value keeps its present one and turns the result false, but the
    // loop goes on, so a partial file still loads what it has.
    for (const QMetaProperty& property : storedProperties(m_target)) {
        const QVariant value = store->value(keyOf(property.name()), QVariant());
        if (!value.isValid()) {
            result = false;
            continue;
        }
        if (!property.write(m_target, value))
            result = false;
    }
    return result;
}

bool Settings::save(const QString& fileName)
{
    // Owns the QSettings of a chosen file until the return; store merely points to it, while the
    // shared store stays open.
    QScopedPointer<QSettings> file;
    QSettings* store = sharedStore();
    if (!fileName.isEmpty()) {
        file.reset(new QSettings(fileName, QSettings::IniFormat));
        store = file.data();
    }
    // A store already in an error state is refused before any value is written.
    if (store->status() != QSettings::NoError)
        return false;
    bool result = true;
    for (const QMetaProperty& property : storedProperties(m_target)) {
        const QVariant value = property.read(m_target);
        if (!value.isValid())
            result = false;
        store->setValue(keyOf(property.name()), value);
    }
    store->sync();
    return result;
}

void Settings::reset()
{
    if (!m_target)
        return;
    // The target's slot is looked up by name, and a target without resetSettings() is left as it
    // is. The automatic connection calls it at once in the same thread and queues it for another.
    const int index = m_target->metaObject()->indexOfSlot("resetSettings()");
    if (index >= 0)
        m_target->metaObject()->method(index).invoke(m_target, Qt::AutoConnection);
}

void Settings::onNotify()
{
    // Both are known only while a signal is being delivered; a direct call finds no sender and
    // returns.
    QObject* source = sender();
    const int signalIndex = senderSignalIndex();
    if (!source || signalIndex < 0)
        return;
    // No break after a match: several properties may share one notify signal, and each of them has
    // to be written.
    for (const QMetaProperty& property : storedProperties(m_target)) {
        if (property.notifySignalIndex() != signalIndex)
            continue;
        const QVariant value = property.read(source);
        if (!g_store)
            continue;
        // The sender's name at the moment of the write: a renamed object
        // writes under its new name.
        const QString name = source->objectName();
        if (!name.isEmpty())
            g_store->beginGroup(name);
        g_store->setValue(QLatin1String(property.name()), value);
        if (!name.isEmpty())
            g_store->endGroup();
    }
}

void Settings::resetAll()
{
    // The loop runs over a copy because a reset may create or destroy instances and so change the
    // registry.
    const QList<Settings*> copy = registry();
    for (Settings* settings : copy) {
        // A reset may destroy other objects: skip those no longer registered.
        if (settings && registry().contains(settings))
            settings->reset();
    }
}

void Settings::setValue(const QString& key, const QVariant& value)
{
    sharedStore()->setValue(key, value);
}

QVariant Settings::value(const QString& key, const QVariant& defaultValue)
{
    return sharedStore()->value(key, defaultValue);
}

void Settings::sync()
{
    sharedStore()->sync();
}
