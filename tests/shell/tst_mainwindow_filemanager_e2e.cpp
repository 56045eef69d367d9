#include "support/ftpserver.h"
#include "support/scriptedftp.h"
#include "support/testenv.h"
#include "support/viewrows.h"
#include "support/windowtest.h"

#include "controls/abstractmessagebox.h"
#include "controls/busydialog.h"
#include "controls/custommenu.h"
#include "controls/filedialog.h"
#include "core/settings.h"
#include "core/tesmond.h"
#include "files/explorerwidgets.h"
#include "files/fileexplorer.h"
#include "files/filemodeladapter.h"
#include "files/ftp.h"
#include "files/ftpclient.h"
#include "shell/connectionwidget.h"
#include "shell/mainwindow.h"
#include "simulator/instrumentsimulator.h"
#include "simulator/simkvt.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

QString g_chosenDir;
void chooseDir(FileDialog* dialog)
{
    dialog->setDirectory(g_chosenDir);
    QMetaObject::invokeMethod(dialog, "accept");
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A file big enough to take many blocks of a data connection, with bytes
// that show any one lost, doubled or moved.
QByteArray pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 253) & 0xff);
    return data;
}

const int kRecords = 4;

} // namespace

// The file manager as a user reaches it: the main window linked to the
// simulated instrument, whose files a real FTP server on loopback serves;
// the file button opens the page, and everything else goes through the
// page's own side bar, views, keys, context menu and buttons: browsing,
// a download, a rename, a removal and a KVT file converted to CSV by the
// main window.
class TestMainWindowFileManagerE2E : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    InstrumentSimulator* m_sim = nullptr;
    FtpServer* m_server = nullptr;
    MainWindow* m_window = nullptr;

    QString remote(const QString& rel) const { return m_dir.path() + QStringLiteral("/ftp/") + rel; }
    QString local(const QString& rel = QString()) const
    {
        return rel.isEmpty() ? m_dir.path() + QStringLiteral("/pc") : m_dir.path() + QStringLiteral("/pc/") + rel;
    }

    FileExplorer* page() const { return m_window->fileManager(); }
    QAbstractItemView* view() const { return page()->view(); }
    template <typename T> T* pageChild(const char* name) const { return page()->findChild<T*>(QLatin1String(name)); }
    QLineEdit* pathBox() const { return pageChild<QLineEdit>("inputPathLineEdit"); }

    static QStringList boxTexts()
    {
        QStringList texts;
        for (const auto& b : AbstractMessageBox::shownBoxes())
            texts << b.text;
        return texts;
    }

    QModelIndex row(const QString& name) const { return ViewRows::named(view(), name); }

    QStringList names() const { return ViewRows::names(view()); }

    // A left click on a row, as the user selects it.
    bool clickRow(const QString& name)
    {
        const QModelIndex i = row(name);
        if (!i.isValid())
            return false;
        view()->scrollTo(i);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, view()->visualRect(i).center());
        const QModelIndexList selected = view()->selectionModel()->selectedRows(0);
        return selected.size() == 1 && selected.first().data().toString() == name;
    }

    // A point of the view below its last row, where a click selects nothing.
    QPoint emptySpot() const
    {
        const QRect area = view()->viewport()->rect();
        return QPoint(area.width() / 2, area.bottom() - 4);
    }

    // The context menu at `at` of the view: the menu opens, the entry is
    // clicked; false when the menu did not open or the entry was disabled.
    bool menuEntry(int entry, QPoint at = QPoint(-1, -1))
    {
        if (at.x() < 0) {
            const QModelIndexList selected = view()->selectionModel()->selectedRows(0);
            at = selected.isEmpty() ? emptySpot() : view()->visualRect(selected.first()).center();
        }
        QWidget* viewport = view()->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        auto* frame = pageChild<ViewFrame>("viewFrame");
        CustomMenu* menu = frame ? frame->menu() : nullptr;
        if (!menu || !menu->isVisible())
            return false;
        QAbstractButton* button = menu->button(entry);
        if (!button || !button->isEnabled()) {
            menu->hide();
            return false;
        }
        button->click();
        return !menu->isVisible();
    }

    // Types a folder of the computer into the path box and confirms it.
    bool goLocal(const QString& path)
    {
        QTest::mouseClick(pageChild<QWidget>("jumpFavoritePathButton"), Qt::LeftButton);
        if (page()->side() == FileExplorer::InstrumentSide)
            return false;
        pathBox()->selectAll();
        QTest::keyClicks(pathBox(), path);
        QTest::keyClick(pathBox(), Qt::Key_Return);
        return QTest::qWaitFor([&] { return page()->adapter()->currentPath() == path; }, 10000);
    }

    // Links the main window to the simulator; its file manager logs in to
    // the FTP server meanwhile.
    bool connectWindow()
    {
        QSignalSpy data(m_window->worker(), &Tesmond::dataUpdated);
        emit m_window->connectionDialog()->connectTo(QStringLiteral("127.0.0.1"));
        if (!data.wait(10000))
            return false;
        AbstractMessageBox::clearShownBoxes();
        return true;
    }

    // The file button, then the side bar's Save entry: the instrument's
    // root; false when the page did not open.
    bool openAtSave()
    {
        auto* fileBtn = m_window->findChild<QPushButton*>(QStringLiteral("fileBtn"));
        if (!QTest::qWaitFor([&] { return fileBtn->isEnabled(); }, 10000))
            return false;
        fileBtn->click();
        auto* stack = m_window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        if (stack->currentWidget() != page() || !page()->isVisible())
            return false;
        QTest::mouseClick(pageChild<QWidget>("jumpRootPathButton"), Qt::LeftButton);
        return true;
    }

    // Links the window, opens the file manager and enters the store folder
    // through the side bar's Save entry and a double click.
    bool openStoreFolder()
    {
        if (!connectWindow() || !openAtSave())
            return false;
        if (!QTest::qWaitFor([&] { return names() == QStringList{"FileSave"}; }, 15000))
            return false;
        // A double click as the window system delivers it: press, release,
        // the double-click press, release.
        QWidget* viewport = view()->viewport();
        const QPoint at = view()->visualRect(row(QStringLiteral("FileSave"))).center();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
        return QTest::qWaitFor(
            [&] {
                return page()->adapter()->currentPath() == QLatin1String("/FileSave") &&
                       pathBox()->text() == QLatin1String("/FileSave") && row(QStringLiteral("m.kvt")).isValid();
            },
            15000);
    }

