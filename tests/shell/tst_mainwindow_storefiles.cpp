#include "support/fsseam.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include "controls/abstractmessagebox.h"
#include "controls/progresswidget.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "core/tesmond.h"
#include "core/threadhandover.h"
#include "files/downloadfolder.h"
#include "files/fileexplorer.h"
#include "shell/mainwindow.h"
#include "shell/storeconversiondialog.h"
#include "store/kvtfile.h"

#include "simulator/simkvt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <sys/types.h>

// The main window's batch conversion of stored-data files and its following
// of the instrument's own store-file conversion, without a link.
class TestMainWindowStoreFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString kvt(const QString& name, int records = 3)
    {
        SimKvtShape shape;
        shape.records = records;
        const QString path = dir.filePath(name);
        SimKvt(shape).save(path);
        return path;
    }
    QString folder(const QString& name)
    {
        QDir(dir.path()).mkpath(name);
        return dir.filePath(name);
    }
    static QStringList boxTexts()
    {
        QStringList texts;
        for (const auto& b : AbstractMessageBox::shownBoxes())
            texts << b.text;
        return texts;
    }
    static void emitConversion(MainWindow& w, bool converting, int progress)
    {
        emit w.worker()->storeConversionChanged(converting, progress);
    }
    static QLabel* label(MainWindow& w, const char* name)
    {
        return w.findChild<QLabel*>(QLatin1String(name));
    }
    // An earlier CSV `name` of `size` bytes ("old" at its start) where the
    // share's server holds its top (`serverOut`), and a KVT of the same
    // name in `local`: the KVT's path, empty when a step failed.
    static QString earlierCsvAndItsKvt(const QString& serverOut, const QString& name, qint64 size,
                                       const QTemporaryDir& local)
    {
        QFile earlier(serverOut + QLatin1Char('/') + name);
        if (!local.isValid() || !earlier.open(QIODevice::WriteOnly) || !earlier.resize(size) ||
            earlier.write("old\n") != 4)
            return QString();
        const QString source =
            local.filePath(QString(name).replace(QStringLiteral(".csv"), QStringLiteral(".kvt")));
        SimKvt(SimKvtShape()).save(source);
        return source;
    }

