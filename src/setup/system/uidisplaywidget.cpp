/*
 * Shows the worker's display settings and turns the user's choices into the page's own values and
 * change signals. Data comes in through initWidgetsFromWorker(), which sets up what depends on the
 * model and ends in refreshItems(), where the item boxes are filled for the page's mode. Choices
 * go out as "item:function" and "item:element" texts from funcChosen() and elemChosen(). While
 * refreshItems() runs, m_refreshing keeps the boxes' own changes from being taken for choices. On
 * the display-mirroring models a choice is also written straight to the worker's LED fields, from
 * which refreshItems() loads the items again.
 */
#include "setup/system/uidisplaywidget.h"

#include "controls/dpiscale.h"
#include "controls/intvalidator.h"
#include "controls/languagechange.h"
#include "controls/mycombobox.h"
#include "controls/mylineedit.h"
#include "controls/shownrefresh.h"
#include "controls/textfit.h"
#include "core/poweranalyzer.h"
#include "setup/system/uidisplay.h"

#include "ui_uidisplaywidget.h"

#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QSignalBlocker>

namespace {

const QString kSigma = QString(QChar(0x03a3));

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

bool isDelta(const QString& func)
{
    // These are display names and are compared exactly, so they must be spelled as in the function
    // lists that fill the boxes.
    static const QStringList deltas = {u("ΔU1"), u("ΔU2"), u("ΔU3"), u("ΔUΣ"), u("ΔI"),
                                       u("ΔP1"), u("ΔP2"), u("ΔP3"), u("ΔPΣ")};
    return deltas.contains(func);
}

// Shows a text in the box: the entry of that text becomes current; a text
// the box lacks only shows in its field.
void showText(MyComboBox* box, const QString& text)
{
    box->setCurrentText(text);
}

} // namespace

UiDisplayWidget::UiDisplayWidget(QWidget* parent) : QWidget(parent), ui(new Ui::UiDisplayWidget)
{
    ui->setupUi(this);
    // Must exist before setWorker(), which hands it the worker to follow.
    m_shownRefresh = new ShownRefresh(this, [this] { initWidgetsFromWorker(); });
    // Only the last entry of the layout stretches, so spare height gathers at the bottom and the
    // rows above stay together.
    for (int i = 0; i < ui->verticalLayout_2->count(); ++i)
        ui->verticalLayout_2->setStretch(i, i == ui->verticalLayout_2->count() - 1 ? 1 : 0);
    // Lets eventFilter() take the focus from the field when Enter is released.
    ui->orderEdit->installEventFilter(this);
    ui->orderEdit->setValidatorType(MyLineEdit::IntType);
    ui->orderEdit->setRange(1, 100);
    scaleWidgets();

    connect(ui->buttonGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &UiDisplayWidget::onDisplayModeChanged);
    connect(ui->orderEdit, &MyLineEdit::editingFinished, this, &UiDisplayWidget::commitOrder);
    // No m_refreshing test here: an index changed by the program is passed on as well. Code that
    // must not cause a formula change has to block the box's signals, as initWidgetsFromWorker()
    // does. The index is -1 while the box is empty.
    connect(ui->mathComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index >= 0)
            onFormulaChosen(ui->mathComboBox->itemText(index));
    });
    const QList<MyComboBox*> funcs = {ui->func0, ui->func1, ui->func2, ui->func3};
    for (MyComboBox* box : funcs) {
        // currentIndexChanged also fires when refreshItems() refills the box, hence the
        // m_refreshing test. Without it a mere refresh would go out as four function changes.
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, box](int index) {
            if (!m_refreshing && index >= 0)
                funcChosen(itemOf(box), box->itemText(index));
        });
    }
    for (int item = 0; item < UiDisplay::ItemCount; ++item) {
        MyComboBox* box = elementBox(item);
        // textActivated comes from the user's choice, not from setCurrentIndex(), and it comes
        // even if the same entry is picked again.
        connect(box, &QComboBox::textActivated, this, [this, item](const QString& text) {
            if (!m_refreshing)
                elemChosen(item, text);
        });
    }
}

UiDisplayWidget::~UiDisplayWidget()
{
    delete ui;
}

void UiDisplayWidget::scaleWidgets()
{
    const QList<QWidget*> widgets = {
        ui->label_0, ui->harmBtn, ui->label_2, ui->normalBtn, ui->elem0,   ui->elem1,    ui->elem2,
        ui->elem3,   ui->func0,   ui->func1,   ui->func2,     ui->func3,   ui->label_1,  ui->label_3,
        ui->label_4, ui->label_5, ui->label_6, ui->label_7,   ui->label_8, ui->label_9,  ui->label_10,
        ui->orderEdit, ui->widget, ui->mathComboBox};
    for (QWidget* w : widgets)
        adjustWidgetSize(w, ScaleBoth);
    // Comes after the scaling, so that the widths are fitted to the final sizes.
    fitTextWidths(this);
}

