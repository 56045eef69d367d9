#pragma once

#include "files/filemodeladapter.h"
#include "files/ftp.h"

class FtpFileModel;

// The instrument side: the FTP file model with the instrument's name rules
// (only "FileSave" in the root, "lost+found" nowhere) and a 120 s
// keep-alive, plus session start and end, download and upload. While no
// session is logged in every operation that would change something is
// refused with a log line.
class FtpFileModelAdapter : public FileModelAdapter
{
    Q_OBJECT
public:
    explicit FtpFileModelAdapter(QObject* parent = nullptr);

    QAbstractItemModel* model() override;
    QModelIndex rootIndex() override;
    QString currentPath() override;
    void setCurrentPath(QString path) override;
    void cd(QModelIndex index) override;
    void cdUp() override;
    void rename(QString path, QString newPath) override;
    void rename(QModelIndex index, QString newName) override;
    void remove(QModelIndexList indexes) override;
    void remove(QModelIndex index) override;
    void mkdir(QString name) override;
    void open(QModelIndex index) override;
    void refresh() override;
    void retranslate() override;
    void sort(int column, Qt::SortOrder order) override;
    QString type(QModelIndex index) override;
    QString fileName(QModelIndex index) override;
    QString filePath(QModelIndex index) override;
    bool exists(QString name, QString folder) override;

    void init(QString host, quint16 port, QString user, QString password);
    void close();
    // Starts the recursive download of a remote file or folder into a local
    // folder; with a kind, only an entry of that kind. Its end comes as
    // getFinished. After the session was lost, a new one is started and
    // the download waits for its login. With `askReplace`, a name taken in
    // the local folder (as the download's worker finds) comes as
    // replaceQuestion, and the download waits for answerReplace.
    bool get(QString remotePath, QString localFolder, Ftp::EntryKind kind = Ftp::AnyKind, bool askReplace = false);
    // The answer to replaceQuestion: a "no" ends the download as
    // getFinished (false) without a failure to tell.
    void answerReplace(bool replace);
    // The kind of entry a row shows: a server may list one name twice.
    Ftp::EntryKind kindOf(QModelIndex index);
    // Stops the running download; it ends as getFinished (false).
    void cancelGet();
    // Stops waiting for a cancelled download's clean-up: it ends at once,
    // naming the folders it leaves.
    void stopWaitingForGet();
    // Starts the upload of a local file into a remote folder; its end comes
    // as putFinished.
    bool put(QString localFile, QString remoteFolder);

    FtpFileModel* ftpModel() const { return m_model; }

signals:
    // What keeps the instrument's files from being shown (a translated
    // text for where they would be), or empty once nothing does.
    void sessionProblem(QString text);
    // The running download's name is taken in its local folder: it waits
    // for answerReplace.
    void replaceQuestion(QString name);

private:
    bool connectedOrRefuse(const char* logLine);
    void onFtpError(int op, const QString& errText);
    // The download that waits for a new session's login: started once it
    // has logged in, failed when it cannot.
    void startWaitingGet();
    void failWaitingGet(const QString& errText);

    struct WaitingGet
    {
        QString remotePath;
        QString localFolder;
        Ftp::EntryKind kind = Ftp::AnyKind;
        bool askReplace = false;
    };

    FtpFileModel* m_model;
    WaitingGet m_waitingGet;
    bool m_getWaits = false;
    // The user declined to replace: the running download's end is no
    // failure to tell.
    bool m_getDeclined = false;
};
