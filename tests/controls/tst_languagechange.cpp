/*
 * Checks that a language change does not wipe what the program or the user put into a page. The
 * page saves the state of its combo boxes and line edits, lets the form write its texts again, and
 * restores the saved state. The tests send the event directly and compare items, index, text,
 * cursor and selection before and after. They also require that no signal escapes meanwhile, that
 * each widget's earlier signal blocking comes back, and that widgets deleted in between are
 * skipped.
 */
#include "support/testenv.h"

#include "controls/languagechange.h"
#include "controls/mycombobox.h"
#include "ui_languagepage.h"

// A settings page as the program builds them: a Designer form whose combo
// boxes the program refills at run time, handling the language change the
// way every page does.
class LanguagePage : public QWidget
{
public:
    LanguagePage()
    {
        ui.setupUi(this);
        // Not part of the form, so retranslateUi does not know it, but as a child of the page it
        // is found when the combo boxes are saved.
        custom = new MyComboBox(this);
        layout()->addWidget(custom);
    }

    Ui::LanguagePage ui;
    MyComboBox* custom;
    // Cleared by one test to show what happens to a line edit whose text is not saved.
    bool saveLineEdits = true;

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange) {
            // Must come before retranslateUi, which writes the form's own texts over the items by
            // index and over the line edits.
            const QList<ComboBoxState> combos = saveComboBoxStates(this);
            QList<LineEditState> edits;
            if (saveLineEdits)
                edits = saveLineEditStates(this);
            ui.retranslateUi(this);
            restoreComboBoxStates(combos);
            // With saving switched off the list is empty, and the form's text stays in the edits.
            restoreLineEditStates(edits);
        }
        QWidget::changeEvent(event);
    }
};

namespace {
// sendEvent returns after the page has handled the event, so the event can live on the stack and
// the caller can compare at once. No translator is installed: the form simply writes its source
// texts again.
void changeLanguage(QWidget* page)
{
    QEvent event(QEvent::LanguageChange);
    QApplication::sendEvent(page, &event);
}

QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}
} // namespace

class TestLanguageChange : public QObject
{
    Q_OBJECT
private slots:
    // The form has three items of its own and the box now holds eight, so an unprotected
    // retranslation would write over 1A, 2A and 3A. Index 5 counts from zero and is therefore 6A.
    void runTimeItemsAndIndexSurvive()
    {
        LanguagePage page;
        QStringList ranges;
        for (int i = 1; i <= 8; ++i)
            ranges << QStringLiteral("%1A").arg(i);
        page.ui.rangeBox->clear();
        page.ui.rangeBox->addItems(ranges);
        page.ui.rangeBox->setCurrentIndex(5);
        page.custom->setItems({"OFF", "100HZ", "500HZ"});
        page.custom->setCurrentIndex(2);
        // currentIndexChanged has an int and a QString overload in Qt 5, so the one wanted must be
        // named. The spies start after the setup, which emits as well.
        QSignalSpy rangeIndex(page.ui.rangeBox, QOverload<int>::of(&QComboBox::currentIndexChanged));
        QSignalSpy rangeText(page.ui.rangeBox, &QComboBox::currentTextChanged);
        QSignalSpy customIndex(page.custom, QOverload<int>::of(&QComboBox::currentIndexChanged));

        changeLanguage(&page);

        QCOMPARE(itemsOf(page.ui.rangeBox), ranges);
        QCOMPARE(page.ui.rangeBox->currentIndex(), 5);
        QCOMPARE(page.ui.rangeBox->currentText(), QStringLiteral("6A"));
        QCOMPARE(itemsOf(page.custom), QStringList({"OFF", "100HZ", "500HZ"}));
        QCOMPARE(page.custom->currentIndex(), 2);
        QCOMPARE(page.custom->currentText(), QStringLiteral("500HZ")); // editable: edit text put back
        QCOMPARE(rangeIndex.count(), 0);
        QCOMPARE(rangeText.count(), 0);
        QCOMPARE(customIndex.count(), 0);
        // The signals flow again afterwards.
        page.ui.rangeBox->setCurrentIndex(1);
        QCOMPARE(rangeIndex.count(), 1);
    }

    // The opposite case: one of the form's three items was removed at run time and must not come
    // back.
    void fewerItemsThanTheFormAreKept()
    {
        LanguagePage page;
        page.ui.rangeBox->removeItem(2);
        page.ui.rangeBox->setCurrentIndex(1);
        changeLanguage(&page);
        QCOMPARE(itemsOf(page.ui.rangeBox), QStringList({"Auto", "Fixed"}));
        QCOMPARE(page.ui.rangeBox->currentIndex(), 1);
    }