private slots:
    void init() { WindowTest::begin(); }
    void cleanup()
    {
        // A look a "No" left to end on its own is over before the next case
        // times its own looks on the same share.
        MainWindow::waitForConversions();
        WindowTest::end();
        PowerAnalyzer::instance()->setModel(QString());
    }

    void nothingToDo()
    {
        MainWindow w;
        w.kvtToCsv(QStringList(), folder(QStringLiteral("out0")), false);
        w.kvtToCsv(QStringList{kvt(QStringLiteral("a.kvt"))}, QString(), false);
        QVERIFY(AbstractMessageBox::shownBoxes().isEmpty());
        QVERIFY(!w.conversionProgress());
    }

    void twoFilesWithProgressText()
    {
        MainWindow w;
        w.resize(900, 600);
        const QString out = folder(QStringLiteral("out1"));
        const QStringList files = {kvt(QStringLiteral("DATA.KVT")), kvt(QStringLiteral("a.kvt.kvt"))};
        QStringList texts;
        QList<int> values;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(w.converter(), &KvtFile::progressChanged, &recording, [&](int) {
            if (ProgressWidget* p = w.conversionProgress()) {
                if (texts.isEmpty() || texts.last() != p->text())
                    texts << p->text();
                QCOMPARE(p->size(), w.size()); // the overlay covers the window
            }
        });
        w.kvtToCsv(files, out, false);
        QCOMPARE(texts, (QStringList{QStringLiteral("KVT file format transfer...(1/2)"),
                                     QStringLiteral("KVT file format transfer...(2/2)")}));
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Format transfer success!")});
        QVERIFY(QFile::exists(out + QStringLiteral("/DATA.csv")));
        QVERIFY(QFile::exists(out + QStringLiteral("/a.csv.csv")));
        QVERIFY(QFile::exists(files.at(0)) && QFile::exists(files.at(1))); // the user's own files stay
        QVERIFY(!w.conversionProgress());
        QVERIFY(!w.converter()->isOpen());
    }

    void existingCsv_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("removeSource");
        QTest::newRow("declined, temporary copies") << 0 << true;
        QTest::newRow("confirmed") << 1 << false;
    }

    void existingCsv()
    {
        QFETCH(int, answer);
        QFETCH(bool, removeSource);
        AbstractMessageBox::answerAll(answer);
        MainWindow w;
        const QString out = folder(QStringLiteral("out2"));
        const QString first = dir.filePath(QStringLiteral("out2/x.kvt"));
        SimKvt(SimKvtShape()).save(first);
        const QString second = kvt(QStringLiteral("y.kvt"));
        QFile csv(out + QStringLiteral("/x.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("old\n");
        csv.close();
        w.kvtToCsv(QStringList{first, second}, out, removeSource);
        const auto boxes = AbstractMessageBox::shownBoxes();
        QVERIFY(boxes.size() >= 2);
        QVERIFY(boxes.first().question);
        QCOMPARE(boxes.first().text,
                 out + QStringLiteral("/x.csv already exists, do you want to replace it?"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray content = csv.readAll();
        csv.close();
        if (answer == 0) {
            // Keeping one's own file is no failure.
            QCOMPARE(boxes.size(), 2);
            QCOMPARE(boxes.last().text, QStringLiteral("Format transfer cancelled."));
            QCOMPARE(content, QByteArray("old\n"));
            QVERIFY(QFile::exists(first));  // declined: never deleted
            QVERIFY(QFile::exists(second)); // the rest of the list is not touched
            QVERIFY(!QFile::exists(out + QStringLiteral("/y.csv")));
        } else {
            QCOMPARE(boxes.last().text, QStringLiteral("Format transfer success!"));
            QVERIFY(content.startsWith("Model,"));
            QVERIFY(QFile::exists(out + QStringLiteral("/y.csv")));
        }
    }

    void csvOfAnotherProgramStays_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("error");
        QTest::newRow("saved under a free name") << false << "was created by another program";
        QTest::newRow("put in the place of the one agreed to") << true << "was changed by another program";
    }

    // A CSV that another program saves under the name while the
    // conversion runs is not replaced, whether or not the user was asked
    // about the file that was there before, and the batch says so.
    void csvOfAnotherProgramStays()
    {
        QFETCH(bool, existing);
        QFETCH(QString, error);
        AbstractMessageBox::answerAll(1);
        MainWindow w;
        const QString out = folder(QStringLiteral("out5"));
        const QString csv = out + QStringLiteral("/DATA.csv");
        auto put = [](const QString& to, const QByteArray& text) {
            QFile f(to);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        QFile::remove(csv);
        if (existing)
            put(csv, "old\n");
        bool saved = false;
        // Right as the conversion starts, on its own thread: before it ends.
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(
            w.converter(), &KvtFile::progressChanged, &recording,
            [&](int) {
                if (saved)
                    return;
                saved = true;
                put(csv + QStringLiteral(".tmp"), "theirs\n");
                QCOMPARE(std::rename(qPrintable(csv + QStringLiteral(".tmp")), qPrintable(csv)), 0);
            },
            Qt::DirectConnection);
        w.kvtToCsv(QStringList{kvt(QStringLiteral("DATA.kvt"))}, out, false);
        QVERIFY(saved);
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("theirs\n"));
        const QStringList texts = boxTexts();
        QVERIFY(!texts.isEmpty());
        QVERIFY2(texts.last().startsWith(QStringLiteral("Format transfer failed!\n") + csv +
                                         QLatin1Char(' ') + error),
                 qPrintable(texts.last()));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"DATA.csv"});
    }

    void otherFileSystems_data()
    {
        QTest::addColumn<QByteArray>("fs");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("end"); // the end box's text after the CSV's path ("" for plain success)
        for (const FsSeam::FileSystem& fs : FsSeam::fileSystems()) {
            for (bool existing : {false, true}) {
                QString end;
                if (fs.quota >= 0)
                    end = QStringLiteral(" cannot be written: Disk quota exceeded");
                else if (fs.closeWritten)
                    end = QStringLiteral(" was written, but: closing it failed: Input/output error");
                else if (existing && fs.chmod)
                    end = QStringLiteral(
                        " was written, but: the permissions of the earlier file could not be kept");
                else if (existing && fs.unlink)
                    end = QStringLiteral(
                        " was written, but: the earlier file could not be removed and stays as ");
                QTest::newRow(QByteArray(fs.name).append(existing ? ", replacing" : ", new").constData())
                    << QByteArray(fs.name) << existing << end;
            }
        }
    }

    // A conversion into a folder on another file system ends as it does on
    // the local disk, also when the cache lets go of the CSV the user agreed
    // to replace while it runs; its end box tells what did not go as usual.
    void otherFileSystems()
    {
        QFETCH(QByteArray, fs);
        QFETCH(bool, existing);
        QFETCH(QString, end);
        AbstractMessageBox::answerAll(1);
        MainWindow w;
        QTemporaryDir to;
        const QString csv = to.filePath(QStringLiteral("DATA.csv"));
        if (existing) {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old\n");
            f.close();
            // A mode of its own, which a new file would not have.
            QVERIFY(QFile::setPermissions(csv, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        }
        FsSeam::Below seam(to.path(), FsSeam::fileSystem(fs));
        bool evicted = false;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(
            w.converter(), &KvtFile::progressChanged, &recording,
            [&](int) {
                if (!evicted)
                    FsSeam::evict();
                evicted = true;
            },
            Qt::DirectConnection);
        w.kvtToCsv(QStringList{kvt(QStringLiteral("DATA.kvt"), 200)}, to.path(), false);
        QVERIFY(evicted);
        const QStringList texts = boxTexts();
        QVERIFY(!texts.isEmpty());
        const bool failed = end.contains(QStringLiteral("cannot be written"));
        const QString expected = (failed ? QStringLiteral("Format transfer failed!")
                                         : QStringLiteral("Format transfer success!")) +
                                 (end.isEmpty() ? QString() : QLatin1Char('\n') + csv + end);
        QVERIFY2(end.isEmpty() ? texts.last() == expected : texts.last().startsWith(expected),
                 qPrintable(texts.last()));
        QFile f(csv);
        QCOMPARE(f.open(QIODevice::ReadOnly), !failed || existing);
        QVERIFY(f.isOpen() ? f.readAll().startsWith(failed ? "old\n" : "Model,") : true);
    }

    void permissionsOfTheEarlierCsv_data()
    {
        QTest::addColumn<int>("chmod"); // what fchmod says in the CSV's folder
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("end"); // the end box's text after the CSV's path ("" for plain success)
        QTest::newRow("no chmod ENOSYS (fusefat)") << ENOSYS << false << QString();
        QTest::newRow("no chmod ENOSYS (fusefat), in Chinese") << ENOSYS << true << QString();
        QTest::newRow("chmod refused EPERM")
            << EPERM << false
            << QStringLiteral(" was written, but: the permissions of the earlier file could not be kept: ");
        QTest::newRow("chmod refused EPERM, in Chinese")
            << EPERM << true << QStringLiteral(" 已写入，但：无法保留原文件的权限：");
    }

    // A CSV replaced where the file system keeps no permissions ends as a
    // plain success; where a mode of its own was lost the end box says so,
    // in the user's language.
    void permissionsOfTheEarlierCsv()
    {
        QFETCH(int, chmod);
        QFETCH(bool, chinese);
        QFETCH(QString, end);
        QTranslator translator;
        if (chinese) {
            QVERIFY(translator.load(TestEnv::binaryDir() + QStringLiteral("/resources/qm/zh_CN.qm")));
            QVERIFY(QCoreApplication::installTranslator(&translator));
        }
        const auto english = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
        AbstractMessageBox::answerAll(1);
        MainWindow w;
        QTemporaryDir to;
        const QString csv = to.filePath(QStringLiteral("DATA.csv"));
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old\n");
        }
        QVERIFY(QFile::setPermissions(csv, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        FsSeam::FileSystem fs{"chmod refused"};
        fs.chmod = chmod;
        FsSeam::Below seam(to.path(), fs);
        w.kvtToCsv(QStringList{kvt(QStringLiteral("DATA.kvt"), 20)}, to.path(), false);
        const QStringList texts = boxTexts();
        QVERIFY(!texts.isEmpty());
        const QString expected =
            (chinese ? QStringLiteral("格式转换成功！") : QStringLiteral("Format transfer success!")) +
            (end.isEmpty() ? QString() : QLatin1Char('\n') + csv + end);
        QVERIFY2(end.isEmpty() ? texts.last() == expected : texts.last().startsWith(expected),
                 qPrintable(texts.last()));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("Model,"));
    }

    // A batch that ends badly, or that the user stops at a question, still
    // tells what did not go as usual with the CSVs it had put in place.
    void warningsOfEarlierFilesOutliveTheEnd_data()
    {
        QTest::addColumn<bool>("declined");
        QTest::addColumn<QString>("end");
        QTest::newRow("a later file fails") << false << QStringLiteral("Format transfer failed!");
        QTest::newRow("a later file declined") << true << QStringLiteral("Format transfer cancelled.");
    }

    void warningsOfEarlierFilesOutliveTheEnd()
    {
        QFETCH(bool, declined);
        QFETCH(QString, end);
        AbstractMessageBox::answerAll(0);
        MainWindow w;
        QTemporaryDir to;
        QString second = dir.filePath(QStringLiteral("junk2.kvt"));
        if (declined) {
            second = kvt(QStringLiteral("LATER.kvt"));
            QFile csv(to.filePath(QStringLiteral("LATER.csv")));
            QVERIFY(csv.open(QIODevice::WriteOnly));
            csv.write("old\n");
        } else {
            QFile f(second);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(100, 'x'));
        }
        FsSeam::Below seam(to.path(), FsSeam::fileSystem("close fails after rename"));
        w.kvtToCsv(QStringList{kvt(QStringLiteral("FIRST.kvt"), 20), second}, to.path(), false);
        const QStringList texts = boxTexts();
        QVERIFY(!texts.isEmpty());
        QVERIFY2(texts.last().startsWith(end), qPrintable(texts.last()));
        QVERIFY2(texts.last().contains(to.filePath(QStringLiteral("FIRST.csv")) +
                                       QStringLiteral(" was written, but: closing it failed")),
                 qPrintable(texts.last()));
    }

    void notKvtRemovedWhenTemporary()
    {
        MainWindow w;
        const QString out = folder(QStringLiteral("out3"));
        const QString junk = dir.filePath(QStringLiteral("junk.kvt"));
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'x'));
        f.close();
        w.kvtToCsv(QStringList{junk}, out, true);
        QVERIFY(!QFile::exists(junk));
        const auto boxes = AbstractMessageBox::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.first().text.startsWith(QStringLiteral("Format transfer failed!")));
        QVERIFY(boxes.first().text.contains(QStringLiteral("not a KVT file")));
    }

    void secondBatchWhileRunningIsRefused()
    {
        MainWindow w;
        const QString out = folder(QStringLiteral("out4"));
        const QString a = kvt(QStringLiteral("big.kvt"), 40);
        const QString b = kvt(QStringLiteral("other.kvt"));
        bool asked = false;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(w.converter(), &KvtFile::progressChanged, &recording, [&](int) {
            if (!asked && w.conversionProgress()) {
                asked = true;
                // Arrives while the first batch runs, as a queued request would.
                w.kvtToCsv(QStringList{b}, out, true);
            }
        });
        w.kvtToCsv(QStringList{a}, out, false);
        QVERIFY(asked);
        QVERIFY(QFile::exists(b)); // the refused request deleted nothing
        QVERIFY(!QFile::exists(out + QStringLiteral("/other.csv")));
        QVERIFY(QFile::exists(out + QStringLiteral("/big.csv")));
        QCOMPARE(boxTexts(), (QStringList{QStringLiteral("A format transfer is running, please wait."),
                                          QStringLiteral("Format transfer success!")}));
    }

    void instrumentConversion()
    {
        MainWindow w;
        Tesmond* t = w.worker();
        QPushButton* start = w.findChild<QPushButton*>(QStringLiteral("storeStartBtn"));
        QPushButton* reset = w.findChild<QPushButton*>(QStringLiteral("storeResetBtn"));
        // Idle, the tool bars disable everything on them: ask the buttons
        // for their own state.
        auto enabled = [](QWidget* b) { return !b->testAttribute(Qt::WA_ForceDisabled); };
        start->setEnabled(true);
        reset->setEnabled(true);

        emitConversion(w, true, -1);
        StoreConversionDialog* d = w.storeConversionDialog();
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->bar()->maximum(), 0); // endless until a percentage arrives
        QCOMPARE(d->message()->text(), QStringLiteral("下位机正在转存文件，正在获取进度，请等待…"));
        QCOMPARE(t->settingsDisabledCount(), 1);
        QCOMPARE(w.fileManager()->busyFiles, QStringList{QStringLiteral("/FileSave/storefile.kvt")});
        QVERIFY(!enabled(start) && !enabled(reset));
        QCOMPARE(label(w, "storeStatusLbl")->text(), QStringLiteral("转存中"));

        emitConversion(w, true, 150);
        QCOMPARE(w.storeConversionDialog(), d);
        QCOMPARE(d->bar()->maximum(), 100);
        QCOMPARE(d->bar()->value(), 100);
        QCOMPARE(t->settingsDisabledCount(), 1); // disabled once per conversion
        QCOMPARE(w.fileManager()->busyFiles.size(), 1);

        // Neither Escape nor a close request ends it.
        QTest::keyClick(d, Qt::Key_Escape);
        d->close();
        QVERIFY(d->isVisible());

        // A language change keeps the caption.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&w, &change);
        QCOMPARE(label(w, "storeStatusLbl")->text(), QStringLiteral("转存中"));

        emitConversion(w, false, 100);
        QVERIFY(!w.storeConversionDialog());
        QCOMPARE(t->settingsDisabledCount(), 0);
        QVERIFY(w.fileManager()->busyFiles.isEmpty());
        QCOMPARE(label(w, "storeStatusLbl")->text(), QStringLiteral("Ready"));
        QVERIFY(!enabled(reset));
        QCOMPARE(enabled(start), !PowerAnalyzer::instance()->isAutoUpdate());

        // A further end does nothing.
        emitConversion(w, false, 100);
        QCOMPARE(t->settingsDisabledCount(), 0);
    }

    void storingMarksTheStoreFileBusy_data()
    {
        QTest::addColumn<bool>("onInstrument");
        QTest::newRow("storing on the instrument") << true;
        QTest::newRow("storing on the computer") << false;
    }

    void storingMarksTheStoreFileBusy()
    {
        QFETCH(bool, onInstrument);
        Settings::setValue("system/storeMode", onInstrument);
        MainWindow w;
        QStringList& busy = w.fileManager()->busyFiles;
        const QStringList storeFile{QStringLiteral("/FileSave/storefile.kvt")};
        emit w.worker()->storeStatusChanged(QStringLiteral("Starting"));
        QCOMPARE(busy, onInstrument ? storeFile : QStringList());
        emit w.worker()->storeStatusChanged(QStringLiteral("Running"));
        emit w.worker()->storeStatusChanged(QStringLiteral("Stoped"));
        QCOMPARE(busy, onInstrument ? storeFile : QStringList());

        // A conversion that starts before the reset keeps the file busy
        // through the reset; its end frees every entry.
        emitConversion(w, true, 10);
        emit w.worker()->storeStatusChanged(QStringLiteral("Reset"));
        QVERIFY(busy.contains(storeFile.first()));
        emitConversion(w, false, 100);
        QVERIFY(busy.isEmpty());

        emit w.worker()->storeStatusChanged(QStringLiteral("Starting"));
        emit w.worker()->storeStatusChanged(QStringLiteral("Reset"));
        QVERIFY(busy.isEmpty());
    }

    void downloadedCopiesAndTheirFolderGo()
    {
        // A format transfer of the instrument's files hands over copies in a
        // temporary folder of their own; the folder goes with them, also when
        // the batch stops early or is refused.
        MainWindow w;
        const QString temp = DownloadFolder::create();
        QVERIFY(!temp.isEmpty());
        const QString a = temp + QStringLiteral("/a.kvt");
        const QString b = temp + QStringLiteral("/b.kvt");
        QVERIFY(QFile::copy(kvt(QStringLiteral("copyA.kvt")), a));
        QVERIFY(QFile::copy(kvt(QStringLiteral("copyB.kvt")), b));
        const QString out = folder(QStringLiteral("outCopies"));
        QFile existing(out + QStringLiteral("/a.csv"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("mine");
        existing.close();
        AbstractMessageBox::answerAll(0); // keep the user's a.csv
        w.kvtToCsv(QStringList{a, b}, out, true);
        QVERIFY(!QFile::exists(a));
        QVERIFY(!QFile::exists(b));
        QVERIFY(!QDir(temp).exists());
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("mine"));
        QVERIFY(!QFile::exists(out + QStringLiteral("/b.csv")));

        // A refused batch (one is running) takes its copies away too.
        const QString temp2 = DownloadFolder::create();
        const QString d = temp2 + QStringLiteral("/d.kvt");
        QVERIFY(QFile::copy(kvt(QStringLiteral("copyD.kvt")), d));
        bool asked = false;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(w.converter(), &KvtFile::progressChanged, &recording, [&](int) {
            if (!asked && w.conversionProgress()) {
                asked = true;
                w.kvtToCsv(QStringList{d}, out, true);
            }
        });
        AbstractMessageBox::answerAll(1);
        w.kvtToCsv(QStringList{kvt(QStringLiteral("big2.kvt"), 40)}, folder(QStringLiteral("outBig")), false);
        QVERIFY(asked);
        QVERIFY(!QFile::exists(d));
        QVERIFY(!QDir(temp2).exists());

        // A folder of the user's stays.
        const QString mine = folder(QStringLiteral("userFolder"));
        const QString copy = mine + QStringLiteral("/c.kvt");
        QVERIFY(QFile::copy(kvt(QStringLiteral("copyC.kvt")), copy));
        AbstractMessageBox::answerAll(1);
        w.kvtToCsv(QStringList{copy}, folder(QStringLiteral("outC")), true);
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QDir(mine).exists());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("outC/c.csv"))));
    }

    void windowClosedDuringBatch_data()
    {
        QTest::addColumn<int>("closes");
        QTest::addColumn<bool>("endsWithLink");
        // Closed from outside (window manager, Alt+F4): the program ends with
        // its last window, or once the worker reports the link closed.
        QTest::newRow("closed, last window") << 1 << false;
        QTest::newRow("closed, link closed") << 1 << true;
        QTest::newRow("closed twice") << 2 << false;
    }

    // The window goes while the first of three downloaded files converts:
    // the program ends without converting the rest and without a box for a
    // window that is gone. The running conversion is cancelled, so no CSV
    // of the batch is left; the copies go and the user's files stay.
    void windowClosedDuringBatch()
    {
        QFETCH(int, closes);
        QFETCH(bool, endsWithLink);
        MainWindow w;
        w.resize(900, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString out = folder(QStringLiteral("outClosed%1%2").arg(closes).arg(endsWithLink));
        auto put = [](const QString& to, const QByteArray& text) {
            QFile f(to);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        put(out + QStringLiteral("/a.csv"), "mine"); // agreed to replace, kept on a cancel
        put(out + QStringLiteral("/notes.txt"), "notes");
        const QString temp = DownloadFolder::create();
        QVERIFY(!temp.isEmpty());
        QStringList copies;
        for (const char* name : {"a", "b", "c"}) {
            copies << temp + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".kvt");
            QVERIFY(QFile::copy(kvt(QStringLiteral("closed_%1.kvt").arg(QLatin1String(name)), 200),
                                copies.last()));
        }

        // The conversion holds at its first record until the window has
        // been closed, so the close surely comes while it runs.
        QSemaphore closed;
        bool gated = false;
        int boxesAtClose = -1;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(
            w.converter(), &KvtFile::progressChanged, &recording,
            [&](int) {
                if (gated)
                    return;
                gated = true;
                ThreadHandOver::post(this, [&] {
                    boxesAtClose = AbstractMessageBox::shownBoxes().size();
                    for (int i = 0; i < closes; ++i)
                        w.close();
                    if (endsWithLink)
                        emit w.worker()->disconnected(); // what the worker says once the link is down
                    closed.release();
                });
                closed.tryAcquire(1, 20000);
            },
            Qt::DirectConnection);

        QApplication::setQuitOnLastWindowClosed(!endsWithLink);
        QTimer::singleShot(0, &w, [&] { w.kvtToCsv(copies, out, true); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(20000);
        const int rc = QCoreApplication::exec();
        QApplication::setQuitOnLastWindowClosed(true);
        QCOMPARE(rc, 0);
        QVERIFY(gated);
        QCOMPARE(boxesAtClose, 1); // the question about a.csv
        QCOMPARE(boxTexts(),
                 QStringList{out + QStringLiteral("/a.csv already exists, do you want to replace it?")});
        QVERIFY(!w.conversionProgress());
        QVERIFY(!w.converter()->isOpen());
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("a.csv"), QStringLiteral("notes.txt")}));
        QFile mine(out + QStringLiteral("/a.csv"));
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), QByteArray("mine"));
        for (const QString& copy : copies)
            QVERIFY2(!QFile::exists(copy), qPrintable(copy));
        QVERIFY(!QDir(temp).exists());
    }

    void noEndsTheBatchWhileTheShareHolds_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("no") << false;
        QTest::newRow("window closed") << true;
    }

    // The share holds (its server stopped) right as "already exists,
    // replace?" shows, while the earlier file is still being noted: a "No",
    // or the window's close, ends the batch at once. The look ends on its
    // own once the share answers, and the earlier file stays.
    void noEndsTheBatchWhileTheShareHolds()
    {
        QFETCH(bool, closed);
        const QString server = qEnvironmentVariable("TESMOND_FUSE_SERVER_TMPDIR");
        const pid_t serverPid = pid_t(qEnvironmentVariableIntValue("TESMOND_FUSE_SERVER_PID"));
        if (server.isEmpty() || serverPid <= 0)
            QSKIP("needs the FUSE pass-through (shell/tst_mainwindow_storefiles_on_far_share)");
        const QString out = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/.."));
        const QString serverOut = QDir::cleanPath(server + QStringLiteral("/.."));
        const QString name = QStringLiteral("held-%1.csv").arg(closed);
        const auto removed = qScopeGuard([&] { QFile::remove(serverOut + QLatin1Char('/') + name); });
        QTemporaryDir local(qEnvironmentVariable("TESMOND_TEST_ROOT") + QStringLiteral("/kvtXXXXXX"));
        const QString source = earlierCsvAndItsKvt(serverOut, name, 8 << 20, local);
        QVERIFY(!source.isEmpty());
        MainWindow w;
        QElapsedTimer clock;
        qint64 answeredAt = -1;
        // The share answers again after 4 s: a batch that waits for it ends
        // late instead of never.
        QTimer resume;
        resume.setSingleShot(true);
        connect(&resume, &QTimer::timeout, [serverPid] { ::kill(serverPid, SIGCONT); });
        AbstractMessageBox::setResponder([&](AbstractMessageBox* box) {
            if (answeredAt >= 0) {
                box->reject();
                return;
            }
            ::kill(serverPid, SIGSTOP);
            resume.start(4000);
            answeredAt = clock.elapsed();
            if (closed)
                w.close();
            box->reject();
        });
        const auto resumed = qScopeGuard([serverPid] { ::kill(serverPid, SIGCONT); });
        clock.start();
        w.kvtToCsv(QStringList{source}, out, false);
        const qint64 endedAt = clock.elapsed();
        QVERIFY(answeredAt >= 0);
        QVERIFY2(
            endedAt - answeredAt < 1000,
            qPrintable(QStringLiteral("the batch ended %1 ms after the answer").arg(endedAt - answeredAt)));
        QVERIFY(!w.conversionProgress());
        const QStringList texts = boxTexts();
        QCOMPARE(texts.first(), out + QLatin1Char('/') + name +
                                    QStringLiteral(" already exists, do you want to replace it?"));
        if (closed)
            QCOMPARE(texts.size(), 1); // nobody reads a box after the close
        else
            QCOMPARE(texts.last(), QStringLiteral("Format transfer cancelled."));
        ::kill(serverPid, SIGCONT);
        QFile csv(serverOut + QLatin1Char('/') + name);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.size(), qint64(8 << 20));
        QVERIFY(csv.read(4) == "old\n");
    }

    void questionNeverWaitsForTheShare_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("answer");
        QTest::newRow("small CSV, kept") << qint64(4) << 0;
        QTest::newRow("8 MiB CSV, kept") << qint64(8 << 20) << 0;
        QTest::newRow("8 MiB CSV, replaced") << qint64(8 << 20) << 1;
    }

    // A CSV converted over one on a share far away (its folder the share's
    // top, one look-up away): "already exists, replace?" comes after that
    // look-up and the file's status, whatever the earlier file's size: two
    // round trips (about 400 ms at 200 ms a call), and none for its
    // content. They are counted in the share's own log of its calls, which
    // a loaded machine does not change as it changes a time. The answer is
    // kept as before.
    void questionNeverWaitsForTheShare()
    {
        QFETCH(qint64, size);
        QFETCH(int, answer);
        const double delayMs = qEnvironmentVariable("VANTREL_FUSE_CALL_DELAY_MS").toDouble(); // "200.0"
        const QString server = qEnvironmentVariable("TESMOND_FUSE_SERVER_TMPDIR");
        const QString callLog = qEnvironmentVariable("VANTREL_FUSE_CALL_LOG");
        if (delayMs < 200 || server.isEmpty() || callLog.isEmpty())
            QSKIP("needs the FUSE pass-through at 200 ms a call, logging its calls "
                  "(shell/tst_mainwindow_storefiles_on_far_share)");
        // The share's top, as the pass-through shows it and as its server
        // holds it; the KVT is on the local disk.
        const QString out = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/.."));
        const QString serverOut = QDir::cleanPath(server + QStringLiteral("/.."));
        const QString name = QStringLiteral("question-%1-%2.csv").arg(size).arg(answer);
        const auto removed = qScopeGuard([&] { QFile::remove(serverOut + QLatin1Char('/') + name); });
        QTemporaryDir local(qEnvironmentVariable("TESMOND_TEST_ROOT") + QStringLiteral("/kvtXXXXXX"));
        const QString source = earlierCsvAndItsKvt(serverOut, name, size, local);
        QVERIFY(!source.isEmpty());
        MainWindow w;
        const qint64 logFrom = QFileInfo(callLog).size();
        // The calls that name the CSV, from the log's line "call /path".
        const auto callsOnTheCsv = [&] {
            QStringList calls;
            QFile log(callLog);
            if (!log.open(QIODevice::ReadOnly) || !log.seek(logFrom))
                return QStringList{QStringLiteral("(the call log cannot be read)")};
            const QByteArray csvPath = "/" + QFile::encodeName(name);
            for (const QByteArray& line : log.readAll().split('\n')) {
                const int space = line.indexOf(' ');
                if (space > 0 && line.mid(space + 1) == csvPath)
                    calls << QString::fromLatin1(line.left(space));
            }
            return calls;
        };
        QElapsedTimer clock;
        qint64 askedAfter = -1;
        QStringList callsBefore;
        AbstractMessageBox::setResponder([&](AbstractMessageBox* box) {
            if (askedAfter < 0) {
                askedAfter = clock.elapsed();
                callsBefore = callsOnTheCsv();
            }
            if (answer == 1)
                box->confirmButton()->click();
            else
                box->reject();
        });
        clock.start();
        w.kvtToCsv(QStringList{source}, out, false);
        qInfo("the question came after %lld ms and these calls of the share: %s", askedAfter,
              qPrintable(callsBefore.join(QStringLiteral(", "))));
        const QStringList texts = boxTexts();
        QVERIFY(!texts.isEmpty());
        QCOMPARE(texts.first(), out + QLatin1Char('/') + name +
                                    QStringLiteral(" already exists, do you want to replace it?"));
        // A look-up and a status, both "getattr" to the share: no open or
        // read of the earlier file, nor a third round trip.
        QVERIFY2(askedAfter >= 0 && callsBefore.size() <= 2 &&
                     callsBefore.count(QStringLiteral("getattr")) == callsBefore.size(),
                 qPrintable(QStringLiteral("the question came after these calls of the share: ") +
                            callsBefore.join(QStringLiteral(", "))));
        QFile csv(serverOut + QLatin1Char('/') + name);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        if (answer == 0) {
            QCOMPARE(texts.last(), QStringLiteral("Format transfer cancelled."));
            QCOMPARE(csv.size(), size);
            QVERIFY(csv.read(4) == "old\n");
        } else {
            QCOMPARE(texts.last(), QStringLiteral("Format transfer success!"));
            QVERIFY(csv.readAll().startsWith("Model,"));
        }
    }

    void aStoppedShareStillAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved"); // another program saves its own file over the CSV meanwhile
        QTest::newRow("no") << 0 << false;
        QTest::newRow("yes, nothing changed") << 1 << false;
        QTest::newRow("yes, another program's save renamed over meanwhile") << 1 << true;
    }

    // A name the kernel still knows (a share that keeps names and statuses
    // a minute, as sshfs with attr_timeout and NFS do) on a share that stops
    // answering right before the conversion: "already exists, replace?"
    // comes all the same, a second later, about what the kernel kept, and
    // a "No" ends the batch; the earlier file stays. What the kernel kept is
    // what the yes compares: a file another program renamed over the name
    // while the share held is kept. Unanswered, the share answers again
    // after 10 s: a question that waits for it comes then.
    void aStoppedShareStillAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, saved);
        const QString server = qEnvironmentVariable("TESMOND_FUSE_SERVER_TMPDIR");
        const pid_t serverPid = pid_t(qEnvironmentVariableIntValue("TESMOND_FUSE_SERVER_PID"));
        if (server.isEmpty() || serverPid <= 0 || qEnvironmentVariableIsEmpty("VANTREL_FUSE_CACHE_S"))
            QSKIP("needs the FUSE pass-through keeping statuses (shell/tst_mainwindow_storefiles_on_long_cache)");
        const QString out = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/.."));
        const QString serverOut = QDir::cleanPath(server + QStringLiteral("/.."));
        const QString name = QStringLiteral("stopped-%1-%2.csv").arg(answer).arg(saved);
        const QString onServer = serverOut + QLatin1Char('/') + name;
        const auto removed = qScopeGuard([&] { QFile::remove(onServer); });
        QTemporaryDir local(qEnvironmentVariable("TESMOND_TEST_ROOT") + QStringLiteral("/kvtXXXXXX"));
        const QString source = earlierCsvAndItsKvt(serverOut, name, 1 << 20, local);
        QVERIFY(!source.isEmpty());
        // The kernel learns the name and its status.
        QCOMPARE(QFileInfo(out + QLatin1Char('/') + name).size(), qint64(1 << 20));
        MainWindow w;
        QTimer resume;
        resume.setSingleShot(true);
        connect(&resume, &QTimer::timeout, [serverPid] { ::kill(serverPid, SIGCONT); });
        const auto resumed = qScopeGuard([serverPid] { ::kill(serverPid, SIGCONT); });
        QElapsedTimer clock;
        qint64 askedAt = -1;
        AbstractMessageBox::setResponder([&](AbstractMessageBox* box) {
            if (askedAt >= 0) {
                box->reject();
                return;
            }
            askedAt = clock.elapsed();
            if (saved) {
                // On the server's side, which the stopped share does not
                // hold.
                QFile theirs(onServer + QStringLiteral(".tmp"));
                QVERIFY(theirs.open(QIODevice::WriteOnly));
                QCOMPARE(theirs.write("their own save\n"), qint64(15));
                theirs.close();
                QCOMPARE(std::rename(qPrintable(theirs.fileName()), qPrintable(onServer)), 0);
            }
            if (answer == 1) {
                // The share answers again before the yes is looked at.
                ::kill(serverPid, SIGCONT);
                box->confirmButton()->click();
            } else {
                box->reject();
            }
        });
        QCOMPARE(::kill(serverPid, SIGSTOP), 0);
        resume.start(10000);
        clock.start();
        w.kvtToCsv(QStringList{source}, out, false);
        const qint64 endedAt = clock.elapsed();
        QVERIFY2(askedAt >= 0 && askedAt < 5000,
                 qPrintable(QStringLiteral("the question came after %1 ms").arg(askedAt)));
        if (answer == 0)
            QVERIFY2(endedAt < 5000, qPrintable(QStringLiteral("the batch ended after %1 ms").arg(endedAt)));
        QVERIFY(!w.conversionProgress());
        const QStringList texts = boxTexts();
        QCOMPARE(texts.first(), out + QLatin1Char('/') + name +
                                    QStringLiteral(" already exists, do you want to replace it?"));
        ::kill(serverPid, SIGCONT);
        QFile csv(onServer);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        if (answer == 0) {
            QCOMPARE(texts.last(), QStringLiteral("Format transfer cancelled."));
            QCOMPARE(csv.size(), qint64(1 << 20));
            QVERIFY(csv.read(4) == "old\n");
        } else if (saved) {
            QVERIFY2(texts.last().startsWith(QStringLiteral("Format transfer failed!")) &&
                         texts.last().contains(QStringLiteral(" was changed by another program ")),
                     qPrintable(texts.last()));
            QCOMPARE(csv.readAll(), QByteArray("their own save\n"));
        } else {
            QCOMPARE(texts.last(), QStringLiteral("Format transfer success!"));
            QVERIFY(csv.readAll().startsWith("Model,"));
        }
    }

    void linkLostWhileConverting()
    {
        MainWindow w;
        emitConversion(w, true, 40);
        QVERIFY(w.storeConversionDialog());
        emit w.worker()->disconnected();
        QVERIFY(!w.storeConversionDialog());
        QVERIFY(!w.isStoreConversionRunning());
        // The box opens once the link's handling has returned.
        QTRY_COMPARE(boxTexts(),
                     QStringList{QStringLiteral(
                         "连接已断开，转存结果未确认。下位机可能仍在继续转存，请在仪器端核对。")});
        // Without a conversion a lost link tells nothing about it.
        AbstractMessageBox::clearShownBoxes();
        emit w.worker()->disconnected();
        QTest::qWait(50);
        QVERIFY(boxTexts().isEmpty());
    }
};

TESMOND_TEST_MAIN(TestMainWindowStoreFiles)
#include "tst_mainwindow_storefiles.moc"
