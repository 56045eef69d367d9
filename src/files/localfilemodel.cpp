#include "files/localfilemodel.h"

#include "files/filetypes.h"
#include "files/localfilejob.h"
#include "core/threadhandover.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace {

constexpr int maxListedErrors = 8;

// At most a few lines of a long error list, and how many more there were.
QString errorList(const QStringList& errors)
{
    QStringList lines = errors.mid(0, maxListedErrors);
    if (errors.size() > maxListedErrors)
        lines << LocalFileModel::tr("(%1 more)").arg(errors.size() - maxListedErrors);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

LocalFileModel::LocalFileModel(QObject* parent) : QFileSystemModel(parent), m_job(new LocalFileJob)
{
    m_job->moveToThread(&m_worker);
    connect(&m_worker, &QThread::finished, m_job, &QObject::deleteLater);
    connect(m_job, &LocalFileJob::progress, this, &LocalFileModel::progress);
    connect(m_job, &LocalFileJob::finished, this, &LocalFileModel::onJobFinished);
    m_worker.setObjectName(QStringLiteral("LocalFileJob"));
    m_worker.start();
}

LocalFileModel::~LocalFileModel()
{
    // A copy still running stops at its next block; it leaves no half file.
    m_job->cancel();
    {
        // The job goes in its own thread as that ends, after this (its
        // destructor takes the hand-over).
        ThreadHandOver::Posting posting;
        m_worker.quit();
    }
    m_worker.wait();
}

void LocalFileModel::setCurrentPath(QString path)
{
    beginResetModel();
    endResetModel();
    if (path == QLatin1String(".")) {
        emit currentPathChanged(m_currentPath);
        return;
    }
    if (!path.isEmpty()) {
        // The file-system model gives a missing path the invalid index,
        // which it calls a folder; only a real folder is entered.
        if (!QFileInfo(path).isDir())
            return;
        path = QDir::cleanPath(path);
    }
    if (!isDir(index(path, 0)))
        return;
    m_currentPath = path;
    setRootPath(path);
    emit currentPathChanged(path);
}

void LocalFileModel::cd(QModelIndex index)
{
    setCurrentPath(filePath(index));
}

void LocalFileModel::cdUp()
{
    const int slash = m_currentPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        setCurrentPath(QString());
    else
        setCurrentPath(m_currentPath.left(slash));
}

void LocalFileModel::refresh()
{
    setCurrentPath(QStringLiteral("."));
}

void LocalFileModel::retranslate()
{
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    const QModelIndex parent = index(m_currentPath, 0);
    const int rows = rowCount(parent);
    if (rows > 0)
        emit dataChanged(index(0, 2, parent), index(rows - 1, 2, parent), {});
}

bool LocalFileModel::copy(QString path, QString folder)
{
    return startJob(LocalFileJob::Copy, path, folder);
}

bool LocalFileModel::move(QString path, QString folder)
{
    return startJob(LocalFileJob::Move, path, folder);
}

void LocalFileModel::cancelJob()
{
    m_job->cancel();
}

bool LocalFileModel::startJob(int kind, const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    qDebug().noquote() << (kind == LocalFileJob::Copy ? "LocalFileModel::copy():" : "LocalFileModel::move():")
                       << path << "into" << folder;
    LocalFileJob* job = m_job;
    job->resume(); // a job cancelled before does not cancel this one
    ThreadHandOver::post(job, [job, kind, path, folder] { job->run(kind, path, folder); });
    return true;
}

void LocalFileModel::onJobFinished(int kind, bool ok, const QStringList& errors)
{
    ThreadHandOver::takenOver();
    qDebug().noquote() << "LocalFileModel: job finished, ok:" << ok << errors.join(QLatin1String("; "));
    if (kind == LocalFileJob::Trash) {
        if (!ok) {
            qDebug().noquote() << "Recycling error:" << errors.join(QLatin1String("; "));
            emit failed(errorList(errors));
        }
        emit removeFinished(ok);
        return;
    }
    if (!ok) {
        const QString head = kind == LocalFileJob::Copy ? tr("Copying failed:") : tr("Moving failed:");
        emit failed(head + QLatin1Char('\n') + errorList(errors));
    }
    if (kind == LocalFileJob::Copy)
        emit copyFinished(ok);
    else
        emit moveFinished(ok);
}

void LocalFileModel::remove(QModelIndexList indexes)
{
    QStringList paths;
    for (const QModelIndex& index : qAsConst(indexes))
        paths << filePath(index);
    if (paths.size() >= BulkRemoval && !m_stale) {
        // The file-system model drops each vanished row on its own, and the
        // views after it: for thousands of rows that holds the window for
        // many seconds. It stops following the disk instead, and its owner
        // shows a fresh model once the entries are gone.
        m_stale = true;
        setOption(QFileSystemModel::DontWatchForChanges, true);
    }
    LocalFileJob* job = m_job;
    job->resume();
    ThreadHandOver::post(job, [job, paths] { job->trash(paths); });
}

void LocalFileModel::remove(QModelIndex index)
{
    remove(QModelIndexList{index});
}

bool LocalFileModel::isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool LocalFileModel::rename(QModelIndex index, QString newName)
{
    const QString oldPath = filePath(index);
    if (newName.isEmpty() || oldPath.isEmpty())
        return false;
    if (!isPlainName(newName)) {
        emit failed(tr("\"%1\" is not a valid name.").arg(newName));
        return false;
    }
    const int slash = oldPath.lastIndexOf(QLatin1Char('/'));
    const QString newPath = slash < 0 ? newName : oldPath.left(slash + 1) + newName;
    QFile file(oldPath);
    if (!file.rename(newPath)) {
        emit failed(tr("Could not rename \"%1\" to \"%2\": %3")
                         .arg(QDir::toNativeSeparators(oldPath), newName, file.errorString()));
        return false;
    }
    return true;
}

QString LocalFileModel::type(QModelIndex index) const
{
    if (isDir(index))
        return QStringLiteral("dir");
    // The name from the base model: fileName() goes through data(), which
    // asks for the type.
    return FileTypes::typeKey(QFileSystemModel::data(index.siblingAtColumn(0), Qt::DisplayRole).toString(), false);
}

bool LocalFileModel::exists(QString name, QString folder) const
{
    const QString base = folder.isEmpty() ? m_currentPath : folder;
    return QFileInfo::exists(base + QLatin1Char('/') + name);
}

bool LocalFileModel::isLaunchable(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return false;
    if (info.isExecutable())
        return true;
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    if (info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0
        || QFileInfo(target).suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        return true;
    // By content too: a program or a launcher without its usual name or
    // mode bits still starts something when handed to the desktop.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(target);
    for (const char* kind : {"application/x-executable", "application/x-sharedlib",
                             "application/x-pie-executable", "application/x-ms-dos-executable",
                             "application/x-msdownload", "application/x-shellscript",
                             "application/x-desktop"}) {
        if (mime.inherits(QLatin1String(kind)))
            return true;
    }
    return false;
}

QVariant LocalFileModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DecorationRole && index.column() == 0) {
        if (isDir(index))
            return FileTypes::icon(FileTypes::Icon::Folder);
        const QString name = QFileSystemModel::data(index, Qt::DisplayRole).toString();
        if (name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            return FileTypes::icon(FileTypes::Icon::Jpg);
        if (name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
            return FileTypes::icon(FileTypes::Icon::Csv);
        if (name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
            return FileTypes::icon(FileTypes::Icon::Txt);
        return FileTypes::icon(FileTypes::Icon::Other);
    }
    if (role == Qt::TextAlignmentRole && index.column() == 1)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && index.column() == 2) {
        // The same texts as the instrument side, so that both sides read
        // alike and are translated alike.
        const QString key = type(index);
        if (key == QLatin1String("dir"))
            return tr("File Folder");
        if (key == QLatin1String("file") || key.isEmpty())
            return tr("File");
        return tr("%1 File").arg(key);
    }
    return QFileSystemModel::data(index, role);
}

QVariant LocalFileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case 0:
            return tr("Name");
        case 1:
            return tr("Size");
        case 2:
            return tr("Type");
        case 3:
            return tr("Date Modified");
        default:
            break;
        }
    }
    return QFileSystemModel::headerData(section, orientation, role);
}

bool LocalFileModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || index.column() != 0)
        return QFileSystemModel::setData(index, value, role);
    const QString name = value.toString().trimmed();
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('.')))
        return false;
    return QFileSystemModel::setData(index, name, Qt::EditRole);
}
