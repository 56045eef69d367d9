#include "support/testenv.h"

#include <QDirIterator>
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

    struct Use
    {
        QString path;
        QString where;
    };

    // Resource paths written in a source text: in C++ strings, in style
    // sheets (url(...)) and in Designer forms (<normaloff>, <pixmap>).
    static QList<Use> resourcePaths(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        static const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9_])(:/[^\"'()<>&\\r\\n]*)"));
        QList<Use> uses;
        int lineNo = 0;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine());
            ++lineNo;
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
            if (!file.endsWith(QLatin1String(".cpp")) && !file.endsWith(QLatin1String(".h")) &&
                !file.endsWith(QLatin1String(".ui")) && !file.endsWith(QLatin1String(".qss")))
                continue;
            for (const Use& u : resourcePaths(file)) {
                ++checked;
                const bool ok =
                    u.path.endsWith(QLatin1Char('/')) ? QDir(u.path).exists() : QFile::exists(u.path);
                if (!ok)
                    missing << QStringLiteral("%1 (%2)").arg(u.path, u.where);
            }
        }
        QVERIFY(checked > 0);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the bundle:\n") + missing.join('\n')));
    }

    void picturesAndStyleSheetsAreReadable()
    {
        int pictures = 0;
        QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(QLatin1String(":/qt-project.org")))
                continue;
            if (path.endsWith(QLatin1String(".png")) || path.endsWith(QLatin1String(".ico"))) {
                QVERIFY2(!QImage(path).isNull(), qPrintable(path));
                ++pictures;
            }
        }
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
        QCOMPARE(tr.translate("MainWindow", "Combine"), QString::fromUtf8("组合"));
        QCOMPARE(tr.translate("ConnectionWidget", "Connect"), QString::fromUtf8("连接"));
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
                    if (type == QLatin1String("unfinished") || text.trimmed().isEmpty())
                        problems << QStringLiteral("%1: %2 \"%3\"").arg(name, context, source);
                }
            }
            if (xml.hasError())
                problems << QStringLiteral("%1: %2").arg(name, xml.errorString());
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }
};

TESMOND_TEST_MAIN(TestResources)
#include "tst_resources.moc"
