#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

// A form's retranslation puts back the form's own combo-box items (dropping
// lists built at run time and the selection) and fires change signals that
// would reach the instrument. A page therefore saves the states below it,
// retranslates, and restores them:
//
//     void Page::changeEvent(QEvent* event)
//     {
//         if (event->type() == QEvent::LanguageChange) {
//             const auto combos = saveComboBoxStates(this);
//             const auto edits = saveLineEditStates(this); // pages with free text
//             ui->retranslateUi(this);
//             restoreComboBoxStates(combos);
//             restoreLineEditStates(edits);
//         }
//         QWidget::changeEvent(event);
//     }
//
// Saving blocks the widgets' signals; restoring puts back the blocking state
// each one had before.

struct ComboBoxState
{
    // Guarded: a widget deleted before the restore is skipped.
    QPointer<QComboBox> comboBox;
    QStringList items;
    QString currentText;
    int currentIndex = -1;
    bool signalsWereBlocked = false;
};

struct LineEditState
{
    QPointer<QLineEdit> lineEdit;
    QString text;
    int cursorPosition = 0;
    int selectionStart = -1; // -1 without a selection
    int selectionLength = 0;
    bool signalsWereBlocked = false;
};

// Every combo box below root (all descendants), with its signals blocked.
QList<ComboBoxState> saveComboBoxStates(QWidget* root);
// Every line edit below root (all descendants), with its signals blocked.
QList<LineEditState> saveLineEditStates(QWidget* root);

void restoreComboBoxStates(const QList<ComboBoxState>& states);
void restoreLineEditStates(const QList<LineEditState>& states);
