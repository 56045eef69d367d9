#pragma once

#include "files/urlinfo.h"

#include <QAbstractItemModel>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class Ftp;

// The instrument side of the file manager: a flat table of the entries of
// one folder of the instrument, as its FTP server lists them. The model owns
// the FTP session from `init` to `close`, filters each listing through its
// name rules, keeps it sorted by the last requested column and order, and
// passes the session's completions and failures on by operation code.
class FtpFileModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // Which names a folder shows: only the listed ones, or all but them.
    struct NameRule
    {
        bool showOnly = false;
        QStringList names; // compared exactly, case-sensitively
    };

    explicit FtpFileModel(QObject* parent = nullptr);
    ~FtpFileModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Accepts and changes nothing: renames go through the adapter.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Starts a new session; it logs in by itself, then the model enters
    // "/" (or the folder asked for meanwhile) and lists it. A session still
    // open is closed first.
    void init(QString host, quint16 port, QString user, QString password);
    // Whether the session's connection went down (dropped by the server or
    // by the client for a reply it could not trust) or could not be made:
    // the next change of folder or refresh starts a new session.
    bool isSessionLost() const { return m_sessionLost; }
    // An ended session's download is still in its disk's hands; its end
    // is reported once the disk is done.
    bool isEndingADownload() const { return !m_closing.isEmpty(); }
    // Ends the session; rows and current path stay as they were, a folder
    // still waiting for the login is forgotten.
    void close();
    // Keep-alive interval (seconds) of every later session.
    void setKeepAlive(int seconds);
    // The rule for the folder `path` exactly as the current path spells it,
    // or for "*" (every folder); it replaces an earlier rule of that key.
    void setNameRule(QString path, bool showOnly, QStringList names);

    QString currentPath() const { return m_currentPath; }
    // Asks the session to change folder; the new path and rows follow
    // together once the server has confirmed it and listed the folder. A
    // relative path counts from the folder shown (before the login, from
    // the one asked for last). Before the login has completed the folder
    // is held and entered once it has. The last change asked for wins: a
    // listing still on its way for an earlier one is dropped, and should
    // the connection go down before the server got to it, a new session is
    // started for it (once). After the session was lost a new one is
    // started for the folder.
    void setCurrentPath(QString path);
    void cd(QModelIndex index);
    // Lists the current folder again; after the session was lost a new one
    // is started for it.
    void refresh();
    void retranslate();

    QString fileName(QModelIndex index) const;
    QString filePath(QModelIndex index) const;
    QString type(QModelIndex index) const;
    // Whether the current (filtered) listing holds `name`; false for any
    // folder other than the current one.
    bool exists(QString name, QString folder) const;

    bool isConnected() const { return m_connected; }
    Ftp* session() const { return m_ftp; }

    // The rows, in display order (tests and the adapter read them).
    const QList<UrlInfo>& entries() const { return m_entries; }
    // Sorts `entries` by column and order exactly as the model does.
    static void sortEntries(QList<UrlInfo>& entries, int column, Qt::SortOrder order);

    // The listing handler: a folder's listing through the name rules,
    // sorted, in place of the rows (public so that a listing can be shown
    // without a server, as the benchmark does).
    void onListFinished(const QList<UrlInfo>& entries);

signals:
    void currentPathChanged(QString path);
    void ftpFinished(int op);
    void ftpError(int op, QString errText);
    // A new session exists (`session` () is it).
    void sessionStarted();
    // The current folder's listing arrived and is shown.
    void listed();
    // The current folder `path` could not be listed (`reason` the client's
    // text): no rows are shown.
    void listFailed(QString path, QString reason);
    // The session's connection went down: no rows are shown until a new
    // session lists a folder.
    void sessionLost();

private:
    // Ends the session; true when a download ended with it now (its owner
    // is to be told), false when there was none or it ends later, once
    // its disk is done (then told from here).
    bool endSession();
    // What the model knows of the session's state goes with its
    // connection: not connected, no listing or change of folder awaited.
    void forgetSessionState();
    static QString lostText();
    QString resolvedPath(const QString& path) const;
    // Sends the session to the absolute folder `path`; the rows and the
    // path of an earlier change still on its way will not be shown.
    void navigate(const QString& path);
    void onFinished(int op);
    void onError(int op, const QString& err);
    void onListError();
    // The session's listings by number: only the last one asked for
    // counts, and it brings its folder's path along with its rows.
    void onListingFinished(qlonglong id, const QList<UrlInfo>& entries);
    void onListingFailed(qlonglong id);
    bool takeListing(qlonglong id);
    void list(const QString& path);
    // Lists again the folder shown, or the one being entered.
    void relist();
    void onClientStateChanged(int state);
    // Starts a new session with the last account, for the folder wanted.
    void reconnect();
    void clearRows();
    QList<UrlInfo> applyNameRules(const QList<UrlInfo>& listed) const;
    const UrlInfo* entryAt(const QModelIndex& index) const;

    QString m_currentPath;
    QList<UrlInfo> m_entries;
    // Their names: a search for a free name asks for many, and a listing
    // may hold a hundred thousand.
    QSet<QString> m_names;
    QMap<QString, NameRule> m_nameRules;
    // Where the owner asked to go before the login completed (absolute);
    // entered once it has.
    QString m_wantedPath;
    // The listing asked for last, and its folder; whether it comes after a
    // change of folder (announced even when the path reads the same).
    qlonglong m_listingId = 0;
    QString m_listingPath;
    bool m_listingMoves = false;
    // Changes of folder sent and not yet answered, and the last one asked
    // for by the owner (absolute), until its folder is shown. Whether the
    // owner's last change has already had its new session.
    int m_cdsSent = 0;
    QString m_navigating;
    bool m_navigationRetried = false;
    // Whether the next PWD reported shows its folder: the last change of
    // folder asked for went through (or failed before this session showed
    // any folder). Whether this session has shown a folder yet.
    bool m_pwdShows = false;
    bool m_sessionShown = false;
    Ftp* m_ftp = nullptr;
    // Ended sessions whose download's file is still in the disk's hands.
    QList<Ftp*> m_closing;
    bool m_connected = false;
    bool m_sessionLost = false;
    // The last session's address and account, for a new session after a
    // lost one.
    QString m_host;
    quint16 m_port = 21;
    QString m_user;
    QString m_password;
    int m_keepAlive = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_sortColumn = 0;
};