void UiDisplayWidget::setWorker(UiDisplay* worker)
{
    // The old worker's connections to this page are cut first, so that it can no longer change a
    // page which shows another worker.
    if (m_worker)
        m_worker->disconnect(this);
    m_worker = worker;
    m_shownRefresh->follow(worker, &UiDisplay::initialized);
}

bool UiDisplayWidget::isMirroring() const
{
    // False without a worker or an analyzer, so a page that is not connected behaves like one for
    // an ordinary model.
    return m_worker && m_worker->powerAnalyzer() && m_worker->powerAnalyzer()->isDisplayMirroring();
}

void UiDisplayWidget::setUiDisplayMode(uint mode)
{
    m_uiDisplayMode = mode;
    // The boxes are refilled before the signal, so slots find the page already showing the new
    // mode.
    refreshItems();
    emit uiDisplayModeChanged();
}

void UiDisplayWidget::setUiFunc(const QString& func)
{
    // Emits even for an unchanged text. It is a command for the current mode, so the same "0:U"
    // can be meant once for normal and once for harmonics.
    m_uiFunc = func;
    emit uiFuncChanged();
}

void UiDisplayWidget::setUiEle(const QString& ele)
{
    m_uiEle = ele;
    emit uiEleChanged();
}

void UiDisplayWidget::setUiOrder(uint order)
{
    m_uiOrder = order;
    emit uiOrderChanged();
}

void UiDisplayWidget::setUiMathFormula(const QString& formula)
{
    m_uiMathFormula = formula;
    emit uiMathFormulaChanged();
}

QString UiDisplayWidget::elementText(int element)
{
    // 4 gives the sum sign and 2 gives "Element2". The result has to match an entry of the box for
    // showText() to select it.
    return element == UiDisplay::SigmaElement ? kSigma : QStringLiteral("Element%1").arg(element);
}

int UiDisplayWidget::itemOf(QObject* box) const
{
    if (!box)
        return -1;
    bool ok = false;
    // The item is the last character of the object name: "func2" and "elem2" both give 2. Renaming
    // these boxes in the form breaks the mapping. A name without a final digit, or with one above
    // 3, gives -1, which the callers ignore.
    const int item = box->objectName().right(1).toInt(&ok);
    return ok && item >= 0 && item < UiDisplay::ItemCount ? item : -1;
}

MyComboBox* UiDisplayWidget::elementBox(int item) const
{
    MyComboBox* boxes[UiDisplay::ItemCount] = {ui->elem0, ui->elem1, ui->elem2, ui->elem3};
    return item >= 0 && item < UiDisplay::ItemCount ? boxes[item] : nullptr;
}

void UiDisplayWidget::initWidgetsFromWorker()
{
    if (!m_worker)
        return;
    // Copied before anything else, since the order range, the heading and refreshItems() depend on
    // it.
    m_threeCard = m_worker->isThreeCard();
    const bool mirroring = isMirroring();

    ui->orderEdit->setRange(1, m_threeCard ? 50 : 100);
    ui->label_4->setText(m_threeCard ? tr("Element/Σ") : tr("Element"));
    fitTextWidth(ui->label_4);
    if (mirroring)
        ui->harmBtn->hide();
    // A hidden page leaves this to showEvent(), which makes the same choice when the page appears.
    if (isVisible())
        ui->widget_2->setVisible(!mirroring);

    // The mode buttons and the order field appear only with this option. The harmonics button also
    // stays hidden on mirroring models.
    if (m_worker->hasHa()) {
        ui->label_2->show();
        ui->normalBtn->show();
        if (!mirroring)
            ui->harmBtn->show();
        ui->orderEdit->show();
        ui->label_5->show();
        ui->orderEdit->setText(QString::number(m_worker->uiOrder()));
    } else {
        ui->label_2->hide();
        ui->normalBtn->hide();
        ui->harmBtn->hide();
        ui->orderEdit->hide();
        ui->label_5->hide();
    }

    // Has to be set before refreshItems(), which picks the set of items by it.
    m_uiDisplayMode = m_worker->uiDisplayMode();
    ui->mathComboBox->setItems(m_worker->mathFormulaList());
    fitTextWidth(ui->mathComboBox);
    const QString formula = m_worker->uiMathFormula();
    // Plain "Effi" is no entry of the mirroring list, whose names are "Effi_Inverter" and
    // "Effi_Rectifier", so the first entry is shown in its place.
    if (mirroring && formula.compare(QLatin1String("Effi"), Qt::CaseInsensitive) == 0) {
        // The program's own choice: no formula command goes out for it.
        const QSignalBlocker blocker(ui->mathComboBox);
        ui->mathComboBox->setCurrentIndex(0);
    } else {
        showText(ui->mathComboBox, formula);
    }
    refreshItems();
}