private slots:
    void init()
    {
        WindowTest::begin();
        QDir(remote(QString())).removeRecursively();
        QDir(local()).removeRecursively();
        QDir().mkpath(local());
        QVERIFY(writeFile(remote(QStringLiteral("FileSave/data.csv")), pattern(300 * 1024)));
        QVERIFY(writeFile(remote(QStringLiteral("FileSave/old.txt")), "old\n"));
        QVERIFY(writeFile(remote(QStringLiteral("FileSave/name.csv")), "renamed\n"));
        QVERIFY(writeFile(remote(QStringLiteral("FileSave/runs/run 1.csv")), "run\n"));
        QVERIFY(writeFile(remote(QStringLiteral("lost+found/x")), "x"));
        SimKvtShape shape;
        shape.records = kRecords;
        QVERIFY(SimKvt(shape).save(remote(QStringLiteral("FileSave/m.kvt"))));

        m_server = new FtpServer(remote(QString()));
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        Settings::setValue(QStringLiteral("ftp/port"), m_server->port());
        m_sim = new InstrumentSimulator;
        QVERIFY(m_sim->listen());
        m_window = new MainWindow;
        QVERIFY(WindowTest::showAimedAt(m_window, m_sim->port()));
    }

    void cleanup()
    {
        FileDialog::setResponder(nullptr);
        if (m_window) {
            m_window->worker()->closeDevice();
            QTRY_VERIFY_WITH_TIMEOUT(!m_window->worker()->isLinked(), 10000);
            delete m_window;
            m_window = nullptr;
        }
        delete m_sim;
        m_sim = nullptr;
        delete m_server;
        m_server = nullptr;
        WindowTest::end();
    }

    // Save clicked while the login is still under way (the server holds
    // its greeting back): no refusal reaches the user, and the root is
    // shown once the login is through.
    void saveRightAfterConnecting()
    {
        m_server->freeze();
        QVERIFY(connectWindow());
        QVERIFY(openAtSave());
        QTest::qWait(200);
        m_server->thaw();
        QTRY_COMPARE_WITH_TIMEOUT(names(), QStringList{"FileSave"}, 15000);
        QCOMPARE(pathBox()->text(), QStringLiteral("/"));
        QVERIFY(m_server->waitForLog(QStringLiteral("USER 'ftp-user' logged in.")));
        QTest::qWait(300);
        QVERIFY2(boxTexts().isEmpty(), qPrintable(boxTexts().join('|')));
    }

    void browseAndDownload()
    {
        QVERIFY(openStoreFolder());
        // The instrument's root shows only the store folder.
        QVERIFY(!row(QStringLiteral("lost+found")).isValid());
        QStringList shown = names();
        shown.sort();
        QCOMPARE(shown, (QStringList{"data.csv", "m.kvt", "name.csv", "old.txt", "runs"}));

        // Into a folder with the keys, and back with the back button.
        QVERIFY(clickRow(QStringLiteral("runs")));
        QTest::keyClick(view(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(pathBox()->text(), QStringLiteral("/FileSave/runs"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(names(), QStringList{"run 1.csv"}, 10000);
        pageChild<QToolButton>("backButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(pathBox()->text(), QStringLiteral("/FileSave"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("data.csv")).isValid(), 10000);

        // Copy on the instrument, paste into a folder of the computer: the
        // file comes down whole, with the busy dialog up meanwhile.
        QVERIFY(clickRow(QStringLiteral("data.csv")));
        QVERIFY(menuEntry(ViewFrame::Copy));
        QVERIFY(goLocal(local()));
        view()->clearSelection();
        QVERIFY(menuEntry(ViewFrame::Paste));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(local(QStringLiteral("data.csv"))) && !page()->busy()->isVisible(),
                                 30000);
        QCOMPARE(readFile(local(QStringLiteral("data.csv"))), pattern(300 * 1024));
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("data.csv")).isValid(), 10000);
        QVERIFY2(boxTexts().isEmpty(), qPrintable(boxTexts().join('|')));
    }

    void renameAndRemove()
    {
        QVERIFY(openStoreFolder());

        // Rename from the menu: the editor opens on the row, Return commits.
        QVERIFY(clickRow(QStringLiteral("name.csv")));
        QVERIFY(menuEntry(ViewFrame::Rename));
        QVERIFY(page()->isEditing());
        auto* editor = qobject_cast<QLineEdit*>(view()->indexWidget(row(QStringLiteral("name.csv"))));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("new name.csv"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(remote(QStringLiteral("FileSave/new name.csv"))), 10000);
        QVERIFY(!QFile::exists(remote(QStringLiteral("FileSave/name.csv"))));
        QCOMPARE(readFile(remote(QStringLiteral("FileSave/new name.csv"))), QByteArray("renamed\n"));
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("new name.csv")).isValid() && !row(QStringLiteral("name.csv")).isValid(),
                                 10000);

        // Remove from the menu, confirmed: gone from the server's disk and
        // from the rows; the folder's other entries stay.
        QVERIFY(clickRow(QStringLiteral("old.txt")));
        QVERIFY(menuEntry(ViewFrame::Remove));
        QCOMPARE(boxTexts(), QStringList{"Are you sure you want to delete this file?"});
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(remote(QStringLiteral("FileSave/old.txt"))), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!row(QStringLiteral("old.txt")).isValid(), 10000);
        QVERIFY(QFile::exists(remote(QStringLiteral("FileSave/data.csv"))));
        QVERIFY(row(QStringLiteral("data.csv")).isValid());

        // A whole folder with the Delete key.
        AbstractMessageBox::clearShownBoxes();
        QVERIFY(clickRow(QStringLiteral("runs")));
        QTest::keyClick(view(), Qt::Key_Delete);
        QCOMPARE(boxTexts(), QStringList{"Are you sure you want to delete this file?"});
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(remote(QStringLiteral("FileSave/runs"))), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!row(QStringLiteral("runs")).isValid(), 10000);
    }

    // A folder the instrument cannot list (refused, too long, or a server
    // whose passive mode cannot be used and then falls silent): the
    // failure is shown in place of the files, the back button brings the
    // folder before back, and the window goes on receiving a frame every
    // 300 ms throughout.
    void pollingGoesOnThroughListingFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("LIST refused") << "refused";
        QTest::newRow("listing too long") << "long";
        QTest::newRow("passive mode unusable, then silence") << "pasv";
    }

    void pollingGoesOnThroughListingFailures()
    {
        QFETCH(QString, failure);
        ScriptedFtpServer scripted;
        if (failure == "refused") {
            delete m_server;
            m_server = new FtpServer(remote(QString()));
            QVERIFY2(m_server->start(0, QString(), {QStringLiteral("FileSave/runs:e")}),
                     qPrintable(m_server->errorText()));
            Settings::setValue(QStringLiteral("ftp/port"), m_server->port());
        } else if (failure == "pasv") {
            scripted.setListing({QStringLiteral("drwxr-xr-x   2 o g 4096 Jan 01  2020 FileSave"),
                                 QStringLiteral("drwxr-xr-x   2 o g 4096 Jan 01  2020 runs"),
                                 QStringLiteral("-rw-r--r--   1 o g 9 Jan 01  2020 m.kvt")});
            QVERIFY(scripted.start());
            Settings::setValue(QStringLiteral("ftp/port"), scripted.port());
        }
        QVERIFY(openStoreFolder());
        FtpClient* client = page()->ftpSession()->client();
        if (failure == "long")
            client->setListLimits(20, 20000);
        client->setReplyTimeout(2000);
        if (failure == "pasv")
            scripted.breakPassive("227 Entering Passive Mode (127,0,0,1,0,1)");

        UnloadedClock clock;
        QList<qint64> arrivals;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(m_window->worker(), &Tesmond::dataUpdated, &recording, [&] { arrivals << clock.elapsed(); });
        clock.start();
        QVERIFY(clickRow(QStringLiteral("runs")));
        QTest::keyClick(view(), Qt::Key_Return);
        const auto notice = [&] { return pageChild<QLabel>("sessionNotice"); };
        QTRY_VERIFY_WITH_TIMEOUT(notice() && notice()->isVisible(), 15000);
        QVERIFY2(notice()->text().startsWith(
                     QStringLiteral("The instrument could not list \"/FileSave/runs\": its files cannot be shown.")),
                 qPrintable(notice()->text()));
        QCOMPARE(view()->model()->rowCount(view()->rootIndex()), 0);
        pageChild<QToolButton>("backButton")->click();
        // The path comes with the folder's listing, which a server still
        // silent on its data connection ends only at the reply time-out.
        QTRY_COMPARE_WITH_TIMEOUT(pathBox()->text(), QStringLiteral("/FileSave"), 40000);
        if (failure != "pasv") {
            QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("m.kvt")).isValid() && !notice()->isVisible(), 15000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() > 15, 60000);
        disconnect(m_window->worker(), &Tesmond::dataUpdated, &recording, nullptr);
        const QString gap = WindowTest::pollingGap(arrivals);
        QVERIFY2(gap.isEmpty(), qPrintable(gap));
        QVERIFY2(boxTexts().isEmpty(), qPrintable(boxTexts().join('|')));
    }

    // Thousands of the computer's files selected and deleted with the key:
    // they go to the trash behind the busy panel, whose text counts up, the
    // rows go, and the window goes on receiving a frame every 300 ms.
    void pollingGoesOnThroughABigTrash()
    {
        constexpr int count = 3000;
        const QString folder = local(QStringLiteral("many"));
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < count; ++i)
            QVERIFY(writeFile(folder + QStringLiteral("/f%1.csv").arg(i, 4, 10, QLatin1Char('0')), "x"));
        QVERIFY(connectWindow() && openAtSave());
        QVERIFY(goLocal(folder));
        QTRY_COMPARE_WITH_TIMEOUT(view()->model()->rowCount(view()->rootIndex()), count, 30000);
        view()->setFocus();
        QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(view()->selectionModel()->selectedRows().size(), count);

        UnloadedClock clock;
        QList<qint64> arrivals;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(m_window->worker(), &Tesmond::dataUpdated, &recording, [&] { arrivals << clock.elapsed(); });
        clock.start();
        QTest::keyClick(view(), Qt::Key_Delete);
        QCOMPARE(boxTexts(), QStringList{"Are you sure you want to move the selected items to the trash?"});
        QVERIFY(page()->busy() && page()->busy()->isVisible());
        QVERIFY(page()->busy()->text().startsWith(QStringLiteral("Moving to the trash...")));
        QVERIFY(page()->busy()->cancelButton()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!page()->busy()->isVisible(), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(view()->model()->rowCount(view()->rootIndex()), 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() > 15, 60000);
        disconnect(m_window->worker(), &Tesmond::dataUpdated, &recording, nullptr);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 0);
        const QString gap = WindowTest::pollingGap(arrivals);
        QVERIFY2(gap.isEmpty(), qPrintable(gap));
        QCOMPARE(boxTexts().size(), 1);
    }

    void kvtDownloadedAndConverted()
    {
        QVERIFY(openStoreFolder());
        const QString target = local(QStringLiteral("csv"));
        QVERIFY(QDir().mkpath(target));
        g_chosenDir = target;
        FileDialog::setResponder(chooseDir);

        QVERIFY(clickRow(QStringLiteral("m.kvt")));
        QVERIFY(menuEntry(ViewFrame::FormatTransfer));
        QTRY_VERIFY_WITH_TIMEOUT(boxTexts().contains(QStringLiteral("Format transfer success!")), 30000);
        QCOMPARE(boxTexts(), QStringList{"Format transfer success!"});

        const QString csv = target + QStringLiteral("/m.csv");
        QVERIFY(QFile::exists(csv));
        const QStringList lines = QString::fromUtf8(readFile(csv)).split(QLatin1Char('\n'));
        QVERIFY2(lines.first().startsWith(QStringLiteral("Model,")), qPrintable(lines.first()));
        const int header = lines.indexOf(QRegularExpression(QStringLiteral("^Store No\\.,Date,Time,.+")));
        QVERIFY(header > 0);
        const int columns = lines.at(header).count(QLatin1Char(','));
        for (int n = 1; n <= kRecords; ++n) {
            const QString record = lines.value(header + n);
            QVERIFY2(record.startsWith(QString::number(n) + QLatin1Char(',')), qPrintable(record));
            QCOMPARE(record.count(QLatin1Char(',')), columns);
        }
        QCOMPARE(lines.size(), header + kRecords + 2); // the last line end leaves one empty piece

        // Only the CSV is left on the computer: the downloaded copy and its
        // folder are gone, the instrument's file stays.
        QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"m.csv"});
        QVERIFY(!page()->lastDownloadFolder().isEmpty());
        QTRY_VERIFY(!QDir(page()->lastDownloadFolder()).exists());
        QVERIFY(QFile::exists(remote(QStringLiteral("FileSave/m.kvt"))));
    }
};

TESMOND_TEST_MAIN(TestMainWindowFileManagerE2E)
#include "tst_mainwindow_filemanager_e2e.moc"
