#include "controls/mycombobox.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

namespace {
const char* const kBoxStyle = R"(
QComboBox {
    color: #ffffff;
    border-image: url(:/LineEdit/LineEdit_170.png);
}
QComboBox:disabled {
    color: gray;
    border-image: url(:/LineEdit/LineEdit_disabled_170.png);
}
QComboBox::drop-down {
    border: none;
}
QComboBox::down-arrow {
    image: url(:/ComBoBox/Down.png);
}
QComboBox::down-arrow:disabled {
    image: url(:/ComBoBox/Down_Disabled.png);
}
)";

const char* const kListStyle = R"(
QListWidget {
    border: 1px solid #158fc0;
    border-radius: 3px;
    color: #ffffff;
    background: #363636;
    padding: 8px 5px 8px 5px;
    outline: none;
}
QListWidget::item {
    border-radius: 5px;
    margin-right: 2px;
    margin-top: 2px;
    margin-bottom: 2px;
}
QListWidget::item:selected {
    background: #F38653;
}
QScrollBar:vertical {
    width: 5px;
    border-image: url(:/Others/scrollbar_v.png) 5 0 5 0;
    border-width: 5px 0px 5px 0px;
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical,
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {
    background: none;
}
QScrollBar::handle:vertical {
    width: 4px;
    margin-left: 1px;
    margin-right: 1px;
    border-image: url(:/Others/scrollbar_handle_v.png) 5 0 5 0;
}
)";
} // namespace

MyComboBox::MyComboBox(QWidget* parent) : QComboBox(parent), m_listWidget(new QListWidget)
{
    // The style sheets go on before the parts they style exist (the box's
    // before its line edit, the list's once it sits in the popup): a new
    // sheet re-applies the style to everything already below it, and the
    // pages build about a hundred of these boxes at start-up.
    setStyleSheet(QString::fromLatin1(kBoxStyle));
    setEditable(true);
    setMaxVisibleItems(11);
    lineEdit()->setReadOnly(true);
    lineEdit()->setAlignment(Qt::AlignCenter);
    setModel(m_listWidget->model());
    setView(m_listWidget); // the box takes the list over
    m_listWidget->setStyleSheet(QString::fromLatin1(kListStyle));
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QComboBox::currentTextChanged, this, &MyComboBox::selectText);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this] { m_chosen = m_choosing; });
    // An emptied list offers nothing to choose: it closes, as a box without
    // items opens none.
    const auto closeWhenEmpty = [this] {
        if (count() == 0 && !view()->window()->isHidden())
            hidePopup();
    };
    m_modelConnections[0] = connect(model(), &QAbstractItemModel::rowsRemoved, this, closeWhenEmpty);
    m_modelConnections[1] = connect(model(), &QAbstractItemModel::modelReset, this, closeWhenEmpty);
}

MyComboBox::~MyComboBox()
{
    // The list and its model go only with QComboBox's and QWidget's
    // destructors, which empty the model and may move the current item: by
    // then this object is no MyComboBox any more, and none of its handlers
    // may run on it.
    for (const QMetaObject::Connection& connection : m_modelConnections)
        disconnect(connection);
    disconnect(this, nullptr, this, nullptr);
}

void MyComboBox::showPopup()
{
    m_chosen = false;
    m_popupShown = false;
    m_closeWhenShown = false;
    QComboBox::showPopup();
    // Held while a list is open or on its way. Where the desktop animates
    // drop-downs, the popup is shown only once its roll has played (some
    // 150 ms later), but from here on it is no longer hidden. A box without
    // items opens none: its popup stays hidden and nothing is held. However
    // the list goes away (a choice, Escape, a click outside, the box
    // disabled, hidden or emptied, the popup closed directly), its popup's
    // hide ends the hold.
    QWidget* popup = view()->window();
    if (popup->isHidden())
        return;
    popup->installEventFilter(this); // once: installing again only moves it first
    m_choosing = true;
}

bool MyComboBox::isRolling() const
{
    const QWidget* popup = view()->window();
    return !popup->isHidden() && !popup->isVisible();
}

