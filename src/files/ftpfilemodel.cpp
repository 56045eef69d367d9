#include "files/ftpfilemodel.h"

#include "files/filetypes.h"
#include "files/ftp.h"
#include "files/ftpclient.h"

#include <QCollator>
#include <QDebug>
#include <QDir>
#include <QImage>
#include <QLocale>

#include <algorithm>
#include <functional>

namespace {

constexpr int columns = 4;

bool passes(const FtpFileModel::NameRule& rule, const QString& name)
{
    return rule.names.contains(name) == rule.showOnly;
}

} // namespace

FtpFileModel::FtpFileModel(QObject* parent) : QAbstractItemModel(parent) {}

FtpFileModel::~FtpFileModel()
{
    // Nobody is left to tell of a download that ends with us; a session
    // still waiting for its disk keeps its file's helper alive on its own.
    endSession();
    for (Ftp* closing : qAsConst(m_closing)) {
        closing->disconnect(this);
        delete closing;
    }
}

QModelIndex FtpFileModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid())
        return QModelIndex();
    return createIndex(row, column, quintptr(0));
}

QModelIndex FtpFileModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int FtpFileModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_entries.size();
}

int FtpFileModel::columnCount(const QModelIndex&) const
{
    return columns;
}

const UrlInfo* FtpFileModel::entryAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return nullptr;
    const UrlInfo& entry = m_entries.at(index.row());
    return entry.isValid() ? &entry : nullptr;
}

QVariant FtpFileModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return QVariant();
    const UrlInfo* entry = entryAt(index);
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case 0:
            return entry ? entry->name() : QString();
        case 1:
            return (!entry || entry->isDir()) ? QString() : FileTypes::sizeText(entry->size());
        case 2: {
            const QString key = type(index);
            if (key == QLatin1String("dir"))
                return tr("File Folder");
            if (key == QLatin1String("file"))
                return tr("File");
            return tr("%1 File").arg(key);
        }
        case 3:
            return entry ? entry->lastModified().toString(QStringLiteral("yyyy/MM/dd hh:mm")) : QString();
        default:
            return QVariant();
        }
    }
    if (role == Qt::DecorationRole && index.column() == 0) {
        const QString key = type(index);
        if (key == QLatin1String("dir"))
            return FileTypes::icon(FileTypes::Icon::Folder);
        if (key == QLatin1String("jpg"))
            return FileTypes::icon(FileTypes::Icon::Jpg);
        if (key == QLatin1String("csv"))
            return FileTypes::icon(FileTypes::Icon::Csv);
        if (key == QLatin1String("txt"))
            return FileTypes::icon(FileTypes::Icon::Txt);
        return FileTypes::icon(FileTypes::Icon::Other);
    }
    return QVariant();
}

QVariant FtpFileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DecorationRole && section == 0) {
        // A transparent 16-pixel spacer, so the name header lines up with
        // the icons below it.
        QImage image(16, 1, QImage::Format_Mono);
        image.fill(0);
        image.setAlphaChannel(image.createAlphaMask());
        return image;
    }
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
            return QVariant();
        }
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft);
    return QVariant();
}

Qt::ItemFlags FtpFileModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

bool FtpFileModel::setData(const QModelIndex&, const QVariant&, int)
{
    return true;
}

