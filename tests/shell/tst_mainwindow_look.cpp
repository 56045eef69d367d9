// The main window looks as the accepted picture of it does
// (tests/look/<dpi>/): as the program starts, before a link, in English and
// in Chinese, with the program's font, style sheets and translation. The
// test runs once at 96 and once at 144 dpi (see tests/CMakeLists.txt), on a
// 1280 x 800 screen of its own. tests/support/lookcheck.h tells how the
// pictures are compared and how a new look is accepted.
//
// The clock of the side bar is the one thing that changes on its own: it
// shows a fixed time when the picture is taken.

#include "support/lookcheck.h"
#include "support/programlook.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include "shell/mainwindow.h"

#include <QDateTime>
#include <QLabel>
#include <QScreen>
#include <QTranslator>

class TestMainWindowLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramLook::apply(&m_chinese));
        const QString unpinned = LookCheck::unpinned();
        QVERIFY2(unpinned.isEmpty(), qPrintable(unpinned));
    }

    void init() { WindowTest::begin(); }

    void cleanup()
    {
        QCoreApplication::removeTranslator(&m_chinese);
        WindowTest::end();
    }

    void windowLooksAsAccepted_data()
    {
        m_rows = 2;
        QTest::addColumn<bool>("chinese");
        QTest::newRow("en") << false;
        QTest::newRow("zh") << true;
    }

    void windowLooksAsAccepted()
    {
        QFETCH(bool, chinese);
        if (chinese)
            QCoreApplication::installTranslator(&m_chinese);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        // Set and drawn in one go: the window's clock cannot tick between.
        auto* clock = w.findChild<QLabel*>(QStringLiteral("dateTimeLbl"));
        QVERIFY(clock);
        clock->setText(MainWindow::clockText(QDateTime(QDate(2026, 12, 16), QTime(13, 0, 0))));
        const QString fault = LookCheck::compare(LookCheck::picture(&w),
                                                 QStringLiteral("mainwindow-%1").arg(chinese ? "zh" : "en"));
        ++m_rowsDone;
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Every picture in tests/look/<dpi>/ of the window is still taken.
    void noPictureOfAWindowGone()
    {
        if (m_rows == 0 || m_rowsDone != m_rows)
            QSKIP("only when every picture was taken");
        const QStringList stale = LookCheck::staleReferences({QStringLiteral("mainwindow-")});
        QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("no window shows %1").arg(stale.join(QStringLiteral(", ")))));
    }

private:
    QTranslator m_chinese;
    int m_rows = 0;
    int m_rowsDone = 0;
};

TESMOND_LOOK_TEST_MAIN(TestMainWindowLook)
#include "tst_mainwindow_look.moc"
