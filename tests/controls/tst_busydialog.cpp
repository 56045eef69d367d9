/*
 * Checks who may take down the busy dialog, where it appears and how its animation runs, and then
 * the size and value of the progress panel. Closing by the user is refused, while hide() from the
 * owner and DialogCloser::closeAll() both succeed, even out of a modal run. Animation tests drive
 * the dialog's own timer by hand. The scale rate and the main window are global state, so the
 * tests that set them also put them back.
 */
#include "support/testenv.h"

#include "controls/busydialog.h"
#include "controls/dialogcloser.h"
#include "controls/dpiscale.h"
#include "controls/popupplacement.h"
#include "controls/progresswidget.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

// The busy dialog the user cannot close, and the conversion progress panel.
class TestBusyDialog : public QObject
{
    Q_OBJECT

private:
    // Advances the animation by one tick without waiting for the interval. QTimer::timeout takes a
    // private argument and cannot be emitted from outside, so it is invoked by name; within one
    // thread the connected slots have run when this returns.
    static void step(BusyDialog& d) { QMetaObject::invokeMethod(d.frameTimer(), "timeout"); }

private slots:
    // close() returns false when the close event is ignored. hide() sends no close event, which is
    // how the owner still gets rid of the dialog.
    void refusesUserClose()
    {
        BusyDialog dialog;
        dialog.show();
        QVERIFY(!dialog.close());
        QVERIFY(dialog.isVisible());
        dialog.hide();
        QVERIFY(dialog.isHidden());
    }

    // A cancellable panel asks its owner to stop, by its button or by
    // Escape, once; it stays up until the owner hides it. Escape never
    // hides a panel by itself.
    void cancelAsksTheOwner_data()
    {
        QTest::addColumn<bool>("cancellable");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("button") << true << false;
        QTest::newRow("escape") << true << true;
        QTest::newRow("escape, not cancellable") << false << true;
    }

    // Two presses in a row must yield one request, and a dialog set up and shown again must yield
    // one more: the spy counts 1, then 2. Without cancelling it stays at 0.
    void cancelAsksTheOwner()
    {
        QFETCH(bool, cancellable);
        QFETCH(bool, byKey);
        BusyDialog dialog;
        QSignalSpy cancel(&dialog, &BusyDialog::cancelRequested);
        dialog.setCancellable(cancellable);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // isVisible() is true only if the parents are shown as well, so this check has to follow
        // show().
        QCOMPARE(dialog.cancelButton()->isVisible(), cancellable);
        for (int i = 0; i < 2; ++i) {
            if (byKey)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        }
        QCOMPARE(cancel.size(), cancellable ? 1 : 0);
        QVERIFY(dialog.isVisible());
        // Shown again for the next work, it can be cancelled again.
        dialog.hide();
        dialog.setCancellable(cancellable);
        dialog.show();
        // The second round uses Escape in each row, so the button row also covers a change from
        // one way of cancelling to the other.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(cancel.size(), cancellable ? 2 : 0);
    }

    void lostLinkHidesShownDialog()
    {
        BusyDialog dialog;
        dialog.show();
        DialogCloser::closeAll();
        QVERIFY(dialog.isHidden());
        QVERIFY(!dialog.frameTimer()->isActive());
    }

    // exec() blocks, so the events are queued beforehand: a refused close at 20 ms, closeAll() at
    // 50 ms and the emergency exit at 5000 ms.
    void lostLinkEndsModalRun()
    {
        BusyDialog dialog;
        bool stuck = false;
        QTimer::singleShot(50, [] { DialogCloser::closeAll(); });
        // Fails the test instead of hanging it if the dialog stays open.
        QTimer::singleShot(5000, &dialog, [&] {
            // This lambda holds references to locals. The dialog as context object cancels the
            // timer when it is destroyed, so nothing runs after the test has returned.
            stuck = true;
            dialog.hide();
        });
        QTimer::singleShot(20, &dialog, [&] { QVERIFY(!dialog.close()); }); // the user tries first
        dialog.exec();
        QVERIFY(!stuck);
        QVERIFY(dialog.isHidden());
    }

    // A panel shows on the window it belongs to: its parent's, or else the
    // main window; not wherever the screen's middle is.
    void showsOnItsWindow_data()
    {
        QTest::addColumn<bool>("parented");
        QTest::addColumn<QPoint>("windowPos");
        QTest::newRow("main window up left") << false << QPoint(10, 20);
        QTest::newRow("main window down right") << false << QPoint(190, 250);
        QTest::newRow("parent window") << true << QPoint(150, 40);
    }