void FtpFileModel::sortEntries(QList<UrlInfo>& entries, int column, Qt::SortOrder order)
{
    if (entries.isEmpty())
        return;
    // The collator ignores numeric mode under the C locale (a program
    // started without a language setting): file10 would come before file2.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator{locale};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto byName = [&](const UrlInfo& a, const UrlInfo& b) {
        return collator.compare(a.name(), b.name()) < 0;
    };
    std::function<bool(const UrlInfo&, const UrlInfo&)> less;
    switch (column) {
    case 0:
        less = [&](const UrlInfo& a, const UrlInfo& b) {
            if (a.isDir() != b.isDir())
                return a.isDir();
            return byName(a, b);
        };
        break;
    case 1:
        less = [&](const UrlInfo& a, const UrlInfo& b) {
            if (a.isDir() != b.isDir())
                return a.isDir();
            if (a.size() != b.size())
                return a.size() < b.size();
            return byName(a, b);
        };
        break;
    case 2:
        less = [&](const UrlInfo& a, const UrlInfo& b) {
            return collator.compare(FileTypes::typeKey(a.name(), a.isDir()),
                                    FileTypes::typeKey(b.name(), b.isDir()))
                   < 0;
        };
        break;
    case 3:
        less = [&](const UrlInfo& a, const UrlInfo& b) {
            if (a.lastModified() == b.lastModified())
                return byName(a, b);
            return a.lastModified() < b.lastModified();
        };
        break;
    default:
        return;
    }
    // Stable, so that equal entries keep the server's order on every sort.
    std::stable_sort(entries.begin(), entries.end(), less);
    if (order == Qt::DescendingOrder)
        std::reverse(entries.begin(), entries.end());
}

void FtpFileModel::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    emit layoutAboutToBeChanged();
    sortEntries(m_entries, m_sortColumn, m_sortOrder);
    emit layoutChanged();
}

void FtpFileModel::init(QString host, quint16 port, QString user, QString password)
{
    // A second live session would log in and keep alive beside the new one,
    // and its late listings would land in these rows. A folder asked for
    // while the old one failed to log in is still wanted in the new one.
    endSession();
    m_host = host;
    m_port = port;
    m_user = user;
    m_password = password;
    m_ftp = new Ftp(nullptr);
    m_ftp->keepAliveTimer.setInterval(m_keepAlive * 1000);
    connect(m_ftp, &Ftp::finished, this, &FtpFileModel::onFinished);
    connect(m_ftp, &Ftp::error, this, &FtpFileModel::onError);
    connect(m_ftp, &Ftp::listFinishedWithId, this, &FtpFileModel::onListingFinished);
    connect(m_ftp, &Ftp::listErrorWithId, this, &FtpFileModel::onListingFailed);
    connect(m_ftp->client(), &FtpClient::stateChanged, this, &FtpFileModel::onClientStateChanged);
    m_ftp->connectToHost(host, port, user, password);
    emit sessionStarted();
}

void FtpFileModel::reconnect()
{
    qDebug() << "FtpFileModel: the session was lost, connecting again";
    if (m_ftp && m_ftp->isDownloadingOnItsOwn()) {
        // Only the session's own connection went down (an instrument drops
        // an idle one); the download fetches its files on a connection of
        // its own and goes on: the session connects anew beside it.
        forgetSessionState();
        m_ftp->reconnect();
        return;
    }
    // A download of the lost session goes down with it; its end is told
    // by endSession, else its owner would wait for ever.
    const bool endedNow = endSession();
    init(m_host, m_port, m_user, m_password);
    if (endedNow)
        emit ftpError(Ftp::OpDownload, lostText());
}

void FtpFileModel::close()
{
    // A download ends with its session, as after a lost session.
    const bool endedNow = endSession();
    m_wantedPath.clear();
    if (endedNow)
        emit ftpError(Ftp::OpDownload, lostText());
}

QString FtpFileModel::lostText()
{
    return tr("The connection to the instrument was lost.");
}

bool FtpFileModel::endSession()
{
    bool endedNow = false;
    if (m_ftp) {
        Ftp* old = m_ftp;
        m_ftp = nullptr;
        // Whatever the old session still reports belongs to no model.
        disconnect(old, nullptr, this, nullptr);
        disconnect(old->client(), nullptr, this, nullptr);
        const bool downloading = old->isDownloading();
        old->close();
        if (old->isDownloading()) {
            // Its file is still in the disk's hands: the session stays
            // until the disk is done with it, and the download's end is
            // told then, so that what the owner hears is what the disk
            // holds (and the folders it made are gone by then).
            m_closing.append(old);
            const auto ended = [this, old](int op, bool done) {
                if (op != Ftp::OpDownload)
                    return;
                old->disconnect(this);
                m_closing.removeOne(old);
                old->deleteLater();
                // A file that was taking its name as the session went has
                // arrived whole: that download is done.
                if (done)
                    emit ftpFinished(Ftp::OpDownload);
                else
                    emit ftpError(Ftp::OpDownload, lostText());
            };
            connect(old, &Ftp::finished, this, [ended](int op) { ended(op, true); });
            connect(old, &Ftp::error, this, [ended](int op, const QString&) { ended(op, false); });
        } else {
            old->deleteLater();
            endedNow = downloading;
        }
    }
    forgetSessionState();
    return endedNow;
}

