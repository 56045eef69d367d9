/*
 * Shows the analog output channels as rows of boxes and fields and turns user actions into
 * "row:value" texts. An action slot finds its row from the sending control and calls the worker,
 * except for the range mode, which goes through the page's own property. Values come back through
 * the property setters, which update the controls of one row. A full refill reads the worker's
 * channels and is tied to its initialized signal by setWorker. Range modes are kept untranslated
 * beside the boxes, so the texts can be rebuilt in another language.
 */
#include "setup/system/dawidget.h"

#include "controls/dpiscale.h"
#include "controls/languagechange.h"
#include "controls/mycombobox.h"
#include "controls/mylineedit.h"
#include "controls/shownrefresh.h"
#include "controls/textfit.h"
#include "setup/system/da.h"

#include "ui_dawidget.h"

#include <QEvent>

namespace {

// "index:value" with the channel in range; false otherwise.
bool splitRow(const QString& value, int* row, QString* part)
{
    // "11:P" gives row 11 and part "P". Both outputs stay untouched when the text is refused.
    const QStringList parts = value.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return false;
    bool ok = false;
    const int r = parts.at(0).toInt(&ok);
    if (!ok || r < 0 || r >= DaWidget::RowCount)
        return false;
    *row = r;
    *part = parts.at(1);
    return true;
}

QString rowPrefix(int row)
{
    return QStringLiteral("%1:").arg(row);
}

// Serves both as the function name for no output and as the text of the limit fields in fixed
// mode.
const QString kDashes = QStringLiteral("----");

// The range modes as the worker names them; the boxes show them translated.
const char* const kRangeModes[] = {QT_TRANSLATE_NOOP("DaWidget", "Fixed"),
                                   QT_TRANSLATE_NOOP("DaWidget", "Manual"),
                                   QT_TRANSLATE_NOOP("DaWidget", "Comparator")};

} // namespace

DaWidget::DaWidget(QWidget* parent) : QWidget(parent), ui(new Ui::DaWidget)
{
    ui->setupUi(this);
    m_shownRefresh = new ShownRefresh(this, [this] { initWidgetsFromWorker(); });
    for (int row = 0; row < RowCount; ++row) {
        // Two digits with a leading zero, so row 7 looks for "func07", "elem07" and so on. The
        // form must have every one of these names with the right class: findChild returns null
        // otherwise, and the loops below use the pointers unchecked. List positions equal channel
        // indexes.
        const QString n = QStringLiteral("%1").arg(row, 2, 10, QLatin1Char('0'));
        m_funcBoxes << findChild<MyComboBox*>(QStringLiteral("func") + n);
        m_eleBoxes << findChild<MyComboBox*>(QStringLiteral("elem") + n);
        m_rangeModeBoxes << findChild<MyComboBox*>(QStringLiteral("rangeMode") + n);
        m_maxEdits << findChild<MyLineEdit*>(QStringLiteral("daMax") + n);
        m_minEdits << findChild<MyLineEdit*>(QStringLiteral("daMin") + n);
    }
    for (MyLineEdit* edit : m_maxEdits + m_minEdits) {
        edit->setValidatorType(MyLineEdit::DoubleType);
        // The bounds have three decimals in the mantissa, so Da::limitText shows them without
        // rounding.
        edit->setRange(-9.999e12, 9.999e12);
        edit->setDigits(16, 3);
    }
    for (QWidget* w : {ui->widget, ui->widgetF262, ui->widget_2, static_cast<QWidget*>(ui->label)})
        adjustWidgetSize(w, ScaleHeight);
    // The row of the preset buttons keeps the form's fixed sizes: scaled
    // with the font.
    for (QWidget* w : {static_cast<QWidget*>(ui->label_26), static_cast<QWidget*>(ui->norBtn),
                       static_cast<QWidget*>(ui->integBtn)})
        adjustWidgetSize(w, ScaleBoth);

    fitTextWidths(this);

    for (int row = 0; row < RowCount; ++row) {
        // textActivated is raised by a user's choice and not by setCurrentText, so filling the
        // boxes from the worker does not call these slots.
        connect(m_funcBoxes.at(row), &QComboBox::textActivated, this, &DaWidget::onFuncChanged);
        connect(m_eleBoxes.at(row), &QComboBox::textActivated, this, &DaWidget::onEleChanged);
        connect(m_rangeModeBoxes.at(row), &QComboBox::textActivated, this, &DaWidget::onRangeModeChanged);
        // The field's own signal: once per new value in the range, after its check.
        connect(m_maxEdits.at(row), &MyLineEdit::editingFinished, this, &DaWidget::onMaxValueChanged);
        connect(m_minEdits.at(row), &MyLineEdit::editingFinished, this, &DaWidget::onMinValueChanged);
    }
}

