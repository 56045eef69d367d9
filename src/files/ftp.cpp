#include "files/ftp.h"

#include "files/downloaddisk.h"

#include "files/ftpclient.h"
#include "files/ftpdownloadhelper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QSignalBlocker>
#include <QTime>

namespace {

// Every session there is (GUI thread only), for the end of the program.
QList<Ftp*>& sessions()
{
    static QList<Ftp*> list;
    return list;
}

} // namespace

Ftp::Ftp(QObject* parent) : QObject(parent), m_ftp(new FtpClient(this)), m_currentPath(QStringLiteral("/"))
{
    // For queued connections and signal spies.
    qRegisterMetaType<QList<UrlInfo>>();
    qRegisterMetaType<QList<FtpFileInfo>>();
    connect(&keepAliveTimer, &QTimer::timeout, this, [this] { m_ftp->rawCommand(QStringLiteral("PWD")); });
    connect(m_ftp, &FtpClient::stateChanged, this, [](int state) {
        qDebug() << "QFtp state changed:" << state
                 << qPrintable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    });
    connect(m_ftp, &FtpClient::commandStarted, this,
            [this](int id) { qDebug() << "QFtp start:" << commandName(m_ftp->currentCommand()) << id; });
    connect(m_ftp, &FtpClient::commandFinished, this, &Ftp::onCommandFinished);
    connect(m_ftp, &FtpClient::rawCommandReply, this, &Ftp::onRawCommandReply);
    connect(m_ftp, &FtpClient::listInfo, this, &Ftp::onListInfo);
    connect(m_ftp, &FtpClient::stateChanged, this, &Ftp::onStateChanged);
    sessions().append(this);
}

Ftp::~Ftp()
{
    sessions().removeOne(this);
    close();
    // Nobody hears of this download's file any more, but it may still be
    // in the disk's hands: its worker drops it, and the folders the
    // download made that are empty, once the disk is done. There is no
    // later for this session: its download ends here, as aborted.
    if (m_transfer)
        m_transfer->disconnect(this);
    endDownloadHere(false);
    delete m_removeLister;
    delete m_downloadLister;
}

void Ftp::abandonEveryDownload()
{
    for (Ftp* session : qAsConst(sessions()))
        session->abandonDownload();
}

void Ftp::abandonDownload()
{
    endDownloadHere(true);
}

void Ftp::endDownloadHere(bool quiet)
{
    const QSignalBlocker silence(quiet ? this : nullptr);
    if (m_transfer && m_transfer->isDownloading())
        m_transfer->abandonDownload();
    if (m_downloadLister) {
        m_downloadLister->disconnect(this);
        m_downloadLister->deleteLater();
        m_downloadLister = nullptr;
    }
    if (m_downloadRunning)
        failDownload(QCoreApplication::translate("FtpClient", "Aborted."));
    // Its end is not waited for: the worker takes away what the download
    // made on its own, the folders still the user's until it is done or its
    // disk is given up on (at the program's end, which waits for it while
    // it holds its single-instance lock, or at the next download's start).
    if (m_downloadRunning) {
        if (std::shared_ptr<DownloadWorker> worker = std::move(m_downloadWorker))
            worker->release();
        completeEnd(m_downloadSerial);
    }
}

void Ftp::connectToHost(QString host, quint16 port, QString user, QString password)
{
    m_ftp->connectToHost(host, port);
    m_host = host;
    m_port = port;
    m_user = user;
    m_password = password;
    m_toBeListed.clear();
    m_removeRequests.clear();
    m_removeEntries.clear();
}

void Ftp::list(QString path, qlonglong* id)
{
    Request request;
    request.path = toServerName(absolutePath(path));
    if (id) {
        *id = ++m_listIdCounter;
        request.id = qint32(*id);
    }
    m_toBeListed.append(request);
    if (m_toBeListed.size() == 1)
        startListing();
}

void Ftp::startListing()
{
    m_entries.clear();
    m_ftp->list(m_toBeListed.first().path);
}

void Ftp::cd(QString path)
{
    m_ftp->cd(toServerName(path));
}

void Ftp::mkdir(QString name)
{
    if (name.isEmpty())
        return;
    if (!m_removeRequests.isEmpty()) {
        qDebug() << "Warnning,ftp is removing!";
        return;
    }
    m_ftp->mkdir(toServerName(name));
}

void Ftp::rename(QString oldName, QString newName)
{
    if (oldName.isEmpty() || newName.isEmpty())
        return;
    m_ftp->rename(toServerName(oldName), toServerName(newName));
}