void FtpFileModel::forgetSessionState()
{
    m_connected = false;
    m_sessionLost = false;
    // Listing numbers start anew with the next session.
    m_listingId = 0;
    m_listingPath.clear();
    m_listingMoves = false;
    m_cdsSent = 0;
    m_pwdShows = false;
    m_sessionShown = false;
}

void FtpFileModel::setKeepAlive(int seconds)
{
    m_keepAlive = seconds;
}

void FtpFileModel::setNameRule(QString path, bool showOnly, QStringList names)
{
    m_nameRules.insert(path, NameRule{showOnly, names});
}

void FtpFileModel::setCurrentPath(QString path)
{
    if (!m_ftp)
        return;
    const QString target = resolvedPath(path);
    // A new request of the owner's: should the connection go down before
    // it is served, it may have a new session of its own.
    m_navigationRetried = false;
    if (m_sessionLost) {
        m_wantedPath = target;
        reconnect();
        return;
    }
    if (!m_connected) {
        // The server refuses a change of folder before the login ("Log in
        // with USER and PASS first"), and the login's own move to "/" would
        // follow it anyway: the folder waits for the login instead.
        m_wantedPath = target;
        return;
    }
    // By its whole path, from the folder shown: the server may already be
    // on its way into another folder the rows do not show yet.
    m_navigating = target;
    navigate(target);
}

void FtpFileModel::cd(QModelIndex index)
{
    const UrlInfo* entry = entryAt(index);
    if (!entry || !m_ftp)
        return;
    // By its whole path: before the login the rows are an earlier
    // session's, and after it the server may be on its way into another
    // folder.
    setCurrentPath(filePath(index));
}

void FtpFileModel::navigate(const QString& path)
{
    // Whatever is being listed for an earlier change or state is no
    // longer wanted: its rows, or its failure, would take the window away
    // from where it is going now.
    m_listingId = 0;
    m_listingPath.clear();
    m_listingMoves = false;
    ++m_cdsSent;
    m_ftp->cd(path);
}

QString FtpFileModel::resolvedPath(const QString& path) const
{
    // A relative path counts from the folder shown, the one a user reads
    // when giving it (before the login, from the folder last asked for; a
    // new session starts at "/").
    QString base = m_connected ? QString() : m_wantedPath;
    if (base.isEmpty())
        base = m_currentPath.isEmpty() ? QStringLiteral("/") : m_currentPath;
    QString resolved = QDir::cleanPath(path.startsWith(QLatin1Char('/')) ? path : base + QLatin1Char('/') + path);
    // Above the root is the root, as the server has it.
    while (resolved == QLatin1String("/..") || resolved.startsWith(QLatin1String("/../")))
        resolved = QDir::cleanPath(QLatin1Char('/') + resolved.mid(3));
    return resolved.isEmpty() ? QStringLiteral("/") : resolved;
}

void FtpFileModel::refresh()
{
    if (m_ftp && m_sessionLost) {
        // The folder shown last, in a new session.
        if (m_wantedPath.isEmpty() && !m_currentPath.isEmpty())
            m_wantedPath = m_currentPath;
        reconnect();
        return;
    }
    // Before the login there is nothing to list yet; the login lists.
    if (m_ftp && m_connected)
        relist();
}

