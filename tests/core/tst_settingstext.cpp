#include "support/testenv.h"

#include "core/settingstext.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

// INI text from outside read as plain text, never as a serialized type.
class TestSettingsText : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    int files = 0;

    // A fresh file each time: QSettings' cache tells rewrites of one file
    // apart only by size and time stamp.
    QString writeFile(const QByteArray& text)
    {
        const QString path = dir.filePath(QStringLiteral("f%1.ini").arg(++files));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(text);
        return path;
    }

    // What QSettings reads from `text` under S/<key>, for the keys k0, k1...
    // A failing read (a throw) is reported as a test failure by the caller.
    static QMap<QString, QVariant> readBack(const QString& path)
    {
        QMap<QString, QVariant> values;
        QSettings s(path, QSettings::IniFormat);
        static const QRegularExpression keyRe(QStringLiteral("^S/k\\d+$"));
        const QStringList keys = s.allKeys();
        for (const QString& key : keys) {
            if (keyRe.match(key).hasMatch())
                values.insert(key.mid(2), s.value(key));
        }
        return values;
    }

    static QMap<QString, QVariant> expected(const QByteArray& text)
    {
        QMap<QString, QVariant> values;
        static const QRegularExpression keyRe(QStringLiteral("^k\\d+$"));
        const QList<SettingsText::Entry> entries = SettingsText::parse(text);
        for (const SettingsText::Entry& e : entries) {
            const QString key = QString::fromLatin1(e.key);
            if (e.section != "S" || !keyRe.match(key).hasMatch())
                continue;
            values.insert(key, e.isList ? QVariant(e.elements) : QVariant(e.elements.value(0)));
        }
        return values;
    }

    // Lines k0=... k7=... below one section, each value built from random
    // pieces: quotes, commas, escapes, line breaks, comments, blanks and
    // non-ASCII bytes. With `at`, also '@' and escapes that give it.
    static QByteArray generated(QRandomGenerator& rng, bool at)
    {
        static const QList<QByteArray> plain = {"a",   "b c", " ",   "\t",  ",",   "\"",  "\\",  "\\x",
                                                "\\x1F", "\\17", "\\t", "\\q", "=",   ";",   "\n",  "\r\n",
                                                "\\\n", "[",   "]",   "\xe9", "1",   "7",   "F",   ")"};
        static const QList<QByteArray> withAt = {"@", "@@", "\\x40", "\\100", "\\x10040", "@Variant(",
                                                 "@Rect(1 2 3 4)", "@ByteArray(z)", "@Invalid()", "0", "4"};
        QByteArray text = rng.bounded(4) == 0 ? QByteArray("\xef\xbb\xbf[S]\n") : QByteArray("[S]\n");
        for (int k = 0; k < 8; ++k) {
            text += "k" + QByteArray::number(k) + (rng.bounded(2) ? " = " : "=");
            const int pieces = int(rng.bounded(7));
            for (int p = 0; p < pieces; ++p) {
                if (at && rng.bounded(3) == 0)
                    text += withAt.at(int(rng.bounded(withAt.size())));
                else
                    text += plain.at(int(rng.bounded(plain.size())));
            }
            text += "\n";
        }
        return text;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // The scanner finds the same values QSettings does: where it saw a line
    // or an element differently, it would miss a serialized value.
    void parseAgreesWithQSettings()
    {
        QRandomGenerator rng(161);
        for (int run = 0; run < 1500; ++run) {
            const QByteArray text = generated(rng, false);
            const QMap<QString, QVariant> qt = readBack(writeFile(text));
            const QMap<QString, QVariant> ours = expected(text);
            if (qt != ours) {
                qWarning() << "text:" << text << "\nQSettings:" << qt << "\nscanner:" << ours;
                QFAIL("scanner and QSettings disagree");
            }
        }
    }

    // After plainValues, QSettings reads every element as exactly the text
    // it is, never a serialized type; any other byte is kept.
    void plainValuesReadBackAsText()
    {
        QRandomGenerator rng(1616);
        int changed = 0;
        for (int run = 0; run < 1500; ++run) {
            const QByteArray text = generated(rng, true);
            int escaped = 0;
            const QByteArray plain = SettingsText::plainValues(text, &escaped);
            changed += escaped;
            QCOMPARE(plain.size(), text.size() + escaped);
            const QMap<QString, QVariant> qt = readBack(writeFile(plain));
            for (const QVariant& v : qt)
                QVERIFY2(v.type() == QVariant::String || v.type() == QVariant::StringList, v.typeName());
            const QMap<QString, QVariant> ours = expected(text);
            if (qt != ours) {
                qWarning() << "text:" << text << "\nplain:" << plain << "\nQSettings:" << qt
                           << "\nexpected:" << ours;
                QFAIL("a value is not read back as its text");
            }
        }
        QVERIFY(changed > 500);
    }

    void hostileValues_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QVariant>("value");
        // A list claiming 0x7fffffff entries: QSettings throws on the first
        // read of any key of the section.
        const QByteArray huge = "@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)";
        QTest::newRow("variant list of 2^31 entries")
            << QByteArray("k=" + huge) << QVariant(QStringLiteral("@Variant(\0\0\0\t\x7f\xff\xff\xff)"));
        QTest::newRow("quoted") << QByteArray("k=\"" + huge + "\"")
                                << QVariant(QStringLiteral("@Variant(\0\0\0\t\x7f\xff\xff\xff)"));
        QTest::newRow("second element of a list")
            << QByteArray("k=a, " + huge)
            << QVariant(QStringList{"a", QStringLiteral("@Variant(\0\0\0\t\x7f\xff\xff\xff)")});
        QTest::newRow("escaped at sign") << QByteArray("k=\\x40Rect(1 2 3 4)") << QVariant("@Rect(1 2 3 4)");
        QTest::newRow("octal at sign") << QByteArray("k=\\100Size(1 2)") << QVariant("@Size(1 2)");
        QTest::newRow("byte array") << QByteArray("k=@ByteArray(x)") << QVariant("@ByteArray(x)");
        QTest::newRow("doubled") << QByteArray("k=@@x") << QVariant("@@x");
        QTest::newRow("at sign inside") << QByteArray("k=a@Variant(x)") << QVariant("a@Variant(x)");
    }

    void hostileValues()
    {
        QFETCH(QByteArray, line);
        QFETCH(QVariant, value);
        const QByteArray text = "[S]\nother=1\n" + line + "\n";
        const QString path = writeFile(SettingsText::plainValues(text));
        QSettings s(path, QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("S/other")), QVariant(QStringLiteral("1")));
        QCOMPARE(s.value(QStringLiteral("S/k")), value);
    }

    // What a real instrument sends goes to the mirror byte for byte.
    void ordinaryTextIsKept()
    {
        const QByteArray text = "[Setup]\r\nMode=RMS\r\nUpdateRate=500\r\n; note = \"x\"\r\n"
                                "[LEDKEY]\r\nItems=\"Urms, Irms\", P\r\nPath=C:\\\\PA\\\\x.csv\r\n";
        int escaped = -1;
        QCOMPARE(SettingsText::plainValues(text, &escaped), text);
        QCOMPARE(escaped, 0);
    }

    void readableCheck_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("readable");
        QTest::newRow("ordinary") << QByteArray("[a]\nx=1\ny=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n") << true;
        QTest::newRow("hostile list") << QByteArray("[a]\nx=1\n[b]\ny=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n")
                                      << false;
        QTest::newRow("empty") << QByteArray() << true;
    }

    void readableCheck()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, readable);
        const QString path = writeFile(text);
        QCOMPARE(SettingsText::isReadable(path), readable);
        // The check leaves nothing behind beside the file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("check")),
                 QStringList());
        QVERIFY(SettingsText::isReadable(dir.filePath(QStringLiteral("missing.ini"))));
    }
};

TESMOND_TEST_MAIN(TestSettingsText)
#include "tst_settingstext.moc"
