// Every page the main window shows in its pop-up looks as the accepted
// picture of it does (tests/look/<dpi>/): each tab and each page of its
// stacks, in English and in Chinese, opened from the main window the way the
// user opens it, with the program's font, style sheets and translation. The
// test runs once at 96 and once at 144 dpi (see tests/CMakeLists.txt), on a
// 1280 x 800 screen of its own, where at 144 dpi the larger pages scroll.
// tests/support/lookcheck.h tells how the pictures are compared and how a
// new look is accepted.
//
// The instrument is the simulator with its fixed settings (three elements,
// every option); the window stops asking it for data once connected, so the
// pages show one state whatever the machine's load. The one thing a page
// shows that depends on how many measured values came in (the trend's
// automatic scales) is covered in the pictures.

#include "support/lookcheck.h"
#include "support/programlook.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include "core/module.h"
#include "core/settings.h"
#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "shell/mainwindow.h"
#include "shell/menuwidget.h"
#include "simulator/instrumentsimulator.h"

#include <QAbstractButton>
#include <QDebug>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>

#include <functional>
#include <memory>

namespace {

// The fields below `page` that show values measured from the instrument's
// stream: the trend's upper and lower scales while they follow the values
// (scaling automatic, the fields disabled).
QList<QWidget*> liveFields(QWidget* page)
{
    QList<QWidget*> live;
    for (QLineEdit* field : page->findChildren<QLineEdit*>())
        if (!field->isEnabled() && (field->objectName() == QLatin1String("UpperScale") ||
                                    field->objectName() == QLatin1String("LowerScale")))
            live << field;
    return live;
}

} // namespace

class TestSetupPagesLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramLook::apply(&m_chinese));
        const QString unpinned = LookCheck::unpinned();
        QVERIFY2(unpinned.isEmpty(), qPrintable(unpinned));

        WindowTest::begin();
        // The folders the System Config page shows, the same on every machine
        // (by default they lie in the test's sandbox, below the build tree).
        Settings::setValue(QStringLiteral("system/filePath"), QStringLiteral("/home/user/Documents/PA/FileSave"));
        Settings::setValue(QStringLiteral("system/imagePath"), QStringLiteral("/home/user/Documents/PA/ImageSave"));
        m_sim = std::make_unique<InstrumentSimulator>();
        m_sim->setModel(QStringLiteral("ZUBForlin"));
        m_sim->setOptions({QStringLiteral("HA"), QStringLiteral("DA4"), QStringLiteral("EX")});
        QVERIFY(m_sim->listen());
        m_window = new MainWindow;
        QVERIFY(WindowTest::connectedShowingView(m_window, m_sim->port(), "numericBtn"));
        // The settings are in; no further packet changes what a page shows.
        m_window->worker()->dataUpdater()->setPollInterval(24 * 3600 * 1000);
    }

    void cleanupTestCase()
    {
        QCoreApplication::removeTranslator(&m_chinese);
        QVERIFY(WindowTest::closeWindow(m_window));
        m_sim.reset();
        WindowTest::end();
    }

    void cleanup()
    {
        if (QCoreApplication::removeTranslator(&m_chinese))
            QCoreApplication::processEvents();
    }

    void pagesLookAsAccepted_data();
    void pagesLookAsAccepted();
    // Every picture in tests/look/<dpi>/ of a page is still taken.
    void noPictureOfAPageGone();

private:
    QTranslator m_chinese;
    std::unique_ptr<InstrumentSimulator> m_sim;
    MainWindow* m_window = nullptr;
    QStringList m_modules;
    int m_rowsDone = 0;
    int m_rows = 0;
};

