#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class Ftp;

// The file manager page of the main window. For now it holds the
// instrument side's FTP session: the main window opens it on every network
// link and closes it when the link goes down.
class FileExplorer : public QWidget
{
    Q_OBJECT
public:
    explicit FileExplorer(QWidget* parent = nullptr);
    ~FileExplorer() override;

    // Starts a new FTP session to the instrument (connection and login);
    // a session still open is closed first.
    void initFtp(QString host, quint16 port, QString user, QString password);
    // Closes the instrument side's session.
    void closeFtp();

    // Lists the side shown now again.
    void refresh();

    // Absolute instrument paths in use (the store file while the instrument
    // stores or converts it): they are never removed, renamed, replaced or
    // converted. The main window keeps the list.
    QStringList busyFiles;

    // The instrument side's session; null while none is open.
    Ftp* ftpSession() const { return m_ftp; }

    // Keep-alive interval of every new session.
    static constexpr int keepAliveMs = 120000;

signals:
    // KVT files to convert into CSV files in targetPath; removeSourceFile:
    // the listed files are temporary copies to delete afterwards.
    void kvtToCsv(QStringList kvtList, QString targetPath, bool removeSourceFile = false);

private:
    Ftp* m_ftp = nullptr;
};
