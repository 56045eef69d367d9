/*
 * Checks how the main window picks the path of a screenshot and what its printScreen slot leaves
 * on disk and on screen. Before each test init makes an empty folder of its own and stores it as
 * the picture folder. The name tests then place competing files there, ask imageFilePath for a
 * path and compare it, without saving a picture. The printScreen tests go through the slot and
 * afterwards read the folder, the flash widget and the list of shown message boxes. Where a test
 * needs other settings, it writes them before it builds the window.
 */
#include "support/testenv.h"
#include "support/windowtest.h"

#include "controls/abstractmessagebox.h"
#include "core/settings.h"
#include "shell/connectionwidget.h"
#include "shell/mainwindow.h"
#include "shell/winscreenshot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>

// Screenshots of the main window: the file name from the settings, and the
// saved picture.
class TestMainWindowScreenshot : public QObject
{
    Q_OBJECT

    // A fresh picture folder below the sandbox for every test.
    QString folder;

    // The QVERIFY2 in here returns from this helper only: after a failed open the test is marked
    // as failed, but the caller's next lines still run.
    static void touch(const QString& path)
    {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
        // The known content lets a later read show that the file was left alone;
        // printScreenToAnUnwritableFolder compares it.
        file.write("old");
    }
    // Counts files only, so a sub folder would not show up here. The list is sorted by name.
    static QStringList pictures(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }
    // The stamp is local time in whole seconds. The offset carries over: at 23:59:59, stamp(1) is
    // 00-00-00 of the next day.
    static QString stamp(int secondsAhead = 0)
    {
        return QDateTime::currentDateTime()
            .addSecs(secondsAhead)
            .toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
    }

private slots:
    void init()
    {
        WindowTest::begin();
        // The row "Shot and Shot1 present" gives "pictures-fixedNames-Shot_and_Shot1_present". A
        // test without data rows has no tag, so its folder name ends with the dash.
        folder = TestEnv::root() + QStringLiteral("/pictures-") +
                 QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('-') +
                 QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        // Files left by an aborted run would count as taken names and shift the expected numbers,
        // so the folder is emptied before it is made.
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        Settings::setValue(QStringLiteral("system/imagePath"), folder);
    }

    // Qt Test calls this after a failed test too, so a check that returns early leaves no pictures
    // behind.
    void cleanup()
    {
        WindowTest::end();
        QDir(folder).removeRecursively();
    }