void Ftp::remove(QString path, EntryKind kind)
{
    if (path.isEmpty())
        return;
    Request request;
    // Queued removals wait for the one before them, while the user may
    // change folder: the path is fixed now.
    request.path = absolutePath(path);
    request.kind = kind;
    m_removeRequests.append(request);
    if (m_removeRequests.size() == 1)
        startRemoval();
}

bool Ftp::isDownloadingOnItsOwn() const
{
    return m_downloadRunning && m_transfer && m_transfer->isDownloading();
}

void Ftp::reconnect()
{
    m_toBeListed.clear();
    m_removeRequests.clear();
    m_removeEntries.clear();
    m_pwdId = 0;
    keepAliveTimer.stop();
    {
        // The commands of the connection that went down would fail one by
        // one as their turn came, and be taken for the new connection's.
        const QSignalBlocker unheard(this);
        m_ftp->abort();
    }
    connectToHost(m_host, m_port, m_user, m_password);
}

void Ftp::close()
{
    // Whatever the abort ends is over: no listing or removal goes on from
    // its report.
    m_toBeListed.clear();
    m_removeRequests.clear();
    m_removeEntries.clear();
    m_ftp->abort();
    m_ftp->close();
    if (m_transfer) {
        m_transfer->abort();
        // A download's file may still be in the disk's hands: it ends
        // (below, as cut short) once the disk is done with it, so that its
        // end says what the disk holds and its empty folders can go.
        if (!m_transfer->isDownloading()) {
            m_transfer->deleteLater();
            m_transfer = nullptr;
        }
    }
    // One still listing hears nothing more and ends here.
    cancelDownload(QCoreApplication::translate("FtpClient", "Aborted."));
    keepAliveTimer.stop();
}

QString Ftp::absolutePath(QString path) const
{
    if (path == QLatin1String("/"))
        return path;
    if (path.isEmpty())
        return m_currentPath;
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.startsWith(QLatin1Char('/')))
        return path;
    if (m_currentPath == QLatin1String("/"))
        return QLatin1Char('/') + path;
    return m_currentPath + QLatin1Char('/') + path;
}

QString Ftp::parentPath(QString path) const
{
    if (path == QLatin1String("/"))
        return path;
    path = path.trimmed();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    QString parent;
    if (slash == 0)
        parent = QStringLiteral("/");
    else if (slash > 0)
        parent = path.left(slash);
    return absolutePath(parent);
}

QString Ftp::toServerName(QString name)
{
    return QString::fromLatin1(name.toUtf8());
}

QString Ftp::fromServerName(QString name)
{
    return QString::fromUtf8(name.toLatin1());
}

QString Ftp::commandName(int command)
{
    switch (command) {
    case FtpClient::None:
        return QStringLiteral("None");
    case FtpClient::SetTransferMode:
        return QStringLiteral("SetTransferMode");
    case FtpClient::ConnectToHost:
        return QStringLiteral("ConnectToHost");
    case FtpClient::Login:
        return QStringLiteral("Login");
    case FtpClient::Close:
        return QStringLiteral("Close");
    case FtpClient::List:
        return QStringLiteral("List");
    case FtpClient::Cd:
        return QStringLiteral("Cd");
    case FtpClient::Get:
        return QStringLiteral("Get");
    case FtpClient::Put:
        return QStringLiteral("Put");
    case FtpClient::Remove:
        return QStringLiteral("Remove");
    case FtpClient::Mkdir:
        return QStringLiteral("Mkdir");
    case FtpClient::Rmdir:
        return QStringLiteral("Rmdir");
    case FtpClient::Rename:
        return QStringLiteral("Rename");
    case FtpClient::RawCommand:
        return QStringLiteral("RawCommand");
    default:
        return QString();
    }
}

QString Ftp::pathFromPwdReply(const QString& text)
{
    if (!text.startsWith(QLatin1Char('"'))) {
        QString path = text;
        if (path.endsWith(QLatin1Char('"')))
            path.chop(1);
        return path;
    }
    // "path" commentary, with "" inside the quotes for one quote.
    QString path;
    for (int i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                path += c;
                ++i;
                continue;
            }
            return path;
        }
        path += c;
    }
    return path;
}

bool Ftp::isAcceptableName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0 || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n'))
            return false;
    }
    return true;
}

void Ftp::onListInfo(const UrlInfo& info)
{
    if (m_toBeListed.isEmpty())
        return;
    UrlInfo entry = info;
    entry.setName(fromServerName(info.name()));
    // A name that is no plain entry name would lead a later path out of
    // its folder, or split a command.
    if (!isAcceptableName(entry.name())) {
        qDebug() << "Ftp: listed name refused:" << entry.name();
        return;
    }
    m_entries.append(entry);
}