void UiDisplayWidget::refreshItems()
{
    const int m = m_uiDisplayMode == UiDisplay::HarmonicsMode ? UiDisplay::HarmonicsMode : UiDisplay::NormalMode;
    // setChecked() does not raise the group's buttonClicked, so this does not lead back into
    // onDisplayModeChanged().
    if (m == UiDisplay::HarmonicsMode)
        ui->harmBtn->setChecked(true);
    else
        ui->normalBtn->setChecked(true);
    if (!m_worker)
        return;

    // Set until the end of the method. There is no return in between, and a new one would have to
    // clear the flag, or later function and element choices would be ignored.
    m_refreshing = true;
    const bool mirroring = isMirroring();
    MyComboBox* funcs[UiDisplay::ItemCount] = {ui->func0, ui->func1, ui->func2, ui->func3};
    if (mirroring) {
        // Has to come before the items are read below, because it replaces the worker's
        // normal-mode functions and elements with those in the analyzer's LED fields.
        m_worker->loadLedUiItems();
        for (MyComboBox* box : funcs)
            box->setItems(UiDisplay::allFunctionList());
    } else {
        // On the other models the choice differs by item and by mode, so each box gets its own
        // list.
        for (int n = 0; n < UiDisplay::ItemCount; ++n)
            funcs[n]->setItems(UiDisplay::itemFunctionList(n, m != UiDisplay::NormalMode));
    }
    const QStringList elements = m_worker->elementItems();
    for (int n = 0; n < UiDisplay::ItemCount; ++n) {
        elementBox(n)->setItems(elements);
        fitTextWidth(elementBox(n));
        fitTextWidth(funcs[n]);
    }

    const QString funcA = m_worker->itemFunction(0, m);
    showText(ui->func0, funcA);
    // The order can be edited only while the first item shows it.
    ui->orderEdit->setEnabled(funcA == QLatin1String("Order"));

    for (int n = 0; n < UiDisplay::ItemCount; ++n) {
        // With a single card the boxes show "Element1" whatever element is stored.
        const QString text = m_threeCard ? elementText(m_worker->itemElement(n, m)) : QStringLiteral("Element1");
        showText(elementBox(n), text);
    }
    for (int n = 1; n < UiDisplay::ItemCount; ++n)
        showText(funcs[n], m_worker->itemFunction(n, m));
    ui->mathComboBox->setEnabled(m_itemEnabled);

    if (m_threeCard) {
        // Order and Time belong to no element, so the first item's element box is locked for them.
        ui->elem0->setEnabled(funcA != QLatin1String("Order") && funcA != QLatin1String("Time"));
        ui->elem1->setEnabled(true);
        ui->elem2->setEnabled(m_worker->itemFunction(2, m) != QLatin1String("MATH"));
        ui->elem3->setEnabled(true);
    } else {
        for (int n = 0; n < UiDisplay::ItemCount; ++n)
            elementBox(n)->setEnabled(false);
    }
    // Comes last on purpose: it replaces the states set above, so on a mirroring model the
    // function alone decides, even with a single card.
    if (mirroring) {
        for (int n = 0; n < UiDisplay::ItemCount; ++n) {
            const QString f = m_worker->itemFunction(n, m);
            elementBox(n)->setEnabled(f != QLatin1String("Time") && f != QLatin1String("MATH"));
        }
    }
    m_refreshing = false;
}

void UiDisplayWidget::onDisplayModeChanged(QAbstractButton* button)
{
    if (!button)
        return;
    button->setChecked(true);
    // The worker holds the items of both modes, so the refill below works before the worker itself
    // has changed its mode.
    m_uiDisplayMode = button == ui->harmBtn ? 1u : 0u;
    refreshItems();
    emit uiDisplayModeChanged();
}

void UiDisplayWidget::onFuncChanged(const QString& func)
{
    // sender() is valid only in a slot called by a signal. In a direct call it is null, itemOf()
    // gives -1 and nothing happens.
    funcChosen(itemOf(sender()), func);
}

void UiDisplayWidget::onEleChanged(const QString& ele)
{
    elemChosen(itemOf(sender()), ele);
}

