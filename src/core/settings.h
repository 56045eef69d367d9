#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class QSettings;

// Keeps the stored Qt properties of one object in the program's settings
// file: they are restored when the object is attached and each one is written
// back whenever its notify signal fires. The key of a property is the
// object's name, "/", the property's name.
class Settings : public QObject
{
    Q_OBJECT
public:
    explicit Settings(QObject* target);
    ~Settings() override;

    // Attaches to another object (null detaches); returns what load() returns.
    bool setObject(QObject* target);
    QObject* object() const { return m_target; }

    // An empty file name means the program's own settings file.
    virtual bool load(const QString& fileName);
    virtual bool save(const QString& fileName);
    // Runs the target's resetSettings() slot when it has one.
    virtual void reset();

    // Resets every live Settings object, in the order they were created.
    static void resetAll();
    static void setValue(const QString& key, const QVariant& value);
    static QVariant value(const QString& key, const QVariant& defaultValue = QVariant());
    // Writes pending changes of the shared store to disk now.
    static void sync();
    // Moves a settings file that QSettings cannot read to a new name beside
    // it (".unreadable-<time>"), with a line in the log, and leaves an empty,
    // owner-only file in its place. Returns the new name (empty when the
    // file could only be removed).
    static QString setAsideUnreadable(const QString& path);

protected slots:
    void onNotify();

private:
    static QSettings* sharedStore();
    QString keyOf(const char* propertyName) const;

    QObject* m_target = nullptr;
};
