// Every page the main window shows in its pop-up can be used at the text
// scale the process runs with (the tests run once at 96, 120 and 144 dpi,
// see tests/CMakeLists.txt): in the program's pop-up frame, with its font,
// style sheets and translation, filled from a three-element instrument with
// every option, in English and in Chinese, no two controls lie over each
// other and each one can be seen inside the pop-up, or scrolled to, and the
// pop-up lies within the screen's available area.

#include "support/layoutcheck.h"
#include "support/liveinstrument.h"
#include "support/programlook.h"
#include "support/screenarea.h"
#include "support/testenv.h"

#include "controls/dpiscale.h"
#include "controls/popupplacement.h"
#include "core/module.h"
#include "core/tesmond.h"
#include "shell/application.h"
#include "shell/menuwidget.h"
#include "simulator/instrumentsimulator.h"

#include <QDebug>
#include <QDir>
#include <QResource>
#include <QScopeGuard>
#include <QScreen>
#include <QFrame>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTranslator>

#include <memory>

class TestSetupPagesDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramLook::apply(&m_chinese));
        m_live = std::make_unique<LiveInstrument>();
        QVERIFY(m_live->listening());
        m_live->sim()->setOptions({QStringLiteral("HA"), QStringLiteral("DA4"), QStringLiteral("EX")});
        // The process's text scale is the one its test entry set.
        const QByteArray dpi = qgetenv("QT_FONT_DPI");
        if (!dpi.isEmpty())
            QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()), dpi.toInt());
        qInfo("logical dpi %.0f, scale %.2f", QGuiApplication::primaryScreen()->logicalDotsPerInch(),
              double(scaleRate()));
    }

    void cleanupTestCase()
    {
        QCoreApplication::removeTranslator(&m_chinese);
        m_live.reset();
    }

    void cleanup()
    {
        if (QCoreApplication::removeTranslator(&m_chinese))
            QCoreApplication::processEvents();
    }

    void controlsApartAndReachable_data();
    void controlsApartAndReachable();
    void tabRestsOnlyOnSeenControls_data() { controlsApartAndReachable_data(); }
    void tabRestsOnlyOnSeenControls();
    void naturalSizeWhereTheScreenHasRoom_data();
    void naturalSizeWhereTheScreenHasRoom();

private:
    // The settings page of `module` of a linked Forlin, in the row's language.
    void settingsPage(const QString& module, bool chinese, QWidget** page)
    {
        if (!m_live->tesmond()->isLinked()) {
            m_live->sim()->setModel(QStringLiteral("ZUBForlin"));
            QVERIFY(m_live->connect(4));
        }
        if (chinese) {
            QCoreApplication::installTranslator(&m_chinese);
            QCoreApplication::processEvents();
        }
        Module* m = m_live->tesmond()->findModule(module);
        QVERIFY(m);
        *page = m->settingsWidget();
    }

    QTranslator m_chinese;
    std::unique_ptr<LiveInstrument> m_live;
};

void TestSetupPagesDpi::controlsApartAndReachable_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<bool>("chinese");
    // The setup pages behind the settings buttons, the help page and the
    // views' settings pages: all that the pop-up shows.
    for (const char* module : {"sysSettingsModule", "rangeModule", "integModule", "storeModule", "helpModule",
                               "numericModule", "waveModule", "trendModule", "vectorModule", "barModule"}) {
        for (const bool chinese : {false, true}) {
            const QByteArray name = QByteArray(module) + (chinese ? " zh" : " en");
            QTest::newRow(name.constData()) << module << chinese;
        }
    }
}

