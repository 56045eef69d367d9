/*
 * Carries the contents of combo boxes and line edits across a change that would overwrite them.
 * The save functions walk the widgets below a root, block their signals and copy what they show;
 * the restore functions write the copies back and then reset the blocking. Between the two calls
 * the widgets stay silent, so each save needs its restore. A null root gives an empty list.
 */
#include "controls/languagechange.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

QList<ComboBoxState> saveComboBoxStates(QWidget* root)
{
    QList<ComboBoxState> states;
    if (!root)
        return states;
    const QList<QComboBox*> boxes = root->findChildren<QComboBox*>();
    for (QComboBox* box : boxes) {
        ComboBoxState state;
        state.comboBox = box;
        state.signalsWereBlocked = box->blockSignals(true);
        state.currentIndex = box->currentIndex();
        state.currentText = box->currentText();
        for (int i = 0; i < box->count(); ++i)
            state.items.append(box->itemText(i));
        states.append(state);
    }
    return states;
}

QList<LineEditState> saveLineEditStates(QWidget* root)
{
    QList<LineEditState> states;
    if (!root)
        return states;
    // The line edit inside an editable combo box is a descendant too, so it is saved here as well.
    const QList<QLineEdit*> edits = root->findChildren<QLineEdit*>();
    for (QLineEdit* edit : edits) {
        LineEditState state;
        state.lineEdit = edit;
        state.signalsWereBlocked = edit->blockSignals(true);
        state.text = edit->text();
        state.cursorPosition = edit->cursorPosition();
        state.selectionStart = edit->selectionStart();
        state.selectionLength = edit->selectedText().size();
        states.append(state);
    }
    return states;
}

void restoreComboBoxStates(const QList<ComboBoxState>& states)
{
    for (const ComboBoxState& state : states) {
        QComboBox* box = state.comboBox;
        if (!box)
            continue;
        box->blockSignals(true);
        // The item count is matched first, then every text is rewritten: with 3 saved items and 5
        // present, rows 4 and 3 go and rows 0 to 2 get their saved texts.
        while (box->count() > state.items.size())
            box->removeItem(box->count() - 1);
        while (box->count() < state.items.size())
            box->addItem(state.items.at(box->count()));
        for (int i = 0; i < state.items.size(); ++i)
            box->setItemText(i, state.items.at(i));
        box->setCurrentIndex(state.currentIndex);
        // Comes after the index, since choosing an item replaces the edit text with that item's.
        if (box->isEditable())
            box->setEditText(state.currentText);
        box->blockSignals(state.signalsWereBlocked);
    }
}

void restoreLineEditStates(const QList<LineEditState>& states)
{
    for (const LineEditState& state : states) {
        QLineEdit* edit = state.lineEdit;
        if (!edit)
            continue;
        // Setting the text drops the selection and moves the cursor, so both are put back
        // afterwards.
        edit->setText(state.text);
        edit->setCursorPosition(state.cursorPosition);
        if (state.selectionStart >= 0)
            edit->setSelection(state.selectionStart, state.selectionLength);
        edit->blockSignals(state.signalsWereBlocked);
    }
}
