/*
 * Edits one trend channel and keeps its dependent controls consistent. A user action is emitted as
 * trendItemChanged with the control's name, and the setters write the answer back into the form.
 * Function drives the rest: setFunction rebuilds the element list when the element group changes
 * and locks the order to 1 for functions that are not harmonic. The channel's element is kept in
 * m_element apart from the combo box, so rebuilding the list does not lose it. m_picking separates
 * a user's function pick, which may move element and order, from a plain refresh.
 */
#include "views/trend/trenditem.h"

#include "controls/dpiscale.h"
#include "core/pabasicitem.h"
#include "views/trend/trend.h"
#include "views/trend/trendsettingswidget.h"

#include "ui_trenditem.h"

#include <QButtonGroup>
#include <QEvent>

namespace {

// This text doubles as the entry for element id -1 and as a marker: a list holding it alone means
// that the function takes no element.
const QString kNoElement = QStringLiteral("-----");

// Decides which entries updateElementList keeps: all that the page lists, all but the sum element,
// or only the dashes.
enum ElementGroup
{
    AllElements,
    WithoutSum,
    NoElementGroup
};

// Ids outside both tests, such as 27, 34 or 45 to 49, take no element. An id added here may also
// need a place in isSameElementGroup, which decides whether the list is rebuilt at all.
ElementGroup elementGroup(int id)
{
    if ((id >= 1 && id <= 15) || id == 26 || (id >= 28 && id <= 33) || (id >= 36 && id <= 41))
        return AllElements;
    if ((id >= 16 && id <= 25) || (id >= 42 && id <= 44) || (id >= 50 && id <= 54))
        return WithoutSum;
    return NoElementGroup;
}

// Wider than the AllElements test in elementGroup by id 27, so the two ranges are not
// interchangeable.
bool inFirstSameGroup(int id)
{
    return (id >= 1 && id <= 15) || (id >= 26 && id <= 33) || (id >= 36 && id <= 41);
}

} // namespace

TrendItem::TrendItem(QWidget* parent) : QWidget(parent), ui(new Ui::TrendItem)
{
    ui->setupUi(this);
    ui->FunctionItem->setItems(Trend::harmonicFunctionNames());
    ui->ElementItem->setItems({QStringLiteral("Element1")});

    ui->Order->setValidatorType(MyLineEdit::IntType);
    ui->Order->setRange(1, 100);
    ui->UpperScale->setValidatorType(MyLineEdit::DoubleType);
    // The two limit ranges are offset by 0.001, the smallest step with three decimals: the lower
    // limit stops at 99999.998, which leaves 99999.999 for the upper one.
    ui->UpperScale->setRange(-99999.998, 99999.999);
    ui->UpperScale->setDigits(8, 3);
    ui->LowerScale->setValidatorType(MyLineEdit::DoubleType);
    ui->LowerScale->setRange(-99999.999, 99999.998);
    ui->LowerScale->setDigits(8, 3);

    // scaleMode and setScaleMode rely on these ids. Without them the button group would hand out
    // negative ids of its own.
    ui->Scaling->setId(ui->ScalingAuto, 0);
    ui->Scaling->setId(ui->ScalingManual, 1);

    // stateChanged also fires when setChecked flips the box from code, unlike activated, idClicked
    // and editingFinished, which need the user. Setting the state it already has emits nothing,
    // which ends the round trip.
    connect(ui->DisplayItem, &QCheckBox::stateChanged, this, [this] { emit trendItemChanged("TrendItem"); });
    // Only the user's pick of a function or an element changes the channel;
    // what the worker tells the row, and the lists it rebuilds, only show.
    connect(ui->FunctionItem, QOverload<int>::of(&QComboBox::activated), this, [this] {
        // The flag covers only the emit, so it works for setters that are called back before the
        // emit returns. Those may then report a moved element or a reset order as well.
        m_picking = true;
        emit trendItemChanged("FunctionItem");
        m_picking = false;
    });
    connect(ui->ElementItem, QOverload<int>::of(&QComboBox::activated), this, [this] {
        // Stored before the emit, so that a showElement call during the report shows the new pick
        // and not the old one.
        m_element = element();
        emit trendItemChanged("ElementItem");
    });
    connect(ui->Order, &MyLineEdit::editingFinished, this, [this] { emit trendItemChanged("Order"); });
    connect(ui->Scaling, &QButtonGroup::idClicked, this,
            [this] { emit trendItemChanged("Scaling"); });
    connect(ui->UpperScale, &MyLineEdit::editingFinished, this, [this] { emit trendItemChanged("UpperScale"); });
    connect(ui->LowerScale, &MyLineEdit::editingFinished, this, [this] { emit trendItemChanged("LowerScale"); });
}

