/*
 * Builds help pages, sets stored language values, clicks buttons found by object name, and
 * compares the results with labels, settings, recorded message boxes and opened URLs. Qt Test
 * calls init() before and cleanup() after each data row, so a row starts with no stored language
 * and an empty box list. A function ending in _data supplies the rows for the test of the same
 * name. The stored value has to be set before a page is built, because the tests check the state
 * the page starts in.
 */
#include "support/testenv.h"

#include "controls/abstractmessagebox.h"
#include "core/settings.h"
#include "shell/helpwidget.h"
#include "shell/menuwidget.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QResource>
#include <QSettings>
#include <QTranslator>

// Records the documents the page asks the desktop to open.
class OpenRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls the handler by method name through the meta-object, so this has to
    // stay a slot called "open" that takes one QUrl.
    void open(const QUrl& url) { opened << url; }
};

// The help page: which language it starts in, what a click stores, the
// version text across language changes, and where it looks for the manual.
class TestHelpWidget : public QObject
{
    Q_OBJECT

private:
    static QAbstractButton* button(HelpWidget& page, const char* name)
    {
        // findChild() gives null when no child has that name, and callers use the result directly,
        // so the names must match the object names in the page.
        return page.findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
    static QString label(HelpWidget& page, const char* name)
    {
        return page.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    static QVariant onDisk()
    {
        QSettings file(TestEnv::settingsDir() + "/PA/Tesmond.ini", QSettings::IniFormat);
        return file.value("UI/Language");
    }
    // Joins title and text with "|" so that a whole list of boxes can be compared in one step with
    // rows such as "Information|Document not found".
    static QStringList shownBoxes()
    {
        QStringList shown;
        for (const auto& box : AbstractMessageBox::shownBoxes())
            shown << box.title + "|" + box.text;
        return shown;
    }

private slots:
    void init()
    {
        // An invalid QVariant stands for "nothing stored", as in the first row of
        // startsInStoredLanguage_data().
        Settings::setValue("UI/Language", QVariant());
        Settings::sync();
        AbstractMessageBox::answerAll(1);
        // The list is shared by the whole process; boxes from an earlier row would otherwise count
        // in shownBoxes().
        AbstractMessageBox::clearShownBoxes();
    }

    // Runs after a failed row too, where QCOMPARE has already left the test function.
    void cleanup() { AbstractMessageBox::clearResponder(); }

    void startsInStoredLanguage_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("chinese");

        // Only a value that converts to 1 selects Chinese: the text "1" does, while 5, -1 and "zh"
        // (which converts to 0) give English.
        QTest::newRow("nothing stored") << QVariant() << false;
        QTest::newRow("0 English") << QVariant(0) << false;
        QTest::newRow("1 Chinese") << QVariant(1) << true;
        QTest::newRow("1 as text") << QVariant("1") << true;
        QTest::newRow("5 counts as English") << QVariant(5) << false;
        QTest::newRow("-1 counts as English") << QVariant(-1) << false;
        QTest::newRow("not a number") << QVariant("zh") << false;
    }

    void startsInStoredLanguage()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, chinese);

