#include "controls/mylineedit.h"

#include "controls/doublevalidator.h"
#include "controls/intvalidator.h"

#include <QApplication>
#include <QDebug>
#include <QHelpEvent>
#include <QRegExpValidator>
#include <QTimer>
#include <QToolTip>

#include <cmath>

namespace {
const double kEpsilon = 1e-16;
}

MyLineEdit::MyLineEdit(QWidget* parent) : MyLineEdit(QString(), parent) {}

MyLineEdit::MyLineEdit(const QString& text, QWidget* parent)
    : QLineEdit(text, parent), m_validator(nullptr), m_top(0.0), m_bottom(0.0), m_digits(0), m_decimals(0),
      m_type(NoValidator), m_finishing(false)
{
    connect(this, &QLineEdit::editingFinished, this, &MyLineEdit::slotEditTextFinished);
    connect(this, &QLineEdit::textEdited, this, [this] { m_typed = true; });
    installEventFilter(this);
}

MyLineEdit::~MyLineEdit()
{
    delete m_validator;
}

void MyLineEdit::setValidatorType(int type)
{
    if (m_validator) {
        qDebug() << "m_validator is not null!";
        return;
    }
    switch (type) {
    case IntType:
        m_type = IntType;
        m_validator = new IntValidator(m_bottom.toInt(), m_top.toInt(), nullptr);
        break;
    case DoubleType:
        m_type = DoubleType;
        m_validator = new DoubleValidator(m_bottom.toDouble(), m_top.toDouble(), m_decimals, nullptr);
        break;
    case RegExpType:
        m_type = RegExpType;
        m_validator = new QRegExpValidator(nullptr);
        break;
    default:
        m_type = NoValidator;
        break;
    }
}

void MyLineEdit::setRange(const QVariant& bottom, const QVariant& top)
{
    bool empty = false;
    if (m_type == IntType) {
        auto* validator = static_cast<IntValidator*>(m_validator);
        validator->setTop(top.toInt());
        validator->setBottom(bottom.toInt());
        empty = validator->top() == validator->bottom();
    } else if (m_type == DoubleType) {
        auto* validator = static_cast<DoubleValidator*>(m_validator);
        validator->setTop(top.toDouble());
        validator->setBottom(bottom.toDouble());
        empty = std::fabs(validator->top() - validator->bottom()) <= kEpsilon;
    } else {
        return;
    }
    if (!empty) {
        setValidator(m_validator);
        return;
    }
    // An empty range leaves the field without a check; a new kind may be
    // chosen afterwards.
    delete m_validator;
    m_validator = nullptr;
    m_type = NoValidator;
}

void MyLineEdit::setDigits(int digits, int decimals)
{
    if (m_type != DoubleType)
        return;
    m_digits = digits;
    m_decimals = decimals;
    auto* validator = static_cast<DoubleValidator*>(m_validator);
    validator->setTotalDigits(digits);
    validator->setDecimals(decimals);
}

void MyLineEdit::setRegExp(const QString& pattern)
{
    if (m_validator) {
        qDebug() << "m_validator is not null!";
    } else {
        m_type = RegExpType;
        m_validator = new QRegExpValidator(nullptr);
    }
    auto* validator = qobject_cast<QRegExpValidator*>(m_validator);
    if (!pattern.isEmpty() && validator) {
        validator->setRegExp(QRegExp(pattern, Qt::CaseSensitive, QRegExp::RegExp));
        setValidator(validator);
    }
}