DaWidget::~DaWidget()
{
    // The ui object only holds pointers. The controls themselves are children of this widget and
    // are destroyed by QWidget.
    delete ui;
}

QStringList DaWidget::rangeModeTexts()
{
    // The position in the list is the mode number that the worker uses: 0, 1 or 2.
    QStringList texts;
    for (const char* mode : kRangeModes)
        texts << QLatin1String(mode);
    return texts;
}

QStringList DaWidget::shownRangeModeTexts()
{
    QStringList texts;
    // Translated on every call, so the texts follow the language installed at that moment.
    for (const char* mode : kRangeModes)
        texts << tr(mode);
    return texts;
}

QString DaWidget::shownRangeMode(const QString& mode)
{
    const int index = rangeModeTexts().indexOf(mode);
    // The two lists have the same order, which makes the index from one valid in the other.
    return index < 0 ? mode : shownRangeModeTexts().at(index);
}

void DaWidget::setWorker(Da* worker)
{
    // Without this, signals of the previous worker would still reach the page after a change of
    // worker. The pointer is a QPointer, so it reads as null once the worker is destroyed.
    if (m_worker)
        m_worker->disconnect(this);
    m_worker = worker;
    m_shownRefresh->follow(worker, &Da::initialized);
}

int DaWidget::senderRow() const
{
    // sender() is only set while a slot runs because of a signal; a plain call of an action slot
    // gives -1 and does nothing.
    const QObject* s = sender();
    if (!s)
        return -1;
    bool ok = false;
    // "daMax07" gives 7. Renaming a control in the form therefore changes or loses its channel.
    const int row = s->objectName().right(2).toInt(&ok);
    return ok && row >= 0 && row < RowCount ? row : -1;
}

bool DaWidget::elementUsable(const QString& func)
{
    // "MATH" and "----" are not tied to an element, so their element box is disabled.
    return !func.contains(QLatin1String("MATH")) && !func.contains(kDashes);
}

// ---- user actions -----------------------------------------------------------------

void DaWidget::onFuncChanged(const QString& func)
{
    const int row = senderRow();
    if (row < 0)
        return;
    // The box follows the choice at once. On single-card models it stays disabled for every
    // function.
    m_eleBoxes.at(row)->setEnabled(m_threeCard && elementUsable(func));
    if (m_worker)
        m_worker->setDaFunc(rowPrefix(row) + func);
}

void DaWidget::onEleChanged(const QString& ele)
{
    const int row = senderRow();
    if (row < 0 || ele.isEmpty())
        return;
    // The last character identifies the element: "Element3" gives "3", and "Σ" is replaced by "4",
    // the worker's number for the sum.
    QString number = ele.right(1);
    if (number == QString(QChar(0x03a3)))
        number = QStringLiteral("4");
    if (m_worker)
        m_worker->setDaEle(rowPrefix(row) + number);
}

void DaWidget::onRangeModeChanged(const QString& shown)
{
    const int row = senderRow();
    if (row < 0)
        return;
    // The worker knows the modes by their untranslated names.
    const int index = shownRangeModeTexts().indexOf(shown);
    // Goes to the page's own property and not to the worker: setRangeMode also switches the limit
    // fields, and its signal lets a binding carry the mode on.
    setRangeMode(rowPrefix(row) + (index < 0 ? shown : rangeModeTexts().at(index)));
}

