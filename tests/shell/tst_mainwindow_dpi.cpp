// The main window at the text scale the process runs with (the test runs
// once at 96, 120 and 144 dpi, see tests/CMakeLists.txt), with the
// program's font, style sheets and translation: the texts of its top bars,
// tool bar and side bar are whole, none of their controls cover each other
// or run past their bar, and up to 125 % the window fits the available
// area of a 1280 x 800 screen (a 40 pixel task bar taken off).

#include "support/layoutcheck.h"
#include "support/programlook.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include "controls/dpiscale.h"
#include "shell/application.h"
#include "shell/mainwindow.h"

#include <QDebug>
#include <QFrame>
#include <QResource>
#include <QScreen>
#include <QTranslator>

class TestMainWindowDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramLook::apply(&m_chinese));
        const QByteArray dpi = qgetenv("QT_FONT_DPI");
        if (!dpi.isEmpty())
            QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()), dpi.toInt());
    }

    void init() { WindowTest::begin(); }

    void cleanup()
    {
        QCoreApplication::removeTranslator(&m_chinese);
        WindowTest::end();
    }

    void topBarsWholeAndWindowFits_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::newRow("en") << false;
        QTest::newRow("zh") << true;
    }

    void topBarsWholeAndWindowFits()
    {
        QFETCH(bool, chinese);
        if (chinese)
            QCoreApplication::installTranslator(&m_chinese);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();

        QStringList faults;
        for (const char* bar : {"titleFrame", "statusBar", "horToolBar", "verToolBar"}) {
            auto* frame = w.findChild<QFrame*>(QLatin1String(bar));
            QVERIFY(frame);
            for (const QString& fault : LayoutCheck::faults(frame, &w, w.rect()) + LayoutCheck::cutTexts(frame))
                faults << QStringLiteral("%1: %2").arg(QLatin1String(bar), fault);
        }
        // The lamps of the top bar are drawn whole in the bar.
        for (const char* lamp : {"u1OverIndicator", "i3OverIndicator", "avgIndicator", "freqFilterIndicator"}) {
            auto* w2 = w.findChild<QWidget*>(QLatin1String(lamp));
            QVERIFY(w2);
            if (!w2->parentWidget()->rect().contains(w2->geometry()))
                faults << QStringLiteral("%1 outside its bar").arg(QLatin1String(lamp));
        }
        if (scaleRate() < 1.3f) {
            const QSize screen(1280, 800 - 40);
            const QSize size = w.frameGeometry().size();
            if (size.width() > screen.width() || size.height() > screen.height())
                faults << QStringLiteral("window %1x%2 larger than a 1280x800 screen leaves")
                              .arg(size.width())
                              .arg(size.height());
            // What the window needs may not exceed it either.
            const QSize least = w.minimumSize().expandedTo(w.minimumSizeHint());
            if (least.width() > screen.width() || least.height() > screen.height())
                faults << QStringLiteral("window needs %1x%2").arg(least.width()).arg(least.height());
        }
        const QString grab = qEnvironmentVariable("SETUP_GRAB");
        if (!grab.isEmpty())
            w.grab().save(QStringLiteral("%1/mainwindow-%2-%3.png")
                              .arg(grab, chinese ? QStringLiteral("zh") : QStringLiteral("en"))
                              .arg(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch())));
        faults.removeDuplicates();
        for (const QString& fault : qAsConst(faults))
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults in the top bars").arg(faults.size())));
    }

    // On a 1280 x 800 and a 1920 x 1080 screen, each with a 40 pixel task
    // bar, the window lies within the available area at every text scale:
    // its title bar buttons on it, every control of its bars seen or reached
    // by scrolling.
    void windowWithinTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("chinese");
        for (const bool chinese : {false, true}) {
            const char* lang = chinese ? " zh" : " en";
            QTest::newRow(QByteArray(QByteArray("1280x800") + lang).constData()) << QRect(0, 0, 1280, 760) << chinese;
            QTest::newRow(QByteArray(QByteArray("1920x1080") + lang).constData()) << QRect(0, 0, 1920, 1040) << chinese;
            QTest::newRow(QByteArray(QByteArray("1280x800 task bar on top") + lang).constData())
                << QRect(0, 40, 1280, 760) << chinese;
        }
    }

    void windowWithinTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(bool, chinese);
        if (chinese)
            QCoreApplication::installTranslator(&m_chinese);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        // The screen the test runs on is another size: the window is fitted
        // to the area given, as on a show on that screen.
        w.fitToArea(available);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QTRY_VERIFY2(available.contains(w.frameGeometry()),
                     qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                    .arg(w.frameGeometry().x()).arg(w.frameGeometry().y())
                                    .arg(w.frameGeometry().width()).arg(w.frameGeometry().height())));
        QStringList faults;
        for (const char* button : {"btnMin", "btnMax", "btnExit"}) {
            auto* b = w.findChild<QWidget*>(QLatin1String(button));
            QVERIFY(b);
            const QRect r(b->mapToGlobal(QPoint()), b->size());
            if (!b->isVisible() || !available.contains(r))
                faults << QStringLiteral("%1 off the screen").arg(QLatin1String(button));
        }
        const QRect shown = available.translated(-w.geometry().topLeft()) & w.rect();
        for (const char* bar : {"titleFrame", "statusBar", "horToolBar", "verToolBar"}) {
            auto* frame = w.findChild<QFrame*>(QLatin1String(bar));
            QVERIFY(frame);
            for (const QString& fault : LayoutCheck::faults(frame, &w, shown) + LayoutCheck::cutTexts(frame))
                faults << QStringLiteral("%1: %2").arg(QLatin1String(bar), fault);
        }
        faults.removeDuplicates();
        for (const QString& fault : qAsConst(faults))
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults").arg(faults.size())));
    }

private:
    QTranslator m_chinese;
};

TESMOND_TEST_MAIN(TestMainWindowDpi)
#include "tst_mainwindow_dpi.moc"