void TestSetupPagesDpi::controlsApartAndReachable()
{
    QFETCH(QString, module);
    QFETCH(bool, chinese);
    QWidget* page = nullptr;
    settingsPage(module, chinese, &page);
    QVERIFY(page);
    // Shown as the main window shows a settings page.
    MenuWidget popup;
    popup.setTitleText(page->windowTitle());
    popup.setWidget(page);
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    QVERIFY(m_live->waitForFrames(2));

    QStringList faults;
    int looked = 0;
    auto check = [&](const QString& where) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        ++looked;
        for (const QString& fault : LayoutCheck::faults(page, &popup))
            faults << QStringLiteral("%1: %2").arg(where, fault);
        // The pop-up itself lies within the screen's available area (what
        // it cannot hold scrolls inside it).
        const QRect area = PopupPlacement::availableArea(&popup);
        const QRect frame = popup.frameGeometry();
        if (!area.contains(frame))
            faults << QStringLiteral("%1: pop-up at %2,%3 %4x%5 outside the area %6,%7 %8x%9")
                          .arg(where).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                          .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
        const QString grab = qEnvironmentVariable("SETUP_GRAB");
        if (!grab.isEmpty())
            popup.grab().save(QStringLiteral("%1/%2-%3-%4-%5.png")
                                  .arg(grab, module, chinese ? QStringLiteral("zh") : QStringLiteral("en"))
                                  .arg(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()))
                                  .arg(QString(where).replace(QLatin1Char('/'), QLatin1Char('-'))));
    };
    ProgramLook::visitSubPages(page, check);
    popup.removeWidget(page);
    page->setParent(nullptr);
    page->hide();
    QVERIFY(looked > 0);
    faults.removeDuplicates();
    for (const QString& fault : qAsConst(faults))
        qWarning().noquote() << fault;
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 controls cut, out of reach or overlapping")
                                              .arg(faults.size())));
}

// Tab walks the page's controls only: it never rests on a widget that shows
// nothing of its own (the frame's scroll area, its viewport, a bare panel)
// nor on one that lies out of the pop-up's view; where the page scrolls, the
// control Tab reaches is scrolled into view.
void TestSetupPagesDpi::tabRestsOnlyOnSeenControls()
{
    QFETCH(QString, module);
    QFETCH(bool, chinese);
    QWidget* page = nullptr;
    settingsPage(module, chinese, &page);
    QVERIFY(page);
    MenuWidget popup;
    popup.setTitleText(page->windowTitle());
    popup.setWidget(page);
    popup.show();
    popup.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&popup));
    QScrollArea* area = popup.scrollArea();
    QWidget* port = area->viewport();

    QStringList faults;
    auto walk = [&](const QString& where) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        popup.setFocus(Qt::OtherFocusReason);
        page->setFocus(Qt::TabFocusReason);
        // Round the whole chain once, and a little more.
        int stops = 0;
        for (QWidget* w : popup.findChildren<QWidget*>())
            stops += (w->focusPolicy() & Qt::TabFocus) ? 1 : 0;
        for (int i = 0; i < stops + 3; ++i) {
            QWidget* focused = popup.focusWidget();
            if (!focused)
                break;
            QTest::keyClick(focused, Qt::Key_Tab);
            QCoreApplication::processEvents();
            QWidget* w = popup.focusWidget();
            if (!w)
                continue;
            const QString name = QStringLiteral("%1: Tab rests on %2").arg(where, LayoutCheck::nameOf(w));
            const QMetaObject* type = w->metaObject();
            if (w == area || w == port || w == &popup || w == popup.contentFrame() ||
                (w != page && (type == &QWidget::staticMetaObject || type == &QFrame::staticMetaObject))) {
                faults << name + QStringLiteral(", which shows nothing of its own");
                continue;
            }
            if (!w->isVisible()) {
                faults << name + QStringLiteral(", which is hidden");
                continue;
            }
            // Seen through the nearest scroll area that holds it.
            QWidget* view = nullptr;
            for (QWidget* p = w->parentWidget(); p && !view; p = p->parentWidget()) {
                auto* holder = qobject_cast<QAbstractScrollArea*>(p->parentWidget());
                if (holder && holder->viewport() == p)
                    view = p;
            }
            if (view) {
                const QRect seen = LayoutCheck::rectIn(view, &popup) & LayoutCheck::rectIn(port, &popup);
                const QRect r = LayoutCheck::rectIn(w, &popup);
                // Seen: at least half of it across and down, or all the
                // view shows where it is larger.
                const QRect part = seen & r;
                if (part.width() * 2 < qMin(r.width(), seen.width() * 2) ||
                    part.height() * 2 < qMin(r.height(), seen.height() * 2))
                    faults << name + QStringLiteral(" at (%1,%2 %3x%4), out of the view (%5,%6 %7x%8)")
                                         .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                         .arg(seen.x()).arg(seen.y()).arg(seen.width()).arg(seen.height());
            }
        }
    };
    ProgramLook::visitSubPages(page, walk);
    popup.removeWidget(page);
    page->setParent(nullptr);
    page->hide();
    faults.removeDuplicates();
    for (const QString& fault : qAsConst(faults))
        qWarning().noquote() << fault;
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 Tab stops the user cannot see").arg(faults.size())));
}

