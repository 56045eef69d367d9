#pragma once

#include <QLineEdit>
#include <QVariant>

class QValidator;

// The program's single-line entry field for numbers and patterned text.
// Configured in code in one order: setValidatorType(kind), setRange(bottom,
// top), and for decimals setDigits(total, decimals). Input is checked while
// typing; when editing ends, an unparsable or out-of-range value falls back
// to the last accepted one, and decimals are rewritten in a fixed format.
class MyLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    // Validator kinds.
    enum ValidatorType
    {
        NoValidator = 0,
        IntType = 1,
        DoubleType = 2,
        RegExpType = 3
    };

    explicit MyLineEdit(QWidget* parent = nullptr);
    MyLineEdit(const QString& text, QWidget* parent = nullptr);
    ~MyLineEdit() override;

    void setValidatorType(int type);
    void setRange(const QVariant& bottom, const QVariant& top);
    void setDigits(int digits, int decimals);
    void setRegExp(const QString& pattern);

    int validatorType() const { return m_type; }
    const QValidator* ownValidator() const { return m_validator; }

    // Shows a value the program holds, as a page refilling itself from its
    // settings does. While the user edits the field (it has the focus, its
    // own menu is open, or typed text waits for the end of the edit) the
    // value is held instead: it is shown when the edit ends without a new
    // value, and dropped when the user's value is announced, since that one
    // replaces it. Hides QLineEdit::setText for callers holding this class.
    void setText(const QString& text);
    // True from the first key of an edit, or while the field has the focus
    // or its own menu, until the edit ends.
    bool isEditing() const;

signals:
    // Emitted once when an edit (ended by Return, Enter or the loss of the
    // focus) leaves the field with a new value inside its range; an entry
    // that falls back to the last accepted value is not announced. It hides
    // QLineEdit's signal of the same name, which still fires for every end.
    void editingFinished();

public slots:
    void slotEditTextFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Whether `current` is an entry inside the field's range; `rewritten`
    // gets it in the field's form.
    bool checkText(const QString& current, QString* rewritten) const;
    // True while the field's own context menu is open.
    bool ownMenuOpen() const;
    // Shows the value held during the edit, if any.
    void showHeldText();

    QValidator* m_validator;
    // Range given to a validator when it is created (0 to 0 until setRange).
    QVariant m_top;
    QVariant m_bottom;
    int m_digits;
    int m_decimals;
    // The last accepted text: the fallback of the end-of-edit check.
    QString m_text;
    int m_type;
    // Set while the check gives up the focus, so that focus loss does not
    // end the same edit twice.
    bool m_finishing;
    // Set by the user's changes to the text, cleared when the edit ends:
    // the field's own menu, which takes the focus for a moment, does not end
    // the edit, and the text typed before it is not the accepted one.
    bool m_typed = false;
    // A value the program set during the edit.
    QString m_held;
    bool m_holding = false;
};