void FtpFileModel::list(const QString& path)
{
    if (!m_ftp)
        return;
    m_listingPath = path;
    m_ftp->list(path, &m_listingId);
}

void FtpFileModel::relist()
{
    // The folder being entered, if any; a listing still on its way for an
    // earlier state is dropped when it comes.
    if (!m_listingPath.isEmpty())
        list(m_listingPath);
    else if (m_ftp)
        list(m_currentPath.isEmpty() ? m_ftp->currentPath() : m_currentPath);
}

void FtpFileModel::retranslate()
{
    emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
    if (!m_entries.isEmpty())
        emit dataChanged(index(0, 2), index(m_entries.size() - 1, 2), {});
}

QString FtpFileModel::fileName(QModelIndex index) const
{
    if (!index.isValid())
        return QString();
    const UrlInfo* entry = entryAt(index);
    return entry ? entry->name() : QString();
}

QString FtpFileModel::filePath(QModelIndex index) const
{
    if (!index.isValid())
        return m_currentPath;
    const QString name = fileName(index);
    if (name.isEmpty())
        return QString();
    if (m_currentPath.endsWith(QLatin1Char('/')))
        return m_currentPath + name;
    return m_currentPath + QLatin1Char('/') + name;
}

QString FtpFileModel::type(QModelIndex index) const
{
    if (!index.isValid())
        return QStringLiteral("dir");
    const UrlInfo* entry = entryAt(index);
    if (!entry)
        return QString();
    return FileTypes::typeKey(entry->name(), entry->isDir());
}

bool FtpFileModel::exists(QString name, QString folder) const
{
    if (!folder.isEmpty() && folder != m_currentPath)
        return false;
    return m_names.contains(name);
}

void FtpFileModel::onFinished(int op)
{
    switch (op) {
    case Ftp::OpLogin:
        m_connected = true;
        if (m_ftp) {
            navigate(QStringLiteral("/"));
            // The folder asked for during the login goes right behind the
            // root, so the model shows that folder; when it is gone the
            // model stays at the root and the failure is reported.
            const QString wanted = m_wantedPath;
            m_wantedPath.clear();
            m_navigating = wanted;
            if (!wanted.isEmpty() && wanted != QLatin1String("/"))
                navigate(wanted);
        }
        break;
    case Ftp::OpCd:
        m_cdsSent = qMax(0, m_cdsSent - 1);
        // The last change asked for went through: the PWD behind it brings
        // the folder to show.
        if (m_cdsSent == 0)
            m_pwdShows = true;
        break;
    case Ftp::OpPwd:
        // The path shown changes with the new folder's rows, never before
        // them: until they come, the rows and the path are the old folder's.
        // While a later change of folder is still on its way, this folder
        // is already left: its own PWD lists the folder that counts. When
        // the last change failed, none does.
        if (m_ftp && m_cdsSent == 0 && m_pwdShows) {
            m_pwdShows = false;
            m_listingMoves = true;
            list(m_ftp->currentPath());
        }
        break;
    case Ftp::OpRemove:
    case Ftp::OpRename:
    case Ftp::OpMkdir:
    case Ftp::OpUpload:
        relist();
        break;
    default:
        break;
    }
    emit ftpFinished(op);
}

void FtpFileModel::onError(int op, const QString& err)
{
    // After a failed removal or new folder part of the change may have
    // happened: the current folder is listed again so the rows show the
    // server's real state. (Only the current folder: rows of any other
    // folder would be shown under the current path.)
    if (op == Ftp::OpRemove || op == Ftp::OpMkdir)
        relist();
    if (op == Ftp::OpPwd)
        m_pwdShows = false;
    if (op == Ftp::OpCd) {
        m_cdsSent = qMax(0, m_cdsSent - 1);
        if (m_cdsSent == 0 && !m_sessionLost) {
            // The last change asked for failed: the window stays on the
            // folder it shows, and the PWD still coming for an earlier
            // change (a folder the user has left meanwhile) shows nothing.
            // Before the session has shown a folder, the one the server is
            // in is shown (the root, after the login).
            m_pwdShows = !m_sessionShown;
            m_navigating.clear();
        }
        // The change of folder the connection took down with it is made
        // in the new session: nothing failed that the user should hear of.
        if (m_sessionLost && !m_wantedPath.isEmpty())
            return;
    }
    emit ftpError(op, err);
}

