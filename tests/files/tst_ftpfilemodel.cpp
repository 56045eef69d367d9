/*
 * Checks an FTP file model and its adapter from a caller's side: rows, paths, signals, log lines
 * and the files that end up on disk. Sorting, size texts and type keys are tested from data tables
 * without a login, while the browsing, transfer and change tests run against a server. One server
 * is started for the whole run and its folder tree is rebuilt before each test function and data
 * row; tests that need broken replies, held transfers or dropped connections start a server of
 * their own. The adapter answers asynchronously, so tests create their signal spies first, start a
 * step, and take the model's reset as the sign that a listing has arrived. Where several signals
 * may come in between, retrying checks wait for the final state instead.
 */
#include "support/ftpserver.h"
#include "support/scriptedftp.h"
#include "support/syncseam.h"
#include "support/testenv.h"

#include "../link/logcapture.h"
#include "files/filetypes.h"
#include "files/ftp.h"
#include "files/ftpclient.h"
#include "files/ftpfilemodel.h"
#include "files/ftpfilemodeladapter.h"
#include "files/sortfilterproxymodel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Builds a listing entry by hand, so that sorting can be tested without a server. The file flag is
// the opposite of the folder flag, and the time has to be ISO text such as 2024-05-02T10:00:00,
// since other text would parse to an invalid date.
UrlInfo entry(const QString& name, bool dir, qint64 size, const QString& time)
{
    UrlInfo info;
    info.setName(name);
    info.setDir(dir);
    info.setFile(!dir);
    info.setSize(size);
    info.setLastModified(QDateTime::fromString(time, Qt::ISODate));
    return info;
}

QStringList names(const QList<UrlInfo>& entries)
{
    QStringList result;
    for (const UrlInfo& e : entries)
        result << e.name();
    return result;
}

// Reads the display text of column 0 from top to bottom, so a comparison with the result checks
// the order of the rows as well as their names.
QStringList rowNames(QAbstractItemModel* model)
{
    QStringList result;
    for (int row = 0; row < model->rowCount(); ++row)
        result << model->index(row, 0).data().toString();
    return result;
}

} // namespace

// The instrument side: sorting, texts and type keys of the file model,
// and the model with its adapter against a real FTP server: browsing
// under the name rules, download, rename, removal, new folders, failures
// and a closed session.
class TestFtpFileModel : public QObject
{
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    // Serves root(), which lies inside m_dir, so it has to be deleted before that folder goes.
    FtpServer* m_server = nullptr;

    // The served tree and the download target are siblings in the temporary folder, so a file
    // found under local() can only have come there by a transfer or by the test's own hand.
    QString root() const { return m_dir->path() + "/server"; }
    QString local() const { return m_dir->path() + "/local"; }

    // Creates missing parent folders first, so a test can name a deep path directly. A failed
    // QVERIFY returns from this helper only: the test is marked as failed, but the caller goes on.
    // The file is flushed and closed when f leaves scope.
    void write(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // An adapter logged in and showing `path`; false when that did not
    // happen in time.
    bool login(FtpFileModelAdapter& adapter, const QString& path = "/")
    {
        // Both spies have to exist before init() starts the login, or an early signal would be
        // missed.
        QSignalSpy changed(&adapter, &FileModelAdapter::currentPathChanged);
        QSignalSpy reset(adapter.model(), &QAbstractItemModel::modelReset);
        adapter.init("127.0.0.1", m_server->port(), m_server->user(), m_server->password());
        // The root's path comes together with its rows.
        if (!reset.wait(5000) || changed.isEmpty())
            return false;
        // A new session shows the root first, so any other folder takes a second step with its own
        // wait.
        return path == "/" || go(adapter, path);
    }

    // Changes folder and waits for the new rows.
    bool go(FtpFileModelAdapter& adapter, const QString& path)
    {
        // The reset alone is not enough: a listing of another folder would also cause one, so the
        // path is compared too. QSignalSpy::wait() counts only signals that come after it has
        // started, so the reset must arrive through the event loop and not inside
        // setCurrentPath().
        QSignalSpy reset(adapter.model(), &QAbstractItemModel::modelReset);
        adapter.setCurrentPath(path);
        return reset.wait(5000) && adapter.currentPath() == path;
    }

    // Runs `action` and waits for the listing that follows it.
    template <typename Action>
    bool relisted(FtpFileModelAdapter& adapter, Action action)
    {
        // The spy is made before the action runs, and just one reset is waited for. An action that
        // leads to several listings needs a retrying check after this call, as the removal of two
        // rows in changes() does.
        QSignalSpy reset(adapter.model(), &QAbstractItemModel::modelReset);
        action();
        return reset.wait(5000);
    }

    // Finds a row by its exact name, case included. The invalid index returned for an unknown name
    // is used by the tests as proof that a row is absent. A found index is good only until the
    // model's next reset, so look it up again after each listing.
    QModelIndex row(FtpFileModelAdapter& adapter, const QString& name)
    {
        QAbstractItemModel* model = adapter.model();
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, 0).data().toString() == name)
                return model->index(r, 0);
        }
        return QModelIndex();
    }

