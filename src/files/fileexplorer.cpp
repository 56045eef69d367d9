#include "files/fileexplorer.h"

#include "files/ftp.h"

#include <QDebug>

FileExplorer::FileExplorer(QWidget* parent) : QWidget(parent) {}

FileExplorer::~FileExplorer()
{
    delete m_ftp;
}

void FileExplorer::initFtp(QString host, quint16 port, QString user, QString password)
{
    // Two sessions to the same instrument would both log in and keep alive.
    if (m_ftp)
        closeFtp();
    m_ftp = new Ftp(nullptr);
    m_ftp->keepAliveTimer.setInterval(keepAliveMs);
    m_ftp->connectToHost(host, port, user, password);
    qDebug() << "Init ftp:" << host;
}

void FileExplorer::closeFtp()
{
    if (m_ftp) {
        m_ftp->close();
        m_ftp->deleteLater();
        m_ftp = nullptr;
    }
    qDebug() << "Close ftp";
}

void FileExplorer::refresh() {}
