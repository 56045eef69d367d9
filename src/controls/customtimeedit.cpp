/*
 * Splits a number of seconds over three line edits and puts it together again when one of them
 * finishes editing. m_value is the duration last shown or entered; m_held, valid while m_holding
 * is set, is one that setTime() received during an edit. Program changes go through showTime() and
 * emit nothing, while onEditFinished() clamps the user's entry, settles which of the two values
 * wins and emits timeChanged.
 */
#include "controls/customtimeedit.h"

#include "controls/timevalidator.h"
#include "ui_customtimeedit.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <climits>

CustomTimeEdit::CustomTimeEdit(QWidget* parent)
    : QWidget(parent), m_ui(new Ui::CustomTimeEdit), m_value(0), m_maximum(3600), m_minimum(0)
{
    m_ui->setupUi(this);
    auto* sixty = new TimeValidator(0, 59, this);
    m_ui->minEdit->setValidator(sixty);
    m_ui->secEdit->setValidator(sixty);
    for (QLineEdit* edit : {m_ui->hourEdit, m_ui->minEdit, m_ui->secEdit})
        edit->installEventFilter(this);
    setTime(0);
    setMaximum(3600);
    for (QLineEdit* edit : {m_ui->hourEdit, m_ui->minEdit, m_ui->secEdit})
        connect(edit, &QLineEdit::editingFinished, this, &CustomTimeEdit::onEditFinished);
}

CustomTimeEdit::~CustomTimeEdit()
{
    delete m_ui;
}

QLineEdit* CustomTimeEdit::hourEdit() const
{
    return m_ui->hourEdit;
}

QLineEdit* CustomTimeEdit::minuteEdit() const
{
    return m_ui->minEdit;
}

QLineEdit* CustomTimeEdit::secondEdit() const
{
    return m_ui->secEdit;
}

void CustomTimeEdit::setTime(uint seconds)
{
    if (isEditing()) {
        // A later call overwrites the held duration, so only the latest can be shown when the edit
        // ends.
        m_held = seconds;
        m_holding = true;
        return;
    }
    m_holding = false;
    showTime(seconds);
}

bool CustomTimeEdit::isEditing() const
{
    const QWidget* popup = QApplication::activePopupWidget();
    for (const QLineEdit* edit : {m_ui->hourEdit, m_ui->minEdit, m_ui->secEdit}) {
        // Opening an edit's context menu takes its focus away, so a popup parented to the edit
        // counts as editing too.
        if (edit->hasFocus() || (popup && popup->parentWidget() == edit))
            return true;
    }
    return false;
}

void CustomTimeEdit::showTime(uint seconds)
{
    // 3725 seconds give 01, 02 and 05.
    m_ui->hourEdit->setText(QString::asprintf("%02u", seconds / 3600));
    m_ui->minEdit->setText(QString::asprintf("%02u", seconds / 60 % 60));
    m_ui->secEdit->setText(QString::asprintf("%02u", seconds % 60));
    m_value = seconds;
}

void CustomTimeEdit::setMaximum(uint seconds)
{
    if (seconds <= m_minimum)
        return;
    const uint hours = seconds / 3600;
    // At least two digits, and more for a large maximum: 360000 seconds are 100 hours and need
    // three.
    m_ui->hourEdit->setMaxLength(std::max(2, int(QString::number(hours).size())));
    auto* validator = new TimeValidator(0, int(std::min<uint>(hours, INT_MAX)), this);
    m_ui->hourEdit->setValidator(validator);
    delete m_hourValidator; // the edit has let go of it
    m_hourValidator = validator;
    m_maximum = seconds;
    if (m_value > m_maximum)
        showTime(m_maximum);
    m_held = std::min(m_held, m_maximum);
}

void CustomTimeEdit::setMinimum(uint seconds)
{
    m_minimum = seconds;
    if (m_value < m_minimum)
        showTime(m_minimum);
    m_held = std::max(m_held, m_minimum);
}

void CustomTimeEdit::onEditFinished()
{
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (!edit)
        return;
    const QString text = edit->text();
    const uint before = m_value;
    if (text.isEmpty()) {
        // An emptied part is no new value: all three parts are filled again and no signal goes
        // out.
        showTime(m_holding ? m_held : m_value);
        m_holding = false;
        return;
    }
    if (text.size() == 1)
        edit->setText(QLatin1Char('0') + text);

    // Summed wide: hours near the top of a large maximum must not wrap.
    const quint64 total = quint64(m_ui->hourEdit->text().toUInt()) * 3600 +
                          quint64(m_ui->minEdit->text().toUInt()) * 60 + m_ui->secEdit->text().toUInt();
    m_value = uint(std::min<quint64>(total, UINT_MAX));
    if (m_value < m_minimum) {
        m_value = m_minimum;
        showTime(m_value);
    } else if (total > m_maximum) {
        // With a maximum of 3600, 01:30:00 gives 5400 and becomes 01:00:00.
        m_value = m_maximum;
        showTime(m_value);
    }
    if (m_holding) {
        m_holding = false;
        // Compared after clamping: with 3600 as both the old value and the maximum, an entry of
        // 01:05:00 is cut back to 3600 and counts as no change.
        if (m_value == before) {
            // Nothing new from the user: the time the program set meanwhile
            // is the one to show, and it is not the user's to report.
            showTime(m_held);
            return;
        }
        // Otherwise the user's value replaces the held one.
    }
    emit timeChanged(m_value);
}

bool CustomTimeEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease &&
        (watched == m_ui->hourEdit || watched == m_ui->minEdit || watched == m_ui->secEdit)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Leaving the part ends isEditing(), so later setTime() calls are shown instead of held.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            static_cast<QWidget*>(watched)->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}
