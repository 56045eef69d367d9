#include "support/testenv.h"
#include "support/windowtest.h"

#include "core/settings.h"
#include "shell/application.h"
#include "shell/helpwidget.h"
#include "shell/mainwindow.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QLabel>
#include <QTabWidget>
#include <QXmlStreamReader>

// The program started with Chinese saved as its language: the real start-up
// (the application object's init, which builds the main window) shows the
// window in Chinese before any page has been opened, and the help page
// still switches the whole window to English and back.
class TestStartLanguage : public QObject
{
    Q_OBJECT

    // Every translated text of the program: English source -> Chinese.
    QHash<QString, QString> m_chineseFor;
    QSet<QString> m_chinese;

    struct Shown
    {
        QStringList english; // texts that have a Chinese translation
        QStringList chinese;
    };

    // The texts of a window (labels, buttons, tabs, its title; not those of
    // its pop-ups), sorted into those still in English and those in Chinese.
    Shown shownTexts(QWidget* root) const
    {
        QStringList texts{root->windowTitle()};
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (w->window() != root->window())
                continue;
            if (auto* label = qobject_cast<QLabel*>(w))
                texts << label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                texts << button->text();
            else if (auto* tabs = qobject_cast<QTabWidget*>(w))
                for (int i = 0; i < tabs->count(); ++i)
                    texts << tabs->tabText(i);
        }
        Shown shown;
        for (const QString& text : qAsConst(texts)) {
            if (m_chinese.contains(text))
                shown.chinese << text;
            else if (m_chineseFor.contains(text))
                shown.english << text;
        }
        return shown;
    }

    static MainWindow* window() { return Application::instance()->mainWindow; }

    static QAbstractButton* button(QWidget* root, const char* name)
    {
        return root->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    // Opens the help page from the window's help button and hands it to
    // `act`; false when it did not show.
    static bool onHelpPage(const QString& title, const std::function<void(HelpWidget*)>& act)
    {
        return WindowTest::onSettingsPage<HelpWidget>(
            window(), [] { button(window(), "helpBtn")->click(); }, title, act);
    }

    Shown m_atStart;

private slots:
    void initTestCase()
    {
        QDirIterator files(TestEnv::sourceDir() + QStringLiteral("/src/resources/i18n"), {"*.ts"});
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QXmlStreamReader ts(&file);
            QString source;
            while (!ts.atEnd()) {
                if (ts.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (ts.name() == QLatin1String("source"))
                    source = ts.readElementText();
                else if (ts.name() == QLatin1String("translation")) {
                    const QString chinese = ts.readElementText();
                    if (!chinese.isEmpty() && chinese != source) {
                        m_chineseFor.insert(source, chinese);
                        m_chinese.insert(chinese);
                    }
                }
            }
            QVERIFY2(!ts.hasError(), qPrintable(file.fileName()));
        }
        QVERIFY(m_chineseFor.size() > 100);

        WindowTest::begin();
        // Written by the help page of an earlier run.
        Settings::setValue(QStringLiteral("UI/Language"), 1);
        Settings::sync();
        // The resource bundle, with the translation, is found from here.
        QVERIFY(QDir::setCurrent(TestEnv::binaryDir()));

        QVERIFY(Application::instance()->init());
        QVERIFY(window());
        // What the window shows before any event has been handled: its
        // first paint.
        m_atStart = shownTexts(window());
    }

    void cleanupTestCase()
    {
        delete window();
        WindowTest::end();
    }

    void mainWindowStartsInChinese()
    {
        QVERIFY2(m_atStart.english.isEmpty(), qPrintable(m_atStart.english.join(QStringLiteral(" | "))));
        QVERIFY2(m_atStart.chinese.size() >= 30, qPrintable(m_atStart.chinese.join(QStringLiteral(" | "))));
        QVERIFY(m_atStart.chinese.contains(QString::fromUtf8("数值")));
    }

    // The help page opens with Chinese chosen; English turns every text of
    // the window English and is kept, Chinese brings the window back.
    void helpPageSwitchesBothWays()
    {
        QVERIFY(onHelpPage(QString::fromUtf8("帮助"), [&](HelpWidget* page) {
            QVERIFY(button(page, "chineseBtn")->isChecked());
            QVERIFY(shownTexts(page).english.isEmpty());

            QTest::mouseClick(button(page, "englishBtn"), Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
            QCOMPARE(Settings::value(QStringLiteral("UI/Language")).toInt(), 0);
            QVERIFY(!Application::instance()->isTranslatorInstalled());
            const Shown english = shownTexts(window());
            QVERIFY2(english.chinese.isEmpty(), qPrintable(english.chinese.join(QStringLiteral(" | "))));
            QVERIFY(english.english.size() >= m_atStart.chinese.size());
            QVERIFY(shownTexts(page).chinese.isEmpty());
        }));
        QVERIFY(onHelpPage(QStringLiteral("Help"), [&](HelpWidget* page) {
            QVERIFY(button(page, "englishBtn")->isChecked());
            QTest::mouseClick(button(page, "chineseBtn"), Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
            QCOMPARE(Settings::value(QStringLiteral("UI/Language")).toInt(), 1);
        }));
        const Shown chinese = shownTexts(window());
        QVERIFY2(chinese.english.isEmpty(), qPrintable(chinese.english.join(QStringLiteral(" | "))));
        // The help page, kept in the window now, adds its own.
        QVERIFY(chinese.chinese.size() >= m_atStart.chinese.size());
    }
};

int main(int argc, char** argv)
{
    TestEnv::prepare(argc, argv);
    Application app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("PA"));
    QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));
    TestStartLanguage tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_startlanguage.moc"