private slots:
    void initTestCase()
    {
        // The served folder is created before the server is pointed at it.
        m_dir = new QTemporaryDir;
        QDir().mkpath(root());
        m_server = new FtpServer(root());
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    void cleanupTestCase()
    {
        // The server goes first because deleting the QTemporaryDir removes the tree it serves.
        delete m_server;
        delete m_dir;
    }

    void init()
    {
        // Qt Test runs this before each test function and again for each data row, so renames,
        // removals and downloads of one run cannot reach the next. The server keeps running
        // meanwhile; write() makes the served folder again at the same path.
        QDir(root()).removeRecursively();
        QDir(local()).removeRecursively();
        QDir().mkpath(local());
        // The names and sizes are chosen for the checks: 2048 bytes give the text "2.0 KB", a10
        // against a2 shows that digits sort by value, KVT tests the case of suffixes, and README
        // has no suffix. The folders logs and lost+found exist at both levels because the name
        // rules treat logs differently in the root and in /FileSave.
        write(root() + "/FileSave/a10.csv", QByteArray(2048, 'a'));
        write(root() + "/FileSave/a2.csv", "2");
        write(root() + "/FileSave/data.KVT", "k");
        write(root() + "/FileSave/README", "r");
        write(root() + "/FileSave/logs/inner.csv", "inner");
        write(root() + "/FileSave/lost+found/x", "x");
        write(root() + "/lost+found/x", "x");
        write(root() + "/logs/x", "x");
        write(root() + "/top.csv", "x");
    }

    void sorting_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("ascending");
        // Among the files a2.csv comes before a10.csv because 2 is less than 10, and B1.txt
        // follows them because b sorts after a once case is ignored.
        QTest::newRow("name: folders first, digits by value, case ignored")
            << 0 << QStringList{"b", "Logs", "a2.csv", "a10.csv", "B1.txt", "README", "x.kvt"};
        // Both folders have size 4096 but still come before the files. The files then run 10, 10,
        // 500, 2048, 2048, and the name settles each tie: B1.txt before x.kvt, a2.csv before
        // a10.csv.
        QTest::newRow("size: folders first, equal sizes by name")
            << 1 << QStringList{"b", "Logs", "B1.txt", "x.kvt", "README", "a2.csv", "a10.csv"};
        // Three entries are from 1 May (a10.csv, B1.txt, Logs), two from 2 May (b, README) and two
        // from 3 May (a2.csv, x.kvt). Here Logs stands between files, as folders get no precedence
        // by date.
        QTest::newRow("date: equal times by name, folders mixed in")
            << 3 << QStringList{"a10.csv", "B1.txt", "Logs", "b", "README", "a2.csv", "x.kvt"};
        // This row expects type keys instead of names, which leaves open which of the two csv
        // files, or of the two folders, comes first.
        QTest::newRow("type: keys as texts")
            << 2 << QStringList{"csv", "csv", "dir", "dir", "file", "kvt", "txt"};
        // The model has columns 0 to 3, so 4 is no sort column and the expected order is just the
        // order of the input list in sorting().
        QTest::newRow("another column keeps the order")
            << 4 << QStringList{"b", "Logs", "a10.csv", "a2.csv", "B1.txt", "README", "x.kvt"};
    }

    void sorting()
    {
        QFETCH(int, column);
        QFETCH(QStringList, ascending);
        // The order of this list matters: it is the expected result for column 4, and for the real
        // sort columns it must differ from the sorted order so that doing nothing would fail.
        const QList<UrlInfo> listed{
            entry("b", true, 4096, "2024-05-02T10:00:00"),      entry("Logs", true, 4096, "2024-05-01T10:00:00"),
            entry("a10.csv", false, 2048, "2024-05-01T10:00:00"), entry("a2.csv", false, 2048, "2024-05-03T10:00:00"),
            entry("B1.txt", false, 10, "2024-05-01T10:00:00"),   entry("README", false, 500, "2024-05-02T10:00:00"),
            entry("x.kvt", false, 10, "2024-05-03T10:00:00"),
        };
        // Turns a sorted list into what the data row expects: names as a rule, type keys for
        // column 2.
        const auto keyed = [column](const QList<UrlInfo>& entries) {
            if (column != 2)
                return names(entries);
            QStringList keys;
            for (const UrlInfo& e : entries)
                keys << FileTypes::typeKey(e.name(), e.isDir());
            return keys;
        };
        QList<UrlInfo> sorted = listed;
        FtpFileModel::sortEntries(sorted, column, Qt::AscendingOrder);
        QCOMPARE(keyed(sorted), ascending);
        // sortEntries() sorts in place, so the second direction starts again from the unsorted
        // list and does not depend on the first result.
        sorted = listed;
        FtpFileModel::sortEntries(sorted, column, Qt::DescendingOrder);
        QStringList descending = ascending;
        // Descending order has to be the exact mirror of ascending, ties and folders included, so
        // by name or size the folders end up last. Column 4 is left out because its order stays as
        // listed in both directions.
        if (column != 4)
            std::reverse(descending.begin(), descending.end());
        QCOMPARE(keyed(sorted), descending);
    }

    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        // The unit changes at each factor of 1024. Below 1024 the number is shown whole as bytes;
        // from there on it has one decimal, as in 1536 / 1024 = 1.5.
        QTest::newRow("0") << qint64(0) << "0 bytes";
        QTest::newRow("1023") << qint64(1023) << "1023 bytes";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        QTest::newRow("1 MB") << qint64(1048576) << "1.0 MB";
        // The unit is chosen before rounding: 1048575 is still below 1 MB, and 1048575 / 1024 =
        // 1023.999 is then rounded to 1024.0 KB.
        QTest::newRow("just below 1 MB") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("5 GB") << qint64(5368709120) << "5.0 GB";
        // A negative size is not refused or blanked; it falls under the bytes case and keeps its
        // sign.
        QTest::newRow("negative") << qint64(-1) << "-1 bytes";
    }

    void sizeTexts()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QCOMPARE(FileTypes::sizeText(size), text);
    }

    void typeKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dir");
        QTest::addColumn<QString>("key");
        // Only the part after the last dot counts, so archive.tar.GZ gives gz and not tar.gz.
        QTest::newRow("suffix in lower case") << "archive.tar.GZ" << false << "gz";
        QTest::newRow("kvt") << "data.KVT" << false << "kvt";
        // A dot needs text on both sides to make a suffix. Names such as .profile and "name."
        // therefore share the key of a name without a dot.
        QTest::newRow("leading dot only") << ".profile" << false << "file";
        QTest::newRow("trailing dot") << "name." << false << "file";
        QTest::newRow("no dot") << "README" << false << "file";
        // The folder flag is stronger than the name, so the suffix "old" is ignored.
        QTest::newRow("folder with a dot") << "data.old" << true << "dir";
        // An empty name gives an empty key, not the "file" key of a name without a suffix.
        QTest::newRow("no name") << "" << false << "";
    }

    void typeKeys()
    {
        QFETCH(QString, name);
        QFETCH(bool, dir);
        QFETCH(QString, key);
        QCOMPARE(FileTypes::typeKey(name, dir), key);
    }

    // A fresh adapter: nothing to show, nothing to change, and every change
    // refused with its log line and a message.
    void freshAndClosed()
    {
        FtpFileModelAdapter adapter;
        QCOMPARE(adapter.model()->rowCount(), 0);
        QCOMPARE(adapter.model()->columnCount(), 4);
        QCOMPARE(adapter.currentPath(), QString());
        // An invalid index counts as a folder, in line with filePath(), which gives the current
        // folder for one in browse().
        QCOMPARE(adapter.type(QModelIndex()), QStringLiteral("dir"));
        QVERIFY(!adapter.rootIndex().isValid());
        LogCapture log;
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);
        QVERIFY(!adapter.get("/FileSave/a2.csv", local()));
        QVERIFY(!adapter.put(local(), "/FileSave"));
        adapter.mkdir("x");
        adapter.rename("/a", "/b");
        adapter.refresh();
        adapter.cdUp();
        QVERIFY(log.messages().contains("FtpFileModelAdapter::get() Error, FtpModel not connected!"));
        QVERIFY(log.messages().contains("FtpFileModelAdapter::put() Error, FtpModel not connected!"));
        QVERIFY(log.messages().contains("FtpFileModelAdapter::mkdir() Error, FtpModel not connected!"));
        QVERIFY(log.messages().contains("FtpFileModelAdapter::rename() Error, FtpModel not connected!"));
        // Four refusals are in the log, but just two operationFailed signals are expected from all
        // the calls above. The false returned by get() and put() has to be looked at by their
        // callers.
        QCOMPARE(failed.count(), 2);
        QCOMPARE(adapter.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
        QCOMPARE(adapter.model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Date Modified"));
        const QImage spacer = adapter.model()->headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QImage>();
        QCOMPARE(spacer.size(), QSize(16, 1));
    }

    // Browsing under the name rules, with the texts of each column.
    void browse()
    {
        FtpFileModelAdapter adapter;
        QVERIFY(login(adapter));
        QCOMPARE(adapter.currentPath(), QStringLiteral("/"));
        // On disk the root also holds logs, lost+found and top.csv. The name rules leave only
        // FileSave to be shown.
        QCOMPARE(rowNames(adapter.model()), QStringList{"FileSave"});
        // An empty folder argument means the folder now shown. A name hidden by the rules counts
        // as not existing, although the server has it.
        QVERIFY(!adapter.exists("lost+found", QString()));
        QVERIFY(!adapter.exists("logs", QString()));

        // This spy is made after the login, so the count of 1 below belongs to the opening of
        // FileSave alone.
        QSignalSpy changed(&adapter, &FileModelAdapter::currentPathChanged);
        QVERIFY(relisted(adapter, [&] { adapter.open(row(adapter, "FileSave")); }));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(adapter.currentPath(), QStringLiteral("/FileSave"));
        // In this folder logs is shown while lost+found stays hidden. The order is that of a model
        // nobody has sorted yet: folders first, then names with digits by value.
        QCOMPARE(rowNames(adapter.model()), (QStringList{"logs", "a2.csv", "a10.csv", "data.KVT", "README"}));
        QVERIFY(!adapter.exists("lost+found", QString()));
        QVERIFY(adapter.exists("a2.csv", QString()));
        QVERIFY(adapter.exists("a2.csv", "/FileSave"));
        // Names are compared with their case. A folder other than the one shown gives false, as
        // the last check here does with /FileSave/x.
        QVERIFY(!adapter.exists("A2.CSV", QString()));
        QVERIFY(!adapter.exists("a2.csv", "/FileSave/x"));

        const QModelIndex big = row(adapter, "a10.csv");
        QCOMPARE(adapter.filePath(big), QStringLiteral("/FileSave/a10.csv"));
        QCOMPARE(adapter.size(big), QStringLiteral("2.0 KB"));
        // The time is shown in UTC and to the minute, so the expected text is converted from the
        // local file time first.
        QCOMPARE(adapter.lastModified(big),
                 QFileInfo(root() + "/FileSave/a10.csv").lastModified().toUTC().toString("yyyy/MM/dd hh:mm"));
        QCOMPARE(big.siblingAtColumn(2).data().toString(), QStringLiteral("csv File"));
        QCOMPARE(adapter.type(row(adapter, "data.KVT")), QStringLiteral("kvt"));
        QCOMPARE(row(adapter, "README").siblingAtColumn(2).data().toString(), QStringLiteral("File"));
        const QModelIndex folder = row(adapter, "logs");
        // A folder has an empty size text, not the size the server lists for it.
        QCOMPARE(adapter.size(folder), QString());
        QCOMPARE(folder.siblingAtColumn(2).data().toString(), QStringLiteral("File Folder"));
        QCOMPARE(adapter.filePath(QModelIndex()), QStringLiteral("/FileSave"));
        // Copies of a QIcon share their cacheKey(), so comparing keys tells whether a row uses
        // that very icon without comparing pixels.
        const auto iconOf = [&](const QString& name) {
            return row(adapter, name).data(Qt::DecorationRole).value<QIcon>().cacheKey();
        };
        QCOMPARE(iconOf("a2.csv"), FileTypes::icon(FileTypes::Icon::Csv).cacheKey());
        // A kvt file has a type key of its own, but its icon is the general one.
        QCOMPARE(iconOf("data.KVT"), FileTypes::icon(FileTypes::Icon::Other).cacheKey());
        QCOMPARE(iconOf("logs"), FileTypes::icon(FileTypes::Icon::Folder).cacheKey());
        // A change of language touches the header and the type texts only. One dataChanged is
        // expected, for column 2 from row 0 to row 4, the five rows shown; the names, sizes and
        // dates are not announced as changed.
        QSignalSpy headers(adapter.model(), &QAbstractItemModel::headerDataChanged);
        QSignalSpy cells(adapter.model(), &QAbstractItemModel::dataChanged);
        adapter.retranslate();
        QCOMPARE(headers.count(), 1);
        QCOMPARE(cells.count(), 1);
        QCOMPARE(cells.first().at(0).toModelIndex(), adapter.model()->index(0, 2));
        QCOMPARE(cells.first().at(1).toModelIndex(), adapter.model()->index(4, 2));
        // The cells are editable so that a view can open an editor on a name. setData() accepts
        // the text but leaves the row as it is; the rename itself is a matter for the adapter,
        // whose rename() asks the server and lists the folder again.
        QVERIFY(adapter.model()->flags(big) & Qt::ItemIsEditable);
        // The editor's own commit changes nothing.
        QVERIFY(adapter.model()->setData(big, "z.csv"));
        QCOMPARE(big.data().toString(), QStringLiteral("a10.csv"));

        // Sorting holds for later listings.
        adapter.sort(1, Qt::DescendingOrder);
        QCOMPARE(rowNames(adapter.model()).first(), QStringLiteral("a10.csv"));
        QVERIFY(relisted(adapter, [&] { adapter.refresh(); }));
        // After a10.csv with 2048 bytes come three files of 1 byte each. Their tie is broken by
        // name in reverse, README, data.KVT, a2.csv, and the folder is last, so the list is the
        // mirror of the ascending order.
        QCOMPARE(rowNames(adapter.model()), (QStringList{"a10.csv", "README", "data.KVT", "a2.csv", "logs"}));

        // Opening a file changes nothing.
        LogCapture log;
        adapter.open(big);
        QVERIFY(log.messages().contains("Ftp does not support 'open' opreation"));
        QCOMPARE(adapter.currentPath(), QStringLiteral("/FileSave"));

        QVERIFY(relisted(adapter, [&] { adapter.cdUp(); }));
        QCOMPARE(adapter.currentPath(), QStringLiteral("/"));
        QCOMPARE(rowNames(adapter.model()), QStringList{"FileSave"});
    }

    // The proxy gets its adapter and suffix before there are any rows, so the filter has to act on
    // rows that arrive later by a reset. Folders pass whatever their name, otherwise a user could
    // not go into logs; data.KVT and README drop out, and the order of the model is kept.
    void proxyFilter()
    {
        FtpFileModelAdapter adapter;
        SortFilterProxyModel proxy;
        proxy.setAdapter(&adapter);
        proxy.setSuffix(".csv");
        QVERIFY(login(adapter, "/FileSave"));
        QStringList shown;
        for (int r = 0; r < proxy.rowCount(); ++r)
            shown << proxy.index(r, 0).data().toString();
        QCOMPARE(shown, (QStringList{"logs", "a2.csv", "a10.csv"}));
    }

    void download()
    {
        FtpFileModelAdapter adapter;
        QVERIFY(login(adapter, "/FileSave"));
        QSignalSpy got(&adapter, &FileModelAdapter::getFinished);
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);

        // Asking for a folder brings its contents too: it is made again by name under the target,
        // as local()/logs/inner.csv.
        QVERIFY(adapter.get("/FileSave/logs", local()));
        QVERIFY(got.wait(10000));
        QCOMPARE(got.last().first().toBool(), true);
        QFile inner(local() + "/logs/inner.csv");
        QVERIFY(inner.open(QIODevice::ReadOnly));
        QCOMPARE(inner.readAll(), QByteArray("inner"));

        // An empty path is refused at once by the return value. A missing file is known only to
        // the server, so get() returns true there and the failure comes later as
        // getFinished(false) with an operationFailed. The two calls together give one failure
        // message.
        QVERIFY(!adapter.get(QString(), local()));
        QVERIFY(adapter.get("/FileSave/gone.csv", local()));
        QVERIFY(got.wait(10000));
        QCOMPARE(got.last().first().toBool(), false);
        QCOMPARE(failed.count(), 1);
        // A failed download must not leave an empty or partial file under the name asked for.
        QVERIFY(!QFileInfo::exists(local() + "/gone.csv"));
    }

    // Rename, removal and new folders reach the server, and the rows show
    // the result; failures are reported and the rows show the real state.
    void changes()
    {
        FtpFileModelAdapter adapter;
        QVERIFY(login(adapter, "/FileSave"));
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);

        // Renaming by row takes a bare new name and stays in the folder. The overload used next
        // takes two full paths, and so can also move a file into another folder.
        QVERIFY(relisted(adapter, [&] { adapter.rename(row(adapter, "a2.csv"), "b2.csv"); }));
        QVERIFY(QFileInfo::exists(root() + "/FileSave/b2.csv"));
        QVERIFY(row(adapter, "b2.csv").isValid());
        QVERIFY(!row(adapter, "a2.csv").isValid());

        QVERIFY(relisted(adapter, [&] { adapter.rename("/FileSave/b2.csv", "/FileSave/logs/b2.csv"); }));
        QVERIFY(QFileInfo::exists(root() + "/FileSave/logs/b2.csv"));

        // By now logs holds inner.csv and the moved b2.csv, so this also checks that a folder is
        // removed together with its contents.
        QVERIFY(relisted(adapter, [&] {
            adapter.remove(QModelIndexList{row(adapter, "logs"), row(adapter, "README")});
        }));
        // relisted() returns after the first listing, which need not show both removals yet, so
        // the rows are polled until both are gone.
        QTRY_VERIFY(!row(adapter, "README").isValid() && !row(adapter, "logs").isValid());
        QVERIFY(!QFileInfo::exists(root() + "/FileSave/logs"));
        QVERIFY(!QFileInfo::exists(root() + "/FileSave/README"));

        QVERIFY(relisted(adapter, [&] { adapter.mkdir("new Folder"); }));
        QVERIFY(row(adapter, "new Folder").isValid());
        QVERIFY(QFileInfo(root() + "/FileSave/new Folder").isDir());
        QCOMPARE(failed.count(), 0);

        // The same name again: refused by the server, reported, rows intact.
        QVERIFY(relisted(adapter, [&] { adapter.mkdir("new Folder"); }));
        // The wait above succeeds for a refused mkdir too: the folder is listed again after a
        // failure, so the rows show what the server really has. The message may come after that
        // listing, hence the retry.
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(row(adapter, "new Folder").isValid());
        QCOMPARE(adapter.currentPath(), QStringLiteral("/FileSave"));

        // A rename of a name that is gone.
        adapter.rename("/FileSave/none.csv", "/FileSave/other.csv");
        QTRY_COMPARE(failed.count(), 2);

        // Into a folder that is not there.
        adapter.setCurrentPath("/FileSave/none");
        QTRY_COMPARE(failed.count(), 3);
        // The path moves only with a change of folder that worked. After the refusal it still
        // names the folder shown before.
        QCOMPARE(adapter.currentPath(), QStringLiteral("/FileSave"));
    }

    // Folder changes asked for before the login has completed (a click on
    // Save right after connecting) wait for it: the last one wins, a folder
    // that is not there is reported and leaves the model at the root.
    // `before` is where an earlier session was left (empty: a fresh
    // adapter); each step is a path, "up", or "row:NAME" to open a row.
    void folderAskedForDuringLogin_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("failures");
        const QStringList fileSave{"logs", "a2.csv", "a10.csv", "data.KVT", "README"};
        QTest::newRow("one folder") << "" << QStringList{"/FileSave"} << "/FileSave" << fileSave << 0;
        QTest::newRow("the root") << "" << QStringList{"/"} << "/" << QStringList{"FileSave"} << 0;
        QTest::newRow("deeper, then back: the last wins")
            << "" << QStringList{"/FileSave/logs", "/FileSave"} << "/FileSave" << fileSave << 0;
        // Traced: /FileSave, then logs gives /FileSave/logs, up gives /FileSave, and logs gives
        // /FileSave/logs again. The steps build on the folder asked for, because during the login
        // the model does not show it yet.
        QTest::newRow("a name and up count from the folder asked for")
            << "" << QStringList{"/FileSave", "logs", "up", "logs"} << "/FileSave/logs"
            << QStringList{"inner.csv"} << 0;
        QTest::newRow("above the root is the root") << "" << QStringList{"/FileSave", "up", "up"} << "/"
                                                    << QStringList{"FileSave"} << 0;
        // The login itself works here, so the root is shown, and the one failure is the refused
        // change of folder.
        QTest::newRow("a folder that is not there") << "" << QStringList{"/FileSave/none"} << "/"
                                                    << QStringList{"FileSave"} << 1;
        // The rows of the closed session stay visible until a new listing comes, and a click on
        // one of them still has to mean the folder it was shown in.
        QTest::newRow("a row of the rows still shown")
            << "/FileSave" << QStringList{"row:logs"} << "/FileSave/logs" << QStringList{"inner.csv"} << 0;
        QTest::newRow("up from the folder still shown")
            << "/FileSave/logs" << QStringList{"up"} << "/FileSave" << fileSave << 0;
    }

    void folderAskedForDuringLogin()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, steps);
        QFETCH(QString, path);
        QFETCH(QStringList, rows);
        QFETCH(int, failures);
        FtpFileModelAdapter adapter;
        // Leaves the adapter as a closed session does, with its old path and rows. The spies below
        // are made afterwards and so count only the new session.
        if (!before.isEmpty()) {
            QVERIFY(login(adapter, before));
            adapter.close();
        }
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);
        // The signal is given by name and looked up at run time, so this works through whatever
        // type model() returns.
        QSignalSpy errors(adapter.model(), SIGNAL(ftpError(int, QString)));
        // No waiting for the login: the steps go out while it runs.
        adapter.init("127.0.0.1", m_server->port(), m_server->user(), m_server->password());
        // No wait stands between the steps, so they are all asked for before the answers to the
        // login have been handled. The "row:" prefix has four characters, which mid(4) cuts off.
        for (const QString& step : steps) {
            if (step == "up")
                adapter.cdUp();
            else if (step.startsWith("row:"))
                adapter.cd(row(adapter, step.mid(4)));
            else
                adapter.setCurrentPath(step);
        }
        // The root may be shown for a moment before the folder asked for, so path and rows are
        // polled until they match rather than read after the first reset.
        QTRY_COMPARE_WITH_TIMEOUT(adapter.currentPath(), path, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(adapter.model()), rows, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), failures, 5000);
        // Settled: nothing more comes, and nothing failed that was not
        // asked to fail (no refusal for want of a login).
        QTest::qWait(300);
        QCOMPARE(adapter.currentPath(), path);
        QCOMPARE(failed.count(), failures);
        // Each failure has to be a refused change of folder. A command sent too early, before the
        // login was through, would add an error here, which the wait above gives time to arrive.
        QCOMPARE(errors.count(), failures);
        for (const QList<QVariant>& e : qAsConst(errors))
            QCOMPARE(e.at(0).toInt(), int(Ftp::OpCd));
        // Connected now: a change goes to the server at once.
        QVERIFY(go(adapter, "/FileSave"));
    }

    // A failed login is reported as the session's own failure, sends no
    // change of folder, and the folder asked for is still wanted when a new
    // session logs in; an owner's close forgets it.
    void folderWaitsThroughAFailedLogin()
    {
        FtpFileModelAdapter adapter;
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);
        QSignalSpy errors(adapter.model(), SIGNAL(ftpError(int, QString)));
        adapter.init("127.0.0.1", m_server->port(), m_server->user(), "wrong");
        adapter.setCurrentPath("/FileSave/logs");
        // The folder is asked for while the login with the wrong password is still running, so the
        // first error has to be that of the login.
        QVERIFY(errors.wait(10000));
        QCOMPARE(errors.first().at(0).toInt(), int(Ftp::OpLogin));
        QTest::qWait(300);
        // Still one error after the pause: no change of folder was sent on a session that never
        // logged in. The login failure arrives as ftpError only, and operationFailed stays silent.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(adapter.currentPath(), QString());
        QCOMPARE(adapter.model()->rowCount(), 0);

        // The folder is not asked for again here. Reaching /FileSave/logs proves that the adapter
        // kept the wish across the failed session.
        adapter.init("127.0.0.1", m_server->port(), m_server->user(), m_server->password());
        QTRY_COMPARE_WITH_TIMEOUT(adapter.currentPath(), QStringLiteral("/FileSave/logs"), 10000);
        QTRY_COMPARE(rowNames(adapter.model()), QStringList{"inner.csv"});

        // Asked for, then closed: the next session starts at the root.
        adapter.close();
        // The same start as above, but with a close() after the request. The wish must not come
        // back in the next login, and the pause after it would let a late change of folder show
        // itself.
        adapter.init("127.0.0.1", m_server->port(), m_server->user(), "wrong");
        adapter.setCurrentPath("/FileSave");
        adapter.close();
        QVERIFY(login(adapter));
        QTest::qWait(300);
        QCOMPARE(adapter.currentPath(), QStringLiteral("/"));
        QCOMPARE(failed.count(), 0);
    }

    // A folder that cannot be listed shows no rows of the folder before it,
    // says so in place of the files, and reports no step as failed; when
    // the failure took the connection down, the next change of folder logs
    // in anew. `server`: "real" (pyftpdlib) or "scripted"; `pasv` and
    // `afterPasv` break the scripted server's passive mode.
    void listingFailures_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("pasv");
        QTest::addColumn<QByteArray>("afterPasv");
        QTest::addColumn<bool>("lost");
        // The last column says whether the failure costs the connection, which decides if the next
        // change of folder needs a second login.
        QTest::newRow("LIST refused while CWD works") << "real" << "/FileSave/locked" << QByteArray() << QByteArray()
                                                      << false;
        QTest::newRow("listing over the size limit") << "real" << "/FileSave/big" << QByteArray() << QByteArray()
                                                     << true;
        // The reply has the right code but no address in it, so the client has nowhere to connect
        // to. The connection for commands stays usable.
        QTest::newRow("PASV without an address") << "scripted" << "/FileSave/runs"
                                                 << QByteArray("227 Entering Passive Mode") << QByteArray() << false;
        // The last two numbers of the address form the port as 0 * 256 + 1 = 1, where nobody is
        // expected to listen. The server then gives its 425 answer, so the command ends properly
        // and the session lives on.
        QTest::newRow("PASV to no one, refused")
            << "scripted" << "/FileSave/runs" << QByteArray("227 Entering Passive Mode (127,0,0,1,0,1)")
            << QByteArray("425 Can't open data connection.") << false;
        // The same address, but no answer follows. The client gives up at its reply time-out, and
        // a session in that state counts as lost.
        QTest::newRow("PASV to no one, then silence")
            << "scripted" << "/FileSave/runs" << QByteArray("227 Entering Passive Mode (127,0,0,1,0,1)")
            << QByteArray() << true;
    }

    void listingFailures()
    {
        QFETCH(QString, server);
        QFETCH(QString, folder);
        QFETCH(QByteArray, pasv);
        QFETCH(QByteArray, afterPasv);
        QFETCH(bool, lost);
        // These two folders exist for this test alone; init() clears them away again before the
        // next run. The 40 files make the listing of big exceed the limits set below, while
        // /FileSave stays within them.
        write(root() + "/FileSave/locked/x.csv", "x");
        for (int i = 0; i < 40; ++i)
            write(root() + QStringLiteral("/FileSave/big/file%1.csv").arg(i), "b");
        FtpServer real(root());
        ScriptedFtpServer scripted;
        // The scripted listing names both FileSave, for the root, and a2.csv, which the test looks
        // for once it is in /FileSave.
        scripted.setListing({QStringLiteral("drwxr-xr-x   2 o g 4096 Jan 01  2020 FileSave"),
                             QStringLiteral("-rw-r--r--   1 o g 9 Jan 01  2020 a2.csv")});
        quint16 port = 0;
        if (server == "real") {
            // The permission e lets the client change into the locked folder but not list it, so
            // CWD works and LIST is refused.
            QVERIFY2(real.start(0, QString(), {QStringLiteral("FileSave/locked:e")}), qPrintable(real.errorText()));
            port = real.port();
        } else {
            QVERIFY(scripted.start());
            port = scripted.port();
        }
        // Counts how often the client has come to the server: from the log of the real one, from
        // the connections of the scripted one. A second login shows that the session was made
        // anew.
        const auto logins = [&] {
            return server == "real" ? real.logCount(QStringLiteral("logged in")) : scripted.connections();
        };
        FtpFileModelAdapter adapter;
        QSignalSpy problems(&adapter, &FtpFileModelAdapter::sessionProblem);
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);
        adapter.init("127.0.0.1", port, "ftp-user", "kev-rumbol");
        // The folder is asked for right after init(), so it waits for the login, and the first
        // reset to arrive has to bring /FileSave already.
        QVERIFY(go(adapter, "/FileSave"));
        QVERIFY(row(adapter, "a2.csv").isValid());
        QCOMPARE(logins(), 1);
        FtpClient* client = adapter.ftpModel()->session()->client();
        // The limits, the shorter time-out and the broken passive mode are set only after a first
        // good listing. The failure then hits just the folder under test, and there are old rows
        // that must disappear.
        client->setListLimits(1000, 20000);
        client->setReplyTimeout(2000);
        if (!pasv.isEmpty())
            scripted.breakPassive(pasv, afterPasv);

        adapter.setCurrentPath(folder);
        const QString text = QStringLiteral("The instrument could not list \"%1\": its files cannot be shown.").arg(folder);
        // Only the start of the text is compared, as more may follow it. The last signal is the
        // one that counts, because an empty text is sent when a problem is over.
        QTRY_VERIFY_WITH_TIMEOUT(!problems.isEmpty() && problems.last().first().toString().startsWith(text), 10000);
        // The change of folder itself worked, so the path moves on although no files can be shown.
        // Zero rows make sure that the files of /FileSave do not appear under the new path.
        QCOMPARE(adapter.currentPath(), folder);
        QCOMPARE(adapter.model()->rowCount(), 0);
        QCOMPARE(adapter.ftpModel()->isSessionLost(), lost);

        // The next change of folder works, logging in anew where the
        // connection went.
        adapter.setCurrentPath("/FileSave");
        // The path comes with the folder's listing, which a server still
        // silent on its data connection ends only at the reply time-out.
        QTRY_COMPARE_WITH_TIMEOUT(adapter.currentPath(), QStringLiteral("/FileSave"), 40000);
        QTRY_COMPARE_WITH_TIMEOUT(logins(), lost ? 2 : 1, 10000);
        // The scripted server's passive mode is still broken at this point, so rows and the
        // cleared message can be expected from the real server only.
        if (server == "real") {
            QTRY_VERIFY_WITH_TIMEOUT(row(adapter, "a2.csv").isValid(), 10000);
            QVERIFY(problems.last().first().toString().isEmpty());
        }
        QCOMPARE(failed.count(), 0);
    }

    // Changes of folder asked for at once, each step before the server
    // has answered the one before (a slow server): the last one counts.
    // When it fails, the window stays on the folder it showed before all
    // of them, not on one the user asked for and left.
    void lastChangeOfFolderCounts_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("failures");
        // The change to logs succeeds on the server, but it was overtaken by the later one. When
        // that fails, the window has to be on /FileSave, where it began, and the server's own
        // folder is no guide to what is shown.
        QTest::newRow("a folder, then one that is gone")
            << QStringList{"/FileSave/logs", "/FileSave/gone"} << "/FileSave" << 1;
        // An earlier failure is still reported, but it does not hold up the later change.
        QTest::newRow("one that is gone, then a folder")
            << QStringList{"/FileSave/gone", "/FileSave/logs"} << "/FileSave/logs" << 1;
        QTest::newRow("two folders") << QStringList{"/logs", "/FileSave/logs"} << "/FileSave/logs" << 0;
        QTest::newRow("two folders, then one that is gone")
            << QStringList{"/logs", "/FileSave/logs", "/FileSave/gone"} << "/FileSave" << 1;
        QTest::newRow("the root, then one that is gone") << QStringList{"/", "/gone"} << "/FileSave" << 1;
    }

    void lastChangeOfFolderCounts()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, path);
        QFETCH(int, failures);
        // Holds just the two folders that the data rows can end in. Another expected path would
        // need its rows added here, as value() gives an empty list for an unknown key.
        const QMap<QString, QStringList> rows{
            {"/FileSave", {"logs", "a2.csv", "a10.csv", "data.KVT", "README"}},
            {"/FileSave/logs", {"inner.csv"}},
        };
        FtpFileModelAdapter adapter;
        QVERIFY(login(adapter, "/FileSave"));
        FtpFileModel* model = adapter.ftpModel();
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);
        QSignalSpy cds(model, &FtpFileModel::ftpFinished);
        QSignalSpy errors(model, &FtpFileModel::ftpError);
        for (const QString& step : steps)
            adapter.setCurrentPath(step);
        // Counts the signals whose first argument is the given operation. It serves for
        // ftpFinished and ftpError alike, as both carry the operation there.
        const auto answered = [](const QSignalSpy& spy, int op) {
            int n = 0;
            for (const QList<QVariant>& args : spy)
                n += args.at(0).toInt() == op ? 1 : 0;
            return n;
        };
        // Every change answered, and the PWD behind the last one that went
        // through: whatever the model lists then is asked for before a
        // listing of the test's own, which therefore ends after it.
        QTRY_VERIFY_WITH_TIMEOUT(answered(cds, Ftp::OpCd) + answered(errors, Ftp::OpCd) == steps.size(), 20000);
        // A PWD follows a change that went through. Exactly one is expected however many changes
        // there were: for /logs, /FileSave/logs and /FileSave/gone, two succeed and one fails, yet
        // one PWD is answered.
        if (answered(cds, Ftp::OpCd) > 0)
            QTRY_VERIFY_WITH_TIMEOUT(answered(cds, Ftp::OpPwd) + answered(errors, Ftp::OpPwd) == 1, 20000);
        // list() stores the number of its command here, and the loop below waits for the end of
        // that very command. The rows are compared after it, so they also show that a listing the
        // model did not ask for is not taken over.
        qlonglong probe = 0;
        QSignalSpy listed(model->session(), &Ftp::listFinishedWithId);
        model->session()->list("/", &probe);
        QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty() && listed.last().at(0).toLongLong() == probe, 20000);
        QCOMPARE(adapter.currentPath(), path);
        QCOMPARE(rowNames(model), rows.value(path));
        QCOMPARE(failed.count(), failures);
        QCOMPARE(answered(errors, Ftp::OpCd), failures);
    }

    // The instrument drops the idle session's connection while a download
    // fetches its file on a connection of its own; the user's next click
    // on the instrument's side makes the session anew. The download goes
    // on through that: it ends as the server ends the file, and a Cancel
    // still reaches it.
    void aDownloadOutlivesTheSessionsConnection_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("the file comes whole") << false;
        QTest::newRow("cancelled") << true;
    }

    void aDownloadOutlivesTheSessionsConnection()
    {
        QFETCH(bool, cancel);
        QByteArray bytes;
        // Makes 65536 bytes that repeat the letters a to w. The period of 23 does not divide any
        // power of two, so a block of such a size that is lost or doubled shifts the pattern and
        // is found by the comparison.
        for (int i = 0; i < 64 * 1024; ++i)
            bytes += char('a' + i % 23);
        ScriptedFtpServer server;
        server.serveOneCsv();
        server.setFile(bytes);
        // The session's connection comes first, then the download's.
        server.holdAt(QStringLiteral("data"), 2);
        QVERIFY(server.start());
        FtpFileModelAdapter adapter;
        FtpFileModel* model = adapter.ftpModel();
        adapter.init("127.0.0.1", server.port(), "user", "password");
        QTRY_COMPARE_WITH_TIMEOUT(adapter.currentPath(), QStringLiteral("/"), 20000);
        QSignalSpy got(&adapter, &FileModelAdapter::getFinished);
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);
        QVERIFY(adapter.get("/FileSave/f.csv", local(), Ftp::FileKind));
        // Without this wait the connection might be dropped before the download had begun its
        // transfer.
        QVERIFY(server.waitForHold(20000));

        server.dropConnection(1);
        // The loss has to be noticed before the next change of folder, since it is the lost state
        // that makes that step log in again.
        QTRY_VERIFY_WITH_TIMEOUT(model->isSessionLost(), 20000);
        adapter.setCurrentPath("/FileSave");
        QTRY_COMPARE_WITH_TIMEOUT(adapter.currentPath(), QStringLiteral("/FileSave"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(row(adapter, "f.csv").isValid(), 20000);
        // The three connections are the first session, the download, and the session made anew by
        // the change of folder. A download that had started over would add another.
        QCOMPARE(server.connections(), 3);
        QCOMPARE(got.count(), 0);
        QCOMPARE(failed.count(), 0);
        QVERIFY(model->session()->isDownloading());

        if (cancel)
            adapter.cancelGet();
        else
            server.answerHeld();
        QTRY_COMPARE_WITH_TIMEOUT(got.count(), 1, 20000);
        // Both ways end in exactly one getFinished: true for the whole file, false after a Cancel,
        // which also brings one message.
        QCOMPARE(got.first().at(0).toBool(), !cancel);
        QVERIFY(!model->session()->isDownloading());
        QDir dir(local());
        // Hidden files are listed too, so a leftover partial file under a hidden name would be
        // found.
        dir.setFilter(QDir::Files | QDir::Hidden);
        if (cancel) {
            QCOMPARE(failed.count(), 1);
            QVERIFY2(failed.first().at(0).toString().contains("Cancelled."),
                     qPrintable(failed.first().at(0).toString()));
            QCOMPARE(dir.entryList(), QStringList());
        } else {
            QCOMPARE(failed.count(), 0);
            QCOMPARE(dir.entryList(), QStringList{"f.csv"});
            QFile f(local() + "/f.csv");
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll() == bytes);
        }
        // The new session serves the user as before.
        QVERIFY(go(adapter, "/FileSave/logs"));
    }

    // The session ends (closed, or replaced by a new one) while the file
    // of its download is taking its real name: the download waits for that
    // step and is reported as what it is, done.
    void sessionEndsWhileTheFileTakesItsName_data()
    {
        QTest::addColumn<bool>("newSession");
        QTest::newRow("closed") << false;
        QTest::newRow("a new session") << true;
    }

    void sessionEndsWhileTheFileTakesItsName()
    {
        QFETCH(bool, newSession);
        // Declared before the adapter, and therefore destroyed after it, also when a failed check
        // leaves the test early.
        SyncSeam::Release releaser;
        FtpFileModelAdapter adapter;
        QVERIFY(login(adapter, "/FileSave"));
        QSignalSpy got(&adapter, &FileModelAdapter::getFinished);
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);
        // Set before the download starts, so that its last step, the rename to the real name, is
        // sure to be held.
        SyncSeam::holdRenamesBelow(local());
        QVERIFY(adapter.get("/FileSave/a10.csv", local(), Ftp::FileKind));
        // From here on the rename is the only step left, which is the moment in which the session
        // is to end.
        QTRY_COMPARE_WITH_TIMEOUT(SyncSeam::renamesWaiting(), 1, 20000);
        if (newSession)
            adapter.init("127.0.0.1", m_server->port(), m_server->user(), m_server->password());
        else
            adapter.close();
        // The download outlasts its session: it is neither reported nor given up until the rename
        // returns. After the release the flag clears, one success is reported and the file is
        // complete.
        QVERIFY(adapter.ftpModel()->isEndingADownload());
        QCOMPARE(got.count(), 0);
        SyncSeam::release();
        QTRY_COMPARE_WITH_TIMEOUT(got.count(), 1, 20000);
        QVERIFY(!adapter.ftpModel()->isEndingADownload());
        QCOMPARE(got.first().at(0).toBool(), true);
        QCOMPARE(failed.count(), 0);
        QFile f(local() + "/a10.csv");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray(2048, 'a'));
    }

    // Closing keeps the rows and the path on screen, but nothing on them reaches the server any
    // more. The refresh, the change of folder and the removal must cause no listing, and the file
    // must still be on disk. These steps also do not log in by themselves, unlike a change of
    // folder after a lost connection.
    void afterClose()
    {
        FtpFileModelAdapter adapter;
        QVERIFY(login(adapter, "/FileSave"));
        const QStringList shown = rowNames(adapter.model());
        adapter.close();
        QCOMPARE(rowNames(adapter.model()), shown);
        QCOMPARE(adapter.currentPath(), QStringLiteral("/FileSave"));
        LogCapture log;
        QSignalSpy reset(adapter.model(), &QAbstractItemModel::modelReset);
        adapter.refresh();
        adapter.cd(row(adapter, "logs"));
        adapter.remove(row(adapter, "a2.csv"));
        QVERIFY(log.messages().contains("FtpFileModelAdapter::remove() Error, FtpModel not connected!"));
        QVERIFY(!reset.wait(300));
        QVERIFY(QFileInfo::exists(root() + "/FileSave/a2.csv"));

        // A new session lists anew.
        QVERIFY(login(adapter));
        // The new session begins at the root and replaces the old rows of /FileSave, which were
        // kept until then.
        QCOMPARE(rowNames(adapter.model()), QStringList{"FileSave"});
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the code that moc generates for it has
// to be included after the class; without it the test would not link.
TESMOND_TEST_MAIN(TestFtpFileModel)
#include "tst_ftpfilemodel.moc"
