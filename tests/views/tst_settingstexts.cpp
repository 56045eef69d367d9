#include "support/testenv.h"

#include "core/module.h"
#include "core/tesmond.h"
#include "shell/application.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTranslator>

// Every text of the view and integration settings pages fits its control
// with the font the program really gets here, in English and in Chinese:
// a label, radio button or check box is at least as wide as its text (with
// the indicator a button draws before it) by the control's own font.
class TestSettingsTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setFont(Application::programFont());
        QVERIFY(m_chinese.load(TestEnv::binaryDir() + QStringLiteral("/resources/qm/zh_CN.qm")));
    }

    void cleanup() { QCoreApplication::removeTranslator(&m_chinese); }

    void textsFitTheirControls_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("chinese");
        for (const char* module : {"waveModule", "trendModule", "vectorModule", "barModule", "integModule"}) {
            QTest::newRow(QByteArray(module).append(" en").constData()) << module << false;
            QTest::newRow(QByteArray(module).append(" zh").constData()) << module << true;
        }
    }

    void textsFitTheirControls()
    {
        QFETCH(QString, module);
        QFETCH(bool, chinese);
        TestEnv::clearSettings();
        Tesmond tesmond;
        Module* m = tesmond.findModule(module);
        QVERIFY(m);
        QWidget* page = m->settingsWidget();
        QVERIFY(page);
        if (chinese) {
            // The page retranslates itself on the language change.
            QCoreApplication::installTranslator(&m_chinese);
            QCoreApplication::processEvents();
        }
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));

        QStringList cut;
        int checked = 0;
        auto checkShown = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            for (QWidget* w : page->findChildren<QWidget*>()) {
                QString text;
                if (auto* label = qobject_cast<QLabel*>(w))
                    text = label->wordWrap() ? QString() : label->text();
                else if (auto* radio = qobject_cast<QRadioButton*>(w))
                    text = radio->text();
                else if (auto* box = qobject_cast<QCheckBox*>(w))
                    text = box->text();
                if (text.trimmed().isEmpty() || !w->isVisible())
                    continue;
                ++checked;
                const int needed = w->sizeHint().width();
                if (w->width() < needed)
                    cut << QStringLiteral("%1 \"%2\": %3 < %4").arg(w->objectName(), text).arg(w->width()).arg(needed);
            }
        };
        // Each tab of a tabbed page is looked at while it is shown.
        const QList<QTabWidget*> tabs = page->findChildren<QTabWidget*>() << qobject_cast<QTabWidget*>(page);
        bool anyTabs = false;
        for (QTabWidget* tab : tabs) {
            if (!tab)
                continue;
            anyTabs = true;
            for (int i = 0; i < tab->count(); ++i) {
                tab->setCurrentIndex(i);
                checkShown();
                if (qEnvironmentVariableIsSet("SETTINGS_GRAB"))
                    page->grab().save(QStringLiteral("%1/%2-%3-%4.png")
                                          .arg(qEnvironmentVariable("SETTINGS_GRAB"), module,
                                               chinese ? QStringLiteral("zh") : QStringLiteral("en"))
                                          .arg(i));
            }
        }
        if (!anyTabs)
            checkShown();
        QVERIFY(checked > 5);
        cut.removeDuplicates();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

private:
    QTranslator m_chinese;
};

TESMOND_TEST_MAIN(TestSettingsTexts)
#include "tst_settingstexts.moc"
