/*
 * Ties the controls of a generated form to a Bar worker in both directions. A click or a finished
 * edit reaches a handler, which stores the new value in the worker, for a graph's settings by
 * copying the current item, changing one field and storing it back. The other way, refresh and
 * showItem write the worker's state into the controls with calls that raise none of those click or
 * edit signals, so showing a value does not come back as a user change. The worker's initialized,
 * wiringChanged and reset signals all end in refresh. The ids in the button groups are the very
 * numbers the worker stores, so the order of buttons in each group matters.
 */
#include "views/bar/barsettingswidget.h"

#include "controls/dpiscale.h"
#include "controls/textfit.h"
#include "controls/languagechange.h"
#include "controls/mycombobox.h"
#include "controls/mylineedit.h"
#include "controls/myradiobutton.h"
#include "core/poweranalyzer.h"

#include "ui_barsettingswidget.h"

#include <QButtonGroup>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// A button's id is its place in the list, and that id is stored in the worker as it is: in the
// vertical group itemLinear is 0 and itemLog is 1. Reordering a list changes the meaning of stored
// settings. The parent owns the group, and the object name is what group() searches for.
QButtonGroup* makeGroup(QObject* parent, const char* name, const QList<QAbstractButton*>& buttons)
{
    auto* group = new QButtonGroup(parent);
    group->setObjectName(QLatin1String(name));
    for (int id = 0; id < buttons.size(); ++id)
        group->addButton(buttons.at(id), id);
    return group;
}

// The number a field shows, or the fallback when it holds none.
int numberIn(const MyLineEdit* edit, int fallback)
{
    // An empty or half-typed field fails the conversion and yields the fallback, so callers choose
    // what a blank means: the worker's value, or a number that makes a comparison come out false.
    bool ok = false;
    const int n = edit->text().toInt(&ok);
    return ok ? n : fallback;
}

} // namespace

BarSettingsWidget::BarSettingsWidget(QWidget* parent) : QTabWidget(parent), ui(new Ui::BarSettingsWidget)
{
    ui->setupUi(this);
    setCurrentIndex(0);
    m_screenSplitGroup = makeGroup(this, "screenSplitGroup",
                                   {ui->split_single, ui->split_dual, ui->split_trisection, ui->split_quarter,
                                    ui->split_fifth, ui->split_sixth});
    m_viewGroup = makeGroup(this, "viewGroup",
                            {ui->itemView1, ui->itemView2, ui->itemView3, ui->itemView4, ui->itemView5, ui->itemView6});
    m_elementGroup =
        makeGroup(this, "elementGroup", {ui->itemElement1, ui->itemElement2, ui->itemElement3, ui->itemWiring});
    m_scaleModeGroup = makeGroup(this, "scaleModeGroup", {ui->itemAuto, ui->itemManual});
    m_verticalGroup = makeGroup(this, "verticalGroup", {ui->itemLinear, ui->itemLog});
    m_xPositionGroup = makeGroup(this, "xPositionGroup", {ui->itemBottom, ui->itemCenter});

    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(w) || qobject_cast<MyLineEdit*>(w) || qobject_cast<MyComboBox*>(w) ||
            qobject_cast<QAbstractButton*>(w))
            adjustWidgetSize(w, ScaleBoth);
    }
    setProperty("adjusted", true);
    fitTextWidths(this);
    for (MyLineEdit* edit : {ui->startOrder, ui->endOrder, ui->cursorC1OrderEdit, ui->cursorC2OrderEdit})
        edit->setValidatorType(MyLineEdit::IntType);
    // The highest start still leaves MinWindow orders up to MaxOrder, both ends counted. The two
    // cursors get a provisional range here, which setCursorRanges replaces once a worker is known.
    ui->startOrder->setRange(1, Bar::MaxOrder - Bar::MinWindow + 1);
    ui->endOrder->setRange(Bar::MinWindow, Bar::MaxOrder);
    ui->cursorC1OrderEdit->setRange(1, 10);
    ui->cursorC2OrderEdit->setRange(1, 10);
    ui->itemUpperScale->setValidatorType(MyLineEdit::DoubleType);
    updateScaleWidgets();
}