        Settings::setValue("UI/Language", stored);
        HelpWidget page;
        QCOMPARE(button(page, "chineseBtn")->isChecked(), chinese);
        QCOMPARE(button(page, "englishBtn")->isChecked(), !chinese);
        // Reading never rewrites what is stored.
        QCOMPARE(Settings::value("UI/Language"), stored);
        QCOMPARE(label(page, "label_5"), QString("V3.025"));
        // isHidden() tells whether the label itself was hidden; isVisible() would be false for any
        // child here, since the page is never shown.
        QVERIFY(page.findChild<QLabel*>("label_6")->isHidden());
    }

    void clickStoresLanguage_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("meanwhile"); // written behind the page's back
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("expected");

        QTest::newRow("English to Chinese") << QVariant(0) << QVariant() << "chineseBtn" << 1;
        QTest::newRow("Chinese to English") << QVariant(1) << QVariant() << "englishBtn" << 0;
        // The page starts from 1 with Chinese checked, then the store changes to 9; clicking the
        // button that is already checked must still bring the store back to 1.
        QTest::newRow("Chinese again rewrites 1") << QVariant(1) << QVariant(9) << "chineseBtn" << 1;
        QTest::newRow("English over an odd value") << QVariant(5) << QVariant() << "englishBtn" << 0;
    }

    void clickStoresLanguage()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, meanwhile);
        QFETCH(QString, click);
        QFETCH(int, expected);

        Settings::setValue("UI/Language", stored);
        HelpWidget page;
        // An invalid value means no write in between. The write comes after the page is built, so
        // the page has started from the older value.
        if (meanwhile.isValid())
            Settings::setValue("UI/Language", meanwhile);
        button(page, qPrintable(click))->click();
        QCOMPARE(Settings::value("UI/Language").toInt(), expected);
        QCOMPARE(onDisk().toInt(), expected); // written through at once
        QVERIFY(button(page, qPrintable(click))->isChecked());
    }

    void versionSurvivesLanguageChange()
    {
        // The translation is inside this bundle, so its ":/qm" path can be loaded only once the
        // bundle is registered.
        const QString bundle = TestEnv::binaryDir() + "/qrc/remote.rcc";
        QVERIFY2(QResource::registerResource(bundle), qPrintable(bundle));
        QTranslator chinese;
        QVERIFY(chinese.load(":/qm/zh_CN.qm"));

        MenuWidget frame;
        auto* helpPage = new HelpWidget;
        HelpWidget& page = *helpPage;
        frame.setWidget(helpPage); // the frame owns it from here
        QCOMPARE(frame.windowTitle(), QString("Help"));

        QVERIFY(QCoreApplication::installTranslator(&chinese));
        QCoreApplication::processEvents(); // the change reaches the windows posted
        // The translated label proves that the language change arrived, which gives meaning to the
        // unchanged version text checked next.
        QCOMPARE(label(page, "label"), QString::fromUtf8("信息"));
        QCOMPARE(label(page, "label_5"), QString("V3.025"));
        QCOMPARE(button(page, "seeHelpBtn")->text(), QString::fromUtf8("查看"));
        QCOMPARE(frame.windowTitle(), QString::fromUtf8("帮助"));

        QVERIFY(QCoreApplication::removeTranslator(&chinese));
        QCoreApplication::processEvents();
        QCOMPARE(label(page, "label"), QString("Information"));
        QCOMPARE(label(page, "label_5"), QString("V3.025"));
        QCOMPARE(frame.windowTitle(), QString("Help"));

        // Comes after removeTranslator(), so the translator loaded from the bundle is no longer
        // installed when its resource goes.
        QResource::unregisterResource(bundle);
    }

    void opensManualFromProgramFolder_data()
    {
        QTest::addColumn<bool>("inProgramFolder");
        QTest::addColumn<bool>("inWorkingFolder");
        QTest::addColumn<bool>("viewer");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("opened");

        QTest::newRow("no manual") << false << false << true << QStringList{"Information|Document not found"}
                                   << 0;
        // A manual in the current directory must not count: the row expects the same box as with
        // no manual at all.
        QTest::newRow("only in the working folder")
            << false << true << true << QStringList{"Information|Document not found"} << 0;
        QTest::newRow("in the program folder") << true << false << true << QStringList{} << 1;
        QTest::newRow("no program for PDF files")
            << true << false << false << QStringList{"Information|Cannot find software to open this PDF."}
            << 0;
    }

    void opensManualFromProgramFolder()
    {
        QFETCH(bool, inProgramFolder);
        QFETCH(bool, inWorkingFolder);
        QFETCH(bool, viewer);
        QFETCH(QStringList, boxes);
        QFETCH(int, opened);

        const QString manual = HelpWidget::manualPath();
        QCOMPARE(QFileInfo(manual).absolutePath(), QCoreApplication::applicationDirPath());
        // The test creates and deletes a file at this path, so nothing may be there beforehand; a
        // leftover would also spoil the "no manual" row.
        QVERIFY(!QFile::exists(manual));

        const QString work = TestEnv::root() + "/work";
        QDir().mkpath(work);
        const QString oldCwd = QDir::currentPath();
        // Makes the work folder current, so that a lookup by relative name would find the local
        // copy and fail the second row.
        QDir::setCurrent(work);
        const QString local = work + "/" + QFileInfo(manual).fileName();
        // Returns a bool because QVERIFY, which leaves the function it stands in, belongs in the
        // test itself. The file closes when f goes out of scope, before the page looks for it.
        auto touch = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write("%PDF-1.4\n") > 0;
        };
        if (inWorkingFolder)
            QVERIFY(touch(local));
        if (inProgramFolder)
            QVERIFY(touch(manual));

        OpenRecorder recorder;
        if (viewer)
            QDesktopServices::setUrlHandler("file", &recorder, "open");

        HelpWidget page;
        button(page, "seeHelpBtn")->click();

        // Everything is undone before the comparisons, since a failing one returns at once.
        // Otherwise the handler would outlive the local recorder, and a leftover manual would stop
        // the next row at its first check. Removing a file the row never made just returns false.
        QDesktopServices::unsetUrlHandler("file");
        QFile::remove(manual);
        QFile::remove(local);
        QDir::setCurrent(oldCwd);

        QCOMPARE(shownBoxes(), boxes);
        QCOMPARE(recorder.opened.size(), opened);
        // first() needs a non-empty list; the count compared above guarantees that when a row
        // expects an opened document.
        if (opened)
            QCOMPARE(recorder.opened.first(), QUrl::fromLocalFile(manual));
    }
};

TESMOND_TEST_MAIN(TestHelpWidget)
#include "tst_helpwidget.moc"