bool MyComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view()->window()) {
        if (event->type() == QEvent::Show) {
            m_popupShown = true;
            // Closed while it was still rolling out: the roll shows it all
            // the same, and it goes again at once.
            if (m_closeWhenShown) {
                m_closeWhenShown = false;
                QTimer::singleShot(0, this, &MyComboBox::hidePopup);
            }
        } else if (event->type() == QEvent::Hide && m_choosing) {
            if (!m_popupShown)
                m_closeWhenShown = true; // the roll may still show it
            endChoosingLater();
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void MyComboBox::hidePopup()
{
    // QComboBox closes only a list already shown: one still rolling out
    // would appear after this call and stay open. It is closed as soon as
    // it shows; until then the hold goes on, as the user sees the list
    // coming.
    if (m_choosing && isRolling()) {
        m_closeWhenShown = true;
        return;
    }
    // A list the program replaced while it was open: the item clicked (or
    // entered) belongs to the old one and may name nothing the page offers
    // now. The item the box showed, chosen while the program set another,
    // brings nothing new. Neither is announced; what the program set is
    // shown once the list has closed, as after Escape.
    const bool noChoice =
        m_choosing && view()->isVisible() &&
        (!m_heldItems.isEmpty() ||
         (m_heldSelection.isValid() && view()->currentIndex().row() == currentIndex()));
    const bool wasBlocked = noChoice ? blockSignals(true) : signalsBlocked();
    QComboBox::hidePopup();
    // The choice that follows the closing is not announced.
    if (noChoice)
        QTimer::singleShot(0, this, [this, wasBlocked] { blockSignals(wasBlocked); });
}

void MyComboBox::endChoosingLater()
{
    // The choice, if any, is announced after the list has closed: what was
    // held waits until then.
    QTimer::singleShot(0, this, [this] {
        if (!m_choosing || view()->isVisible())
            return; // opened again meanwhile
        m_choosing = false;
        if (m_chosen) {
            m_heldItems.clear();
            m_heldSelection.clear();
        } else {
            showHeld();
        }
        m_chosen = false;
    });
}

void MyComboBox::showHeld()
{
    const QStringList items = m_heldItems;
    const QVariant selection = m_heldSelection;
    m_heldItems.clear();
    m_heldSelection.clear();
    // As the program's own refill, not the user's choice.
    const QSignalBlocker blocker(this);
    if (!items.isEmpty())
        setItems(items);
    if (selection.type() == QVariant::Int)
        setCurrentIndex(selection.toInt());
    else if (selection.type() == QVariant::String)
        setCurrentText(selection.toString());
}

void MyComboBox::setCurrentIndex(int index)
{
    if (m_choosing) {
        m_heldSelection = index;
        return;
    }
    QComboBox::setCurrentIndex(index);
}

void MyComboBox::setCurrentText(const QString& text)
{
    if (m_choosing) {
        m_heldSelection = text;
        return;
    }
    QComboBox::setCurrentText(text);
}

void MyComboBox::setItems(const QStringList& items)
{
    if (items.isEmpty())
        return;
    if (m_choosing) {
        // The open list itself handed over again replaces nothing.
        m_heldItems = hasItems(items) ? QStringList() : items;
        m_heldSelection.clear();
        return;
    }
    const bool wasBlocked = blockSignals(true);
    // Pages hand the same list over again with every configuration block;
    // rebuilding an unchanged list (new items, their layout and styling)
    // would cost far more than the frame it comes with.
    if (!hasItems(items)) {
        if (count() > 0)
            clear();
        m_listWidget->insertItems(0, items);
        setCurrentIndex(0);
    } else {
        // The unchanged list keeps the user's item: resetting it to the
        // first would change the box's item twice on every refill.
        if (currentIndex() < 0)
            setCurrentIndex(0);
        const QString shown = itemText(currentIndex());
        if (currentText() != shown)
            setEditText(shown);
    }
    centreItems();
    blockSignals(wasBlocked);
}

void MyComboBox::setItems(const QStringList& items, const QString& text)
{
    if (!items.isEmpty() && hasItems(items) && currentText() == text) {
        // What setItems and setCurrentText would end in: the text's item
        // current, or the current item kept when the list lacks the text.
        const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0 || currentIndex() == index)
            return;
    }
    setItems(items);
    setCurrentText(text);
}

bool MyComboBox::hasItems(const QStringList& items) const
{
    if (count() != items.size())
        return false;
    for (int i = 0; i < items.size(); ++i) {
        if (itemText(i) != items.at(i))
            return false;
    }
    return true;
}

int MyComboBox::replaceItems(int index, const QStringList& items)
{
    if (count() > 0)
        clear();
    m_listWidget->insertItems(index, items);
    centreItems();
    return count();
}

void MyComboBox::setItemHidden(bool hidden, const QString& text)
{
    const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (hidden && index >= 0)
        removeItem(index);
    else if (!hidden && index < 0)
        addItem(text);
}

void MyComboBox::selectItemByText(const QString& text)
{
    if (m_choosing) {
        if (findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
            m_heldSelection = text;
        return;
    }
    selectText(text);
}

void MyComboBox::selectText(const QString& text)
{
    const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        QComboBox::setCurrentIndex(index);
}

void MyComboBox::wheelEvent(QWheelEvent* event)
{
    // Neither changes the choice nor scrolls the page behind the box.
    event->accept();
}

void MyComboBox::centreItems()
{
    for (int i = 0; i < m_listWidget->count(); ++i)
        m_listWidget->item(i)->setTextAlignment(Qt::AlignCenter);
}