void DaWidget::onMaxValueChanged()
{
    const int row = senderRow();
    if (row < 0)
        return;
    MyLineEdit* edit = m_maxEdits.at(row);
    // Copied before the field is rewritten, so the worker gets what was typed and does its own
    // rounding and checks. The field is reformatted here because the worker emits nothing when the
    // value equals its present limit.
    const QString text = edit->text();
    edit->setText(Da::limitText(text.toDouble()));
    if (m_worker)
        m_worker->setDaMax(rowPrefix(row) + text);
}

void DaWidget::onMinValueChanged()
{
    const int row = senderRow();
    if (row < 0)
        return;
    MyLineEdit* edit = m_minEdits.at(row);
    const QString text = edit->text();
    edit->setText(Da::limitText(text.toDouble()));
    if (m_worker)
        m_worker->setDaMin(rowPrefix(row) + text);
}

// ---- properties -------------------------------------------------------------------

void DaWidget::setDaFunc(const QString& value)
{
    // A repeated value ends here, which keeps two bound properties from calling each other
    // endlessly.
    if (value == m_daFunc)
        return;
    m_daFunc = value;
    int row = 0;
    QString part;
    if (!splitRow(value, &row, &part))
        return;
    m_funcBoxes.at(row)->setCurrentText(part);
    emit daFuncChanged();
}

void DaWidget::setDaEle(const QString& value)
{
    if (value == m_daEle)
        return;
    m_daEle = value;
    int row = 0;
    QString part;
    if (!splitRow(value, &row, &part))
        return;
    // The reverse of onEleChanged: "4" selects "Σ" and "2" selects "Element2".
    m_eleBoxes.at(row)->setCurrentText(part == QLatin1String("4") ? QString(QChar(0x03a3))
                                                                  : QStringLiteral("Element") + part);
    emit daEleChanged();
}

void DaWidget::showLimits(int row, int mode)
{
    MyLineEdit* max = m_maxEdits.at(row);
    MyLineEdit* min = m_minEdits.at(row);
    // Fixed mode has no limits to edit, so both fields show dashes and are locked. For the other
    // modes the limits are read with the mode passed in, so the result does not depend on whether
    // the worker has switched already.
    if (mode == 0) {
        max->setText(kDashes);
        min->setText(kDashes);
        max->setEnabled(false);
        min->setEnabled(false);
        return;
    }
    max->setEnabled(true);
    min->setEnabled(true);
    if (m_worker) {
        max->setText(m_worker->channelMaxText(row, mode));
        min->setText(m_worker->channelMinText(row, mode));
    }
}

void DaWidget::setRangeMode(const QString& value)
{
    if (value == m_rangeMode)
        return;
    m_rangeMode = value;
    int row = 0;
    QString part;
    if (!splitRow(value, &row, &part))
        return;
    // The untranslated name is remembered for changeEvent, which cannot recover it from a box text
    // in the previous language.
    m_rowRangeModes[row] = part;
    m_rangeModeBoxes.at(row)->setCurrentText(shownRangeMode(part));
    // Must give the same numbers as Da::setRangeMode, including 2 for any other text.
    const int mode = part == QLatin1String("Fixed") ? 0 : part == QLatin1String("Manual") ? 1 : 2;
    showLimits(row, mode);
    emit rangeModeChanged();
}

void DaWidget::setDaMax(const QString& value)
{
    // Repeated values are not filtered out here. If the limit is 100 and a typed value is refused,
    // the worker publishes the same "0:1.000e+02" again, and the field still has to be reset to
    // it.
    int row = 0;
    QString part;
    if (!splitRow(value, &row, &part))
        return;
    m_daMax = value;
    m_maxEdits.at(row)->setText(part);
    emit daMaxChanged();
}

void DaWidget::setDaMin(const QString& value)
{
    int row = 0;
    QString part;
    if (!splitRow(value, &row, &part))
        return;
    m_daMin = value;
    m_minEdits.at(row)->setText(part);
    emit daMinChanged();
}

// ---- refresh and presets ------------------------------------------------------------

void DaWidget::setElementHeader()
{
    ui->label_14->setText(m_threeCard ? tr("Element/Σ") : tr("Element"));
    fitTextWidth(ui->label_14);
}