BarSettingsWidget::~BarSettingsWidget()
{
    delete ui;
}

// Returns null for a name that makeGroup was not given.
QButtonGroup* BarSettingsWidget::group(const char* name) const
{
    return findChild<QButtonGroup*>(QLatin1String(name));
}

// setChecked does not raise idClicked, so state can be shown without being stored or sent again.
// An id without a button leaves the group as it was.
void BarSettingsWidget::check(QButtonGroup* group, int id)
{
    if (QAbstractButton* b = group->button(id))
        b->setChecked(true);
}

// Call this once per page: each call adds a full set of connections, and with two sets every edit
// would be handled twice. It does not show the worker's state by itself; that happens on the
// worker's next signal or on a call of refresh.
void BarSettingsWidget::setWorker(Bar* worker)
{
    m_worker = worker;
    if (!worker)
        return;
    connect(m_screenSplitGroup, &QButtonGroup::idClicked, this, [this](int id) { m_worker->setBarScreenSplit(id); });
    connect(ui->startOrder, &MyLineEdit::editingFinished, this, &BarSettingsWidget::onStartOrder);
    connect(ui->endOrder, &MyLineEdit::editingFinished, this, &BarSettingsWidget::onEndOrder);
    connect(m_viewGroup, &QButtonGroup::idClicked, this, [this](int id) {
        // The index is set before the item is read, so the page shows the newly picked graph and
        // later edits are stored in that one.
        m_worker->setBarViewIndex(id);
        showItem(m_worker->currentBarItem());
    });
    connect(ui->itemFunction, QOverload<int>::of(&QComboBox::activated), this, &BarSettingsWidget::onFunction);
    connect(m_elementGroup, &QButtonGroup::idClicked, this, [this](int id) {
        // The lambda handed to changeItem captures nothing, because the parameter is a plain
        // function pointer; the new value travels as the second argument.
        changeItem([](Bar::BarItem& item, int v) { item.element = v; }, id);
        m_worker->sendItemElement(id);
    });
    connect(ui->itemSort, &QAbstractButton::clicked, this, [this](bool checked) {
        changeItem([](Bar::BarItem& item, int v) { item.sort = v != 0; }, checked);
        m_worker->sendItemSort(checked);
    });
    connect(m_scaleModeGroup, &QButtonGroup::idClicked, this, [this](int id) {
        changeItem([](Bar::BarItem& item, int v) { item.scaleMode = v; }, id);
        m_worker->sendItemScaleMode(id);
        // The mode decides which scale controls are visible, so they are updated once the button
        // is checked.
        updateScaleWidgets();
    });
    connect(m_verticalGroup, &QButtonGroup::idClicked, this, [this](int id) {
        changeItem([](Bar::BarItem& item, int v) { item.vertical = v; }, id);
        m_worker->sendItemVertical(id);
        updateScaleWidgets();
    });
    connect(m_xPositionGroup, &QButtonGroup::idClicked, this, [this](int id) {
        changeItem([](Bar::BarItem& item, int v) { item.xPosition = v; }, id);
        m_worker->sendItemXPosition(id);
    });
    connect(ui->itemUpperScale, &MyLineEdit::editingFinished, this, &BarSettingsWidget::onUpperScale);
    connect(ui->cursorSwitch, &QAbstractButton::clicked, this, [this](bool checked) {
        m_worker->setBarCursorSwitch(checked);
        m_worker->sendCursorSwitch(checked);
    });
    connect(ui->cursorC1OrderEdit, &MyLineEdit::editingFinished, this, [this] { onCursor(true); });
    connect(ui->cursorC2OrderEdit, &MyLineEdit::editingFinished, this, [this] { onCursor(false); });
    connect(ui->cursorLinkageSwitch, &QAbstractButton::clicked, this, [this](bool checked) {
        m_worker->setBarCursorLinkageSwitch(checked);
        m_worker->sendCursorLinkage(checked);
    });
    connect(worker, &Bar::initialized, this, &BarSettingsWidget::onElements);
    connect(worker, &Bar::reset, this, &BarSettingsWidget::refresh);
    connect(worker, &Bar::wiringChanged, this, &BarSettingsWidget::onWiring);
}

// --- Showing the worker -------------------------------------------------------------