QList<UrlInfo> FtpFileModel::applyNameRules(const QList<UrlInfo>& listed) const
{
    QList<UrlInfo> kept;
    const auto every = m_nameRules.constFind(QStringLiteral("*"));
    const auto here = m_nameRules.constFind(m_currentPath);
    for (const UrlInfo& entry : listed) {
        if (every != m_nameRules.cend() && !passes(*every, entry.name()))
            continue;
        if (here != m_nameRules.cend() && !passes(*here, entry.name()))
            continue;
        kept << entry;
    }
    return kept;
}

void FtpFileModel::onListFinished(const QList<UrlInfo>& entries)
{
    beginResetModel();
    m_entries = applyNameRules(entries);
    sortEntries(m_entries, m_sortColumn, m_sortOrder);
    m_names.clear();
    for (const UrlInfo& entry : qAsConst(m_entries))
        m_names.insert(entry.name());
    endResetModel();
    emit listed();
}

bool FtpFileModel::takeListing(qlonglong id)
{
    if (id == 0 || id != m_listingId)
        return false;
    m_listingId = 0;
    return true;
}

void FtpFileModel::onListingFinished(qlonglong id, const QList<UrlInfo>& entries)
{
    if (!takeListing(id))
        return;
    m_navigating.clear();
    m_sessionShown = true;
    const bool moved = m_listingMoves || m_listingPath != m_currentPath;
    m_listingMoves = false;
    // The name rules go by the folder listed.
    m_currentPath = m_listingPath;
    onListFinished(entries);
    if (moved)
        emit currentPathChanged(m_currentPath);
}

void FtpFileModel::onListingFailed(qlonglong id)
{
    if (!takeListing(id))
        return;
    m_navigating.clear();
    m_sessionShown = true;
    const bool moved = m_listingMoves || m_listingPath != m_currentPath;
    m_listingMoves = false;
    m_currentPath = m_listingPath;
    onListError();
    if (moved)
        emit currentPathChanged(m_currentPath);
}

void FtpFileModel::clearRows()
{
    beginResetModel();
    m_entries.clear();
    m_names.clear();
    endResetModel();
}

void FtpFileModel::onListError()
{
    // The rows are another folder's, or an earlier state of this one:
    // showing them under the current path would offer entries that are not
    // there.
    const QString reason = m_ftp ? m_ftp->client()->errorString() : QString();
    qDebug().noquote() << "FtpFileModel: listing" << m_currentPath << "failed:" << reason;
    clearRows();
    emit listFailed(m_currentPath, reason);
}

void FtpFileModel::onClientStateChanged(int state)
{
    if (state != FtpClient::Unconnected || m_sessionLost)
        return;
    // The server closed the connection, or the client dropped it for a
    // reply it could not trust, or it could not be made: every later
    // command would fail with "Not connected". The next change of folder
    // or refresh starts a new session.
    const bool wasConnected = m_connected;
    m_sessionLost = true;
    m_connected = false;
    if (m_ftp)
        m_ftp->keepAliveTimer.stop();
    clearRows();
    if (wasConnected)
        emit sessionLost();
    // A change of folder asked for while the server was still busy with an
    // earlier one (which it let time out, say) never reached it: the
    // user's last choice is made in a new session, once per choice, so
    // that a server that drops every session is not asked for ever.
    if (wasConnected && m_cdsSent > 0 && !m_navigating.isEmpty() && !m_navigationRetried) {
        m_navigationRetried = true;
        m_wantedPath = m_navigating;
        m_navigating.clear();
        // Not from within the client's report of its own end.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_sessionLost && !m_wantedPath.isEmpty())
                    reconnect();
            },
            Qt::QueuedConnection);
    }
}
