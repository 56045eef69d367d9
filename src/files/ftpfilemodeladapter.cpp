#include "files/ftpfilemodeladapter.h"

#include "files/ftp.h"
#include "files/ftpfilemodel.h"

#include <QDebug>

FtpFileModelAdapter::FtpFileModelAdapter(QObject* parent)
    : FileModelAdapter(parent), m_model(new FtpFileModel(this))
{
    m_model->setKeepAlive(120);
    m_model->setNameRule(QStringLiteral("*"), false, {QStringLiteral("lost+found")});
    m_model->setNameRule(QStringLiteral("/"), true, {QStringLiteral("FileSave")});
    connect(m_model, &FtpFileModel::ftpFinished, m_model, [this](int op) {
        if (op == Ftp::OpLogin) {
            emit sessionProblem(QString());
            startWaitingGet();
        } else if (op == Ftp::OpDownload)
            emit getFinished(true);
        else if (op == Ftp::OpUpload)
            emit putFinished(true);
    });
    connect(m_model, &FtpFileModel::ftpError, m_model,
            [this](int op, const QString& errText) { onFtpError(op, errText); });
    connect(m_model, &FtpFileModel::currentPathChanged, this, &FileModelAdapter::currentPathChanged);
    // Whatever keeps a folder's files from being shown is said in their
    // place, until a listing shows them again.
    connect(m_model, &FtpFileModel::sessionStarted, this, [this] {
        connect(m_model->session(), &Ftp::downloadProgress, this, &FileModelAdapter::progress);
        connect(m_model->session(), &Ftp::replaceQuestion, this, &FtpFileModelAdapter::replaceQuestion);
        emit sessionProblem(QString());
    });
    connect(m_model, &FtpFileModel::listed, this, [this] { emit sessionProblem(QString()); });
    connect(m_model, &FtpFileModel::listFailed, this, [this](const QString& path, const QString& reason) {
        QString text = tr("The instrument could not list \"%1\": its files cannot be shown.").arg(path);
        if (!reason.isEmpty())
            text += QLatin1Char('\n') + reason;
        emit sessionProblem(text);
    });
    connect(m_model, &FtpFileModel::sessionLost, this, [this] {
        emit sessionProblem(tr("The connection to the instrument was lost: its files cannot be shown."));
    });
}

void FtpFileModelAdapter::onFtpError(int op, const QString& errText)
{
    // The user hears of every failure of something they asked for; the
    // session's own failures (connect, login, the keep-alive's PWD) are in
    // the log only.
    QString text;
    switch (op) {
    case Ftp::OpCd:
        text = tr("Could not open the folder on the instrument.");
        break;
    case Ftp::OpRemove:
        text = tr("Could not delete the entry on the instrument.");
        break;
    case Ftp::OpRename:
        text = tr("Could not rename the entry on the instrument.");
        break;
    case Ftp::OpMkdir:
        text = tr("Could not create the folder on the instrument.");
        break;
    case Ftp::OpDownload:
        text = tr("Could not download from the instrument.");
        break;
    case Ftp::OpUpload:
        text = tr("Could not upload to the instrument.");
        break;
    case Ftp::OpLogin:
        // Nothing the user asked for failed, but without it the side would
        // look like an empty folder.
        qDebug() << "FtpFileModelAdapter: the login failed:" << errText;
        // A connection that went down during the login refused nothing.
        emit sessionProblem(m_model->isSessionLost()
                                ? tr("The connection to the instrument was lost: its files cannot be shown.")
                                : tr("The instrument refused the login: its files cannot be shown."));
        failWaitingGet(errText);
        return;
    case Ftp::OpConnect:
        qDebug() << "FtpFileModelAdapter: no connection:" << errText;
        emit sessionProblem(tr("The instrument could not be reached: its files cannot be shown."));
        failWaitingGet(errText);
        return;
    default:
        qDebug() << "FtpFileModelAdapter: operation" << op << "failed:" << errText;
        return;
    }
    if (op == Ftp::OpDownload && m_getDeclined) {
        m_getDeclined = false;
        emit getFinished(false);
        return;
    }
    if (!errText.isEmpty())
        text += QLatin1Char('\n') + errText;
    emit operationFailed(text);
    if (op == Ftp::OpDownload)
        emit getFinished(false);
    else if (op == Ftp::OpUpload)
        emit putFinished(false);
}

bool FtpFileModelAdapter::connectedOrRefuse(const char* logLine)
{
    if (m_model->isConnected() && m_model->session())
        return true;
    qDebug().noquote() << logLine;
    emit operationFailed(tr("The instrument's files are not connected."));
    return false;
}

QAbstractItemModel* FtpFileModelAdapter::model()
{
    return m_model;
}

QModelIndex FtpFileModelAdapter::rootIndex()
{
    return QModelIndex();
}

QString FtpFileModelAdapter::currentPath()
{
    return m_model->currentPath();
}

void FtpFileModelAdapter::setCurrentPath(QString path)
{
    m_model->setCurrentPath(path);
}

void FtpFileModelAdapter::cd(QModelIndex index)
{
    m_model->cd(index);
}

void FtpFileModelAdapter::cdUp()
{
    m_model->setCurrentPath(QStringLiteral(".."));
}

void FtpFileModelAdapter::rename(QString path, QString newPath)
{
    if (path.isEmpty() || newPath.isEmpty())
        return;
    if (connectedOrRefuse("FtpFileModelAdapter::rename() Error, FtpModel not connected!"))
        m_model->session()->rename(path, newPath);
}