void BarSettingsWidget::refresh()
{
    if (!m_worker)
        return;
    // The picked graph comes first, since all that showItem displays belongs to it.
    check(m_viewGroup, m_worker->barViewIndex());
    showItem(m_worker->currentBarItem());
    check(m_screenSplitGroup, m_worker->barScreenSplit());
    ui->startOrder->setText(QString::number(m_worker->barStartOrder()));
    ui->endOrder->setText(QString::number(m_worker->barEndOrder()));
    const PowerAnalyzer* pa = m_worker->powerAnalyzer();
    // Both pairs of ranges keep a window of at least 10 orders: 91 to 100, and 41 to 50. A device
    // of neither kind leaves the ranges as they were.
    if (pa && pa->isSingleCardDevice()) {
        ui->startOrder->setRange(1, 91);
        ui->endOrder->setRange(10, 100);
    } else if (pa && pa->isThreeCardDevice()) {
        ui->startOrder->setRange(1, 41);
        ui->endOrder->setRange(10, 50);
    }
    ui->cursorSwitch->setChecked(m_worker->barCursorSwitch());
    ui->cursorC1OrderEdit->setText(QString::number(m_worker->barC1Order()));
    ui->cursorC2OrderEdit->setText(QString::number(m_worker->barC2Order()));
    ui->cursorLinkageSwitch->setChecked(m_worker->barCursorLinkageSwitch());
    // Comes last, after the window fields, and limits the cursors to the worker's window.
    setCursorRanges();
}

void BarSettingsWidget::showItem(const Bar::BarItem& item)
{
    ui->itemFunction->setCurrentIndex(item.function);
    ui->itemFunction->setEditText(ui->itemFunction->itemText(item.function));
    check(m_elementGroup, item.element);
    check(m_scaleModeGroup, item.scaleMode);
    check(m_verticalGroup, item.vertical);
    check(m_xPositionGroup, item.xPosition);
    ui->itemSort->setChecked(item.sort);
    showUpperScale(item);
    // Functions from 6 up are phase functions, for which the sum element cannot be chosen.
    // updateScaleWidgets must follow the check calls above, because it reads the buttons and not
    // the item.
    ui->itemWiring->setEnabled(item.function < 6);
    updateScaleWidgets();
}

// Each function keeps its own upper scale, and its range and text format depend on the function.
// Functions 0 to 4 span many decades and are shown with an exponent, so 10 appears as 1.0000e+01;
// function 5 shows 1 as 1.000, and the phase functions show 180 as 180.00. The index is bounded
// first because it selects an entry of the item's array.
void BarSettingsWidget::showUpperScale(const Bar::BarItem& item)
{
    const int f = qBound(0, item.function, Bar::FunctionCount - 1);
    MyLineEdit* edit = ui->itemUpperScale;
    int digits, decimals;
    if (f <= 4) {
        edit->setRange(1e-9, 1e13);
        digits = 15;
        decimals = 9;
    } else if (f == 5) {
        edit->setRange(0.001, 1.0);
        digits = 4;
        decimals = 3;
    } else {
        edit->setRange(0.01, 180.0);
        digits = 5;
        decimals = 2;
    }
    edit->setDigits(digits, decimals);
    const double value = item.upperScale[size_t(f)];
    edit->setText(digits >= 15 ? QString::number(value, 'e', 4) : QString::number(value, 'f', decimals));
}

// Works from the buttons alone, so it can run before a worker is set, as it does in the
// constructor. The axis and the upper value matter only for a manual scale, and the X position
// only when that scale is linear too.
void BarSettingsWidget::updateScaleWidgets()
{
    const bool manual = ui->itemManual->isChecked();
    ui->verticalWidget->setVisible(manual);
    ui->upperScaleWidget->setVisible(manual);
    ui->xPositonWidget->setVisible(manual && ui->itemLinear->isChecked());
}

// --- User changes -------------------------------------------------------------------

void BarSettingsWidget::changeItem(void (*edit)(Bar::BarItem&, int), int value)
{
    // Works on a copy and stores it whole, so the worker can repair the item and announce the
    // change. Callers need a worker, which is not checked here.
    Bar::BarItem item = m_worker->currentBarItem();
    edit(item, value);
    m_worker->setCurrentBarItem(item);
}

