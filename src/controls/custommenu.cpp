/*
 * Builds a column of push buttons whose ids in a button group are their positions, and answers a
 * click by hiding the menu and emitting two signals. The layout places the buttons and the group
 * maps ids to them, so addItem() and clear() have to keep the two in step. m_currentIndex
 * remembers the last choice so that showEvent() can put the focus back on it.
 */
#include "controls/custommenu.h"

#include "controls/popuptracker.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <qdrawutil.h>

namespace {

const char* const kFocusStyle =
    "QPushButton{background-color:#363636;border-image:none; outline:none;color: white;border-radius: "
    "3px}QPushButton:focus{background-color:#FC7E45;} QPushButton:checked{background-color:#FC7E45;}";
const char* const kHoverStyle =
    "QPushButton{background-color:#363636;border-image:none; outline:none;color: white;border-radius: "
    "3px}QPushButton:hover{background-color:#FC7E45;} "
    "QPushButton:checked{background-color:#FC7E45;}QPushButton:disabled{color: #444444;}";

const int kPatch = 15;

} // namespace

CustomMenu::CustomMenu(QWidget* parent, bool focusStyle) : QFrame(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    m_layout = new QVBoxLayout(this);
    m_group = new QButtonGroup(this);
    // Left, top and right margins match the 15 pixel border of the background, which leaves 134 -
    // 15 - 15 = 104 pixels for the entries.
    m_layout->setContentsMargins(15, 15, 15, 24);
    m_layout->setSpacing(5);

    connect(m_group, &QButtonGroup::idClicked, this, &CustomMenu::onClicked);

    setObjectName(QStringLiteral("viewFrame"));
    setStyleSheet(QLatin1String(focusStyle ? kFocusStyle : kHoverStyle));
    setFixedWidth(134);
}

void CustomMenu::addItem(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setFixedHeight(m_buttonHeight);
    // The count before the insertion becomes the id, so entries get 0, 1, 2 and so on, and start
    // at 0 again after clear().
    m_group->addButton(button, m_group->buttons().size());
    m_layout->addWidget(button);
}

void CustomMenu::clear()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                m_group->removeButton(b);
            delete w;
        }
        delete item;
    }
}

QAbstractButton* CustomMenu::button(int id) const
{
    return m_group->button(id);
}

void CustomMenu::setItemEnabled(int id, bool enabled)
{
    if (QAbstractButton* b = m_group->button(id))
        b->setEnabled(enabled);
}

void CustomMenu::setCurrentIndex(int id)
{
    QAbstractButton* b = m_group->button(id);
    if (!b)
        return;
    b->setFocus(Qt::OtherFocusReason);
    // Set before the signals, so a slot that reads currentIndex() gets the new entry; onClicked()
    // sets it after them, and its slots still read the previous one.
    m_currentIndex = id;
    emit activated(id);
    emit activated(b->text());
}

void CustomMenu::setButtonHeight(int height)
{
    m_buttonHeight = height;
    const QList<QAbstractButton*> buttons = m_group->buttons();
    for (QAbstractButton* b : buttons)
        b->setFixedHeight(height);
}

void CustomMenu::onClicked(int id)
{
    QAbstractButton* b = m_group->button(id);
    hide();
    emit activated(id);
    emit activated(b ? b->text() : QString());
    m_currentIndex = id;
}

void CustomMenu::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    const QPixmap picture(QStringLiteral(":/FileManager/menu_bg.png"));
    if (picture.isNull())
        return;
    QPainter painter(this);
    const QMargins margins(kPatch, kPatch, kPatch, kPatch);
    // The 15 pixel corners keep their size; the edges and the middle are stretched to fill the
    // rest.
    qDrawBorderPixmap(&painter, rect(), margins, picture, picture.rect(), margins,
                      QTileRules(Qt::StretchTile));
}

void CustomMenu::showEvent(QShowEvent* event)
{
    // No button has the initial id -1, so no focus is set here before a first choice.
    if (QAbstractButton* b = m_group->button(m_currentIndex))
        b->setFocus(Qt::OtherFocusReason);
    PopupTracker::setPopup(this);
    QFrame::showEvent(event);
}
