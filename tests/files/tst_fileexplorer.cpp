#include "support/ftpserver.h"
#include "support/scriptedftp.h"
#include "support/smalldisk.h"
// For its rename: files/tst_fileexplorer_renames_held holds the download
// after its file took its name.
#include "support/syncseam.h"
#include "support/testenv.h"
#include "support/viewrows.h"

#include "controls/abstractmessagebox.h"
#include "controls/busydialog.h"
#include "controls/filedialog.h"
#include "files/downloadfolder.h"
#include "files/fileexplorer.h"
#include "files/filemodeladapter.h"
#include "files/ftpfilemodeladapter.h"
#include "files/ftp.h"
#include "files/ftpclient.h"
#include "files/ftpfilemodel.h"
#include "files/sortfilterproxymodel.h"
#include "simulator/simkvt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>

#include <functional>

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <unistd.h>
#include <time.h>

namespace {

QString g_chosenDir;
void chooseDir(FileDialog* dialog)
{
    dialog->setDirectory(g_chosenDir);
    QMetaObject::invokeMethod(dialog, "accept");
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The processor time the calling thread has used, in ms: unlike the time
// on the clock it does not grow while a loaded machine runs other work.
qint64 threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// The file explorer over real file stores: a folder of the computer and a
// real FTP server playing the instrument. Every message box is answered by
// a responder that records it.
class TestFileExplorer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FileExplorer* ex = nullptr;
    FtpServer* m_server = nullptr;
    // Questions whose text contains one of these are answered no.
    QStringList m_refuse;

    QString local(const QString& rel = QString()) const
    {
        return rel.isEmpty() ? m_dir.path() + QStringLiteral("/pc") : m_dir.path() + QStringLiteral("/pc/") + rel;
    }
    QString remote(const QString& rel) const { return m_dir.path() + QStringLiteral("/ftp/") + rel; }

    static QStringList boxTexts()
    {
        QStringList texts;
        for (const auto& b : AbstractMessageBox::shownBoxes())
            texts << b.text;
        return texts;
    }

    QAbstractItemView* view() const { return ex->view(); }

    QModelIndex row(const QString& name) const { return ViewRows::named(view(), name); }

    QStringList names() const { return ViewRows::names(view()); }

    bool select(const QStringList& wanted)
    {
        view()->clearSelection();
        for (const QString& n : wanted) {
            const QModelIndex i = row(n);
            if (!i.isValid())
                return false;
            view()->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        return true;
    }

    int rightClickWord()
    {
        QMouseEvent press(QEvent::MouseButtonRelease, QPoint(2, 2), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view()->viewport(), &press);
        return ex->menuWord();
    }

    bool goLocal(const QString& path)
    {
        if (ex->side() == FileExplorer::InstrumentSide)
            QMetaObject::invokeMethod(ex, "on_jumpFavoritePathButton_clicked");
        auto* box = ex->findChild<QLineEdit*>(QStringLiteral("inputPathLineEdit"));
        box->setText(path);
        QMetaObject::invokeMethod(ex, "on_inputPathLineEdit_editingFinished");
        return ex->adapter()->currentPath() == path && ex->side() != FileExplorer::InstrumentSide;
    }

    bool startInstrument(const QString& hostile = QString())
    {
        writeFile(remote(QStringLiteral("FileSave/data.csv")), "1,2,3\n");
        writeFile(remote(QStringLiteral("FileSave/old.txt")), "old\n");
        QDir().mkpath(remote(QStringLiteral("FileSave/runs")));
        QDir().mkpath(remote(QStringLiteral("lost+found")));
        SimKvtShape shape;
        shape.records = 3;
        if (!SimKvt(shape).save(remote(QStringLiteral("FileSave/a.kvt"))) ||
            !SimKvt(shape).save(remote(QStringLiteral("FileSave/b.kvt"))) ||
            !SimKvt(shape).save(remote(QStringLiteral("FileSave/storefile.kvt"))))
            return false;
        m_server = new FtpServer(m_dir.path() + QStringLiteral("/ftp"));
        m_server->setHostile(hostile);
        if (!m_server->start())
            return false;
        ex->initFtp(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(), m_server->password());
        // Logged in: the instrument side has entered its root (generous:
        // a loaded machine serves slowly).
        return QTest::qWaitFor([&] { return ex->instrumentAdapter()->currentPath() == QLatin1String("/"); }, 30000);
    }

    // Selects the folder row or the file row of a name the server lists
    // twice; false until both rows are shown.
    bool selectTwin(const QString& name, bool folder)
    {
        QModelIndex chosen;
        int both = 0;
        const QModelIndex root = view()->rootIndex();
        for (int r = 0; r < view()->model()->rowCount(root); ++r) {
            const QModelIndex i = view()->model()->index(r, 0, root);
            if (i.data().toString() != name)
                continue;
            ++both;
            const bool isDir = ex->adapter()->type(ex->proxy()->mapToSource(i)) == QLatin1String("dir");
            if (isDir == folder)
                chosen = i;
        }
        if (both != 2 || !chosen.isValid())
            return false;
        view()->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return true;
    }

    // Logs in to the scripted server; true once its root is entered.
    bool startScripted(const ScriptedFtpServer& server)
    {
        ex->initFtp(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("user"), QStringLiteral("pw"));
        return QTest::qWaitFor([&] { return ex->instrumentAdapter()->currentPath() == QLatin1String("/"); }, 30000);
    }

    // The scripted server serving `file` under every name and listing
    // FileSave and the files `names` (each the size of `file`) in every
    // folder: logged in to, with /FileSave shown.
    bool startScriptedIn(ScriptedFtpServer& server, const QByteArray& file, const QStringList& names)
    {
        QStringList listing{QStringLiteral("drwxr-xr-x   2 o g 4096 Jan 01  2020 FileSave")};
        for (const QString& name : names) {
            listing << (name.endsWith(QLatin1Char('/'))
                            ? QStringLiteral("drwxr-xr-x   2 o g 4096 Jan 01  2020 %1").arg(name.chopped(1))
                            : QStringLiteral("-rw-r--r--   1 o g %1 Jan 01  2020 %2").arg(file.size()).arg(name));
        }
        server.setFile(file);
        server.setListing(listing);
        return server.start() && startScripted(server) && enterFileSave(names.last());
    }

    // Starts a Save As of the selected rows into the computer's folder, or
    // copies them and pastes them there (`afterCopy` runs in between).
    void saveAsOrPaste(bool saveAs, const std::function<void()>& afterCopy = {})
    {
        if (saveAs) {
            g_chosenDir = local();
            FileDialog::setResponder(chooseDir);
            ex->doSaveAs();
            return;
        }
        QVERIFY(ex->doCopy());
        if (afterCopy)
            afterCopy();
        QVERIFY(goLocal(local()));
        view()->clearSelection();
        ex->doPaste();
    }

    // Opens /FileSave on the instrument side; true once `shown` is listed.
    bool enterFileSave(const QString& shown = QStringLiteral("a.kvt"))
    {
        QMetaObject::invokeMethod(ex, "on_jumpRootPathButton_clicked");
        if (!QTest::qWaitFor([&] { return row(QStringLiteral("FileSave")).isValid(); }, 60000))
            return false;
        select({QStringLiteral("FileSave")});
        QTest::keyClick(view(), Qt::Key_Return);
        return QTest::qWaitFor(
            [&] { return ex->adapter()->currentPath() == QLatin1String("/FileSave") && row(shown).isValid(); },
            60000);
    }

private slots:
    void initTestCase()
    {
        // Freed memory is filled with garbage, so that a use after free
        // shows at once.
        mallopt(M_PERTURB, 0x5a);
    }

    void init()
    {
        TestEnv::clearSettings();
        AbstractMessageBox::clearShownBoxes();
        m_refuse.clear();
        AbstractMessageBox::setResponder([this](AbstractMessageBox* box) {
            bool no = false;
            for (const QString& r : qAsConst(m_refuse))
                no = no || box->text().contains(r);
            if (no)
                box->reject();
            else
                box->confirmButton()->click();
        });
        QDir(local()).removeRecursively();
        QDir(m_dir.path() + QStringLiteral("/ftp")).removeRecursively();
        QDir().mkpath(local());
        ex = new FileExplorer;
        ex->resize(1000, 700);
        ex->show();
        QVERIFY(QTest::qWaitForWindowExposed(ex));
    }

    void cleanup()
    {
        delete ex;
        ex = nullptr;
        delete m_server;
        m_server = nullptr;
        AbstractMessageBox::clearResponder();
        FileDialog::setResponder(nullptr);
    }

    void computerMenuWords_data()
    {
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<bool>("clipboard");
        QTest::addColumn<int>("word");
        QTest::newRow("nothing selected") << QStringList() << false << 0x40;
        QTest::newRow("nothing selected, clipboard") << QStringList() << true << 0x50;
        QTest::newRow("a folder") << QStringList{"sub"} << false << 0x2f;
        QTest::newRow("a folder, clipboard") << QStringList{"sub"} << true << 0x3f;
        QTest::newRow("a csv file") << QStringList{"x.csv"} << true << 0x2f;
        QTest::newRow("a kvt file") << QStringList{"k1.kvt"} << false << 0xaf;
        QTest::newRow("a KVT file in capitals") << QStringList{"K3.KVT"} << false << 0xaf;
        QTest::newRow("two kvt files") << QStringList{"k1.kvt", "k2.kvt"} << false << 0xac;
        QTest::newRow("kvt and csv") << QStringList{"k1.kvt", "x.csv"} << false << 0x2c;
    }

    void computerMenuWords()
    {
        QFETCH(QStringList, selection);
        QFETCH(bool, clipboard);
        QFETCH(int, word);
        for (const char* f : {"x.csv", "y.csv", "k1.kvt", "k2.kvt", "K3.KVT"})
            writeFile(local(QLatin1String(f)), "x");
        QDir().mkpath(local(QStringLiteral("sub")));
        QVERIFY(goLocal(local()));
        QTRY_VERIFY(row(QStringLiteral("sub")).isValid() && row(QStringLiteral("K3.KVT")).isValid());
        if (clipboard) {
            QVERIFY(select({QStringLiteral("y.csv")}));
            QVERIFY(ex->doCopy());
        }
        QVERIFY(select(selection));
        QCOMPARE(rightClickWord(), word);
    }

    void topsOfferNothingButOpen()
    {
        // The computer root.
        QTest::qWait(1100); // the drive list refreshes at most once a second
        QMetaObject::invokeMethod(ex, "on_jumpComputerPathButton_clicked");
        QCOMPARE(ex->side(), int(FileExplorer::RootSide));
        QCOMPARE(ex->findChild<QLineEdit*>(QStringLiteral("inputPathLineEdit"))->text(), QStringLiteral("Computer"));
        QCOMPARE(rightClickWord(), 0);
        QTRY_VERIFY(view()->model()->rowCount(view()->rootIndex()) > 0);
        view()->selectionModel()->select(view()->model()->index(0, 0, view()->rootIndex()),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(rightClickWord(), 0x01);
        // Keys that would change the top are refused or do nothing.
        QTest::keyClick(view(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(boxTexts(), QStringList{"This operation is not allowed in the current directory!"});
        QTest::keyClick(view(), Qt::Key_Delete);
        QCOMPARE(boxTexts().size(), 1);
        // A second click within the second does nothing.
        FileModelAdapter* adapter = ex->adapter();
        QMetaObject::invokeMethod(ex, "on_jumpComputerPathButton_clicked");
        QCOMPARE(ex->adapter(), adapter);
    }

    void keys()
    {
        writeFile(local(QStringLiteral("a.csv")), "a");
        QDir().mkpath(local(QStringLiteral("d")));
        QVERIFY(goLocal(local()));
        QTRY_VERIFY(row(QStringLiteral("a.csv")).isValid() && row(QStringLiteral("d")).isValid());

        // Without Control the letters reach the view.
        QVERIFY(select({QStringLiteral("a.csv")}));
        QTest::keyClick(view(), Qt::Key_C);
        QVERIFY(ex->clipboardPaths().isEmpty());
        QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(ex->clipboardPaths(), QStringList{local(QStringLiteral("a.csv"))});
        QCOMPARE(ex->clipboardOp(), 1);
        QTest::keyClick(view(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(ex->clipboardOp(), 2);

        // Ctrl+Shift+N makes new folders with free names.
        QDir().mkpath(local(QStringLiteral("new Folder(1)")));
        QTest::keyClick(view(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(QFileInfo(local(QStringLiteral("new Folder"))).isDir());
        QTRY_VERIFY(row(QStringLiteral("new Folder")).isValid());
        QTest::keyClick(view(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(QFileInfo(local(QStringLiteral("new Folder(2)"))).isDir());
        QTest::keyClick(view(), Qt::Key_N, Qt::ControlModifier);
        QVERIFY(!QFileInfo(local(QStringLiteral("new Folder(3)"))).exists());

        // Return on a folder opens it; Backspace goes back up.
        QTRY_VERIFY(select({QStringLiteral("d")}));
        QTest::keyClick(view(), Qt::Key_Return);
        QCOMPARE(ex->adapter()->currentPath(), local(QStringLiteral("d")));
        QTest::keyClick(view(), Qt::Key_Backspace);
        QCOMPARE(ex->adapter()->currentPath(), local());

        // F2 opens the editor, Escape closes it without a change; Return
        // takes the new name.
        QTRY_VERIFY(select({QStringLiteral("a.csv")}));
        QTest::keyClick(view(), Qt::Key_F2);
        QVERIFY(ex->isEditing());
        auto* editor = qobject_cast<QLineEdit*>(view()->indexWidget(row(QStringLiteral("a.csv"))));
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("a.csv"));
        QTest::keyClick(view(), Qt::Key_Escape);
        QVERIFY(!ex->isEditing());
        QVERIFY(QFile::exists(local(QStringLiteral("a.csv"))));
        QTRY_VERIFY(select({QStringLiteral("a.csv")}));
        QTest::keyClick(view(), Qt::Key_F2);
        QVERIFY(ex->isEditing());
        editor = qobject_cast<QLineEdit*>(view()->indexWidget(row(QStringLiteral("a.csv"))));
        QVERIFY(editor);
        editor->setText(QStringLiteral("  b.csv  "));
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!ex->isEditing());
        QTRY_VERIFY(QFile::exists(local(QStringLiteral("b.csv"))));
        QVERIFY(!QFile::exists(local(QStringLiteral("a.csv"))));

        // Ctrl+V with nothing to paste is refused with a word.
        AbstractMessageBox::clearShownBoxes();
        QTRY_VERIFY(select({QStringLiteral("b.csv")}));
        QTest::keyClick(view(), Qt::Key_X, Qt::ControlModifier);
        QTRY_VERIFY(select({QStringLiteral("d")}));
        QTest::keyClick(view(), Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(QFile::exists(local(QStringLiteral("d/b.csv"))));
        QCOMPARE(ex->clipboardOp(), 0); // a cut is used up
        QTest::keyClick(view(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(boxTexts(), QStringList{"This cannot be done in the current state!"});
    }

    void renameRules_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result"); // the name afterwards
        QTest::addColumn<QString>("message");
        const QString dots = QStringLiteral("A name cannot begin or end with a dot.");
        const QString characters = QStringLiteral("A name cannot contain any of the characters \\ / : * ? \" < > |.");
        const QString length = QStringLiteral("A name cannot be longer than 100 characters.");
        QTest::newRow("dot first") << ".hidden" << "a.csv" << dots;
        QTest::newRow("dot last") << "a." << "a.csv" << dots;
        QTest::newRow("dots only") << "..." << "a.csv" << dots;
        QTest::newRow("dot dot") << ".." << "a.csv" << dots;
        QTest::newRow("blanks only") << "   " << "a.csv" << "";
        QTest::newRow("unchanged") << "a.csv" << "a.csv" << "";
        QTest::newRow("taken") << "taken.csv" << "a.csv" << "The name is invalid. Please enter it again!";
        QTest::newRow("new") << "c.csv" << "c.csv" << "";
        QTest::newRow("slash") << "sub/a2.csv" << "a.csv" << characters;
        QTest::newRow("backslash") << "sub\\a2.csv" << "a.csv" << characters;
        for (const char* bad : {":", "*", "?", "\"", "<", ">", "|"})
            QTest::newRow(bad) << QStringLiteral("a%1.csv").arg(QLatin1String(bad)) << "a.csv" << characters;
        QTest::newRow("100 characters") << QString(96, QLatin1Char('n')) + ".csv" << QString(96, QLatin1Char('n')) + ".csv"
                                        << "";
        QTest::newRow("150 characters") << QString(146, QLatin1Char('n')) + ".csv" << "a.csv" << length;
    }

    void renameRules()
    {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QFETCH(QString, message);
        writeFile(local(QStringLiteral("a.csv")), "a");
        writeFile(local(QStringLiteral("taken.csv")), "t");
        QVERIFY(goLocal(local()));
        QTRY_VERIFY(select({QStringLiteral("a.csv")}));
        ex->doRename();
        auto* editor = qobject_cast<QLineEdit*>(view()->indexWidget(row(QStringLiteral("a.csv"))));
        QVERIFY(editor);
        // Typed over the selected old name, key by key.
        QTest::keyClicks(editor, typed);
        // Leaving the editor commits it.
        ex->findChild<QToolButton*>(QStringLiteral("refreshButton"))->setFocus();
        QVERIFY(!ex->isEditing());
        QTRY_VERIFY(QFile::exists(local(result)));
        QCOMPARE(readFile(local(result)), QByteArray("a"));
        QCOMPARE(boxTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        // Nothing else was made of the name.
        QStringList expected{result, QStringLiteral("taken.csv")};
        expected.sort();
        QCOMPARE(QDir(local()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);
    }

    void pasteChains()
    {
        for (const char* f : {"one.csv", "two.csv", "three.csv"})
            writeFile(local(QLatin1String(f)), f);
        QDir().mkpath(local(QStringLiteral("t1")));
        QDir().mkpath(local(QStringLiteral("t2")));
        writeFile(local(QStringLiteral("t3/two.csv")), "mine");
        QVERIFY(goLocal(local()));
        QTRY_VERIFY(row(QStringLiteral("three.csv")).isValid() && row(QStringLiteral("t3")).isValid());

        // A copy pastes twice, into the selected folder each time.
        QVERIFY(select({QStringLiteral("one.csv"), QStringLiteral("two.csv")}));
        QVERIFY(ex->doCopy());
        for (const char* target : {"t1", "t2"}) {
            QVERIFY(select({QLatin1String(target)}));
            ex->doPaste();
            QTRY_VERIFY(QFile::exists(local(QStringLiteral("%1/two.csv").arg(QLatin1String(target)))));
            QCOMPARE(readFile(local(QStringLiteral("%1/one.csv").arg(QLatin1String(target)))), QByteArray("one.csv"));
            QTRY_VERIFY(!ex->busy()->isVisible());
        }
        QCOMPARE(ex->clipboardOp(), 1);

        // Three into a folder that holds the second: no stops the chain.
        m_refuse << QStringLiteral("two.csv already exists");
        QVERIFY(select({QStringLiteral("one.csv"), QStringLiteral("two.csv"), QStringLiteral("three.csv")}));
        QVERIFY(ex->doCopy());
        QVERIFY(select({QStringLiteral("t3")}));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Copy .*error at 1$")));
        ex->doPaste();
        QTRY_VERIFY(!ex->busy()->isVisible());
        QVERIFY(QFile::exists(local(QStringLiteral("t3/one.csv"))));
        QCOMPARE(readFile(local(QStringLiteral("t3/two.csv"))), QByteArray("mine"));
        QVERIFY(!QFile::exists(local(QStringLiteral("t3/three.csv"))));
        QCOMPARE(boxTexts(), QStringList{"two.csv already exists, do you want to replace it?"});

        // A cut moves both and is used up; the menu offers no paste.
        AbstractMessageBox::clearShownBoxes();
        QVERIFY(select({QStringLiteral("one.csv"), QStringLiteral("three.csv")}));
        ex->doCut();
        QVERIFY(select({QStringLiteral("t1")}));
        m_refuse.clear();
        ex->doPaste();
        QTRY_VERIFY(!QFile::exists(local(QStringLiteral("one.csv"))) && !QFile::exists(local(QStringLiteral("three.csv"))));
        QTRY_VERIFY(!ex->busy()->isVisible());
        QCOMPARE(readFile(local(QStringLiteral("t1/three.csv"))), QByteArray("three.csv"));
        view()->clearSelection();
        QCOMPARE(rightClickWord(), 0x40);
    }

    // Cut and paste onto a disk that fills up on the way: what did not
    // arrive whole stays where it was, and the user hears of it once.
    void cutOntoFullDisk_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("120 files") << false;
        QTest::newRow("a folder of 120 files") << true;
    }

    void cutOntoFullDisk()
    {
        QFETCH(bool, folder);
        constexpr int count = 120;
        const auto name = [](int i) { return QStringLiteral("f%1.csv").arg(i, 3, 10, QLatin1Char('0')); };
        const auto content = [](int i) { return QByteArray(1000, char('a' + i % 26)); };
        for (int i = 0; i < count; ++i)
            writeFile(local(QStringLiteral("src/many/") + name(i)), content(i));
        SmallDisk disk(m_dir.path(), 256 * 1024, 500);
        QVERIFY2(disk.isValid(), qPrintable(disk.errorText()));
        if (!disk.isMounted())
            QSKIP("no disk of its own: a move within one file system is a rename and writes nothing");

        const QString from = local(folder ? QStringLiteral("src") : QStringLiteral("src/many"));
        QVERIFY(goLocal(from));
        if (folder) {
            QTRY_VERIFY(select({QStringLiteral("many")}));
        } else {
            QTRY_COMPARE(names().size(), count);
            view()->selectAll();
        }
        ex->doCut();
        QVERIFY(goLocal(disk.path()));
        view()->clearSelection();
        {
            SmallDisk::Full full(disk);
            ex->doPaste();
            QVERIFY(ex->busy() && ex->busy()->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!ex->busy()->isVisible(), 30000);
        }
        QTRY_COMPARE(boxTexts().size(), 1);
        const QString text = boxTexts().first();
        QVERIFY2(QRegularExpression(QStringLiteral("f\\d{3}\\.csv")).match(text).hasMatch(), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("No space left on device")) || text.contains(QStringLiteral("free space")),
                 qPrintable(text));
        const QString to = disk.path() + (folder ? QStringLiteral("/many/") : QStringLiteral("/"));
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            const QString source = local(QStringLiteral("src/many/") + name(i));
            if (QFile::exists(source)) {
                QCOMPARE(readFile(source), content(i));
                ++kept;
            } else {
                QCOMPARE(readFile(to + name(i)), content(i));
            }
        }
        QVERIFY(kept > 0);
    }

    void instrumentSide()
    {
        QVERIFY(startInstrument());
        // The root shows only FileSave; its menu offers Open only.
        QTRY_COMPARE(ex->adapter()->currentPath(), QStringLiteral("/"));
        QTRY_COMPARE(names(), QStringList{"FileSave"});
        QVERIFY(!ex->findChild<QLineEdit*>(QStringLiteral("inputPathLineEdit"))->isEnabled());
        QVERIFY(select({QStringLiteral("FileSave")}));
        QCOMPARE(rightClickWord(), 0x01);
        ex->doRename(); // the store folder keeps its name
        QVERIFY(!ex->isEditing());

        QVERIFY(enterFileSave());
        QCOMPARE(ex->findChild<QLineEdit*>(QStringLiteral("inputPathLineEdit"))->text(), QStringLiteral("/FileSave"));
        QVERIFY(!row(QStringLiteral("lost+found")).isValid());
        ex->busyFiles << QStringLiteral("/FileSave/storefile.kvt");

        const QList<QPair<QStringList, int>> words = {
            {{"a.kvt"}, 0xaa},
            {{"storefile.kvt"}, 0x2a},
            {{"runs"}, 0x2b},
            {{"a.kvt", "b.kvt"}, 0xa8},
            {{"a.kvt", "storefile.kvt"}, 0x28},
        };
        for (const auto& w : words) {
            QVERIFY(select(w.first));
            QCOMPARE(rightClickWord(), w.second);
        }

        // Cut is neither offered nor taken from the keys.
        QVERIFY(select({QStringLiteral("a.kvt")}));
        QTest::keyClick(view(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(boxTexts(), QStringList{"This operation is not allowed in the current directory!"});
        QCOMPARE(ex->clipboardOp(), 0);

        // Busy files are neither removed nor renamed; the others are.
        AbstractMessageBox::clearShownBoxes();
        QVERIFY(select({QStringLiteral("storefile.kvt"), QStringLiteral("old.txt")}));
        ex->doRemove();
        QCOMPARE(boxTexts(), (QStringList{"Are you sure you want to delete this file?",
                                          "Can not delete \"storefile.kvt\", file is in use!"}));
        QTRY_VERIFY(!QFile::exists(remote(QStringLiteral("FileSave/old.txt"))));
        QTRY_VERIFY(!row(QStringLiteral("old.txt")).isValid());
        QVERIFY(QFile::exists(remote(QStringLiteral("FileSave/storefile.kvt"))));

        AbstractMessageBox::clearShownBoxes();
        QVERIFY(select({QStringLiteral("storefile.kvt")}));
        ex->doRename();
        auto* editor = qobject_cast<QLineEdit*>(view()->indexWidget(row(QStringLiteral("storefile.kvt"))));
        QVERIFY(editor);
        editor->setText(QStringLiteral("moved.kvt"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(boxTexts(), QStringList{"Can not rename \"storefile.kvt\", file is in use!"});
        QVERIFY(QFile::exists(remote(QStringLiteral("FileSave/storefile.kvt"))));

        // Rename of a free file goes to the server.
        QVERIFY(select({QStringLiteral("data.csv")}));
        ex->doRename();
        editor = qobject_cast<QLineEdit*>(view()->indexWidget(row(QStringLiteral("data.csv"))));
        QVERIFY(editor);
        editor->setText(QStringLiteral("数据 1.csv"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(QFile::exists(remote(QStringLiteral("FileSave/数据 1.csv"))));
        QTRY_VERIFY(row(QStringLiteral("数据 1.csv")).isValid());

        // A declined removal removes nothing.
        m_refuse << QStringLiteral("delete");
        QVERIFY(select({QStringLiteral("b.kvt")}));
        ex->doRemove();
        QTest::qWait(300);
        QVERIFY(QFile::exists(remote(QStringLiteral("FileSave/b.kvt"))));
    }

    // A hostile server lists "runs" twice, as the folder it is and as a
    // file: the removal acts on the row the user chose, never on the other.
    void removeActsOnTheChosenEntry_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("the file") << false;
        QTest::newRow("the folder") << true;
    }

    void removeActsOnTheChosenEntry()
    {
        QFETCH(bool, folder);
        writeFile(remote(QStringLiteral("FileSave/runs/r1.csv")), "r1");
        QVERIFY(startInstrument(QStringLiteral("twins")));
        QVERIFY(enterFileSave());
        QTRY_VERIFY(selectTwin(QStringLiteral("runs"), folder));
        ex->doRemove();
        if (folder) {
            QTRY_VERIFY(!QFileInfo::exists(remote(QStringLiteral("FileSave/runs"))));
        } else {
            // The server has no such file: its refusal is told, and the
            // folder keeps its contents.
            QTRY_COMPARE(boxTexts().size(), 2);
            QVERIFY2(boxTexts().last().startsWith(QStringLiteral("Could not delete the entry on the instrument.")),
                     qPrintable(boxTexts().last()));
            QCOMPARE(readFile(remote(QStringLiteral("FileSave/runs/r1.csv"))), QByteArray("r1"));
            QCOMPARE(m_server->logCount(QStringLiteral("CMD RMD")), 0);
        }
    }

    // A login the instrument refuses is shown where its files would be,
    // not as an empty folder; another side shows its own files, and a
    // later login that succeeds takes the notice away.
    // The same server: a download fetches the entry of the row the user
    // copied, the file never bringing the folder's tree along.
    void downloadActsOnTheChosenEntry_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("the file") << false;
        QTest::newRow("the folder") << true;
    }

    void downloadActsOnTheChosenEntry()
    {
        QFETCH(bool, folder);
        writeFile(remote(QStringLiteral("FileSave/runs/r1.csv")), "r1");
        QVERIFY(startInstrument(QStringLiteral("twins")));
        QVERIFY(enterFileSave());
        QTRY_VERIFY(selectTwin(QStringLiteral("runs"), folder));
        QVERIFY(ex->doCopy());
        QVERIFY(goLocal(local()));
        ex->doPaste();
        QVERIFY(ex->busy() && ex->busy()->isVisible());
        QTRY_VERIFY(!ex->busy()->isVisible());
        if (folder) {
            QVERIFY(QFileInfo(local(QStringLiteral("runs"))).isDir());
            QCOMPARE(readFile(local(QStringLiteral("runs/r1.csv"))), QByteArray("r1"));
            QVERIFY2(boxTexts().isEmpty(), qPrintable(boxTexts().join('|')));
        } else {
            // The server has no such file: its refusal is told, and nothing
            // of the folder is fetched.
            QVERIFY(!QFileInfo::exists(local(QStringLiteral("runs"))));
            QTRY_COMPARE(boxTexts().size(), 1);
        }
    }

    void refusedLoginIsShown()
    {
        writeFile(remote(QStringLiteral("FileSave/data.csv")), "1");
        m_server = new FtpServer(m_dir.path() + QStringLiteral("/ftp"));
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        const auto notice = [&] { return ex->findChild<QLabel*>(QStringLiteral("sessionNotice")); };
        QVERIFY(!notice() || !notice()->isVisible());
        ex->initFtp(QStringLiteral("127.0.0.1"), m_server->port(), QStringLiteral("someone-else"),
                    QStringLiteral("wrong"));
        QTRY_VERIFY(notice() && notice()->isVisible());
        QCOMPARE(notice()->text(), QStringLiteral("The instrument refused the login: its files cannot be shown."));
        QVERIFY(!view()->isVisible());

        QVERIFY(goLocal(local()));
        QVERIFY(!notice()->isVisible());
        QVERIFY(view()->isVisible());
        QMetaObject::invokeMethod(ex, "on_jumpRootPathButton_clicked");
        QVERIFY(notice()->isVisible());

        ex->initFtp(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(), m_server->password());
        QTRY_VERIFY(!notice()->isVisible());
        QVERIFY(view()->isVisible());
        QTRY_COMPARE(names(), QStringList{"FileSave"});
    }

    // A folder the instrument cannot list is said to be so where its files
    // would be, with none of the folder before shown; when the failure took
    // the connection down, the back button logs in anew and shows the
    // folder before again.
    void unlistableFolderIsShown_data()
    {
        QTest::addColumn<bool>("tooLong");
        QTest::addColumn<QString>("reason");
        QTest::newRow("LIST refused") << false << QStringLiteral("Not enough privileges");
        QTest::newRow("listing too long") << true << QStringLiteral("longer than");
    }

    void unlistableFolderIsShown()
    {
        QFETCH(bool, tooLong);
        QFETCH(QString, reason);
        writeFile(remote(QStringLiteral("FileSave/data.csv")), "1");
        writeFile(remote(QStringLiteral("FileSave/runs/r1.csv")), "r1");
        for (int i = 0; i < 40; ++i)
            writeFile(remote(QStringLiteral("FileSave/runs/run%1.csv").arg(i)), "r");
        m_server = new FtpServer(m_dir.path() + QStringLiteral("/ftp"));
        QVERIFY2(m_server->start(0, QString(),
                                 tooLong ? QStringList() : QStringList{QStringLiteral("FileSave/runs:e")}),
                 qPrintable(m_server->errorText()));
        ex->initFtp(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(), m_server->password());
        QMetaObject::invokeMethod(ex, "on_jumpRootPathButton_clicked");
        QTRY_VERIFY(row(QStringLiteral("FileSave")).isValid());
        select({QStringLiteral("FileSave")});
        QTest::keyClick(view(), Qt::Key_Return);
        QTRY_VERIFY(row(QStringLiteral("data.csv")).isValid() && row(QStringLiteral("runs")).isValid());
        if (tooLong)
            ex->ftpSession()->client()->setListLimits(1000, 20000);
        QVERIFY(select({QStringLiteral("runs")}));
        QTest::keyClick(view(), Qt::Key_Return);

        const auto notice = [&] { return ex->findChild<QLabel*>(QStringLiteral("sessionNotice")); };
        QTRY_VERIFY(notice() && notice()->isVisible());
        QVERIFY2(notice()->text().startsWith(
                     QStringLiteral("The instrument could not list \"/FileSave/runs\": its files cannot be shown.")),
                 qPrintable(notice()->text()));
        QVERIFY2(notice()->text().contains(reason), qPrintable(notice()->text()));
        QVERIFY(!view()->isVisible());
        QCOMPARE(ex->findChild<QLineEdit*>(QStringLiteral("inputPathLineEdit"))->text(), QStringLiteral("/FileSave/runs"));
        QCOMPARE(view()->model()->rowCount(view()->rootIndex()), 0);

        ex->findChild<QToolButton*>(QStringLiteral("backButton"))->click();
        QTRY_VERIFY(!notice()->isVisible());
        QTRY_VERIFY(row(QStringLiteral("data.csv")).isValid());
        QVERIFY(view()->isVisible());
        QCOMPARE(m_server->logCount(QStringLiteral("logged in")), tooLong ? 2 : 1);
        QVERIFY2(boxTexts().isEmpty(), qPrintable(boxTexts().join('|')));
    }

    void copiesAreNeverUploaded()
    {
        writeFile(local(QStringLiteral("up.csv")), "up");
        QVERIFY(startInstrument());
        QVERIFY(goLocal(local()));
        QTRY_VERIFY(select({QStringLiteral("up.csv")}));
        QVERIFY(ex->doCopy());
        QVERIFY(enterFileSave());
        view()->clearSelection();
        QCOMPARE(rightClickWord(), 0x50);
        ex->doPaste();
        QCOMPARE(boxTexts(), QStringList{"Prohibit uploading of external files to the device."});
        QVERIFY(!QFile::exists(remote(QStringLiteral("FileSave/up.csv"))));
        QCOMPARE(ex->clipboardOp(), 1); // the clipboard stays
    }

    void downloadWithReplaceQuestion()
    {
        QVERIFY(startInstrument());
        QVERIFY(enterFileSave());
        QVERIFY(select({QStringLiteral("data.csv"), QStringLiteral("runs")}));
        QVERIFY(ex->doCopy());
        writeFile(local(QStringLiteral("data.csv")), "mine");
        QVERIFY(goLocal(local()));
        QCOMPARE(rightClickWord(), 0x50);

        // No: nothing transferred, and nothing told but the question.
        m_refuse << QStringLiteral("already exists");
        ex->doPaste();
        QTRY_VERIFY(!ex->busy()->isVisible());
        QVERIFY2(boxTexts() == QStringList{"data.csv already exists, do you want to replace it?"}, qPrintable(boxTexts().join('|')));
        QCOMPARE(readFile(local(QStringLiteral("data.csv"))), QByteArray("mine"));
        QVERIFY(!QFileInfo(local(QStringLiteral("runs"))).exists());

        // Yes: both come, the folder too.
        m_refuse.clear();
        view()->clearSelection();
        ex->doPaste();
        QVERIFY(ex->busy() && ex->busy()->isVisible());
        QTRY_VERIFY(!ex->busy()->isVisible());
        QCOMPARE(readFile(local(QStringLiteral("data.csv"))), QByteArray("1,2,3\n"));
        QVERIFY(QFileInfo(local(QStringLiteral("runs"))).isDir());
    }

    // Another program holds the target folder exclusive (a backup script's
    // `flock -x`): the paste neither waits for it nor says it waits, and
    // completes while the lock is held.
    void aPasteBesideAForeignLockCompletes()
    {
        QVERIFY(startInstrument());
        QVERIFY(enterFileSave());
        QVERIFY(select({QStringLiteral("runs")}));
        QVERIFY(ex->doCopy());
        QVERIFY(QDir().mkpath(local(QStringLiteral("runs"))));
        const int held =
            ::open(QFile::encodeName(local(QStringLiteral("runs"))).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(held >= 0);
        struct Close
        {
            int fd;
            ~Close() { ::close(fd); }
        } closeAtEnd{held};
        QVERIFY(::flock(held, LOCK_EX) == 0);
        QVERIFY(goLocal(local()));
        view()->clearSelection();
        ex->doPaste();
        QVERIFY(ex->busy() && ex->busy()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!ex->busy()->isVisible(), 10000);
        QVERIFY2(!ex->busy()->text().contains(QDir::toNativeSeparators(local(QStringLiteral("runs")))),
                 qPrintable(ex->busy()->text()));
        QVERIFY(QFileInfo(local(QStringLiteral("runs"))).isDir());
        QVERIFY(::flock(held, LOCK_UN) == 0);
    }

    void formatTransferHandOver()
    {
        QVERIFY(startInstrument());
        QVERIFY(enterFileSave());
        const QString target = local(QStringLiteral("csv"));
        QDir().mkpath(target);
        writeFile(target + QStringLiteral("/a.kvt"), "the user's own");
        g_chosenDir = target;
        FileDialog::setResponder(chooseDir);
        QSignalSpy spy(ex, &FileExplorer::kvtToCsv);

        // A copy of the computer clipboard is left alone by the transfer.
        QVERIFY(select({QStringLiteral("data.csv")}));
        QVERIFY(ex->doCopy());
        QVERIFY(select({QStringLiteral("a.kvt"), QStringLiteral("b.kvt")}));
        ex->doSaveAs();
        QTRY_COMPARE(spy.count(), 1);
        const QStringList copies = spy.first().at(0).toStringList();
        QCOMPARE(copies.size(), 2);
        QCOMPARE(QFileInfo(copies.at(0)).fileName(), QStringLiteral("a.kvt"));
        QCOMPARE(QFileInfo(copies.at(1)).fileName(), QStringLiteral("b.kvt"));
        for (const QString& copy : copies) {
            QVERIFY(DownloadFolder::holds(copy));
            QCOMPARE(readFile(copy), readFile(remote(QStringLiteral("FileSave/") + QFileInfo(copy).fileName())));
        }
        QCOMPARE(spy.first().at(1).toString(), target);
        QCOMPARE(spy.first().at(2).toBool(), true);
        QCOMPARE(readFile(target + QStringLiteral("/a.kvt")), QByteArray("the user's own"));
        QVERIFY2(boxTexts().isEmpty(), qPrintable(boxTexts().join('|'))); // nothing asked: the copies have a folder of their own
        QCOMPARE(ex->clipboardPaths(), QStringList{"/FileSave/data.csv"});
        DownloadFolder::removeCopies(copies);

        // A download that fails converts nothing and leaves no folder.
        spy.clear();
        QFile::remove(remote(QStringLiteral("FileSave/b.kvt")));
        QVERIFY(select({QStringLiteral("a.kvt"), QStringLiteral("b.kvt")}));
        ex->doSaveAs();
        QTRY_VERIFY(!ex->busy()->isVisible());
        QTest::qWait(200);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!QDir(ex->lastDownloadFolder()).exists());
        QTRY_VERIFY(!boxTexts().isEmpty()); // the failure is told
        // ... and a later paste from the instrument converts nothing.
        QTRY_VERIFY(row(QStringLiteral("a.kvt")).isValid());
        QVERIFY(select({QStringLiteral("a.kvt")}));
        QVERIFY(ex->doCopy());
        QVERIFY(goLocal(target));
        AbstractMessageBox::clearShownBoxes();
        ex->doPaste();
        QTRY_VERIFY(!ex->busy()->isVisible());
        QCOMPARE(spy.count(), 0);

        // Computer files are handed over at once, to be kept.
        QTRY_VERIFY(select({QStringLiteral("a.kvt")}));
        ex->doSaveAs();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).toStringList(), QStringList{target + QStringLiteral("/a.kvt")});
        QCOMPARE(spy.last().at(2).toBool(), false);
    }

    void history()
    {
        for (const char* d : {"A", "B", "C", "D", "B/ab", "B/a/in"})
            QDir().mkpath(local(QLatin1String(d)));
        QVERIFY(goLocal(local(QStringLiteral("A"))));
        QVERIFY(goLocal(local(QStringLiteral("B"))));
        QVERIFY(goLocal(local(QStringLiteral("C"))));
        auto* back = ex->findChild<QToolButton*>(QStringLiteral("backButton"));
        auto* forward = ex->findChild<QToolButton*>(QStringLiteral("forwardButton"));
        back->click();
        QCOMPARE(ex->adapter()->currentPath(), local(QStringLiteral("B")));
        QVERIFY(forward->isEnabled());
        const int length = ex->historyEntries().size();
        QVERIFY(goLocal(local(QStringLiteral("D"))));
        QVERIFY(!forward->isEnabled());
        QCOMPARE(ex->historyEntries().size(), length); // C is gone, D took its place
        back->click();
        QCOMPARE(ex->adapter()->currentPath(), local(QStringLiteral("B")));

        // Removing B/a purges it and what lies below, not its sibling ab.
        QVERIFY(goLocal(local(QStringLiteral("B/a/in"))));
        QVERIFY(goLocal(local(QStringLiteral("B/ab"))));
        QVERIFY(goLocal(local(QStringLiteral("B/a"))));
        QVERIFY(goLocal(local(QStringLiteral("B"))));
        QTRY_VERIFY(select({QStringLiteral("a")}));
        ex->doRemove();
        QTRY_VERIFY(!QFileInfo(local(QStringLiteral("B/a"))).exists());
        QStringList paths;
        for (const auto& h : ex->historyEntries())
            paths << h.path;
        QVERIFY(!paths.contains(local(QStringLiteral("B/a"))));
        QVERIFY(!paths.contains(local(QStringLiteral("B/a/in"))));
        QVERIFY(paths.contains(local(QStringLiteral("B/ab"))));
        QCOMPARE(ex->historyEntries().at(ex->historyPosition()).path, local(QStringLiteral("B")));
    }

    void sortingAndFiltering()
    {
        for (const char* f : {"b2.csv", "b10.csv", "a.kvt", "c.TXT"})
            writeFile(local(QLatin1String(f)), "x");
        QDir().mkpath(local(QStringLiteral("zdir")));
        QVERIFY(goLocal(local()));
        QTRY_COMPARE(names().size(), 5);
        // Every choice turns the order round: the first sorts descending.
        QTRY_COMPARE(names().first(), QStringLiteral("zdir"));
        QTRY_COMPARE(names().last(), QStringLiteral("c.TXT"));
        const QStringList ascending = names();
        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());
        QMetaObject::invokeMethod(ex, "onSortMenuActionClicked", Q_ARG(int, 0));
        QTRY_COMPARE(names(), descending);
        QMetaObject::invokeMethod(ex, "onSortMenuActionClicked", Q_ARG(int, 0));
        QTRY_COMPARE(names(), ascending);

        QMetaObject::invokeMethod(ex, "onFilterMenuActionClicked", Q_ARG(QString, QStringLiteral("*.CSV")));
        QTRY_COMPARE(names().size(), 3);
        QVERIFY(row(QStringLiteral("zdir")).isValid()); // folders stay
        QVERIFY(row(QStringLiteral("b10.csv")).isValid());
        QMetaObject::invokeMethod(ex, "onFilterMenuActionClicked", Q_ARG(QString, QStringLiteral("*.*")));
        QTRY_COMPARE(names().size(), 5);
    }

    // Sorting a big folder by date keeps the window responsive: the window's
    // thread spends about as long on it as on reading each row's date once
    // (the sort used to read the dates again at every comparison, fifteen
    // times as long here). Both are the thread's own processor time, which a
    // loaded machine does not stretch as it stretches the clock.
    void sortingByDateKeepsTheWindowResponsive()
    {
        constexpr int count = 30000;
        const QString folder = local(QStringLiteral("big"));
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < count; ++i) {
            QFile f(folder + QStringLiteral("/f%1.csv").arg(i, 5, 10, QLatin1Char('0')));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        {
            QFile newest(folder + QStringLiteral("/f00000.csv"));
            QVERIFY(newest.open(QIODevice::ReadWrite));
            QVERIFY(newest.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
        }
        QVERIFY(goLocal(folder));
        const auto rows = [&] { return view()->model()->rowCount(view()->rootIndex()); };
        const auto first = [&] { return view()->model()->index(0, 0, view()->rootIndex()).data().toString(); };
        const auto last = [&] { return view()->model()->index(count - 1, 0, view()->rootIndex()).data().toString(); };
        // Listed and sorted by name.
        QTRY_VERIFY_WITH_TIMEOUT(rows() == count && first() == QLatin1String("f00000.csv")
                                     && last() == QLatin1String("f29999.csv"),
                                 60000);
        // Each row's date read once, as the window's thread reads it.
        auto* proxy = qobject_cast<QSortFilterProxyModel*>(view()->model());
        QVERIFY(proxy);
        auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
        QVERIFY(files);
        const QModelIndex parent = proxy->mapToSource(view()->rootIndex());
        qint64 sum = 0;
        qint64 before = threadCpuMs();
        for (int row = 0; row < count; ++row)
            sum += files->lastModified(files->index(row, 0, parent)).toMSecsSinceEpoch();
        const qint64 reading = qMax<qint64>(1, threadCpuMs() - before);
        QVERIFY(sum != 0);

        // The first choice of a column sorts it descending: newest first.
        before = threadCpuMs();
        QMetaObject::invokeMethod(ex, "onSortMenuActionClicked", Q_ARG(int, 3));
        QCOMPARE(rows(), count);
        const qint64 sorting = threadCpuMs() - before;
        QTRY_COMPARE(first(), QStringLiteral("f00000.csv"));
        QVERIFY2(sorting <= 4 * reading, qPrintable(QStringLiteral("sorting took %1 ms, reading the dates %2 ms")
                                                      .arg(sorting)
                                                      .arg(reading)));
        // Ascending: the newest goes last.
        QMetaObject::invokeMethod(ex, "onSortMenuActionClicked", Q_ARG(int, 3));
        QTRY_COMPARE(last(), QStringLiteral("f00000.csv"));
    }

    void pathBox()
    {
        QVERIFY(goLocal(local()));
        auto* box = ex->findChild<QLineEdit*>(QStringLiteral("inputPathLineEdit"));
        box->setText(local(QStringLiteral("missing")));
        QMetaObject::invokeMethod(ex, "on_inputPathLineEdit_editingFinished");
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Could not find \"%1\".Please check the spelling and try again.")
                                             .arg(local(QStringLiteral("missing")))});
        QCOMPARE(ex->adapter()->currentPath(), local());
        // "Computer" enters the computer root; a folder typed there keeps
        // that side.
        box->setText(QStringLiteral("Computer"));
        QMetaObject::invokeMethod(ex, "on_inputPathLineEdit_editingFinished");
        QCOMPARE(ex->side(), int(FileExplorer::RootSide));
        QCOMPARE(ex->adapter()->currentPath(), QString());
        box->setText(local());
        QMetaObject::invokeMethod(ex, "on_inputPathLineEdit_editingFinished");
        QCOMPARE(ex->side(), int(FileExplorer::RootSide));
        QCOMPARE(ex->historyEntries().last().side, int(FileExplorer::RootSide));
        QCOMPARE(ex->historyEntries().last().path, local());
    }

    void busyPanelCancelStopsTheDownload()
    {
        QVERIFY(startInstrument());
        // The same files from a server that sends slowly.
        writeFile(remote(QStringLiteral("FileSave/big.bin")), QByteArray(4 * 1024 * 1024, 'b'));
        FtpServer slow(m_dir.path() + QStringLiteral("/ftp"));
        QVERIFY2(slow.start(64 * 1024), qPrintable(slow.errorText()));
        ex->initFtp(QStringLiteral("127.0.0.1"), slow.port(), slow.user(), slow.password());
        QVERIFY(QTest::qWaitFor([&] { return ex->instrumentAdapter()->currentPath() == QLatin1String("/"); }, 5000));
        QVERIFY(enterFileSave());
        QTRY_VERIFY(row(QStringLiteral("big.bin")).isValid());
        QVERIFY(select({QStringLiteral("big.bin"), QStringLiteral("data.csv")}));
        QVERIFY(ex->doCopy());
        QVERIFY(goLocal(local()));
        QSignalSpy progress(ex->instrumentAdapter(), &FileModelAdapter::progress);
        ex->doPaste();
        QVERIFY(ex->busy() && ex->busy()->isVisible());
        QVERIFY(progress.wait(10000));
        // Delete meanwhile removes nothing beside the transfer, and says why.
        QTest::keyClick(view(), Qt::Key_Delete);
        QCOMPARE(boxTexts(), QStringList{"Can not delete while a transfer is running."});
        QVERIFY(ex->ftpSession()->isDownloading());
        auto* cancel = ex->busy()->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        QVERIFY(cancel && cancel->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
        // The panel goes as the download stops; nothing of it stays and
        // the rest of the chain is not fetched.
        QTRY_VERIFY(!ex->busy()->isVisible());
        QVERIFY(ex->ftpSession() && !ex->ftpSession()->isDownloading());
        QVERIFY(!QFile::exists(local(QStringLiteral("big.bin"))));
        QVERIFY(!QFile::exists(local(QStringLiteral("data.csv"))));
        QDir dir(local());
        dir.setFilter(QDir::Files | QDir::Hidden);
        QCOMPARE(dir.entryList(), QStringList());
        QTRY_VERIFY(boxTexts().join('|').contains(QStringLiteral("Cancelled.")));
    }

    // Cancel while the download's own connection logs in: the panel goes,
    // the failure is told, and the next paste downloads.
    void busyPanelCancelWhileTheTransferLogsIn()
    {
        ScriptedFtpServer server;
        server.serveOneCsv();
        // The session's connection comes first, then the download's.
        server.holdAt(QStringLiteral("PASS"), 2);
        QVERIFY(server.start());
        QVERIFY(startScripted(server));
        QVERIFY(enterFileSave(QStringLiteral("f.csv")));
        QVERIFY(select({QStringLiteral("f.csv")}));
        QVERIFY(ex->doCopy());
        QVERIFY(goLocal(local()));
        ex->doPaste();
        QVERIFY(ex->busy() && ex->busy()->isVisible());
        QVERIFY(server.waitForHold());
        auto* cancel = ex->busy()->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        QVERIFY(cancel && cancel->isEnabled());
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(!ex->busy()->isVisible());
        QTRY_VERIFY(boxTexts().join('|').contains(QStringLiteral("Cancelled.")));
        QVERIFY(!QFile::exists(local(QStringLiteral("f.csv"))));

        server.release();
        view()->clearSelection();
        ex->doPaste();
        QVERIFY(ex->busy()->isVisible());
        QTRY_VERIFY(!ex->busy()->isVisible());
        QCOMPARE(readFile(local(QStringLiteral("f.csv"))), QByteArray("scripted\n"));
    }

    // The session's own connection is dropped by the server while a format
    // transfer downloads on the download's connection (an instrument drops
    // an idle session), and the side is refreshed (as the main window does
    // when the storage starts, or the user's next click): the new session
    // leaves the download alone. It ends as the file ends, or by the busy
    // panel's Cancel, which still reaches it.
    void sessionLostDuringADownload_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("the file comes whole") << false;
        QTest::newRow("cancelled") << true;
    }

    void sessionLostDuringADownload()
    {
        QFETCH(bool, cancel);
        ScriptedFtpServer server;
        server.setFile("kvt bytes");
        server.setListing({QStringLiteral("drwxr-xr-x   2 o g 4096 Jan 01  2020 FileSave"),
                           QStringLiteral("-rw-r--r--   1 o g 9 Jan 01  2020 a.kvt")});
        // The session's connection comes first, then the download's.
        server.holdAt(QStringLiteral("data"), 2);
        QVERIFY(server.start());
        QVERIFY(startScripted(server));
        QVERIFY(enterFileSave());
        QVERIFY(select({QStringLiteral("a.kvt")}));
        g_chosenDir = local();
        FileDialog::setResponder(chooseDir);
        QSignalSpy handedOver(ex, &FileExplorer::kvtToCsv);
        ex->doSaveAs();
        QVERIFY(ex->busy() && ex->busy()->isVisible());
        QVERIFY(server.waitForHold(30000));
        Ftp* session = ex->ftpSession();

        server.dropConnection(1);
        QTRY_VERIFY_WITH_TIMEOUT(ex->instrumentAdapter()->ftpModel()->isSessionLost(), 30000);
        ex->refresh();
        QTRY_VERIFY_WITH_TIMEOUT(ex->instrumentAdapter()->ftpModel()->isConnected(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("a.kvt")).isValid(), 30000);
        QCOMPARE(server.connections(), 3);
        QVERIFY(ex->busy()->isVisible());
        QCOMPARE(ex->ftpSession(), session);
        QVERIFY(session->isDownloading());
        QCOMPARE(boxTexts(), QStringList());

        if (cancel) {
            auto* button = ex->busy()->findChild<QPushButton*>(QStringLiteral("cancelButton"));
            QVERIFY(button && button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            server.answerHeld();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!ex->busy()->isVisible(), 30000);
        QVERIFY(!ex->ftpSession()->isDownloading());
        if (cancel) {
            QTRY_VERIFY(boxTexts().join('|').contains(QStringLiteral("Cancelled.")));
            QCOMPARE(handedOver.count(), 0);
            QVERIFY(!QDir(ex->lastDownloadFolder()).exists());
        } else {
            QCOMPARE(handedOver.count(), 1);
            const QStringList copies = handedOver.first().at(0).toStringList();
            QCOMPARE(copies.size(), 1);
            QCOMPARE(readFile(copies.first()), QByteArray("kvt bytes"));
            QCOMPARE(boxTexts(), QStringList());
        }
    }

    // The instrument lists a folder full of the names a new folder would
    // take: finding a free name must not look through the whole listing
    // for each name tried (which held the window for many seconds).
    void newFolderBesideManyNamesTaken()
    {
        ScriptedFtpServer server;
        const int taken = 40000;
        QStringList listing{QStringLiteral("drwxr-xr-x   2 o g 4096 Jan 01  2020 FileSave"),
                            QStringLiteral("drwxr-xr-x   2 o g 4096 Jan 01  2020 new Folder")};
        for (int n = 1; n <= taken; ++n)
            listing << QStringLiteral("drwxr-xr-x   2 o g 4096 Jan 01  2020 new Folder(%1)").arg(n);
        server.setListing(listing);
        QVERIFY(server.start());
        QVERIFY(startScripted(server));
        QVERIFY(enterFileSave(QStringLiteral("new Folder")));
        QTRY_COMPARE_WITH_TIMEOUT(view()->model()->rowCount(view()->rootIndex()), taken + 2, 60000);
        view()->clearSelection();
        // The work the window does for the key, in processor time (which a
        // loaded machine does not stretch): a look through the listing for
        // every name tried takes seconds of it.
        const qint64 before = threadCpuMs();
        QTest::keyClick(view(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        const qint64 held = threadCpuMs() - before;
        QTRY_COMPARE_WITH_TIMEOUT(server.madeFolders(),
                                  QStringList{QStringLiteral("/FileSave/new Folder(%1)").arg(taken + 1)}, 30000);
        qInfo("the key took %lld ms of processor time", held);
        QVERIFY2(held < 1000, qPrintable(QStringLiteral("the window worked %1 ms for the key").arg(held)));
    }

    // The session closes (the link went) while a question raised at the end
    // of a download is open: everything under the session is freed before
    // the answer, and nothing of it is used afterwards.
    void sessionClosedWhileABoxFromATransferIsOpen()
    {
        QVERIFY(startInstrument());
        QVERIFY(enterFileSave());
        QVERIFY(select({QStringLiteral("data.csv"), QStringLiteral("old.txt")}));
        QVERIFY(ex->doCopy());
        writeFile(local(QStringLiteral("old.txt")), "mine");
        QVERIFY(goLocal(local()));
        bool closed = false;
        AbstractMessageBox::setResponder([&](AbstractMessageBox* box) {
            if (!closed && box->text().contains(QStringLiteral("already exists"))) {
                closed = true;
                ex->closeFtp();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            box->confirmButton()->click();
        });
        ex->doPaste();
        QTRY_VERIFY(closed);
        QTRY_VERIFY(!ex->busy()->isVisible());
        QVERIFY(!ex->ftpSession());
        QCOMPARE(readFile(local(QStringLiteral("data.csv"))), QByteArray("1,2,3\n"));
        QCOMPARE(readFile(local(QStringLiteral("old.txt"))), QByteArray("mine"));

        // A new session downloads again.
        ex->initFtp(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(), m_server->password());
        QVERIFY(enterFileSave());
        QVERIFY(select({QStringLiteral("old.txt")}));
        QVERIFY(ex->doCopy());
        QVERIFY(goLocal(local()));
        view()->clearSelection();
        ex->doPaste();
        QTRY_VERIFY(!ex->busy()->isVisible());
        QCOMPARE(readFile(local(QStringLiteral("old.txt"))), QByteArray("old\n"));
    }
    // Entries chosen for removal in one folder, the removal confirmed, then
    // the user goes on to another folder that holds an entry of the same
    // name while the server is still busy with the first entry: only the
    // chosen folder's entries go.
    void removalActsOnTheFolderChosen()
    {
        for (int i = 0; i < 20; ++i)
            writeFile(remote(QStringLiteral("FileSave/x/T/t%1.csv").arg(i)), "t");
        writeFile(remote(QStringLiteral("FileSave/x/victim.csv")), "x");
        writeFile(remote(QStringLiteral("FileSave/y/victim.csv")), "y");
        QVERIFY(startInstrument(QStringLiteral("slow-dele")));
        QVERIFY(enterFileSave(QStringLiteral("y")));
        QVERIFY(select({QStringLiteral("x")}));
        QTest::keyClick(view(), Qt::Key_Return);
        QTRY_VERIFY(ex->adapter()->currentPath() == QLatin1String("/FileSave/x") &&
                    row(QStringLiteral("victim.csv")).isValid());
        QVERIFY(select({QStringLiteral("T"), QStringLiteral("victim.csv")}));
        QTest::keyClick(view(), Qt::Key_Delete);
        QCOMPARE(boxTexts(), QStringList{"Are you sure you want to delete this file?"});
        // No busy panel: the user goes on browsing.
        QVERIFY(!ex->busy() || !ex->busy()->isVisible());
        QTest::mouseClick(ex->findChild<QToolButton*>(QStringLiteral("backButton")), Qt::LeftButton);
        QTRY_VERIFY(ex->adapter()->currentPath() == QLatin1String("/FileSave") && row(QStringLiteral("y")).isValid());
        QVERIFY(select({QStringLiteral("y")}));
        QTest::keyClick(view(), Qt::Key_Return);
        QTRY_VERIFY(ex->adapter()->currentPath() == QLatin1String("/FileSave/y") &&
                    row(QStringLiteral("victim.csv")).isValid());
        QVERIFY2(QFileInfo::exists(remote(QStringLiteral("FileSave/x/T"))),
                 "the removal ended before the folder changed: the server must answer more slowly");

        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(remote(QStringLiteral("FileSave/x/T"))), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(remote(QStringLiteral("FileSave/x/victim.csv"))), 5000);
        QTest::qWait(500);
        QCOMPARE(readFile(remote(QStringLiteral("FileSave/y/victim.csv"))), QByteArray("y"));
        QCOMPARE(boxTexts().size(), 1);
    }

    // New Folder while a removal runs on the instrument is not made, and the
    // user hears why; once the removal has ended it is made.
    void newFolderDuringARemoval()
    {
        for (int i = 0; i < 8; ++i)
            writeFile(remote(QStringLiteral("FileSave/T/t%1.csv").arg(i)), "t");
        QVERIFY(startInstrument(QStringLiteral("slow-dele")));
        QVERIFY(enterFileSave(QStringLiteral("T")));
        QVERIFY(select({QStringLiteral("T")}));
        QTest::keyClick(view(), Qt::Key_Delete);
        QTRY_VERIFY(m_server->logCount(QStringLiteral("CMD DELE")) > 0);
        view()->clearSelection();
        QTest::keyClick(view(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(boxTexts().size(), 2);
        QCOMPARE(boxTexts().last(),
                 QStringLiteral("A new folder cannot be made while the instrument is deleting files. "
                                "Try again once the deletion has ended."));
        QVERIFY(QFileInfo::exists(remote(QStringLiteral("FileSave/T"))));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(remote(QStringLiteral("FileSave/T"))), 10000);
        QTRY_VERIFY(!row(QStringLiteral("T")).isValid());
        QTest::keyClick(view(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(QFileInfo(remote(QStringLiteral("FileSave/new Folder"))).isDir());
        QCOMPARE(boxTexts().size(), 2);
    }

    // A folder opened while its listing is slow: until the listing comes,
    // the rows shown belong to the folder the path names, so a row chosen
    // meanwhile is fetched from where it was listed.
    void rowsBelongToThePathShown()
    {
        ScriptedFtpServer server;
        QVERIFY(startScriptedIn(server, "only\n", {QStringLiteral("sub/"), QStringLiteral("only.csv")}));
        auto* pathBox = ex->findChild<QLineEdit*>(QStringLiteral("inputPathLineEdit"));
        server.delayOnce(QStringLiteral("LIST"), 1, 3000);
        QVERIFY(select({QStringLiteral("sub")}));
        QTest::keyClick(view(), Qt::Key_Return);
        // The server is in the new folder and lists it, slowly.
        QTRY_VERIFY(server.commands().contains(QStringLiteral("LIST /FileSave/sub")));
        QTest::qWait(200);
        QCOMPARE(pathBox->text(), QStringLiteral("/FileSave"));
        QCOMPARE(ex->adapter()->currentPath(), QStringLiteral("/FileSave"));
        QVERIFY(select({QStringLiteral("only.csv")}));
        QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(ex->clipboardPaths(), QStringList{"/FileSave/only.csv"});
        QVERIFY(goLocal(local()));
        view()->clearSelection();
        ex->doPaste();
        QTRY_VERIFY_WITH_TIMEOUT(!ex->busy()->isVisible(), 10000);
        QCOMPARE(readFile(local(QStringLiteral("only.csv"))), QByteArray("only\n"));
        QVERIFY(server.commands().contains(QStringLiteral("RETR /FileSave/only.csv")));
        QVERIFY(!server.commands().filter(QStringLiteral("/FileSave/sub/")).size());
        QCOMPARE(boxTexts(), QStringList());
        // The listing came, and the path with it.
        QTRY_COMPARE(ex->instrumentAdapter()->currentPath(), QStringLiteral("/FileSave/sub"));
        QCOMPARE(ex->instrumentAdapter()->model()->rowCount(), 3);
    }

    // New Folder or Backspace given while the server still lists the folder
    // the user opened: the rows and the path shown are still the folder
    // before, and that is where the command acts.
    void commandsActOnTheFolderShown_data()
    {
        QTest::addColumn<bool>("newFolder"); // else Backspace
        QTest::newRow("new folder") << true;
        QTest::newRow("backspace") << false;
    }

    void commandsActOnTheFolderShown()
    {
        QFETCH(bool, newFolder);
        ScriptedFtpServer server;
        // Every folder lists "x" and "only.csv".
        QVERIFY(startScriptedIn(server, "only\n", {QStringLiteral("x/"), QStringLiteral("only.csv")}));
        auto* pathBox = ex->findChild<QLineEdit*>(QStringLiteral("inputPathLineEdit"));
        FtpFileModelAdapter* instrument = ex->instrumentAdapter();
        QString shown = QStringLiteral("/FileSave");
        if (!newFolder) {
            QVERIFY(select({QStringLiteral("x")}));
            QTest::keyClick(view(), Qt::Key_Return);
            shown = QStringLiteral("/FileSave/x");
            QTRY_COMPARE(instrument->currentPath(), shown);
            QTRY_VERIFY(row(QStringLiteral("only.csv")).isValid());
        }
        QSignalSpy paths(instrument, &FileModelAdapter::currentPathChanged);
        server.holdAt(QStringLiteral("LIST"), 1);
        QVERIFY(select({QStringLiteral("x")}));
        QTest::keyClick(view(), Qt::Key_Return);
        QVERIFY(server.waitForHold());
        QCOMPARE(pathBox->text(), shown);
        view()->clearSelection();
        if (newFolder)
            QTest::keyClick(view(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        else
            QTest::keyClick(view(), Qt::Key_Backspace);
        server.answerHeld();

        if (newFolder) {
            QTRY_COMPARE(server.madeFolders(), QStringList{"/FileSave/new Folder"});
            // The folder opened before still comes, once.
            QTRY_COMPARE(instrument->currentPath(), QStringLiteral("/FileSave/x"));
            QTRY_VERIFY(row(QStringLiteral("only.csv")).isValid());
            QCOMPARE(paths.size(), 1);
        } else {
            // The user's last step wins: the parent of the folder shown, and
            // never the folder left before it was shown.
            QTRY_COMPARE(instrument->currentPath(), QStringLiteral("/FileSave"));
            QTRY_COMPARE(pathBox->text(), QStringLiteral("/FileSave"));
            QTRY_VERIFY(row(QStringLiteral("only.csv")).isValid());
            QCOMPARE(paths.size(), 1);
            QCOMPARE(paths[0][0].toString(), QStringLiteral("/FileSave"));
        }
        QCOMPARE(boxTexts(), QStringList());
    }

    // The user opens a folder whose listing comes late, or never (a silent
    // server: the client gives up after its reply time-out and drops the
    // connection), and meanwhile goes elsewhere: the folder given up is
    // never shown, the user's last choice is, and the next click works.
    void lateListingAfterTheUserMovedOn_data()
    {
        QTest::addColumn<bool>("silent"); // else answered late
        QTest::newRow("late") << false;
        QTest::newRow("silent") << true;
    }

    void lateListingAfterTheUserMovedOn()
    {
        QFETCH(bool, silent);
        ScriptedFtpServer server;
        QVERIFY(startScriptedIn(server, "only\n", {QStringLiteral("x/"), QStringLiteral("only.csv")}));
        FtpFileModelAdapter* instrument = ex->instrumentAdapter();
        // The server's silence ends the session after this long.
        if (silent)
            instrument->ftpModel()->session()->client()->setReplyTimeout(3000);
        QSignalSpy paths(instrument, &FileModelAdapter::currentPathChanged);
        server.holdAt(QStringLiteral("LIST"), 1);
        QVERIFY(select({QStringLiteral("x")}));
        QTest::keyClick(view(), Qt::Key_Return);
        QVERIFY(server.waitForHold());
        // The user gives up on it and goes to the instrument's root.
        QMetaObject::invokeMethod(ex, "on_jumpRootPathButton_clicked");
        if (!silent)
            server.answerHeld();
        QTRY_VERIFY_WITH_TIMEOUT(instrument->currentPath() == QLatin1String("/") &&
                                     row(QStringLiteral("FileSave")).isValid(),
                                 15000);
        QCOMPARE(ex->adapter()->currentPath(), QStringLiteral("/"));
        QCOMPARE(boxTexts(), QStringList());
        QVERIFY(view()->isVisible()); // no notice in place of the files

        // The next click is the user's too.
        QVERIFY(select({QStringLiteral("FileSave")}));
        QTest::keyClick(view(), Qt::Key_Return);
        QTRY_VERIFY(instrument->currentPath() == QLatin1String("/FileSave") &&
                    row(QStringLiteral("only.csv")).isValid());
        QStringList seen;
        for (const QList<QVariant>& p : qAsConst(paths))
            seen << p[0].toString();
        QCOMPARE(seen, (QStringList{"/", "/FileSave"}));
        QCOMPARE(boxTexts(), QStringList());
        QCOMPARE(server.connections(), silent ? 2 : 1);
    }

    // The session's connection goes down in the middle of a chain of
    // downloads (dropped by the server while the first file comes over a
    // connection of its own), or before a paste: the rest is fetched over
    // a new session; when no new session can be had, one message names
    // what was not fetched.
    void sessionDroppedAroundAChain_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::addColumn<bool>("whileFetching"); // else before the paste
        QTest::addColumn<bool>("loginFails");
        QTest::addColumn<QString>("missed");
        QTest::newRow("paste, dropped while a file comes") << false << true << false << QString();
        QTest::newRow("Save As, dropped while a file comes") << true << true << false << QString();
        QTest::newRow("first paste after the loss") << false << false << false << QString();
        QTest::newRow("Save As, dropped, no new session") << true << true << true << QStringLiteral("b.kvt");
        QTest::newRow("first paste after the loss, no new session")
            << false << false << true << QStringLiteral("a.kvt, b.kvt");
    }

    void sessionDroppedAroundAChain()
    {
        QFETCH(bool, saveAs);
        QFETCH(bool, whileFetching);
        QFETCH(bool, loginFails);
        QFETCH(QString, missed);
        ScriptedFtpServer server;
        QVERIFY(startScriptedIn(server, "kvt bytes", {QStringLiteral("a.kvt"), QStringLiteral("b.kvt")}));
        QVERIFY(select({QStringLiteral("a.kvt"), QStringLiteral("b.kvt")}));
        QSignalSpy handedOver(ex, &FileExplorer::kvtToCsv);
        // Connections: the session's, then the first file's; a new session
        // comes after them.
        const int newSession = whileFetching ? 3 : 2;
        if (loginFails)
            server.holdAt(QStringLiteral("PASS"), newSession);
        if (whileFetching)
            server.delayOnce(QStringLiteral("RETR"), 2, 1500);
        // The rows go with the session: the paste after the loss was
        // copied before it.
        saveAsOrPaste(saveAs, [&] {
            if (!whileFetching) {
                server.dropConnection(1);
                QTRY_VERIFY(ex->instrumentAdapter()->ftpModel()->isSessionLost());
            }
        });
        QVERIFY(ex->busy() && ex->busy()->isVisible());
        if (whileFetching) {
            QTRY_VERIFY(server.commands().contains(QStringLiteral("RETR /FileSave/a.kvt")));
            server.dropConnection(1);
        }
        if (loginFails) {
            QVERIFY(server.waitForHold());
            server.dropConnection(newSession);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!ex->busy()->isVisible(), 10000);
        if (missed.isEmpty()) {
            if (saveAs) {
                QCOMPARE(handedOver.count(), 1);
                const QStringList copies = handedOver.first().at(0).toStringList();
                QCOMPARE(copies.size(), 2);
                for (const QString& copy : copies)
                    QCOMPARE(readFile(copy), QByteArray("kvt bytes"));
            } else {
                QCOMPARE(readFile(local(QStringLiteral("a.kvt"))), QByteArray("kvt bytes"));
                QCOMPARE(readFile(local(QStringLiteral("b.kvt"))), QByteArray("kvt bytes"));
            }
            QTest::qWait(200);
            QCOMPARE(boxTexts(), QStringList());
        } else {
            QTRY_COMPARE(boxTexts().size(), 1);
            const QString text = boxTexts().first();
            QVERIFY2(text.contains(QStringLiteral("Not downloaded: ") + missed), qPrintable(text));
            QCOMPARE(handedOver.count(), 0);
            if (saveAs) {
                QVERIFY2(text.contains(QStringLiteral("Nothing was converted.")), qPrintable(text));
                QVERIFY(!QDir(ex->lastDownloadFolder()).exists());
            } else {
                QVERIFY(!QFile::exists(local(QStringLiteral("a.kvt"))));
            }
        }
    }

    // Cancel pressed as a file of the chain has just arrived, before the
    // next one starts (as when the download no longer heeds it): nothing
    // that was not fetched is handed over, Save As converts nothing, and
    // the user is told which files were not downloaded.
    void cancelBetweenTwoFiles_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::newRow("paste") << false;
        QTest::newRow("Save As") << true;
    }

    void cancelBetweenTwoFiles()
    {
        QFETCH(bool, saveAs);
        QVERIFY(startInstrument());
        QVERIFY(enterFileSave());
        QVERIFY(select({QStringLiteral("a.kvt"), QStringLiteral("b.kvt")}));
        QSignalSpy handedOver(ex, &FileExplorer::kvtToCsv);
        int arrived = 0;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(ex->instrumentAdapter(), &FileModelAdapter::getFinished, &recording, [&](bool ok) {
            if (ok && ++arrived == 1)
                QTest::mouseClick(ex->busy()->findChild<QPushButton*>(QStringLiteral("cancelButton")),
                                  Qt::LeftButton);
        });
        saveAsOrPaste(saveAs);
        QVERIFY(ex->busy() && ex->busy()->isVisible());
        QTRY_VERIFY(!ex->busy()->isVisible());
        QTRY_COMPARE(boxTexts().size(), 1);
        const QString text = boxTexts().first();
        QVERIFY2(text.contains(QStringLiteral("Not downloaded: b.kvt")), qPrintable(text));
        QCOMPARE(arrived, 1);
        QCOMPARE(handedOver.count(), 0);
        if (saveAs) {
            QVERIFY2(text.contains(QStringLiteral("Nothing was converted.")), qPrintable(text));
            QVERIFY(!QDir(ex->lastDownloadFolder()).exists());
        } else {
            QVERIFY(QFile::exists(local(QStringLiteral("a.kvt"))));
            QVERIFY(!QFile::exists(local(QStringLiteral("b.kvt"))));
        }
    }
};

TESMOND_TEST_MAIN(TestFileExplorer)
#include "tst_fileexplorer.moc"