void BarSettingsWidget::onFunction(int index)
{
    if (!m_worker || index < 0 || index >= Bar::FunctionCount)
        return;
    changeItem([](Bar::BarItem& item, int v) { item.function = v; }, index);
    m_worker->sendItemFunction(index);
    // The new function has an upper scale of its own, so the field's range, format and value all
    // change with it.
    showUpperScale(m_worker->currentBarItem());
    if (index >= 6) {
        ui->itemWiring->setEnabled(false);
        // φ of the sum element does not exist: element 1 takes its place.
        if (ui->itemWiring->isChecked())
            ui->itemElement1->click();
    } else {
        ui->itemWiring->setEnabled(true);
    }
}

void BarSettingsWidget::onUpperScale()
{
    if (!m_worker)
        return;
    // Text that is not a number changes nothing in the worker. The value is compared with, and
    // stored in, the entry of the item's present function; the other functions keep theirs.
    bool ok = false;
    const double value = ui->itemUpperScale->text().toDouble(&ok);
    Bar::BarItem item = m_worker->currentBarItem();
    const int f = qBound(0, item.function, Bar::FunctionCount - 1);
    // The field reports the end of an edit again when it gives up the focus.
    if (!ok || value == item.upperScale[size_t(f)])
        return;
    item.upperScale[size_t(f)] = value;
    m_worker->setCurrentBarItem(item);
    m_worker->sendItemUpperScale(value);
    // Shows what the worker holds after its repair and brings the text into the function's format.
    showUpperScale(m_worker->currentBarItem());
}

void BarSettingsWidget::onStartOrder()
{
    if (!m_worker)
        return;
    const int s = numberIn(ui->startOrder, m_worker->barStartOrder());
    const int e = numberIn(ui->endOrder, m_worker->barEndOrder());
    // A start that would leave fewer than MinWindow orders is refused and the old one shown again.
    // With a MinWindow of 10 and an end of 50, 41 is accepted and 42 is not.
    if (s > e - (Bar::MinWindow - 1)) {
        ui->startOrder->setText(QString::number(m_worker->barStartOrder()));
        return;
    }
    // An edit can finish without a change, for instance when the field just loses the focus; then
    // nothing is stored or sent.
    if (s == m_worker->barStartOrder())
        return;
    m_worker->setBarStartOrder(s);
    m_worker->sendStartOrder(s);
    // A cursor left of the new start moves onto it: with the start going from 1 to 5, a cursor on
    // 3 goes to 5 and one on 8 stays. The fallback is the start itself, so an empty cursor field
    // compares as equal and is not moved.
    if (s > numberIn(ui->cursorC1OrderEdit, s)) {
        ui->cursorC1OrderEdit->setText(ui->startOrder->text());
        m_worker->setBarC1Order(s);
        m_worker->sendC1Order(s);
    }
    if (s > numberIn(ui->cursorC2OrderEdit, s)) {
        ui->cursorC2OrderEdit->setText(ui->startOrder->text());
        m_worker->setBarC2Order(s);
        m_worker->sendC2Order(s);
    }
    // Reads the window from the worker, so the new start has to be stored before this call.
    setCursorRanges();
}

void BarSettingsWidget::onEndOrder()
{
    if (!m_worker)
        return;
    const int e = numberIn(ui->endOrder, m_worker->barEndOrder());
    const int s = numberIn(ui->startOrder, m_worker->barStartOrder());
    // The mirror image of the start check: with a MinWindow of 10 and a start of 5, the end must
    // be 14 or more.
    if (e < s + (Bar::MinWindow - 1)) {
        ui->endOrder->setText(QString::number(m_worker->barEndOrder()));
        return;
    }
    if (e == m_worker->barEndOrder())
        return;
    m_worker->setBarEndOrder(e);
    m_worker->sendEndOrder(e);
    // Here cursors right of the new end are drawn back onto it.
    if (e < numberIn(ui->cursorC1OrderEdit, e)) {
        ui->cursorC1OrderEdit->setText(ui->endOrder->text());
        m_worker->setBarC1Order(e);
        m_worker->sendC1Order(e);
    }
    if (e < numberIn(ui->cursorC2OrderEdit, e)) {
        ui->cursorC2OrderEdit->setText(ui->endOrder->text());
        m_worker->setBarC2Order(e);
        m_worker->sendC2Order(e);
    }
    setCursorRanges();
}