TrendItem::~TrendItem()
{
    // Frees only the struct of pointers; the controls are children of this widget and go with it.
    delete ui;
}

const QMap<int, QString>& TrendItem::elementNames()
{
    static const QMap<int, QString> names{{-1, kNoElement},
                                          {0, QStringLiteral("Element1")},
                                          {1, QStringLiteral("Element2")},
                                          {2, QStringLiteral("Element3")},
                                          {3, QStringLiteral("\u03a3")}};
    return names;
}

// False means that setFunction rebuilds the list. A needless false costs only a rebuild, as from
// 42 to 43, while a wrong true would leave entries the new function does not offer.
bool TrendItem::isSameElementGroup(int newId, int oldId)
{
    if (newId == oldId)
        return true;
    // A change to or from ItemTime forces a rebuild even when both ids lie in the first group.
    if (inFirstSameGroup(newId) && inFirstSameGroup(oldId))
        return newId != PABasicItem::ItemTime && oldId != PABasicItem::ItemTime;
    if (newId >= 16 && newId <= 25 && oldId >= 16 && oldId <= 25)
        return true;
    return newId >= 53 && newId <= 54 && oldId >= 53 && oldId <= 54;
}

void TrendItem::setLabel(const char* text)
{
    ui->DisplayItem->setText(QString::fromLatin1(text));
}

void TrendItem::setSettingsWidget(TrendSettingsWidget* page)
{
    // updateElementList reads the element choices from this page, so it should be set before the
    // functions are.
    settingsWidget = page;
    if (page)
        connect(this, &TrendItem::trendItemChanged, page, &TrendSettingsWidget::onTrendItemChanged);
}

bool TrendItem::isChecked() const
{
    return ui->DisplayItem->isChecked();
}

void TrendItem::setChecked(bool on)
{
    // The box is set first because the order and scale updates below read its state rather than
    // the argument.
    ui->DisplayItem->setChecked(on);
    ui->FunctionItem->setEnabled(on);
    const int f = function();
    ui->ElementItem->setEnabled(on && f >= 1 && f <= 54 && f != PABasicItem::ItemTime);
    updateOrderEnabled();
    ui->ScalingAuto->setEnabled(on);
    ui->ScalingManual->setEnabled(on);
    updateScaleEnabled();
}

int TrendItem::function() const
{
    // The combo box text is the only record of the function, so the result depends on the display
    // names matching the entries.
    return PABasicItem::itemFromDisplayName(ui->FunctionItem->currentText());
}

void TrendItem::setFunction(int itemId)
{
    // The text has to change first: updateElementList and updateOrderEnabled both ask function(),
    // which reads it back.
    ui->FunctionItem->setCurrentText(PABasicItem::itemDisplayName(itemId));
    if (!isSameElementGroup(itemId, lastFunction))
        updateElementList();
    lastFunction = itemId;
    updateOrderEnabled();
}

void TrendItem::setFunctionList(const QStringList& names)
{
    ui->FunctionItem->setItems(names);
}

int TrendItem::element() const
{
    // Looks the shown text up among the names and returns its key. Text that matches none,
    // including an empty box, gives 0, the same as Element1.
    const QString text = ui->ElementItem->currentText();
    const QMap<int, QString>& names = elementNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == text)
            return it.key();
    }
    return 0;
}

void TrendItem::setElement(int element)
{
    // Unknown ids fall back to Element1, while -1 is a valid key and is kept.
    m_element = elementNames().contains(element) ? element : int(PABasicItem::Element1);
    showElement();
}

bool TrendItem::showElement()
{
    MyComboBox* box = ui->ElementItem;
    // The dashes are shown without touching m_element, so a channel on element 2 gets it back when
    // a function with elements returns.
    if (box->count() == 1 && box->itemText(0) == kNoElement) {
        box->setCurrentIndex(0);
        return m_element == PABasicItem::NoElement;
    }
    const QString text = elementNames().value(m_element);
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        box->setCurrentIndex(index);
        return true;
    }
    // An element the list lacks (not known yet before the model is, or one
    // the model check is about to move) is still the channel's: shown as
    // it is rather than replaced by another.
    box->setCurrentIndex(-1);
    box->setCurrentText(text);
    return false;
}

int TrendItem::order() const
{
    bool ok = false;
    // Empty or non-numeric text gives 0, which lies below the editor's initial minimum of 1.
    const int value = ui->Order->text().toInt(&ok);
    return ok ? value : 0;
}

void TrendItem::setOrder(int order)
{
    ui->Order->setText(QString::number(order));
}

void TrendItem::setOrderRange(int min, int max)
{
    // An order outside the new range goes to the minimum, not to the nearest limit: 50 with a
    // range of 1 to 40 becomes 1. The change is not emitted.
    const int current = order();
    if (current > max || current < min)
        setOrder(min);
    ui->Order->setRange(min, max);
}