void DaWidget::initWidgetsFromWorker()
{
    // Safe to leave early: without a worker the controls keep their content.
    if (!m_worker)
        return;
    Da* w = m_worker;
    // The next binding copy is shown even when it repeats the last one.
    m_rangeMode.clear();
    // Set first, because the header and the row loop below depend on it.
    m_threeCard = w->isThreeCard();
    ui->widgetF262->setVisible(m_threeCard);
    setElementHeader();
    const QStringList funcs = Da::funcList();
    const QStringList eles = w->eleList();
    const int rows = m_threeCard ? RowCount : 4;
    for (int row = 0; row < rows; ++row) {
        m_funcBoxes.at(row)->setItems(funcs, w->channelFunc(row));
        m_eleBoxes.at(row)->setEnabled(m_threeCard && elementUsable(w->channelFunc(row)));
        m_eleBoxes.at(row)->setItems(eles, w->channelEleText(row));
        const int mode = w->channelRangeMode(row);
        // value() gives an empty text for a mode outside the list, where at() would fail.
        m_rowRangeModes[row] = rangeModeTexts().value(mode);
        m_rangeModeBoxes.at(row)->setItems(shownRangeModeTexts(), shownRangeModeTexts().value(mode));
        showLimits(row, mode);
        // Widths are fitted after the items are in place, since they depend on the texts.
        for (QWidget* box : {m_funcBoxes.at(row), m_eleBoxes.at(row), m_rangeModeBoxes.at(row)})
            fitTextWidth(box);
    }
}

void DaWidget::applyPreset(bool normal)
{
    // The same function lists as in Da::presetedFuncAndElem. A change to one has to be made in the
    // other, or page and worker will show different presets.
    static const char* const normalFuncs[] = {"U", "I", "P", "FreqU"};
    static const char* const integFuncs[] = {"P", "WP", "q", "FreqU"};
    const char* const* funcs = normal ? normalFuncs : integFuncs;
    const QString sigma(QChar(0x03a3));
    if (m_threeCard) {
        for (int row = 0; row < RowCount; ++row) {
            // Row 6 of the normal preset gets funcs[1], "I", and element 6 % 4 + 1 = 3. Setting
            // the texts this way does not raise textActivated, so these lines send nothing to the
            // worker.
            m_funcBoxes.at(row)->setCurrentText(QLatin1String(funcs[row / 4]));
            const int ele = row % 4 + 1;
            m_eleBoxes.at(row)->setCurrentText(ele == 4 ? sigma : QStringLiteral("Element%1").arg(ele));
            m_eleBoxes.at(row)->setEnabled(!m_worker || elementUsable(m_worker->channelFunc(row)));
        }
    } else {
        for (int row = 0; row < 4; ++row) {
            m_funcBoxes.at(row)->setCurrentText(QLatin1String(funcs[row]));
            m_eleBoxes.at(row)->setCurrentText(QStringLiteral("Element1"));
        }
    }
}

void DaWidget::on_norBtn_clicked()
{
    // Emitted before the page is updated, so that a directly connected worker already holds the
    // preset functions when applyPreset asks for them. setupUi connects this slot by its name, so
    // it must match the button's object name.
    emit presetBtnClicked(true);
    applyPreset(true);
}

void DaWidget::on_integBtn_clicked()
{
    emit presetBtnClicked(false);
    applyPreset(false);
}

void DaWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Box and field states are saved before retranslateUi, which rewrites the form's texts,
        // and restored right after it.
        const QList<ComboBoxState> combos = saveComboBoxStates(this);
        const QList<LineEditState> edits = saveLineEditStates(this);
        ui->retranslateUi(this);
        restoreComboBoxStates(combos);
        restoreLineEditStates(edits);
        // The range modes in the new language, each row keeping its mode.
        for (int row = 0; row < RowCount; ++row) {
            // Boxes that have not been filled yet are left empty; the next refill gives them their
            // items.
            MyComboBox* box = m_rangeModeBoxes.at(row);
            if (box->count() > 0)
                box->setItems(shownRangeModeTexts(), shownRangeMode(m_rowRangeModes.at(row)));
        }
        // Has to follow retranslateUi, which puts the form's own text back into this label.
        setElementHeader();
        fitTextWidths(this);
    }
    QWidget::changeEvent(event);
}