void Ftp::onRawCommandReply(int code, const QString& text)
{
    if (code != 257)
        return;
    const QString path = pathFromPwdReply(fromServerName(text));
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return; // no folder we could complete paths against
    m_currentPath = path;
    qDebug() << "QFtp finish:"
             << "PWD" << m_currentPath;
}

void Ftp::onCommandFinished(int id, bool err)
{
    const int command = m_ftp->currentCommand();
    const QString errorString = m_ftp->errorString();
    qDebug() << "QFtp finish:" << commandName(command) << id
             << (err ? QStringLiteral("ERR:") + errorString : QStringLiteral("OK"));

    switch (command) {
    case FtpClient::ConnectToHost:
        if (err) {
            emit error(OpConnect, errorString);
        } else {
            m_ftp->login(m_user, m_password);
            emit finished(OpConnect);
        }
        break;
    case FtpClient::Login:
        if (err) {
            emit error(OpLogin, errorString);
        } else {
            emit finished(OpLogin);
            if (keepAliveTimer.interval() != 0)
                keepAliveTimer.start();
        }
        break;
    case FtpClient::List:
        finishListing(err);
        break;
    case FtpClient::Cd:
        if (err) {
            emit error(OpCd, errorString);
        } else {
            emit finished(OpCd);
            m_pwdId = m_ftp->rawCommand(QStringLiteral("PWD"));
        }
        break;
    case FtpClient::Remove:
    case FtpClient::Rmdir:
        if (m_removeEntries.isEmpty())
            break;
        if (err) {
            const FtpFileInfo failed = m_removeEntries.takeLast();
            qDebug() << "Remove failed:" << failed.path << "left:" << m_removeEntries.size();
            m_removeEntries.clear();
            endRemoval(true);
        } else {
            const FtpFileInfo removed = m_removeEntries.takeLast();
            if (!m_removeEntries.isEmpty()) {
                deleteLastRemovalEntry();
            } else {
                qDebug() << removed.path << "removed";
                endRemoval(false);
            }
        }
        break;
    case FtpClient::Mkdir:
        // The client runs every queued command, so a waiting listing is
        // still answered: the owner only needs to list its own folder again.
        if (err)
            emit error(OpMkdir, QString());
        else
            emit finished(OpMkdir);
        break;
    case FtpClient::Rename:
        if (err)
            emit error(OpRename, errorString);
        else
            emit finished(OpRename);
        break;
    case FtpClient::RawCommand:
        if (id == m_pwdId) {
            m_pwdId = 0;
            if (err)
                emit error(OpPwd, errorString);
            else
                emit finished(OpPwd);
        } else {
            qDebug() << "QFtp finish: KEEP ALIVE!";
        }
        break;
    default:
        break;
    }
}

void Ftp::finishListing(bool failed)
{
    if (m_toBeListed.isEmpty()) {
        qDebug() << "Warinning m_toBeListed is empty!";
        return;
    }
    const Request request = m_toBeListed.first();
    const QList<UrlInfo> entries = m_entries;
    // The request leaves the queue before anyone hears of it, so that a
    // listing asked for by a receiver is queued behind the next one.
    m_toBeListed.removeFirst();
    m_entries.clear();
    if (!m_toBeListed.isEmpty())
        startListing();
    if (failed) {
        if (request.id == 0)
            emit listError();
        else
            emit listErrorWithId(qlonglong(request.id));
    } else {
        if (request.id == 0)
            emit listFinished(entries);
        else
            emit listFinishedWithId(qlonglong(request.id), entries);
    }
}

void Ftp::onStateChanged(int state)
{
    qDebug() << "@Ftp state changed to:" << state;
    if (m_ftp->error() != FtpClient::NoError)
        qDebug() << "@Ftp error:" << int(m_ftp->error()) << m_ftp->errorString();
}

// --- recursive removal ---

void Ftp::startRemoval()
{
    if (m_removeLister)
        m_removeLister->deleteLater();
    m_removeLister = new FtpRecursiveListHelper(this, nullptr);
    connect(m_removeLister, &FtpRecursiveListHelper::listed, this, &Ftp::onRemoveListed);
    connect(m_removeLister, &FtpRecursiveListHelper::failed, this, &Ftp::onRemoveListFailed);
    m_removeLister->list(m_removeRequests.first().path, m_removeRequests.first().kind);
}

void Ftp::onRemoveListed(QList<FtpFileInfo> allFiles)
{
    if (m_removeRequests.isEmpty())
        return;
    m_removeEntries = allFiles;
    if (m_removeEntries.isEmpty()) {
        endRemoval(true);
        return;
    }
    deleteLastRemovalEntry();
}