void TrendItem::setOrderVisible(bool visible)
{
    ui->Order->setVisible(visible);
}

int TrendItem::scaleMode() const
{
    return ui->Scaling->checkedId();
}

void TrendItem::setScaleMode(int id)
{
    // Any other id leaves both the buttons and the limit editors as they were.
    if (id == 0)
        ui->ScalingAuto->setChecked(true);
    else if (id == 1)
        ui->ScalingManual->setChecked(true);
    else
        return;
    updateScaleEnabled();
}

double TrendItem::upperScale() const
{
    return ui->UpperScale->text().toDouble();
}

double TrendItem::lowerScale() const
{
    return ui->LowerScale->text().toDouble();
}

void TrendItem::setUpperScale(double value)
{
    // Three decimals match the editor's digits, so 1.23456 is shown, and read back by upperScale,
    // as 1.235.
    ui->UpperScale->setText(QString::number(value, 'f', 3));
}

void TrendItem::setLowerScale(double value)
{
    ui->LowerScale->setText(QString::number(value, 'f', 3));
}

void TrendItem::updateElementList()
{
    // Builds the list from the page's elements, trims it by group and shows m_element again.
    // Example: the user goes from function 5 to 20 with the sum element chosen. The sum entry is
    // dropped, showElement returns false, and the channel moves to the first entry left and
    // reports ElementItem.
    const int f = function();
    QStringList list;
    if (settingsWidget) {
        for (int e : settingsWidget->elements())
            list << elementNames().value(e);
    }
    list << kNoElement;
    bool enable = ui->DisplayItem->isChecked();
    switch (elementGroup(f)) {
    case AllElements:
        list.removeAll(kNoElement);
        break;
    case WithoutSum:
        list.removeAll(kNoElement);
        list.removeAll(elementNames().value(PABasicItem::SigmaElement));
        break;
    case NoElementGroup:
        list = QStringList{kNoElement};
        enable = false;
        break;
    }
    ui->ElementItem->setItems(list);
    const bool offered = showElement();
    ui->ElementItem->setEnabled(enable);
    // The user's pick of a function that does not offer the channel's
    // element moves the channel to the first one it offers. Rebuilt for any
    // other reason, the list changes nothing.
    const bool known = elementGroup(f) == NoElementGroup || (settingsWidget && !settingsWidget->elements().isEmpty());
    // Without known elements the list would be empty and index 0 would select nothing, so the
    // channel keeps its element until they arrive. The dashes need no such wait.
    if (m_picking && !offered && known) {
        ui->ElementItem->setCurrentIndex(0);
        m_element = element();
        emit trendItemChanged("ElementItem");
    }
}

void TrendItem::updateOrderEnabled()
{
    // An undrawn channel keeps its order text; the reset to 1 below applies only to a checked one.
    if (!ui->DisplayItem->isChecked()) {
        ui->Order->setEnabled(false);
        return;
    }
    const int f = function();
    if (f >= PABasicItem::ItemUHarm && f <= PABasicItem::ItemPhdf) {
        ui->Order->setEnabled(true);
        return;
    }
    ui->Order->setEnabled(false);
    // Testing first avoids a second report when the order is already 1.
    if (order() != 1) {
        ui->Order->setText(QStringLiteral("1"));
        // Only the user's pick of a function takes the order along.
        if (m_picking)
            emit trendItemChanged("Order");
    }
}

void TrendItem::updateScaleEnabled()
{
    // The limits can be edited only for a drawn channel whose scaling is not automatic.
    const bool enable = ui->DisplayItem->isChecked() && scaleMode() != 0;
    ui->UpperScale->setEnabled(enable);
    ui->LowerScale->setEnabled(enable);
}

void TrendItem::adjustSizes()
{
    // The casts give the braced list one element type, which the range loop needs to deduce it.
    for (QWidget* w : {static_cast<QWidget*>(ui->DisplayItem), static_cast<QWidget*>(ui->ElementItem),
                       static_cast<QWidget*>(ui->FunctionItem), static_cast<QWidget*>(ui->Order),
                       static_cast<QWidget*>(ui->ScalingAuto), static_cast<QWidget*>(ui->ScalingManual),
                       static_cast<QWidget*>(ui->LowerScale), static_cast<QWidget*>(ui->UpperScale)})
        adjustWidgetSize(w, ScaleBoth);
}

void TrendItem::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Only these two texts are renewed here; the event still goes on to the base class.
        ui->ScalingAuto->setText(tr("Auto"));
        ui->ScalingManual->setText(tr("Manual"));
    }
    QWidget::changeEvent(event);
}
