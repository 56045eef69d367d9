#pragma once

// A user's edit of an entry field: a click into it, the old text replaced
// by typing, and the edit ended by a click elsewhere, Tab or Return.

#include <QLineEdit>
#include <QtTest>

namespace fieldedit {

// How the user ends the edit.
enum Leave
{
    ClickElsewhere,
    TabAway,
    PressReturn
};

// Clicks into the field and waits for it to take the focus; its whole text
// is then selected, so what is typed next replaces it.
inline bool clickInto(QLineEdit* edit)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    if (!QTest::qWaitFor([edit] { return edit->hasFocus(); }))
        return false;
    edit->selectAll();
    return true;
}

// Clicks into the field, erases its text and types `text` key by key.
inline bool retype(QLineEdit* edit, const QString& text)
{
    if (!clickInto(edit))
        return false;
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    return true;
}

// Ends the edit the way `how` says (a Leave) and waits for the field to
// lose the focus.
inline bool leave(QLineEdit* edit, int how, QWidget* elsewhere)
{
    switch (how) {
    case ClickElsewhere:
        QTest::mouseClick(elsewhere, Qt::LeftButton);
        break;
    case TabAway:
        QTest::keyClick(edit, Qt::Key_Tab);
        break;
    default:
        QTest::keyClick(edit, Qt::Key_Return);
        break;
    }
    return QTest::qWaitFor([edit] { return !edit->hasFocus(); });
}

} // namespace fieldedit