void Ftp::onRemoveListFailed(const QString&)
{
    // Deleting from an incomplete tree would stop at a folder that still
    // holds entries, after its listed contents are gone: delete nothing.
    if (m_removeRequests.isEmpty())
        return;
    m_removeEntries.clear();
    endRemoval(true);
}

void Ftp::deleteLastRemovalEntry()
{
    const FtpFileInfo& entry = m_removeEntries.last();
    if (entry.isDir)
        m_ftp->rmdir(toServerName(entry.path));
    else
        m_ftp->remove(toServerName(entry.path));
}

void Ftp::endRemoval(bool failed)
{
    if (failed)
        emit error(OpRemove, QString());
    else
        emit finished(OpRemove);
    if (m_removeRequests.isEmpty())
        return;
    m_removeRequests.removeFirst();
    if (!m_removeRequests.isEmpty())
        startRemoval();
}

// --- recursive lister ---

FtpRecursiveListHelper::FtpRecursiveListHelper(Ftp* session, QObject* parent)
    : QObject(parent), m_session(session)
{
    if (m_session) {
        connect(m_session, &Ftp::listFinishedWithId, this, &FtpRecursiveListHelper::onListFinished);
        connect(m_session, &Ftp::listErrorWithId, this, &FtpRecursiveListHelper::onListError);
    }
}

void FtpRecursiveListHelper::list(QString path, Ftp::EntryKind kind)
{
    if (!m_session)
        return;
    m_kind = kind;
    m_parentPath = m_session->parentPath(path);
    m_path = m_session->absolutePath(path);
    m_allFiles.clear();
    m_index = 0;
    if (m_path == QLatin1String("/"))
        m_allFiles.append(FtpFileInfo{true, QStringLiteral("/")});
    m_session->list(m_parentPath, &m_pendingId);
}

void FtpRecursiveListHelper::onListFinished(qlonglong id, QList<UrlInfo> entries)
{
    if (id != m_pendingId || m_pendingId == 0)
        return;
    m_pendingId = 0;
    if (m_allFiles.isEmpty()) {
        // The parent's listing: find the listed path in it.
        const QString wanted = m_path.split(QLatin1Char('/')).last();
        bool found = false;
        for (const UrlInfo& entry : entries) {
            if (entry.name() == wanted
                && (m_kind == Ftp::AnyKind || entry.isDir() == (m_kind == Ftp::FolderKind))) {
                m_allFiles.append(FtpFileInfo{entry.isDir(), m_path, entry.isDir() ? -1 : entry.size()});
                found = true;
                break;
            }
        }
        if (!found) {
            qDebug() << "FtpRecursiveListHelper::No such file or directory:" << m_path;
            emit listed(m_allFiles);
            return;
        }
    } else {
        QString base = m_allFiles.at(m_index).path;
        if (!base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
        if (m_allFiles.size() + entries.size() > m_maxEntries) {
            qDebug() << "FtpRecursiveListHelper::too many entries below" << m_path;
            emit failed(tr("Listing failed: more than %1 files and folders.").arg(m_maxEntries));
            return;
        }
        for (const UrlInfo& entry : entries)
            m_allFiles.append(FtpFileInfo{entry.isDir(), base + entry.name(), entry.isDir() ? -1 : entry.size()});
        ++m_index;
    }
    listNextFolder();
}

void FtpRecursiveListHelper::listNextFolder()
{
    // Levels below the listed path: the slashes a path has beyond it.
    const int rootSlashes = m_path == QLatin1String("/") ? 0 : m_path.count(QLatin1Char('/'));
    while (m_index < m_allFiles.size()) {
        if (m_allFiles.at(m_index).isDir) {
            const QString& folder = m_allFiles.at(m_index).path;
            if (folder != QLatin1String("/") && folder.count(QLatin1Char('/')) - rootSlashes >= m_maxDepth) {
                qDebug() << "FtpRecursiveListHelper::too deep:" << folder;
                emit failed(tr("Listing failed: folders nested deeper than %1 levels.").arg(m_maxDepth));
                return;
            }
            m_session->list(m_allFiles.at(m_index).path, &m_pendingId);
            return;
        }
        ++m_index;
    }
    for (const FtpFileInfo& file : qAsConst(m_allFiles))
        qDebug() << file.path;
    emit listed(m_allFiles);
}

void FtpRecursiveListHelper::onListError(qlonglong id)
{
    if (id != m_pendingId || m_pendingId == 0)
        return;
    m_pendingId = 0;
    qDebug() << "FtpRecursiveListHelper::listError,already listed" << m_allFiles.size() << "items!";
    emit failed(QString());
}
