// The custom item editor of the numeric settings page: the function buttons,
// the element list and the order field of the custom page's selected item.

#include "views/numeric/numericsettingswidget.h"

#include "controls/dpiscale.h"
#include "controls/mycombobox.h"
#include "controls/mylineedit.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "views/numeric/numericcommon.h"

#include "ui_numericsettingswidget.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace {

// A range test on item IDs: it holds only while the harmonic items and their distortion factors
// stay contiguous in the enum. An ID inserted between them would get an order field and be hidden
// without HA.
bool isOrderFunction(int f)
{
    return f >= PABasicItem::ItemUHarm && f <= PABasicItem::ItemPhdf;
}

// Also depends on the enum order. On mirroring models these functions are tied to the Σ element.
bool isDeltaFunction(int f)
{
    return f >= PABasicItem::ItemDeltaU1 && f <= PABasicItem::ItemDeltaPSIGM;
}

// The element lists hold the installed elements only: an element's entry is
// found by its text, and one the list lacks is shown as text alone.
void showElement(MyComboBox* box, int element)
{
    const QString text = Numeric::textFromElement(element);
    const int at = box->findText(text);
    if (at >= 0)
        box->setCurrentIndex(at);
    else
        box->setCurrentText(text);
}

} // namespace

// Each button's group ID is its item ID, which setItem16Func() reads back after a click.
// m_functionButtons serves the opposite direction, from an item to its button, for
// setItem16Index().
void NumericSettingsWidget::createFunctionButtons()
{
    m_functionGroup = new QButtonGroup(this);
    m_functionGroup->setExclusive(true);
    for (int id = PABasicItem::ItemUrms; id <= PABasicItem::ItemDeltaPSIGM; ++id) {
        const QString name = PABasicItem::itemDisplayName(id);
        auto* button = new QRadioButton(name, ui->scrollAreawidget);
        button->setObjectName(name);
        m_functionGroup->addButton(button, id);
        m_functionButtons.insert(PABasicItem::itemFromDisplayName(name), button);
    }
    // buttonClicked fires on a click but not on setChecked(), so setItem16Index() can check a
    // button without storing or sending the function again.
    connect(m_functionGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &NumericSettingsWidget::setItem16Func);
    layoutFunctionButtons();
}

// Places six buttons to a row in item order. The eighth visible button lands in row 1, column 1:
// before scaling, at x = 20 + 80 = 100 and y = 10 + 28 = 38.
void NumericSettingsWidget::layoutFunctionButtons()
{
    const QSize size = scaleSize(QSize(80, 28), ScaleBoth);
    const QSize origin = scaleSize(QSize(20, 10), ScaleBoth);
    const bool ha = analyzer()->hasHa();
    int column = 0;
    int row = 0;
    for (int id = PABasicItem::ItemUrms; id <= PABasicItem::ItemDeltaPSIGM; ++id) {
        QAbstractButton* button = m_functionGroup->button(id);
        if (!button)
            continue;
        // Skipping a hidden button before the column advances lets the following buttons close the
        // gap.
        if (isOrderFunction(id)) {
            button->setVisible(ha);
            if (!ha)
                continue;
        }
        button->setGeometry(origin.width() + column * size.width(), origin.height() + row * size.height(),
                            size.width(), size.height());
        if (++column > 5) {
            column = 0;
            ++row;
        }
    }
    ui->scrollAreawidget->setMinimumHeight(origin.height() + (row + 1) * size.height());
}

void NumericSettingsWidget::refreshOrderEdit()
{
    if (m_index < 0 || m_index >= NumericWorker::ItemsPerPage)
        return;
    ui->custom_Order->setText(QString::number(m_worker->item16()[selectedItem()].order));
}

// The callers pass "func", "channel" or "order" as the field, so an edit rewrites one value of
// item k and leaves its others alone.
void NumericSettingsWidget::writeItemKey(int k, const char* field, int value)
{
    // The mirror takes the key only while it exists; the other models keep
    // their own copy in the program's file.
    analyzer()->setValue(NumericWorker::itemKey(k, field), value);
    if (!mirrors())
        Settings::setValue(NumericWorker::itemKey(k, field), value);
}