// On a screen with room for it, a pop-up shows its page at the page's whole
// preferred size, each tab's rows as their layouts want them (none squeezed);
// where the screen has no room for that, the pop-up lies within its
// available area and what it cannot hold scrolls. At 100 % a 1024 x 768
// screen (a 40 pixel panel taken off) has room for the system settings.
void TestSetupPagesDpi::naturalSizeWhereTheScreenHasRoom_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<bool>("roomAt100");
    for (const char* module : {"sysSettingsModule", "rangeModule"}) {
        QTest::addRow("%s 1024x768", module) << module << QRect(0, 0, 1024, 768) << true;
        QTest::addRow("%s 1280x800", module) << module << QRect(0, 0, 1280, 800) << true;
    }
}

void TestSetupPagesDpi::naturalSizeWhereTheScreenHasRoom()
{
    QFETCH(QString, module);
    QFETCH(QRect, screen);
    QFETCH(bool, roomAt100);
    const ScreenArea area(screen, screen.adjusted(0, 0, 0, -40));
    QVERIFY(area.applied());
    QWidget* page = nullptr;
    settingsPage(module, false, &page);
    QVERIFY(page);
    MenuWidget popup;
    popup.setTitleText(page->windowTitle());
    popup.setWidget(page);
    // The page goes back to its module however the test ends.
    const auto giveBack = qScopeGuard([&] {
        popup.removeWidget(page);
        page->setParent(nullptr);
        page->hide();
    });
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    const QRect available = PopupPlacement::availableArea(&popup);
    const QSize preferred = page->sizeHint().expandedTo(page->minimumSizeHint()).expandedTo(page->minimumSize());
    const QSize around = popup.size() - popup.scrollArea()->size();
    const bool room = available.width() >= preferred.width() + around.width() &&
                      available.height() >= preferred.height() + around.height();
    const QString what = QStringLiteral("pop-up %1x%2, page %3x%4, preferred %5x%6, area %7x%8")
                             .arg(popup.width()).arg(popup.height()).arg(page->width()).arg(page->height())
                             .arg(preferred.width()).arg(preferred.height())
                             .arg(available.width()).arg(available.height());
    qInfo().noquote() << what;
    if (roomAt100 && scaleRate() == 1.0f)
        QVERIFY2(room, qPrintable(what));
    QTRY_VERIFY2(available.contains(popup.frameGeometry()), qPrintable(what));
    if (room) {
        QCOMPARE(page->size(), preferred);
        QCOMPARE(popup.scrollArea()->viewport()->size(), preferred);
        // Every tab at least as high as its rows want.
        if (auto* tabs = qobject_cast<QTabWidget*>(page)) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QWidget* tab = tabs->widget(i);
                QVERIFY2(tab->height() >= tab->sizeHint().height(),
                         qPrintable(QStringLiteral("%1 %2 high for rows of %3")
                                        .arg(tab->objectName()).arg(tab->height()).arg(tab->sizeHint().height())));
            }
            tabs->setCurrentIndex(0);
        }
    }
}

TESMOND_TEST_MAIN(TestSetupPagesDpi)
#include "tst_setuppages_dpi.moc"