void FtpFileModelAdapter::rename(QModelIndex index, QString newName)
{
    if (fileName(index).isEmpty())
        return;
    // By whole paths, fixed now: the server may be on its way into another
    // folder by the time the rename is sent.
    const QString path = filePath(index);
    const QString newPath = path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + newName;
    if (connectedOrRefuse("FtpFileModelAdapter::rename() Error, FtpModel not connected!"))
        m_model->session()->rename(path, newPath);
}

void FtpFileModelAdapter::remove(QModelIndexList indexes)
{
    for (const QModelIndex& index : qAsConst(indexes))
        remove(index);
}

void FtpFileModelAdapter::remove(QModelIndex index)
{
    if (fileName(index).isEmpty())
        return;
    // The whole path of the row chosen, fixed now: the removal may wait
    // behind others while the user goes into another folder. And the kind
    // of the row: the same name may be listed twice.
    const QString path = filePath(index);
    const Ftp::EntryKind kind = kindOf(index);
    if (connectedOrRefuse("FtpFileModelAdapter::remove() Error, FtpModel not connected!"))
        m_model->session()->remove(path, kind);
}

void FtpFileModelAdapter::mkdir(QString name)
{
    if (!connectedOrRefuse("FtpFileModelAdapter::mkdir() Error, FtpModel not connected!"))
        return;
    // The session makes no folder while it removes.
    if (m_model->session()->isRemoving()) {
        emit operationFailed(tr("A new folder cannot be made while the instrument is deleting files. "
                                "Try again once the deletion has ended."));
        return;
    }
    // Made in the folder shown, fixed now: the server may be on its way
    // into another folder the rows do not show yet.
    const QString folder = m_model->currentPath();
    if (!folder.startsWith(QLatin1Char('/'))) {
        emit operationFailed(tr("Could not create the folder on the instrument."));
        return;
    }
    m_model->session()->mkdir(folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name);
}

void FtpFileModelAdapter::open(QModelIndex index)
{
    if (type(index) == QLatin1String("dir"))
        cd(index);
    else
        qDebug() << "Ftp does not support 'open' opreation";
}

void FtpFileModelAdapter::refresh()
{
    m_model->refresh();
}

void FtpFileModelAdapter::retranslate()
{
    m_model->retranslate();
}

void FtpFileModelAdapter::sort(int column, Qt::SortOrder order)
{
    m_model->sort(column, order);
}

QString FtpFileModelAdapter::type(QModelIndex index)
{
    return m_model->type(index);
}

QString FtpFileModelAdapter::fileName(QModelIndex index)
{
    return m_model->fileName(index);
}

QString FtpFileModelAdapter::filePath(QModelIndex index)
{
    return m_model->filePath(index);
}

bool FtpFileModelAdapter::exists(QString name, QString folder)
{
    return m_model->exists(name, folder);
}

void FtpFileModelAdapter::init(QString host, quint16 port, QString user, QString password)
{
    m_model->init(host, port, user, password);
}

void FtpFileModelAdapter::close()
{
    // Whoever closes the session ends what waited for it.
    m_getWaits = false;
    m_model->close();
}

Ftp::EntryKind FtpFileModelAdapter::kindOf(QModelIndex index)
{
    return type(index) == QLatin1String("dir") ? Ftp::FolderKind : Ftp::FileKind;
}

bool FtpFileModelAdapter::get(QString remotePath, QString localFolder, Ftp::EntryKind kind, bool askReplace)
{
    m_getDeclined = false;
    if (m_model->isSessionLost() && !remotePath.isEmpty()) {
        // The server dropped the session (an instrument may drop an idle
        // one before the keep-alive comes, even during a long download on
        // a connection of its own): a new session is started, and the
        // download goes once it has logged in.
        m_waitingGet = WaitingGet{remotePath, localFolder, kind, askReplace};
        m_getWaits = true;
        m_model->refresh();
        return true;
    }
    if (!m_model->isConnected() || !m_model->session()) {
        qDebug().noquote() << "FtpFileModelAdapter::get() Error, FtpModel not connected!";
        return false;
    }
    return m_model->session()->download(remotePath, localFolder, kind, askReplace);
}

void FtpFileModelAdapter::answerReplace(bool replace)
{
    Ftp* session = m_model->session();
    if (!session)
        return;
    m_getDeclined = session->answerReplace(replace, tr("Cancelled.")) && !replace;
}

void FtpFileModelAdapter::cancelGet()
{
    if (m_getWaits) {
        m_getWaits = false;
        onFtpError(Ftp::OpDownload, tr("Cancelled."));
    } else if (m_model->session()) {
        m_model->session()->cancelDownload(tr("Cancelled."));
    }
}

void FtpFileModelAdapter::stopWaitingForGet()
{
    if (m_model->session())
        m_model->session()->stopWaitingForCleanUp();
}

void FtpFileModelAdapter::startWaitingGet()
{
    if (!m_getWaits)
        return;
    m_getWaits = false;
    Ftp* session = m_model->session();
    if (!session || !session->download(m_waitingGet.remotePath, m_waitingGet.localFolder, m_waitingGet.kind,
                                       m_waitingGet.askReplace))
        onFtpError(Ftp::OpDownload, QString());
}

void FtpFileModelAdapter::failWaitingGet(const QString& errText)
{
    if (!m_getWaits)
        return;
    m_getWaits = false;
    onFtpError(Ftp::OpDownload, errText);
}

bool FtpFileModelAdapter::put(QString localFile, QString remoteFolder)
{
    if (!m_model->isConnected() || !m_model->session()) {
        qDebug().noquote() << "FtpFileModelAdapter::put() Error, FtpModel not connected!";
        return false;
    }
    return m_model->session()->upload(localFile, remoteFolder);
}