    void fixedNames_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: not set
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("expected");
        // An invalid variant means the setting is never written, while the "empty" row writes an
        // empty text. Both must end at the default name.
        QTest::newRow("default name") << QVariant() << QStringList() << "Image.png";
        QTest::newRow("free") << QVariant("Shot") << QStringList() << "Shot.png";
        QTest::newRow("Shot and Shot1 present")
            << QVariant("Shot") << QStringList{"Shot.png", "Shot1.png"} << "Shot2.png";
        // The search for a free number starts at 1 and stops at the first gap: Shot.png is taken,
        // Shot1.png is free, so Shot2.png plays no part.
        QTest::newRow("first gap taken")
            << QVariant("Shot") << QStringList{"Shot.png", "Shot2.png"} << "Shot1.png";
        QTest::newRow("others' names do not count")
            << QVariant("Shot") << QStringList{"Shot1.png", "Image.png"} << "Shot.png";
        // Only the last part of a stored path may survive, whichever slash separates the parts. If
        // that part is empty or just dots, the default name steps in.
        QTest::newRow("parent folder") << QVariant("../x") << QStringList() << "x.png";
        QTest::newRow("sub folder") << QVariant("a/b") << QStringList() << "b.png";
        QTest::newRow("backslashes") << QVariant("..\\..\\evil") << QStringList() << "evil.png";
        QTest::newRow("only dots") << QVariant("..") << QStringList() << "Image.png";
        QTest::newRow("trailing slash") << QVariant("x/") << QStringList() << "Image.png";
        QTest::newRow("absolute path") << QVariant("/tmp/abs") << QStringList() << "abs.png";
        QTest::newRow("empty") << QVariant("") << QStringList() << "Image.png";
        // The name is reduced before the clash search: "../Shot" becomes "Shot", Shot.png is
        // present, and so the result is Shot1.png.
        QTest::newRow("reduced name counts too")
            << QVariant("../Shot") << QStringList{"Shot.png"} << "Shot1.png";
    }

    void fixedNames()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        // The stored name counts only with automatic naming off, and automatic is the default.
        Settings::setValue(QStringLiteral("system/isImageAutoName"), false);
        if (stored.isValid())
            Settings::setValue(QStringLiteral("system/imageName"), stored);
        for (const QString& name : present)
            touch(folder + QLatin1Char('/') + name);
        MainWindow w;
        const QString path = w.imageFilePath(QStringLiteral(".png"));
        QCOMPARE(path, folder + QLatin1Char('/') + expected);
        // Never outside the chosen folder.
        QCOMPARE(QFileInfo(path).absoluteDir().canonicalPath(), QDir(folder).canonicalPath());
    }

    void automaticNames_data()
    {
        QTest::addColumn<QStringList>("present"); // "%1": each of the next few seconds' stamps
        QTest::addColumn<QString>("suffix");      // "%1" is the stamp
        QTest::newRow("free") << QStringList() << "%1.png";
        // The number follows a dash here, unlike the fixed names, where it is appended directly as
        // in Shot1.png.
        QTest::newRow("taken: never overwritten") << QStringList{"%1.png"} << "%1-1.png";
        QTest::newRow("taken twice") << QStringList{"%1.png", "%1-1.png"} << "%1-2.png";
        // A clash means the whole file name with its suffix, so a .jpg of the same second does not
        // block the .png.
        QTest::newRow("other suffix is no clash") << QStringList{"%1.jpg"} << "%1.png";
    }

    void automaticNames()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, suffix);
        // The default is the automatic name.
        MainWindow w;
        // The clock may pass a second boundary: prepare the next seconds too.
        QStringList stamps;
        // Covers now and the next two seconds, so imageFilePath meets a prepared clash even if the
        // clock moves on after this loop.
        for (int s = 0; s < 3; ++s)
            stamps << stamp(s);
        for (const QString& st : qAsConst(stamps)) {
            for (const QString& name : present)
                touch(folder + QLatin1Char('/') + name.arg(st));
        }
        const QString path = w.imageFilePath(QStringLiteral(".png"));
        const QFileInfo info(path);
        QCOMPARE(info.absolutePath(), folder);
        const QRegularExpression form(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d(-\\d+)?\\.png$"));
        QVERIFY2(form.match(info.fileName()).hasMatch(), qPrintable(info.fileName()));
        // Which second imageFilePath saw is unknown, so the name may belong to any of the prepared
        // stamps.
        bool matched = false;
        for (const QString& st : qAsConst(stamps))
            matched = matched || info.fileName() == suffix.arg(st);
        QVERIFY2(matched, qPrintable(info.fileName()));
        // The path must still be free: imageFilePath chooses a name but does not create the file.
        QVERIFY(!info.exists());
    }

    void defaultFolderAndMissingFolders_data()
    {
        QTest::addColumn<QString>("path"); // empty: not set
        QTest::addColumn<QString>("expectedFolder");
        QTest::newRow("default below home")
            << QString() << QDir::homePath() + QStringLiteral("/Documents/PA/ImageSave");
        QTest::newRow("missing parents created") << TestEnv::root() + QStringLiteral("/new/deeper/still")
                                                 << TestEnv::root() + QStringLiteral("/new/deeper/still");
    }

    void defaultFolderAndMissingFolders()
    {
        QFETCH(QString, path);
        QFETCH(QString, expectedFolder);
        // Drops the picture folder that init has stored; otherwise the default folder would not be
        // used.
        TestEnv::clearSettings();
        // Removed first, so that its presence afterwards proves that imageFilePath made it,
        // missing parents included.
        QDir(expectedFolder).removeRecursively();
        if (!path.isEmpty())
            Settings::setValue(QStringLiteral("system/imagePath"), path);
        MainWindow w;
        const QString file = w.imageFilePath(QStringLiteral(".png"));
        QCOMPARE(QFileInfo(file).absolutePath(), expectedFolder);
        QVERIFY(QFileInfo(expectedFolder).isDir());
        // Made by the program: owner-only.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(expectedFolder) & others, QFileDevice::Permissions());
        QDir(expectedFolder).removeRecursively();
    }

    void printScreenSavesThePicture()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // On a screen that holds the window (the test's own is 800 x 600,
        // where what lies below the title bar would scroll): the picture is
        // the window as it is.
        w.fitToArea(QRect(0, 0, 1400, 900));
        w.resize(1300, 820);
        // A window system may apply a resize later, so the size is awaited before the picture is
        // taken.
        QTRY_COMPARE(w.size(), QSize(1300, 820));
        // Called by name through the meta-object, in the window's own thread, so the slot has
        // finished when this returns and the file can be looked for at once.
        QVERIFY(QMetaObject::invokeMethod(&w, "printScreen"));
        QStringList files = pictures(folder);
        QCOMPARE(files.size(), 1);
        QImage image;
        QVERIFY(image.load(folder + QLatin1Char('/') + files.first(), "PNG"));
        QCOMPARE(QFile::permissions(folder + QLatin1Char('/') + files.first()) &
                     (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                      QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // The picture is in device pixels: at a ratio of 2 the 1300 x 820 window gives 2600 x
        // 1640.
        QCOMPARE(image.size(), w.size() * w.devicePixelRatioF());
        // The flash covers the window.
        auto* flash = w.findChild<WinScreenShot*>();
        QVERIFY(flash);
        QCOMPARE(flash->geometry(), QRect(0, 0, w.width(), w.height()));
        QVERIFY(flash->isVisible());
        QCOMPARE(AbstractMessageBox::shownBoxes().size(), 0);

        // A second picture in the same second keeps the first.
        QVERIFY(QMetaObject::invokeMethod(&w, "printScreen"));
        // If the clock has moved on, the second picture simply has a new stamp; two files are
        // expected either way.
        files = pictures(folder);
        QCOMPARE(files.size(), 2);
        for (const QString& name : qAsConst(files))
            QVERIFY(QImage(folder + QLatin1Char('/') + name).size() == image.size());
    }

    void printScreenToAnUnwritableFolder()
    {
        // The folder setting names a file: nothing can be saved below it.
        const QString blocker = folder + QStringLiteral("/not-a-folder");
        touch(blocker);
        Settings::setValue(QStringLiteral("system/imagePath"), blocker);
        MainWindow w;
        w.show();
        // Must be announced before the slot runs. It also makes the warning mandatory, as the test
        // fails if the message does not come.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("Screenshot could not be saved")));
        QVERIFY(QMetaObject::invokeMethod(&w, "printScreen"));
        const auto boxes = AbstractMessageBox::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().title, QStringLiteral("Prompt"));
        QVERIFY(!boxes.first().question);
        QVERIFY(boxes.first().text.contains(QStringLiteral("not-a-folder")));
        // The folder still holds the blocking file alone, so no picture was put next to it
        // instead.
        QCOMPARE(pictures(folder), QStringList{"not-a-folder"});
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old"));
        // No flash pretends that it worked.
        QVERIFY(!w.findChild<WinScreenShot*>());
    }
};

TESMOND_TEST_MAIN(TestMainWindowScreenshot)
#include "tst_mainwindow_screenshot.moc"