// Reads the item back from the worker, so the new value must already be stored there. Elements go
// out counted from 1, with Σ as 4, while k is sent from 0: item 5 with element 1 and order 3 ends
// in 2,3.
void NumericSettingsWidget::sendItemCommand(int k)
{
    if (!mirrors())
        return;
    const PABasicItem::BasicItemInfo& item = m_worker->item16()[k];
    m_worker->sendScpi(QStringLiteral(":DISPlay:NUMeric:16ITem:ITEM %1,%2,%3,%4\n")
                           .arg(k)
                           .arg(PABasicItem::itemName(item.item))
                           .arg(item.element + 1)
                           .arg(item.order));
}

// Loads the pressed cell's item into the controls. An index outside the page is ignored and the
// former selection stays.
void NumericSettingsWidget::setItem16Index(int index)
{
    if (index < 0 || index >= NumericWorker::ItemsPerPage)
        return;
    m_page = m_worker->customPage();
    m_index = index;
    const PABasicItem::BasicItemInfo& item = m_worker->item16()[selectedItem()];
    const int f = item.item;
    if (QAbstractButton* button = m_functionButtons.value(f))
        button->setChecked(true);
    ui->custom_Order->setEnabled(isOrderFunction(f));

    MyComboBox* channel = ui->customChannel;
    // Math and delta functions leave no element to choose, so the list is locked for them on
    // mirroring models.
    if (mirrors()) {
        channel->setEnabled(f != PABasicItem::ItemMath && !isDeltaFunction(f));
        showElement(channel, item.element);
    } else {
        if (channel->isEnabled())
            showElement(channel, item.element);
        if (Numeric::isThreeCardFamily(analyzer()))
            channel->setEnabled(f != PABasicItem::ItemMath);
    }
    ui->custom_Order->setText(QString::number(item.order));
}

void NumericSettingsWidget::setItem16Func(QAbstractButton* button)
{
    const int f = m_functionGroup->id(button);
    // QButtonGroup::id() gives -1 for a button outside the group.
    if (f <= 0)
        return;
    m_page = m_worker->customPage();
    const int k = selectedItem();
    // A reference into the worker's list: the assignments below change the item itself, which
    // sendItemCommand() then reads.
    PABasicItem::BasicItemInfo& item = m_worker->item16()[k];
    item.item = f;
    ui->custom_Order->setEnabled(isOrderFunction(f));

    MyComboBox* channel = ui->customChannel;
    if (mirrors()) {
        // The element must be set to Σ before the command is sent, or the instrument would receive
        // the delta function with the former element. List, item and analyzer value are changed
        // together to stay in agreement.
        if (isDeltaFunction(f)) {
            showElement(channel, PABasicItem::SigmaElement);
            item.element = PABasicItem::SigmaElement;
            analyzer()->setValue(NumericWorker::itemKey(k, "channel"), int(PABasicItem::SigmaElement));
            channel->setEnabled(false);
        } else {
            channel->setEnabled(f != PABasicItem::ItemMath);
        }
    } else if (Numeric::isThreeCardFamily(analyzer())) {
        channel->setEnabled(f != PABasicItem::ItemMath);
    }
    writeItemKey(k, "func", f);
    sendItemCommand(k);
}

void NumericSettingsWidget::setItem16Channel(QString text)
{
    // "Element2" gives 1, but any unknown text gives 3, the Σ element, so the check below is also
    // what stops a stray text where Σ cannot be chosen.
    const int element = Numeric::elementFromText(text);
    // Only an element this instrument measures is stored or sent.
    if (!isChoosableElement(element))
        return;
    m_page = m_worker->customPage();
    const int k = selectedItem();
    m_worker->item16()[k].element = element;
    writeItemKey(k, "channel", element);
    sendItemCommand(k);
}

// Empty or non-numeric text, or an order outside 1 to MaxOrder, leaves the stored order untouched.
// The rejected text stays in the field until refreshOrderEdit() or a new selection rewrites it.
void NumericSettingsWidget::setCustomHarmonic()
{
    bool ok = false;
    const int order = ui->custom_Order->text().toInt(&ok, 10);
    if (!ok || order < 1 || order > NumericWorker::MaxOrder)
        return;
    m_page = m_worker->customPage();
    const int k = selectedItem();
    m_worker->item16()[k].order = order;
    writeItemKey(k, "order", order);
    sendItemCommand(k);
}