void UiDisplayWidget::funcChosen(int item, const QString& func)
{
    if (item < 0)
        return;
    // Neither of the two belongs to an element, so the item's element box is locked while one is
    // chosen.
    const bool isTimeOrMath = func == QLatin1String("Time") || func == QLatin1String("MATH");
    if (item == 0) {
        ui->orderEdit->setEnabled(func == QLatin1String("Order"));
        if (m_threeCard)
            ui->elem0->setEnabled(!(isTimeOrMath || func == QLatin1String("Order")));
    } else if (m_threeCard) {
        elementBox(item)->setEnabled(!isTimeOrMath);
    }
    if (isMirroring() && m_worker) {
        // The LED field is written before the signals, so a refresh they cause loads the new
        // function and not the old one.
        m_worker->setLedUiFunction(item, func);
        ui->mathComboBox->setEnabled(m_itemEnabled);
        // For "ΔU1" in item 2 the page first emits "2:4" and then "2:ΔU1". UiDisplay::setUiFunc()
        // adds the stored element to its command, so the sum has to be stored by then.
        if (isDelta(func)) {
            // The differences belong to the sum: the element goes first.
            m_uiEle = QStringLiteral("%1:4").arg(item);
            emit uiEleChanged();
            // The sum's entry by its text: with fewer elements it is not
            // the fourth.
            MyComboBox* box = elementBox(item);
            const int sigma = box->findText(kSigma);
            // findText() gives -1 if the box has no sum entry, and the box then keeps its
            // selection.
            if (sigma >= 0) {
                // The element has already been announced, so the box only has to show it. The
                // earlier blocking state is put back afterwards.
                const bool blocked = box->blockSignals(true);
                box->setCurrentIndex(sigma);
                box->blockSignals(blocked);
            }
        }
    }
    m_uiFunc = QStringLiteral("%1:%2").arg(item).arg(func);
    emit uiFuncChanged();
}

void UiDisplayWidget::elemChosen(int item, const QString& ele)
{
    if (item < 0 || ele.isEmpty())
        return;
    // "Element3" gives "3" and the sum sign gives "4".
    const QString value = ele == kSigma ? QStringLiteral("4") : ele.right(1);
    if (isMirroring() && m_worker)
        m_worker->setLedUiElement(item, value.toInt() - 1);
    m_uiEle = QStringLiteral("%1:%2").arg(item).arg(value);
    emit uiEleChanged();
}

void UiDisplayWidget::commitOrder()
{
    bool ok = false;
    const int order = ui->orderEdit->text().toInt(&ok);
    // The field's validator lets some numbers above its top through.
    const auto* validator = qobject_cast<const QIntValidator*>(ui->orderEdit->validator());
    // On a three-card model the top is 50, so 75 is refused although it is a number. If the field
    // has no integer validator, only the test for a positive number remains.
    const bool inRange = !validator || order <= validator->top();
    if (ok && order > 0 && inRange) {
        m_uiOrder = uint(order);
        emit uiOrderChanged();
    } else {
        // Refused input, including an empty field, is replaced by the page's own order, and no
        // signal is sent.
        ui->orderEdit->setText(QString::number(m_uiOrder));
    }
}

void UiDisplayWidget::onFormulaChosen(const QString& formula)
{
    // Also runs when the program changes the box. The worker ignores a formula equal to its own,
    // so showing the worker's value sends no command.
    m_uiMathFormula = formula;
    emit uiMathFormulaChanged();
}

void UiDisplayWidget::setItemEnabled(bool enabled)
{
    // Remembered, because refreshItems() sets the formula box by it again after each refill.
    m_itemEnabled = enabled;
    // On mirroring models any item can show MATH, so the switch alone decides. On the others the
    // box also needs MATH in the third item, index 2, of the page's mode.
    if (isMirroring()) {
        ui->mathComboBox->setEnabled(enabled);
        return;
    }
    const int m = m_uiDisplayMode == UiDisplay::HarmonicsMode ? UiDisplay::HarmonicsMode : UiDisplay::NormalMode;
    ui->mathComboBox->setEnabled(enabled && m_worker && m_worker->itemFunction(2, m) == QLatin1String("MATH"));
}

bool UiDisplayWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Losing the focus ends the edit, which leads to commitOrder() through editingFinished.
        // Returning false below lets the field handle the key as usual.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched->isWidgetType())
            static_cast<QWidget*>(watched)->clearFocus();
    }
    return false;
}

void UiDisplayWidget::showEvent(QShowEvent* event)
{
    // These instruments choose their display items themselves; any other
    // model connected later has the section back.
    ui->widget_2->setVisible(!isMirroring());
    QWidget::showEvent(event);
}

void UiDisplayWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi() can rewrite the boxes' entries, so their states are saved before it and
        // restored after it.
        const auto combos = saveComboBoxStates(this);
        ui->retranslateUi(this);
        restoreComboBoxStates(combos);
        // The form's heading is the three-card one.
        if (m_worker)
            ui->label_4->setText(m_threeCard ? tr("Element/Σ") : tr("Element"));
        // The new language changes the text lengths, so the widths are fitted once all texts,
        // including the heading, are in place.
        fitTextWidths(this);
    }
    QWidget::changeEvent(event);
}