    // What returns is the saved text, not a new translation: the items keep the language they had
    // until the program fills the box again.
    void itemTextsOfThePreviousLanguageAreKept()
    {
        LanguagePage page;
        // As shown in the language before the change.
        page.ui.modeBox->setItemText(0, QStringLiteral("常规"));
        page.ui.modeBox->setItemText(1, QStringLiteral("谐波"));
        page.ui.modeBox->setCurrentIndex(1);
        changeLanguage(&page);
        QCOMPARE(itemsOf(page.ui.modeBox), QStringList({"常规", "谐波"}));
        QCOMPARE(page.ui.modeBox->currentIndex(), 1);
    }

    void lineEditTextCursorAndSelectionSurvive()
    {
        LanguagePage page;
        QLineEdit* edit = page.ui.scaleEdit;
        edit->setText("12.5");
        // Three characters from position 1 of "12.5" leave the cursor at 4, the end of the
        // selection.
        edit->setSelection(1, 3); // "2.5"
        QCOMPARE(edit->selectedText(), QStringLiteral("2.5"));
        const int cursor = edit->cursorPosition();
        QSignalSpy textChanged(edit, &QLineEdit::textChanged);

        changeLanguage(&page);

        QCOMPARE(edit->text(), QStringLiteral("12.5"));
        QCOMPARE(edit->selectedText(), QStringLiteral("2.5"));
        QCOMPARE(edit->selectionStart(), 1);
        QCOMPARE(edit->cursorPosition(), cursor);
        // The form sets the edit to its own text in between, which would emit textChanged if
        // signals were not blocked from the save to the restore.
        QCOMPARE(textChanged.count(), 0);
        QVERIFY(!edit->signalsBlocked());
    }

    // Without a selection selectionStart() is -1, so the cursor has to be restored from its own
    // saved position. Setting the text alone would leave it at the end, 3 instead of 1.
    void lineEditWithoutSelectionKeepsCursor()
    {
        LanguagePage page;
        QLineEdit* edit = page.ui.scaleEdit;
        edit->setText("250");
        edit->setCursorPosition(1);
        changeLanguage(&page);
        QCOMPARE(edit->text(), QStringLiteral("250"));
        QCOMPARE(edit->cursorPosition(), 1);
        QVERIFY(!edit->hasSelectedText());
    }

    void lineEditsNotSavedAreRetranslated()
    {
        LanguagePage page;
        page.saveLineEdits = false;
        page.ui.scaleEdit->setText("7");
        changeLanguage(&page);
        QCOMPARE(page.ui.scaleEdit->text(), QStringLiteral("1.0")); // the form's text again
    }

    void blockingStateIsPutBack_data()
    {
        QTest::addColumn<bool>("blockedBefore");
        QTest::newRow("was blocked") << true;
        QTest::newRow("was not blocked") << false;
    }
    void blockingStateIsPutBack()
    {
        QFETCH(bool, blockedBefore);
        LanguagePage page;
        // Unblocking every widget after the restore would pass the second row and fail the first.
        page.ui.modeBox->blockSignals(blockedBefore);
        page.ui.scaleEdit->blockSignals(blockedBefore);
        changeLanguage(&page);
        QCOMPARE(page.ui.modeBox->signalsBlocked(), blockedBefore);
        QCOMPARE(page.ui.scaleEdit->signalsBlocked(), blockedBefore);
        QCOMPARE(page.ui.rangeBox->signalsBlocked(), false);
    }

    void widgetDeletedBeforeTheRestoreIsSkipped()
    {
        LanguagePage page;
        const QList<ComboBoxState> combos = saveComboBoxStates(&page);
        const QList<LineEditState> edits = saveLineEditStates(&page);
        // The form's two combo boxes and the custom one.
        QCOMPARE(combos.size(), 3);
        // The saved states still refer to these two widgets, and the restore has to notice that
        // they are gone. The pointers in ui dangle from here on and must not be used again.
        delete page.ui.modeBox;
        delete page.ui.scaleEdit;
        restoreComboBoxStates(combos);
        restoreLineEditStates(edits);
        // The save was called by hand and nothing else ends its blocking, so the surviving box
        // shows that the restore went through the whole list.
        QVERIFY(!page.ui.rangeBox->signalsBlocked());
    }
};

TESMOND_TEST_MAIN(TestLanguageChange)
#include "tst_languagechange.moc"
