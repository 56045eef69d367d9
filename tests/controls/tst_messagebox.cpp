/*
 * Checks the question and information boxes: their answers, their record of shown boxes, their
 * size and the fitting of long texts. A responder is called while a box is in its modal run and
 * clicks, presses a key or closes it, and the static call then returns 1 for Ok or 0 otherwise.
 * The long-text tests read the label inside the box, draw its text on a larger canvas to see where
 * the ink falls, and compare what is left of the text with the original. Rate, responder and
 * record are reset after each row.
 */
#include "support/testenv.h"

#include "controls/custominformationbox.h"
#include "controls/custommessagebox.h"
#include "controls/dialogcloser.h"
#include "controls/dpiscale.h"
#include "files/ftp.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextBoundaryFinder>

namespace {

// Zero-width space: it draws nothing but allows a line to end there. Taking it out of the label's
// text leaves the characters that the reader sees.
const QChar kBreak(0x200B);

// Put before and after the paths below, so that the rows can also check that the words around a
// long path survive.
const QString kLead = QStringLiteral("The disk did not answer: folders were left there in ");
const QString kCount = QStringLiteral(" (92 in all; each is named in the program's log)");

// A path of `count` folders named `name` and their number, below /tmp.
QString deepPath(const QString& name, int count)
{
    // A name of "folder" with a count of 2 gives /tmp/folder_0/folder_1. A count of zero leaves
    // /tmp.
    QString path = QStringLiteral("/tmp");
    for (int i = 0; i < count; ++i)
        path += QStringLiteral("/%1_%2").arg(name).arg(i);
    return path;
}

// Where `label`'s painting inks its text: drawn as the label draws it, but
// on a canvas larger by a border all round, without the label's clip.
QRect inkOf(const QLabel* label)
{
    const QRect contents = label->contentsRect();
    // Room on every side for ink that the label itself would cut off. Text that runs out by more
    // than this still marks the border and is noticed.
    const int border = 100;
    QImage canvas(contents.size() + QSize(2 * border, 2 * border), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&canvas);
        painter.setFont(label->font());
        painter.setPen(Qt::white);
        painter.drawText(QRect(QPoint(border, border), contents.size()),
                         int(label->alignment()) | Qt::TextWordWrap | Qt::TextDontClip, label->text());
    }
    QRect ink;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x) {
            // Any alpha counts, so the faint edge pixels of smoothed letters are included. Taking
            // off the border gives positions relative to the text area: canvas column 99 becomes
            // -1, one pixel too far left.
            if (qAlpha(line[x]) != 0)
                ink |= QRect(x - border, y - border, 1, 1);
        }
    }
    // Null when nothing was drawn. QRect::contains refuses a null rectangle, so a blank label
    // fails the caller's check as well.
    return ink;
}

} // namespace