// `first` tells which cursor's field was edited. The worker still holds both old orders at this
// point, and their difference is the gap that linked cursors keep.
void BarSettingsWidget::onCursor(bool first)
{
    if (!m_worker)
        return;
    const int c1 = m_worker->barC1Order(), c2 = m_worker->barC2Order();
    const int t1 = numberIn(ui->cursorC1OrderEdit, c1), t2 = numberIn(ui->cursorC2OrderEdit, c2);
    const int gap = c2 - c1;
    bool accepted = !(t1 == c1 && t2 == c2);
    if (accepted && ui->cursorLinkageSwitch->isChecked()) {
        // With cursors on 3 and 7 the gap is 4: typing 5 for the first puts the second on 9, and
        // typing 6 for the second puts the first on 2. If the partner would leave the window, the
        // whole move is refused, so the gap is never shortened.
        const int partner = first ? t1 + gap : t2 - gap;
        const int end = numberIn(ui->endOrder, m_worker->barEndOrder());
        const int start = numberIn(ui->startOrder, m_worker->barStartOrder());
        if (partner > end || partner < start) {
            accepted = false;
        } else if (first) {
            ui->cursorC2OrderEdit->setText(QString::number(partner));
            m_worker->setBarC2Order(partner);
        } else {
            ui->cursorC1OrderEdit->setText(QString::number(partner));
            m_worker->setBarC1Order(partner);
        }
    }
    // Also reached when neither field differs from the worker; writing the stored order back then
    // fills a field that was left empty.
    if (!accepted) {
        if (first)
            ui->cursorC1OrderEdit->setText(QString::number(m_worker->barC1Order()));
        else
            ui->cursorC2OrderEdit->setText(QString::number(m_worker->barC2Order()));
        return;
    }
    if (first) {
        m_worker->setBarC1Order(t1);
        m_worker->sendC1Order(t1);
    } else {
        m_worker->setBarC2Order(t2);
        m_worker->sendC2Order(t2);
    }
}

void BarSettingsWidget::setCursorRanges()
{
    if (!m_worker)
        return;
    for (MyLineEdit* edit : {ui->cursorC1OrderEdit, ui->cursorC2OrderEdit})
        edit->setRange(m_worker->barStartOrder(), m_worker->barEndOrder());
}

// --- Instrument changes -------------------------------------------------------------

void BarSettingsWidget::onElements(const QVector<PABasicItem::Elements>& elements)
{
    const QList<QAbstractButton*> buttons{ui->itemElement1, ui->itemElement2, ui->itemElement3};
    // All are hidden first so that elements of an earlier device do not stay visible. The
    // enumerator's value is the button's position; values outside 0 to 2 have no button here, and
    // itemWiring is handled by onWiring.
    for (QAbstractButton* b : buttons)
        b->hide();
    for (PABasicItem::Elements e : elements) {
        if (e >= 0 && e < 3)
            buttons.at(int(e))->show();
    }
    refresh();
}

void BarSettingsWidget::onWiring(int wiringType)
{
    // Wiring type 0 offers no sum element. If it was chosen, the click on element 1 runs the
    // element handler, so the worker follows and not just the mark on the page.
    if (wiringType != 0) {
        ui->itemWiring->show();
    } else {
        ui->itemWiring->hide();
        if (ui->itemWiring->isChecked())
            ui->itemElement1->click();
    }
    refresh();
}

void BarSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi sets the form's texts anew, which can replace combo box entries and what
        // the fields show. The states are therefore saved before and put back after, and the
        // widths are fitted last, to the new language's texts.
        const QList<ComboBoxState> combos = saveComboBoxStates(this);
        const QList<LineEditState> edits = saveLineEditStates(this);
        ui->retranslateUi(this);
        restoreComboBoxStates(combos);
        restoreLineEditStates(edits);
        fitTextWidths(this);
    }
    QTabWidget::changeEvent(event);
}
