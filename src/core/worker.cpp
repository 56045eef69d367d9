/*
 * Keeps the analyzer and the command device and sends SCPI text to that device as Latin-1 bytes.
 * The notification slots are empty here and virtual, so a subclass overrides those it needs.
 */
#include "core/worker.h"

#include "core/settings.h"

#include <QDebug>
#include <QIODevice>

Worker::Worker(QObject* parent) : QObject(parent)
{
    // Every new name attaches one more Settings object: the stored properties
    // are restored at once and written back under the current name.
    connect(this, &QObject::objectNameChanged, this, &Worker::onObjectNameChanged, Qt::DirectConnection);
}

void Worker::onObjectNameChanged()
{
    new Settings(this);
}

void Worker::setPowerAnalyzer(PowerAnalyzer* analyzer)
{
    // Stored before onPASet runs, so that an override already finds the new analyzer.
    m_analyzer = analyzer;
    onPASet();
}

void Worker::setScpiDevice(QIODevice* device)
{
    m_scpiDevice = device;
}

void Worker::writeScpi(const QString& command)
{
    writeScpi(command.toLatin1());
}

qint64 Worker::writeScpi(const QByteArray& command)
{
    qDebug() << "Write SCPI:" << command;
    // The guarded pointer turns null once the device is destroyed; 0 is returned then, whereas a
    // failed write gives QIODevice's -1.
    if (!m_scpiDevice) {
        qWarning("SCPI device is NULL, can not write scpi command!!");
        return 0;
    }
    return m_scpiDevice->write(command);
}

void Worker::onDataUpdated(uint count)
{
    Q_UNUSED(count);
}

void Worker::onConfigUpdated() {}

void Worker::onStatusUpdated() {}

void Worker::onSettingsUpdated() {}

void Worker::resetSettings() {}

void Worker::onDisconected() {}

void Worker::onPASet() {}