// Every box below is answered from inside its own modal run through the
// responder seam, so nothing waits for a user.
class TestMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        // The responders capture locals of their test by reference, so none may stay installed
        // after the test has returned.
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
        // Called from within question(), which does not return until the box is answered. A check
        // that fails in here leaves just the lambda, before it has answered the box.
        AbstractMessageBox::setResponder([&](AbstractMessageBox* box) {
            seen = box;
            wasVisible = box->isVisible();
            QCOMPARE(box->title(), QStringLiteral("Warning"));
            // isVisibleTo asks whether the button would show along with the box, whatever the
            // state of the box itself.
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
        // The single button still leaves two results: a box that is rejected, as by a lost link,
        // returns 0 and not 1.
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
        // Changing the standing answer does not clear the record, so the boxes from before and
        // after the change add up.
        QCOMPARE(AbstractMessageBox::shownBoxes().size(), 3);
    }

    void headlessWithoutResponderNeverWaits()
    {
        // With no responder and no user the box answers itself with 0, the same as Cancel, and
        // says so in the log. The warning must match exactly, or the test fails.
        QTest::ignoreMessage(QtWarningMsg, "Message box \"Lost?\" answered 0: no user on this platform");
        QCOMPARE(CustomMessageBox::question("Warning", "Lost?"), 0);
        QCOMPARE(AbstractMessageBox::shownBoxes().size(), 1);
        QCOMPARE(AbstractMessageBox::shownBoxes().first().title, QStringLiteral("Warning"));
    }

    void directlyShownBoxClosesOnCloseDialog()
    {
        auto* box = new CustomInformationBox("Prompt", "text");
        QPointer<CustomInformationBox> guard(box);
        // Shown with show() there is no modal run to delete the box afterwards, so its own
        // finished signal does that.
        connect(box, &QDialog::finished, box, &QObject::deleteLater);
        box->show();
        QVERIFY(box->isVisible());
        DialogCloser::closeAll();
        QVERIFY(!box->isVisible());
        QTRY_VERIFY(guard.isNull());
    }

    void keepsItsSizeWithLongText()
    {
        // A thousand characters, but no word wider than a line. Length alone must neither make the
        // box grow nor get the text shortened.
        const QString longText = QString("word ").repeated(200);
        CustomInformationBox box("Prompt", longText);
        box.show();
        QCOMPARE(box.size(), scaleSize(QSize(500, 180), ScaleBoth));
        QVERIFY(box.findChild<QLabel*>("msgLbl")->wordWrap());
        // No word of it is too wide: it is shown as given, not shortened.
        QCOMPARE(box.findChild<QLabel*>("msgLbl")->text(), longText);
    }

    // A word wider than the box's label (a long path) is broken where the
    // line is full, after a separator first, and a text still too tall is
    // shortened in the middle of that word: at every scale (the test runs
    // at 96, 120 and 144 dpi) the box keeps its size and every word shown
    // is inside it, while text() stays the text as given.
    void longWordsStayInside_data()
    {
        QTest::addColumn<QString>("text");
        // "as given", "whole" (breaks added), "whole, broken at separators"
        // (breaks added after separators only), "shortened" or "each kept"
        // (every word of `words` still there by its ends, in order)
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("head"); // for "shortened": what it still starts with
        QTest::addColumn<QString>("tail"); // and ends with
        QTest::addColumn<QStringList>("words");

        // Shown exactly as given, or whole with breaks added.
        const auto shownAs = [](const char* name, const QString& kept, const QString& text) {
            QTest::newRow(name) << text << kept << QString() << QString() << QStringList();
        };
        // Shortened, still starting with `head` and ending with `tail`.
        const auto shortened = [](const char* name, const QString& text, const QString& head,
                                  const QString& tail) {
            QTest::newRow(name) << text << QStringLiteral("shortened") << head << tail << QStringList();
        };
        // Too tall with every long word at its whole width: each of them
        // shortened, none gone.
        const auto eachKept = [](const char* name, const QString& text, const QStringList& words) {
            QTest::newRow(name) << text << QStringLiteral("each kept") << QString() << QString() << words;
        };
        // The folder name below /tmp is 115 characters without a separator, so it cannot fit by
        // breaking between folders alone. The whole path of the next long row comes to 120 + 30 =
        // 150.
        const QString tmpdir =
            QStringLiteral("/tmp/tesmond_sandbox_of_a_build_folder_with_a_long_name_0123456789_"
                           "abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        // One visible character made of two UTF-16 units, a surrogate pair that must not be split.
        const QString smile = QStringLiteral("\U0001F600");

        shownAs("short", "as given", QStringLiteral("Connection failed!"));
        // Text layout can end a line after a slash by itself, and these folder names are short, so
        // no breaks are added.
        shownAs("path that wraps at its separators", "as given",
                kLead + deepPath(QStringLiteral("folder"), 12) + kCount);
        shownAs("150 characters", "whole",
                kLead + tmpdir + QStringLiteral("/downloads/target_folders/tree") + kCount);
        // 112 of the widest letters: a break placed by counting characters instead of measuring
        // them would let the line run out of the label.
        shownAs("wide letters", "whole",
                kLead + QStringLiteral("/tmp/") + QString("WMWMWMWM").repeated(14) + QStringLiteral("/tree") +
                    kCount);
        // Each repeat is two letters with a combining mark each, four units in all. A break in
        // front of a mark would tear it from its letter.
        shownAs("letters with marks", "whole",
                kLead + QStringLiteral("/tmp/") + QStringLiteral("e\u0301a\u0308").repeated(60) + kCount);
        // Chinese text can wrap between most characters anyway. "whole" ignores breaks, so the row
        // passes whether or not some were added.
        shownAs("Chinese path", "whole",
                QStringLiteral("磁盘没有响应：文件夹留在 /home/用户/下载的文件/测试数据_") +
                    QString("功率分析仪测量结果").repeated(8) + QStringLiteral("/tree（共 92 个）"));
        // 4 + 120 * 25 + 250 digits makes 3254 characters, far more than the box holds. The cut
        // has to fall in the middle: the first folder, the last one and the count after it must
        // all remain.
        shortened("3000 characters",
                  kLead + deepPath(QStringLiteral("folder_with_a_long_name"), 120) + kCount,
                  kLead + QStringLiteral("/tmp/folder_with_a_long_name_0/"),
                  QStringLiteral("/folder_with_a_long_name_119") + kCount);
        // 1500 pairs are 3000 units. At least one whole character must be left on either side of
        // the cut.
        shortened("3000 characters outside the BMP",
                  kLead + QStringLiteral("/tmp/") + smile.repeated(1500) + QStringLiteral("/tree") + kCount,
                  kLead + QStringLiteral("/tmp/") + smile, smile + QStringLiteral("/tree") + kCount);
        // The extra letter moves every pair by one unit, so a cut at a fixed position that happens
        // to fall between pairs in the row above would fall inside one here.
        shortened("3000 characters outside the BMP, one further on",
                  kLead + QStringLiteral("/tmp/a") + smile.repeated(1500) + QStringLiteral("/tree") + kCount,
                  kLead + QStringLiteral("/tmp/a") + smile, smile + QStringLiteral("/tree") + kCount);
        // Unlike a slash, a backslash gives the layout no place to end a line, so breaks must be
        // added, and after the separators. mid(1) drops the leading slash before the path is
        // joined to the drive.
        shownAs("Windows path", "whole, broken at separators",
                kLead + QStringLiteral("C:\\Users\\") + deepPath(QStringLiteral("folder"), 14).mid(1).replace(
                                                            QLatin1Char('/'), QLatin1Char('\\')) +
                    kCount);
        QStringList names;
        // The names share their long middle and differ at both ends, from alpha to ALPHA, so a
        // shortened name can still be told from its neighbours.
        for (const char* start : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"})
            names << QString::fromLatin1(start) + QString("_measurement_series").repeated(4) + QStringLiteral("_end") +
                         QString::fromLatin1(start).toUpper();
        // The first name occurs twice, at the end of the path and again in the list, and both
        // places have to survive.
        eachKept("three long names after a path",
                 QStringLiteral("The disk did not answer: this folder was left there: ") + tmpdir +
                     QStringLiteral("/target/") + names.at(0) + QStringLiteral("\nNot downloaded: ") +
                     names.mid(0, 3).join(QStringLiteral(", ")),
                 QStringList{tmpdir + QStringLiteral("/target/") + names.at(0)} + names.mid(0, 3));
        QStringList lines;
        QStringList paths;
        // All four paths begin with the same folder, so their starts look alike and only the order
        // of the search keeps them apart.
        for (const QString& name : names.mid(0, 4)) {
            lines << QStringLiteral("Not downloaded: ") + tmpdir + QLatin1Char('/') + name;
            paths << tmpdir + QLatin1Char('/') + name;
        }
        eachKept("four lines, each naming a path", lines.join(QLatin1Char('\n')), paths);
        const QString top = tmpdir + QStringLiteral("/target/tree");
        // Uses the text that the program itself builds for this case, so a change of its wording
        // is tried against the box as well.
        shownAs("folders left on a disk that did not answer", "whole",
                Ftp::foldersLeftText({top, top + QStringLiteral("/e00"), top + QStringLiteral("/e00/s")}));
    }
    void longWordsStayInside()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        QFETCH(QStringList, words);
        CustomInformationBox box("Prompt", text);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const auto* label = box.findChild<QLabel*>("msgLbl");
        const QString shown = label->text();
        // Compared with the original in place of the label's text, so that added breaks do not
        // count as differences.
        QString plain = shown;
        plain.remove(kBreak);

        QCOMPARE(box.text(), text);
        QCOMPARE(box.size(), scaleSize(QSize(500, 180), ScaleBoth));
        // Nothing drawn past the label's edges, and the label within the
        // box, clear of the buttons.
        const QRect ink = inkOf(label);
        QVERIFY2(label->contentsRect().contains(ink),
                 qPrintable(QStringLiteral("ink %1,%2 %3x%4 in a label of %5x%6")
                                .arg(ink.x())
                                .arg(ink.y())
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(label->contentsRect().width())
                                .arg(label->contentsRect().height())));
        QVERIFY(box.rect().contains(label->geometry()));
        QVERIFY(!label->geometry().intersects(box.confirmButton()->geometry()));
        // Only whole characters: no half of a surrogate pair, no mark cut
        // from its letter, nothing replaced.
        QVERIFY(shown.isValidUtf16());
        QVERIFY(!shown.contains(QChar::ReplacementCharacter));
        // Searches the text without breaks. A zero-width space is itself a boundary on both sides,
        // so looking in the label's text would pass a break in any position.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, plain);
        // i walks the label's text and at counts the visible units before it. In "ab", break, "cd"
        // the break is met with at = 2, the place between b and c.
        for (int i = 0, at = 0; i < shown.size(); ++i) {
            if (shown.at(i) != kBreak) {
                ++at;
                continue;
            }
            graphemes.setPosition(at);
            QVERIFY2(graphemes.isAtBoundary(),
                     qPrintable(QStringLiteral("break inside a character at %1").arg(at)));
        }
        if (kept == "as given") {
            QCOMPARE(shown, text);
        } else if (kept == "whole") {
            QCOMPARE(plain, text);
        } else if (kept == "whole, broken at separators") {
            QCOMPARE(plain, text);
            // The lines end between folders, not inside a folder's name.
            for (int i = shown.indexOf(kBreak); i >= 0; i = shown.indexOf(kBreak, i + 1))
                QVERIFY2(i > 0 && (shown.at(i - 1) == QLatin1Char('\\') || shown.at(i - 1) == QLatin1Char('/')),
                         qPrintable(shown.mid(std::max(0, i - 12), 24)));
        } else if (kept == "each kept") {
            // Every word still there by its start and its end, in its place.
            int at = 0;
            // Looks for the first and last five characters of each word, starting where the
            // previous word ended. After the path ending in ALPHA, the next "alpha" must come from
            // the list; the one inside the path is already behind.
            for (const QString& word : qAsConst(words)) {
                const int start = plain.indexOf(word.left(5), at);
                QVERIFY2(start >= 0, qPrintable(QStringLiteral("%1 gone: %2").arg(word.left(5), plain)));
                const int end = plain.indexOf(word.right(5), start);
                QVERIFY2(end >= 0, qPrintable(QStringLiteral("%1 gone: %2").arg(word.right(5), plain)));
                at = end + 5;
            }
        } else {
            // The text must really have been cut; without this, one left at full length would
            // satisfy the two checks that follow.
            QVERIFY2(plain.size() < text.size(), qPrintable(plain));
            QVERIFY2(plain.startsWith(head), qPrintable(plain.left(head.size())));
            QVERIFY2(plain.endsWith(tail), qPrintable(plain.right(tail.size())));
        }
    }

    void scaledOnHighDpi_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("button");
        QTest::addColumn<bool>("fixed");
        QTest::newRow("96 dpi") << 1.0f << QSize(500, 180) << QSize(101, 29) << false;
        // 101 * 1.5 = 151.5 and 29 * 1.5 = 43.5 lose their fractions. Above the scaling limit the
        // box is also fixed in size; at 96 dpi it is left resizable.
        QTest::newRow("144 dpi") << 1.5f << QSize(750, 270) << QSize(151, 43) << true;
    }
    void scaledOnHighDpi()
    {
        QFETCH(float, rate);
        QFETCH(QSize, box);
        QFETCH(QSize, button);
        QFETCH(bool, fixed);
        // Must be set before the box is built, since the sizes are worked out in the constructor:
        // they are compared here without showing the box.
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