    void showsOnItsWindow()
    {
        QFETCH(bool, parented);
        QFETCH(QPoint, windowPos);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        // Shrinks the window to the room right of and below its position, so that it fits on a
        // small screen: at (190, 250) on a 700 x 500 area it becomes 510 x 250.
        window.resize(qMin(area.width() - windowPos.x(), 600), qMin(area.height() - windowPos.y(), 340));
        window.move(area.topLeft() + windowPos);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // With a parent the main window is cleared, so only the parent can account for the panel's
        // position.
        PopupPlacement::setMainWindow(parented ? nullptr : &window);
        // Declared after the window, the panel is destroyed first and leaves its parent before the
        // parent deletes its children.
        BusyDialog panel(parented ? &window : nullptr);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QPoint offset = panel.frameGeometry().center() - window.frameGeometry().center();
        // Centres are whole pixels, so odd and even sizes may differ by one in each direction.
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        PopupPlacement::setMainWindow(nullptr);
    }

    void animationCycles()
    {
        BusyDialog dialog;
        QCOMPARE(dialog.framePicture(), QString(":/connectPopup/icon 1.png"));
        QCOMPARE(dialog.text(), QString("Copying..."));
        step(dialog);
        QCOMPARE(dialog.framePicture(), QString(":/connectPopup/icon 2.png"));
        QStringList seen;
        // From picture 2, ten steps pass 3 to 10, then 1, and end on 2 again: ten different
        // pictures, with no eleventh.
        for (int i = 0; i < 10; ++i) {
            step(dialog);
            seen << dialog.framePicture();
        }
        QCOMPARE(dialog.framePicture(), QString(":/connectPopup/icon 2.png"));
        seen.sort();
        seen.removeDuplicates();
        QCOMPARE(seen.size(), 10);
        QVERIFY(seen.contains(":/connectPopup/icon 10.png"));
        QVERIFY(!seen.contains(":/connectPopup/icon 11.png"));
    }

    // No event loop runs here, so the timer never fires by itself and the two manual steps alone
    // bring the frame to 2.
    void timerRunsOnlyWhileShown()
    {
        BusyDialog dialog;
        QVERIFY(!dialog.frameTimer()->isActive());
        dialog.show();
        QVERIFY(dialog.frameTimer()->isActive());
        QCOMPARE(dialog.frameTimer()->interval(), 100);
        step(dialog);
        step(dialog);
        dialog.hide();
        QVERIFY(!dialog.frameTimer()->isActive());
        dialog.show();
        QCOMPARE(dialog.frame(), 2); // goes on where it stopped
        dialog.hide();
    }

    void progressFrameScales_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<QSize>("frame");
        QTest::newRow("96 dpi") << 1.0f << QSize(527, 202);
        // 527 * 1.5 = 790.5 loses its fraction and becomes 790; 202 * 1.5 is exactly 303.
        QTest::newRow("144 dpi") << 1.5f << QSize(790, 303);
    }

    void progressFrameScales()
    {
        QFETCH(float, rate);
        QFETCH(QSize, frame);
        overrideScaleRate(rate);
        ProgressWidget panel;
        // The rate is reset before the comparisons, so a failing one cannot pass it on to later
        // tests. The frame must therefore have taken its size in the constructor.
        overrideScaleRate(-1.0f);
        QCOMPARE(panel.frame()->minimumSize(), frame);
        QCOMPARE(panel.frame()->maximumSize(), frame);
    }

    void progressValue()
    {
        ProgressWidget panel;
        panel.resize(1000, 700);
        panel.show();
        QCOMPARE(panel.progressBar()->minimum(), 0);
        QCOMPARE(panel.progressBar()->maximum(), 100);
        panel.setValue(100);
        QCOMPARE(panel.value(), 100);
        QCOMPARE(panel.progressBar()->text(), QString("100%"));
        panel.setText("file.kvt");
        QCOMPARE(panel.text(), QString("file.kvt"));
        // The panel stays centred in whatever it covers.
        QCoreApplication::processEvents();
        const QRect f = panel.frame()->geometry();
        // A 527 px frame in 1000 px leaves 473 px, which cannot be halved evenly, so one pixel is
        // allowed.
        QVERIFY(qAbs(f.center().x() - panel.rect().center().x()) <= 1);
    }
};

TESMOND_TEST_MAIN(TestBusyDialog)
#include "tst_busydialog.moc"