void TestSetupPagesLook::pagesLookAsAccepted_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("opener"); // the window's button; empty: the view asks
    QTest::addColumn<bool>("chinese");
    const struct
    {
        const char* module;
        const char* opener;
    } pages[] = {{"sysSettingsModule", "settingsBtn"}, {"rangeModule", "measureBtn"},
                 {"integModule", "integSettingsBtn"}, {"storeModule", "storeSettingsBtn"},
                 {"helpModule", "helpBtn"},           {"numericModule", ""},
                 {"waveModule", ""},                  {"trendModule", ""},
                 {"vectorModule", ""},                {"barModule", ""}};
    m_modules.clear();
    m_rows = 0;
    for (const auto& page : pages) {
        m_modules << QLatin1String(page.module) + QLatin1Char('-');
        for (const bool chinese : {false, true}) {
            ++m_rows;
            const QByteArray name = QByteArray(page.module) + (chinese ? " zh" : " en");
            QTest::newRow(name.constData()) << page.module << page.opener << chinese;
        }
    }
}

void TestSetupPagesLook::pagesLookAsAccepted()
{
    QFETCH(QString, module);
    QFETCH(QString, opener);
    QFETCH(bool, chinese);
    if (chinese) {
        QCoreApplication::installTranslator(&m_chinese);
        QCoreApplication::processEvents();
    }
    Module* m = m_window->worker()->findModule(module);
    QVERIFY(m);
    std::function<void()> open;
    if (!opener.isEmpty()) {
        auto* button = m_window->findChild<QAbstractButton*>(opener);
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        open = [button] { button->click(); };
    } else {
        QVERIFY(m->mainWidget());
        open = [m] { QMetaObject::invokeMethod(m->mainWidget(), "showSettingsWidget"); };
    }

    QStringList faults;
    int looked = 0;
    auto look = [&](MenuWidget* popup, QWidget* page) {
        ProgramLook::visitSubPages(page, [&](const QString& where) {
            // What showing this sub-page asks for is done before the picture.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            ++looked;
            const QString name = QStringLiteral("%1-%2-%3")
                                     .arg(module, chinese ? QStringLiteral("zh") : QStringLiteral("en"),
                                          QString(where).replace(QLatin1Char('/'), QLatin1Char('-')));
            const QString fault = LookCheck::compare(LookCheck::picture(popup, liveFields(page)), name);
            if (!fault.isEmpty())
                faults << fault;
        }, ProgramLook::Shown::ByItsMenu);
    };
    // Looked at inside the pop-up's own event loop, at its first turn, then
    // closed: however long the pictures take, nothing closes it before.
    bool shown = false;
    QTimer firstTurn;
    firstTurn.setSingleShot(true);
    connect(&firstTurn, &QTimer::timeout, this, [&] {
        MenuWidget* popup = m_window->settingsPopup();
        if (!popup || !popup->isVisible())
            return;
        QWidget* page = m->builtSettingsWidget();
        shown = QTest::qWaitForWindowExposed(popup) && page && page->window() == popup;
        // The help page's language choice shows the language of the row, as
        // after the user chose it there (the test installs the translation
        // itself; the program's choice needs the program's application).
        auto* chosen = page ? page->findChild<QAbstractButton*>(chinese ? "chineseBtn" : "englishBtn") : nullptr;
        if (chosen)
            chosen->setChecked(true);
        if (shown)
            look(popup, page);
        if (auto* english = page ? page->findChild<QAbstractButton*>("englishBtn") : nullptr)
            english->setChecked(true);
        popup->reject();
    });
    firstTurn.start(0);
    open();
    QVERIFY(shown);
    QVERIFY(!m_window->settingsPopup()->isVisible());
    QVERIFY(looked > 0);
    ++m_rowsDone;
    for (const QString& fault : qAsConst(faults))
        qWarning().noquote() << fault;
    QVERIFY2(faults.isEmpty(),
             qPrintable(QStringLiteral("%1 of %2 pictures differ from the accepted ones").arg(faults.size()).arg(looked)));
}

void TestSetupPagesLook::noPictureOfAPageGone()
{
    if (m_rows == 0 || m_rowsDone != m_rows)
        QSKIP("only when every page was looked at");
    const QStringList stale = LookCheck::staleReferences(m_modules);
    QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("no page shows %1").arg(stale.join(QStringLiteral(", ")))));
}

TESMOND_LOOK_TEST_MAIN(TestSetupPagesLook)
#include "tst_setuppages_look.moc"
