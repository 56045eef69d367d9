/*
 * Checks the program's resource bundle and its Chinese translations against the source tree. The
 * bundle is registered once at the start, and the tests that open ":/" paths read from it
 * afterwards. One group scans source texts for resource paths and looks each one up in the bundle,
 * with a table of sample lines proving the scanner itself. The other group works on the compiled
 * translation in the bundle and on the .ts files in the source folder, where messages are matched
 * by context and source text. Most checks gather their misses in a list, so that one run names
 * them together.
 */
#include "support/testenv.h"

#include <QDirIterator>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QImage>
#include <QRegularExpression>
#include <QResource>
#include <QTranslator>
#include <QXmlStreamReader>

// The resource bundle built beside the program must hold every picture,
// style sheet and translation that the sources name, and every text of the
// translation files must be translated.
class TestResources : public QObject
{
    Q_OBJECT

    static QString bundlePath() { return TestEnv::binaryDir() + QStringLiteral("/qrc/remote.rcc"); }

    // One mention of a resource path: the path as written, and the place to show when it does not
    // resolve.
    struct Use
    {
        QString path;
        // File and line number joined by a colon, with lines counted from 1.
        QString where;
    };

    // Resource paths written in a source text: in C++ strings, in style
    // sheets (url(...)) and in Designer forms (<normaloff>, <pixmap>).
    static QList<Use> resourcePaths(const QString& file)
    {
        QFile f(file);
        // A file that cannot be opened gives an empty list and no error, the same as a file that
        // names no resource.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        static const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9_])(:/[^\"'()<>&\\r\\n]*)"));
        QList<Use> uses;
        int lineNo = 0;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine());
            ++lineNo;
            // One line may name several paths; they are appended from left to right, which the
            // "two urls" sample relies on.
            auto it = re.globalMatch(line);
            while (it.hasNext()) {
                const QString path = it.next().captured(1).trimmed();
                if (path.size() <= 2 || path.contains(QLatin1Char('%')))
                    continue; // a drive root test or a template filled at run time
                uses.append({path, QStringLiteral("%1:%2").arg(file).arg(lineNo)});
            }
        }
        return uses;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(bundlePath()), qPrintable(bundlePath()));
        // Adds the bundle to the ":/" tree of this process. If either check here fails, QtTest
        // runs none of the other tests, which would find no resources.
        QVERIFY(QResource::registerResource(bundlePath()));
    }

    void extractsPathsFromEverySourceForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("c++ string") << QStringLiteral("QPixmap(\":/logo/Arvex_logo.png\");")
                                    << QStringList{":/logo/Arvex_logo.png"};
        QTest::newRow("style url with blank")
            << QStringLiteral("border-image: url(:/Connect/BG 1.png);") << QStringList{":/Connect/BG 1.png"};
        QTest::newRow("two urls") << QStringLiteral("a{image:url(:/a/b.png)} b{image:url(:/c.png)}")
                                  << QStringList{":/a/b.png", ":/c.png"};
        QTest::newRow("designer iconset") << QStringLiteral("<normaloff>:/ComBoBox/Down.png</normaloff>")
                                          << QStringList{":/ComBoBox/Down.png"};
        QTest::newRow("quoted url in form") << QStringLiteral("url(&quot;:/background/MsgBg.png&quot;)")
                                            << QStringList{":/background/MsgBg.png"};
        // In each of these three the colon follows a letter, so the look-behind refuses it and no
        // path is expected.
        QTest::newRow("not a resource")
            << QStringLiteral("QUrl(\"http://x/y\"); C:/Windows; qrc:/a.png") << QStringList{};
        QTest::newRow("template and root")
            << QStringLiteral("\":/connectPopup/icon %1.png\" endsWith(\":/\")") << QStringList{};
    }

    void extractsPathsFromEverySourceForm()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, paths);
        QTemporaryFile f;
        QVERIFY(f.open());
        f.write(text.toUtf8());
        // Closing flushes the text so that resourcePaths can read it through its own handle; the
        // file itself stays until f goes out of scope.
        f.close();
        QStringList found;
        for (const Use& u : resourcePaths(f.fileName()))
            found << u.path;
        QCOMPARE(found, paths);
    }

    void everyPathInTheSourcesResolves()
    {
        QStringList missing;
        int checked = 0;
        QDirIterator it(TestEnv::sourceDir() + QStringLiteral("/src"), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // Only the kinds of file whose notation the pattern knows are scanned.
            if (!file.endsWith(QLatin1String(".cpp")) && !file.endsWith(QLatin1String(".h")) &&
                !file.endsWith(QLatin1String(".ui")) && !file.endsWith(QLatin1String(".qss")))
                continue;
            for (const Use& u : resourcePaths(file)) {
                ++checked;
                // A path ending in a slash is a prefix to which the code adds a name later, so
                // only its folder can be checked; any other path must be a file.
                const bool ok =
                    u.path.endsWith(QLatin1Char('/')) ? QDir(u.path).exists() : QFile::exists(u.path);
                if (!ok)
                    missing << QStringLiteral("%1 (%2)").arg(u.path, u.where);
            }
        }
        // Without this, a wrong source folder would give no paths, hence no misses, and the test
        // would pass.
        QVERIFY(checked > 0);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the bundle:\n") + missing.join('\n')));
    }

    void picturesAndStyleSheetsAreReadable()
    {
        int pictures = 0;
        QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Qt's own built-in resources share the ":/" tree; they must not count towards the
            // number of pictures below.
            if (path.startsWith(QLatin1String(":/qt-project.org")))
                continue;
            if (path.endsWith(QLatin1String(".png")) || path.endsWith(QLatin1String(".ico"))) {
                // Loading the picture decodes it, so a file that is present but damaged, or whose
                // format has no reader, fails here.
                QVERIFY2(!QImage(path).isNull(), qPrintable(path));
                ++pictures;
            }
        }
        // A lower bound, so that a bundle that lost a large part of its pictures does not pass
        // merely because the rest can be read.
        QVERIFY(pictures > 200);
        for (const char* qss :
             {":/qss/comTabBarStyle.qss", ":/qss/comWidgetStyle.qss", ":/qss/comContainerWidgetStyle.qss"}) {
            QFile f(QString::fromLatin1(qss));
            QVERIFY2(f.open(QIODevice::ReadOnly), qss);
            QVERIFY(f.size() > 0);
        }
    }

    void translationIsMergedIntoTheBundle()
    {
        QTranslator tr;
        QVERIFY(tr.load(QStringLiteral(":/qm/zh_CN.qm")));
        // The translator is asked directly and never installed, so the language of the test
        // application does not change.
        QCOMPARE(tr.translate("MainWindow", "Combine"), QString::fromUtf8("组合"));
        QCOMPARE(tr.translate("ConnectionWidget", "Connect"), QString::fromUtf8("连接"));
    }

    // Two controls of one page that mean different things must not read the
    // same in Chinese.
    void distinctWordsOnOnePage_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // The words are look-up keys and must match the source texts character for character,
        // including the four leading blanks of "    Graticule" and the spelling "Gird".
        QTest::newRow("wave: layout tab and trigger mode") << "WaveSettings"
                                                           << "Form"
                                                           << "Normal";
        QTest::newRow("wave: graticule heading and its grid choice") << "WaveSettings"
                                                                     << "    Graticule"
                                                                     << "Gird";
    }
    void distinctWordsOnOnePage()
    {
        QFETCH(QString, context);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QTranslator tr;
        QVERIFY(tr.load(QStringLiteral(":/qm/zh_CN.qm")));
        const QByteArray c = context.toUtf8();
        // Trimmed because a translation may carry the indentation of its source, and blanks alone
        // would make two equal words look different.
        const QString a = tr.translate(c.constData(), first.toUtf8().constData()).trimmed();
        const QString b = tr.translate(c.constData(), second.toUtf8().constData()).trimmed();
        // A missing entry gives an empty text; without this check, one missing translation would
        // count as different from the other word.
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        QVERIFY2(a != b, qPrintable(a));
    }

    // (context, source) of every message of a .ts file; with `finished`,
    // only those with a finished, non-empty translation.
    static QSet<QString> tsMessages(const QString& path, bool finished, QString* error)
    {
        // QtTest runs only slots that return void and take no parameters, so this helper is not
        // taken for a test although it stands among them. The error text is written only on
        // failure, so the caller passes an empty string and looks at it after each call.
        QSet<QString> found;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = path + QStringLiteral(": cannot be read");
            return found;
        }
        QXmlStreamReader xml(&f);
        // Both carry over from one element to the next: a context's name comes before its
        // messages, and a message's source before its translation.
        QString context, source;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                const QString type = xml.attributes().value(QLatin1String("type")).toString();
                const bool numerus = xml.attributes().hasAttribute(QLatin1String("numerus"));
                // Plural entries hold their texts in child elements. These are not read: the "-"
                // stands for a text that is not empty, so a plural entry is judged by its type
                // alone.
                const QString text =
                    numerus ? QStringLiteral("-") : xml.readElementText(QXmlStreamReader::IncludeChildElements);
                // A finished entry has no type attribute; unfinished, vanished and obsolete ones
                // do, and do not count even when they hold a text.
                const bool done = type.isEmpty() && !text.trimmed().isEmpty();
                if (!finished || done)
                    found.insert(context + QStringLiteral(" \"") + source + QLatin1Char('"'));
            }
        }
        // A parse error also ends the loop above, so it has to be asked for here; otherwise a
        // broken file would look like a short one.
        if (xml.hasError())
            *error = path + QStringLiteral(": ") + xml.errorString();
        return found;
    }

    // Every text that lupdate finds in the sources (tr(), translatable
    // texts of the forms) has a finished Chinese entry in one of the areas'
    // translation files: a new text without one fails here.
    void everySourceTextHasATranslation()
    {
        // The environment variable wins, then the search path, then the folder where Qt 5 tools
        // may lie outside the search path.
        QString lupdate = qEnvironmentVariable("TESMOND_LUPDATE");
        if (lupdate.isEmpty())
            lupdate = QStandardPaths::findExecutable(QStringLiteral("lupdate"));
        if (lupdate.isEmpty())
            lupdate = QStandardPaths::findExecutable(QStringLiteral("lupdate"), {QStringLiteral("/usr/lib/qt5/bin")});
        QVERIFY2(!lupdate.isEmpty(), "lupdate (qttools5-dev-tools) is needed to check the translations");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // lupdate writes to a new file in a temporary folder, so the translation files of the
        // source tree stay untouched.
        const QString extracted = dir.filePath(QStringLiteral("all.ts"));
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(lupdate, {QStringLiteral("-silent"), QStringLiteral("-no-obsolete"), QStringLiteral("-locations"),
                            QStringLiteral("none"), TestEnv::sourceDir() + QStringLiteral("/src"),
                            QStringLiteral("-ts"), extracted});
        // Also false when the program could not be started, so a wrong path in the variable fails
        // here.
        QVERIFY2(run.waitForFinished(120000), "lupdate did not finish");
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, run.readAll().constData());

        QString error;
        // In a freshly extracted file every message is still unfinished, so all of them are taken,
        // whatever their state.
        const QSet<QString> needed = tsMessages(extracted, false, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(needed.size() > 50);

        const QDir i18n(TestEnv::sourceDir() + QStringLiteral("/src/resources/i18n"));
        QSet<QString> translated;
        for (const QString& name : i18n.entryList({QStringLiteral("zh_CN_*.ts")}, QDir::Files)) {
            // The areas are joined into one set: it does not matter which file holds an entry, but
            // its context must match as well as its text.
            translated += tsMessages(i18n.filePath(name), true, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        QStringList missing = (needed - translated).values();
        // A QSet has no fixed order; sorting keeps the message the same from run to run.
        missing.sort();
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("texts without a finished Chinese entry in src/resources/i18n/zh_CN_*.ts:\n") +
                            missing.join(QLatin1Char('\n'))));
    }

    // Every area's translation file: well formed, and no text left without
    // its Chinese translation.
    void everyTextIsTranslated()
    {
        const QDir dir(TestEnv::sourceDir() + QStringLiteral("/src/resources/i18n"));
        const QStringList files = dir.entryList({QStringLiteral("zh_CN_*.ts")}, QDir::Files);
        QVERIFY(!files.isEmpty());
        QStringList problems;
        for (const QString& name : files) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&f);
            QString context, source;
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == QLatin1String("name")) {
                    context = xml.readElementText();
                } else if (xml.name() == QLatin1String("source")) {
                    source = xml.readElementText();
                } else if (xml.name() == QLatin1String("translation")) {
                    const QString type = xml.attributes().value(QLatin1String("type")).toString();
                    const bool numerus = xml.attributes().hasAttribute(QLatin1String("numerus"));
                    const QString text = numerus
                                             ? QStringLiteral("-")
                                             : xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    // Unlike tsMessages, this lets an obsolete or vanished entry pass as long as
                    // it has a text.
                    if (type == QLatin1String("unfinished") || text.trimmed().isEmpty())
                        problems << QStringLiteral("%1: %2 \"%3\"").arg(name, context, source);
                }
            }
            // A malformed file is noted rather than ending the test, so the remaining files are
            // still checked.
            if (xml.hasError())
                problems << QStringLiteral("%1: %2").arg(name, xml.errorString());
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }
};

TESMOND_TEST_MAIN(TestResources)
#include "tst_resources.moc"