bool MyLineEdit::checkText(const QString& current, QString* rewritten) const
{
    *rewritten = current;
    if (m_type == DoubleType) {
        const auto* validator = static_cast<const DoubleValidator*>(m_validator);
        bool ok = false;
        const double value = current.toDouble(&ok);
        // The bounds themselves are accepted, as they are while typing: a
        // tolerance of 1e-16 is below a double's resolution at these
        // magnitudes, so a strict test would turn the bounds away.
        if (!ok || !(value >= validator->bottom() - kEpsilon && value <= validator->top() + kEpsilon))
            return false;
        *rewritten = m_digits < 15 ? QString::number(value, 'f', m_decimals) : QString::number(value, 'e', 4);
        return true;
    }
    if (m_type == IntType) {
        const auto* validator = static_cast<const IntValidator*>(m_validator);
        bool ok = false;
        const int value = current.toInt(&ok, 10);
        if (!ok || value < validator->bottom() || value > validator->top())
            return false;
        *rewritten = QString::number(value);
        return true;
    }
    if (m_type == RegExpType) {
        // A pattern the text only begins to match is no entry yet, and an
        // emptied field is none at all: the pattern lets it be empty only so
        // that a new number can be typed.
        QString probe = current;
        int pos = probe.size();
        return !current.isEmpty() &&
               (!m_validator || m_validator->validate(probe, pos) == QValidator::Acceptable);
    }
    return true;
}

void MyLineEdit::setText(const QString& text)
{
    if (isEditing()) {
        m_held = text;
        m_holding = true;
        return;
    }
    m_holding = false;
    QLineEdit::setText(text);
    m_text = text;
}

bool MyLineEdit::isEditing() const
{
    return !m_finishing && (m_typed || hasFocus() || ownMenuOpen());
}

bool MyLineEdit::ownMenuOpen() const
{
    const QWidget* popup = QApplication::activePopupWidget();
    return popup && popup->parentWidget() == this;
}

void MyLineEdit::showHeldText()
{
    if (!m_holding)
        return;
    m_holding = false;
    QLineEdit::setText(m_held);
    m_text = m_held;
}

void MyLineEdit::slotEditTextFinished()
{
    if (m_finishing)
        return;
    m_typed = false;
    const QString current = text();
    if (current == m_text) {
        // Nothing new from the user: what the program set meanwhile shows,
        // and Return gives the focus up as it does after a new value.
        m_finishing = true;
        clearFocus();
        showHeldText();
        m_finishing = false;
        return;
    }

    // A refused entry gives way to exactly what the field showed when the
    // edit began; an accepted one is rewritten in the field's form. Only a
    // new value is announced: one that merely rewrites the old text changes
    // nothing.
    const QString before = m_text;
    QString result;
    const bool kept = checkText(current, &result);
    QString oldValue;
    const bool changed = kept && result != before && !(checkText(before, &oldValue) && oldValue == result);
    if (!kept)
        result = before;
    m_text = result;
    if (current != result)
        QLineEdit::setText(result);

    // Giving up the focus runs the focus-loss path, which must find the
    // edit already finished.
    m_finishing = true;
    clearFocus();
    if (changed)
        m_holding = false; // the user's value replaces the held one
    else
        showHeldText(); // a refused entry gives way to the latest value
    m_finishing = false;
    if (changed) {
        emit editingFinished();
        // A listener may show the value in its own form: that text is the
        // accepted one now, not an edit still to be checked.
        m_text = text();
    }
}

bool MyLineEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::ToolTip) {
        // The whole text, which a narrow field may cut off; a tooltip set
        // with setToolTip still takes its place in the normal handling.
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
    }
    return QLineEdit::eventFilter(watched, event);
}

void MyLineEdit::focusInEvent(QFocusEvent* event)
{
    // Focus handed back by the field's own menu in the middle of an edit
    // resumes it (any other loss of the focus has ended it): the typed text
    // is not the accepted one yet, and the caret stays where the user left
    // it.
    if (!m_typed) {
        // Select once the click that brought the focus has been handled.
        QTimer::singleShot(1, this, &QLineEdit::selectAll);
        m_text = text();
    }
    QLineEdit::focusInEvent(event);
}

void MyLineEdit::focusOutEvent(QFocusEvent* event)
{
    // Leaving the field ends the edit exactly as Return does, whatever the
    // validator thinks of the text: the check runs before anyone hears of
    // it, so a listener only ever reads a value inside the range. The
    // field's own context menu takes the focus for a moment only.
    if (!(event->reason() == Qt::PopupFocusReason && ownMenuOpen()))
        slotEditTextFinished();
    QLineEdit::focusOutEvent(event);
}
