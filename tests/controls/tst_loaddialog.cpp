/*
 * Checks the waiting overlay: its place over the parent, its run of pictures, and the two ways it
 * ends. closeDialog is the time-out, which hides and stops the overlay but leaves it alive; finish
 * also deletes it. Tests that need pictures or translations skip themselves when the resource
 * bundle could not be registered at the start.
 */
#include "support/testenv.h"

#include "controls/custommessagebox.h"
#include "controls/iconloaddialog.h"
#include "controls/loaddialog.h"

#include <QLabel>
#include <QPushButton>
#include <QResource>
#include <QTranslator>

class TestLoadDialog : public QObject
{
    Q_OBJECT
private:
    bool m_bundle = false;

private slots:
    void initTestCase()
    {
        // registerResource returns false when the bundle file is missing; the result is kept so
        // that two tests can skip instead of fail.
        m_bundle = QResource::registerResource(TestEnv::binaryDir() + QStringLiteral("/qrc/remote.rcc"));
    }

    void coversItsParent()
    {
        QWidget window;
        window.resize(800, 600);
        auto* overlay = new LoadDialog(800, 600, &window);
        window.show();
        overlay->show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!overlay->isWindow()); // drawn inside the window
        QCOMPARE(overlay->geometry(), QRect(0, 0, 800, 600));
        QCOMPARE(overlay->iconDialog()->size(), QSize(390, 188));
        // In 800 by 600 the 390 by 188 panel starts at (205, 206), and both rectangles have their
        // centre at (399, 299) in whole pixels.
        QCOMPARE(overlay->iconDialog()->geometry().center(), overlay->rect().center());
        QVERIFY(overlay->isAnimating());
    }

    void framesRunOneToNine()
    {
        LoadDialog overlay(100, 100);
        QSignalSpy angle(&overlay, &LoadDialog::angle);
        QList<int> frames;
        // No event loop runs between the calls, so a timer cannot slip in a frame. The count
        // starts at 1 and moves on before it is reported, so 2 comes first, and 9 is followed by
        // 1.
        for (int i = 0; i < 10; ++i) {
            overlay.loadImage();
            frames << angle.last().at(0).toInt();
        }
        QCOMPARE(frames, QList<int>({2, 3, 4, 5, 6, 7, 8, 9, 1, 2}));
    }

    void firstPictureComesFromTheEventLoop()
    {
        if (!m_bundle)
            QSKIP("resource bundle not built");
        LoadDialog overlay(100, 100);
        QLabel* icon = overlay.iconDialog()->iconLabel();
        QVERIFY(icon->pixmap(Qt::ReturnByValue).isNull());
        // Retries while events are processed; the check just above shows that the constructor has
        // set no picture yet.
        QTRY_VERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());
    }

    void timeOutHidesButKeepsTheOverlay()
    {
        QWidget window;
        QPointer<LoadDialog> overlay = new LoadDialog(300, 200, &window);
        window.show();
        overlay->show();
        // Has to be announced before the call and match the message character for character; the
        // test also fails if the message never comes.
        QTest::ignoreMessage(QtDebugMsg, "Warnning, dialog timeout!");
        overlay->closeDialog();
        QVERIFY(!overlay->isVisible());
        QVERIFY(!overlay->isAnimating());
        QCOMPARE(overlay->frame(), 0);
        QCoreApplication::processEvents();
        QVERIFY(overlay); // its owner still finishes it
        overlay->finish();
        QTRY_VERIFY(overlay.isNull());
    }

    void finishStopsAndDeletes()
    {
        // Has no parent, so nothing but finish() frees it. The QPointer turns null once that has
        // happened.
        QPointer<LoadDialog> overlay = new LoadDialog(300, 200);
        overlay->show();
        overlay->finish();
        QVERIFY(!overlay->isVisible());
        QCOMPARE(overlay->frame(), 0);
        QTRY_VERIFY(overlay.isNull());
    }

    void textsAreTranslated()
    {
        if (!m_bundle)
            QSKIP("resource bundle not built");
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/qm/zh_CN.qm")));
        QCoreApplication::installTranslator(&translator);
        // Built while the translator is installed, because the texts are fetched during
        // construction. They are still there after its removal, when they are compared.
        IconLoadDialog icon;
        CustomMessageBox box("t", "x");
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(icon.textLabel()->text(), QStringLiteral("正在连接"));
        QCOMPARE(box.confirmButton()->text(), QStringLiteral("确定"));
        QCOMPARE(box.cancelButton()->text(), QStringLiteral("取消"));
    }
};

TESMOND_TEST_MAIN(TestLoadDialog)
#include "tst_loaddialog.moc"
