/*
 * Checks the directory chooser without a user. A responder is installed before each test; it runs
 * inside getWritableDirectory, notes where the dialog opened and then cancels, picks a folder or
 * closes it as on a lost link, as the static fields tell it. Message boxes get a standing answer
 * and are recorded, so the prompt about a folder without write access can be compared. The write
 * check, isWritable, is also tested directly.
 */
#include "support/testenv.h"

#include "controls/abstractmessagebox.h"
#include "controls/dialogcloser.h"
#include "controls/filedialog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The directory chooser returns only directories the program can write into,
// and finding out never harms what is there.
class TestFileDialog : public QObject
{
    Q_OBJECT

private:
    static QString s_pick;     // directory the responder chooses, empty: cancel
    static QString s_openedAt; // where the dialog opened
    static bool s_closeByLink; // the link is lost instead of an answer

    // A static member, so it can be handed over as a plain function; what it should do therefore
    // has to come from static fields, set before the dialog opens.
    static void respond(FileDialog* d)
    {
        // Read first, because picking a folder below changes the dialog's directory.
        s_openedAt = d->directory().absolutePath();
        // Takes precedence over a pick: the lost-link row names a good folder and must still get
        // an empty result.
        if (s_closeByLink) {
            DialogCloser::closeAll();
        } else if (s_pick.isEmpty()) {
            d->reject();
        } else {
            d->setDirectory(s_pick);
            // accept() is protected in QFileDialog; calling it by name through the meta-object
            // gets round the access rule.
            QMetaObject::invokeMethod(d, "accept");
        }
    }

private slots:
    void init()
    {
        s_pick.clear();
        s_openedAt.clear();
        s_closeByLink = false;
        FileDialog::setResponder(&TestFileDialog::respond);
        // Set before every row, so the prompt for a folder that cannot be written is answered
        // instead of waiting.
        AbstractMessageBox::answerAll(1);
        AbstractMessageBox::clearShownBoxes();
    }

    void cleanup()
    {
        FileDialog::setResponder(nullptr);
        AbstractMessageBox::clearResponder();
    }

    void probeLeavesExistingFileAlone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("the old fixed probe name") << "access_test";
        // Shaped like a name made from a template with a random ending, so a probe that uses such
        // names must not overwrite or remove a file that has one.
        QTest::newRow("a look-alike") << "access_test_AAAAAA";
    }

    void probeLeavesExistingFileAlone()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile keep(dir.filePath(name));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("user data");
        keep.close();

        QVERIFY(FileDialog::isWritable(dir.path()));

        QVERIFY(keep.open(QIODevice::ReadOnly));
        // The contents are compared too: a probe that opened the file for writing and closed it
        // again would leave it in place but empty.
        QCOMPARE(keep.readAll(), QByteArray("user data"));
        // Nothing of the probe is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    void writability_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<bool>("writable");
        QTest::newRow("missing folder") << TestEnv::root() + "/no/such/folder" << false;
        // QDir takes an empty path for the current directory, which may well be writable, so this
        // must be turned down on its own account.
        QTest::newRow("empty path") << QString() << false;
        // The path exists, so a check for existence alone would pass it.
        QTest::newRow("a file, not a folder") << QCoreApplication::applicationFilePath() << false;
        // Creating a file in /proc fails for root as well, so the row holds whoever runs the
        // tests. A folder with its write bits cleared would not stop root.
        QTest::newRow("read-only file system") << "/proc" << false;
        QTest::newRow("sandbox") << TestEnv::root() << true;
    }

    void writability()
    {
        QFETCH(QString, dir);
        QFETCH(bool, writable);
        QCOMPARE(FileDialog::isWritable(dir), writable);
    }

    void chooses_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<bool>("closeByLink");
        QTest::addColumn<QString>("openedAt");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("prompts");

        const QString root = TestEnv::root();
        const QString home = root + "/home";
        QTest::newRow("writable folder") << root << home << false << root << home << QStringList{};
        QTest::newRow("cancel") << root << QString() << false << root << QString() << QStringList{};
        // "default" is a marker that the test body recognises, not a path: where the dialog falls
        // back to depends on the machine.
        QTest::newRow("missing start opens at default")
            << root + "/gone" << QString() << false << "default" << QString() << QStringList{};
        QTest::newRow("link lost") << root << home << true << root << QString() << QStringList{};
        // The pick is accepted in the dialog and turned down afterwards: one prompt is shown and
        // the result is empty, as after a cancel.
        QTest::newRow("not writable") << root << "/proc" << false << root << QString()
                                      << QStringList{"Prompt|Directory has no permissions to write!"};
    }

    void chooses()
    {
        QFETCH(QString, start);
        QFETCH(QString, pick);
        QFETCH(bool, closeByLink);
        QFETCH(QString, openedAt);
        QFETCH(QString, result);
        QFETCH(QStringList, prompts);

        // The responder reads these while getWritableDirectory is still running, so they must be
        // set before the call.
        s_pick = pick;
        s_closeByLink = closeByLink;
        QCOMPARE(FileDialog::getWritableDirectory(start), result);
        if (openedAt == "default") // Qt's own choice: wherever, but somewhere real
            QVERIFY(s_openedAt != start && QDir(s_openedAt).exists());
        else
            QCOMPARE(s_openedAt, openedAt);
        QStringList shown;
        for (const auto& box : AbstractMessageBox::shownBoxes())
            shown << box.title + "|" + box.text;
        QCOMPARE(shown, prompts);
    }
};

QString TestFileDialog::s_pick;
QString TestFileDialog::s_openedAt;
bool TestFileDialog::s_closeByLink = false;

TESMOND_TEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
