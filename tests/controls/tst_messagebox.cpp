#include "support/testenv.h"

#include "controls/custominformationbox.h"
#include "controls/custommessagebox.h"
#include "controls/dialogcloser.h"
#include "controls/dpiscale.h"

#include <QLabel>
#include <QPushButton>

// Every box below is answered from inside its own modal run through the
// responder seam, so nothing waits for a user.
class TestMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        AbstractMessageBox::clearResponder();
        AbstractMessageBox::clearShownBoxes();
        overrideScaleRate(-1.0f);
    }

    void question_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected");
        QTest::newRow("Ok") << "ok" << 1;
        QTest::newRow("Cancel") << "cancel" << 0;
        QTest::newRow("Escape") << "escape" << 0;
        QTest::newRow("link lost") << "closeDialog" << 0;
    }
    void question()
    {
        QFETCH(QString, how);
        QFETCH(int, expected);
        bool wasVisible = false;
        QPointer<AbstractMessageBox> seen;
        AbstractMessageBox::setResponder([&](AbstractMessageBox* box) {
            seen = box;
            wasVisible = box->isVisible();
            QCOMPARE(box->title(), QStringLiteral("Warning"));
            QVERIFY(box->cancelButton()->isVisibleTo(box));
            if (how == "ok")
                box->confirmButton()->click();
            else if (how == "cancel")
                box->cancelButton()->click();
            else if (how == "escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else
                DialogCloser::closeAll();
        });
        QCOMPARE(CustomMessageBox::question("Warning", "Are you sure?"), expected);
        QVERIFY(wasVisible);
        QVERIFY(seen.isNull()); // the box is gone after its run
        QCOMPARE(AbstractMessageBox::shownBoxes().size(), 1);
        QCOMPARE(AbstractMessageBox::shownBoxes().first().text, QStringLiteral("Are you sure?"));
        QVERIFY(AbstractMessageBox::shownBoxes().first().question);
    }

    void information_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("expected");
        QTest::newRow("Ok") << 1 << 1;
        QTest::newRow("rejected") << 0 << 0;
    }
    void information()
    {
        QFETCH(int, answer);
        QFETCH(int, expected);
        bool cancelHidden = false;
        AbstractMessageBox::setResponder([&](AbstractMessageBox* box) {
            cancelHidden = !box->cancelButton()->isVisibleTo(box);
            if (answer == 1)
                box->confirmButton()->click();
            else
                box->reject();
        });
        QCOMPARE(CustomInformationBox::information("Prompt", "Connection failed!"), expected);
        QVERIFY(cancelHidden);
        QCOMPARE(AbstractMessageBox::shownBoxes().first().title, QStringLiteral("Prompt"));
        QVERIFY(!AbstractMessageBox::shownBoxes().first().question);
    }

    void answerAllAnswersEveryBox()
    {
        AbstractMessageBox::answerAll(1);
        QCOMPARE(CustomMessageBox::question("a", "b"), 1);
        QCOMPARE(CustomInformationBox::information("c", "d"), 1);
        AbstractMessageBox::answerAll(0);
        QCOMPARE(CustomMessageBox::question("e", "f"), 0);
        QCOMPARE(AbstractMessageBox::shownBoxes().size(), 3);
    }

    void headlessWithoutResponderNeverWaits()
    {
        QTest::ignoreMessage(QtWarningMsg, "Message box \"Lost?\" answered 0: no user on this platform");
        QCOMPARE(CustomMessageBox::question("Warning", "Lost?"), 0);
        QCOMPARE(AbstractMessageBox::shownBoxes().size(), 1);
        QCOMPARE(AbstractMessageBox::shownBoxes().first().title, QStringLiteral("Warning"));
    }

    void directlyShownBoxClosesOnCloseDialog()
    {
        auto* box = new CustomInformationBox("Prompt", "text");
        QPointer<CustomInformationBox> guard(box);
        connect(box, &QDialog::finished, box, &QObject::deleteLater);
        box->show();
        QVERIFY(box->isVisible());
        DialogCloser::closeAll();
        QVERIFY(!box->isVisible());
        QTRY_VERIFY(guard.isNull());
    }

    void keepsItsSizeWithLongText()
    {
        const QString longText = QString("word ").repeated(200);
        CustomInformationBox box("Prompt", longText);
        box.show();
        QCOMPARE(box.size(), QSize(500, 180));
        QVERIFY(box.findChild<QLabel*>("msgLbl")->wordWrap());
    }

    void scaledOnHighDpi_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("button");
        QTest::addColumn<bool>("fixed");
        QTest::newRow("96 dpi") << 1.0f << QSize(500, 180) << QSize(101, 29) << false;
        QTest::newRow("144 dpi") << 1.5f << QSize(750, 270) << QSize(151, 43) << true;
    }
    void scaledOnHighDpi()
    {
        QFETCH(float, rate);
        QFETCH(QSize, box);
        QFETCH(QSize, button);
        QFETCH(bool, fixed);
        overrideScaleRate(rate);
        CustomMessageBox dialog("t", "x");
        QCOMPARE(dialog.size(), box);
        QCOMPARE(dialog.minimumSize() == dialog.maximumSize(), fixed);
        QCOMPARE(dialog.confirmButton()->size(), button);
        QCOMPARE(dialog.cancelButton()->size(), button);
    }
};

TESMOND_TEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
