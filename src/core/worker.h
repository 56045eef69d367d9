#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QString>

class PowerAnalyzer;

// Base of the logic of every function area: holds the instrument state and
// the command device of the open link, receives the application worker's
// notifications and writes SCPI commands. Naming a worker makes its stored
// properties persistent under that name.
class Worker : public QObject
{
    Q_OBJECT
public:
    explicit Worker(QObject* parent = nullptr);

    virtual void setPowerAnalyzer(PowerAnalyzer* analyzer);
    virtual void setScpiDevice(QIODevice* device);

    PowerAnalyzer* powerAnalyzer() const { return m_analyzer; }
    QIODevice* scpiDevice() const { return m_scpiDevice; }

    void writeScpi(const QString& command);
    qint64 writeScpi(const QByteArray& command);

public slots:
    virtual void onDataUpdated(uint count);
    virtual void onConfigUpdated();
    virtual void onStatusUpdated();
    virtual void onSettingsUpdated();
    virtual void resetSettings();
    virtual void onDisconected();
    virtual void onPASet();

signals:
    void information(QString info);

protected:
    PowerAnalyzer* m_analyzer = nullptr;
    // Guarded: a link's device goes when the link closes, while a worker may
    // live on and be asked to write later.
    QPointer<QIODevice> m_scpiDevice;

private:
    void onObjectNameChanged();
};
