/*
 * Owns a parentless CustomMenu in focus style, forwards its content calls to it and relays both of
 * its signals as its own. setCurrentIndex() therefore also emits both activated signals when the
 * id exists.
 */
#include "controls/custommenubutton.h"

#include "controls/custommenu.h"

CustomMenuButton::CustomMenuButton(QWidget* parent)
    : QPushButton(parent), m_menu(new CustomMenu(nullptr, true))
{
    m_menu->hide();
    connect(m_menu, QOverload<int>::of(&CustomMenu::activated), this,
            QOverload<int>::of(&CustomMenuButton::activated));
    connect(m_menu, QOverload<const QString&>::of(&CustomMenu::activated), this,
            QOverload<const QString&>::of(&CustomMenuButton::activated));
    connect(this, &QPushButton::clicked, this, &CustomMenuButton::onClicked);
}

CustomMenuButton::~CustomMenuButton()
{
    // The menu is a window of its own and has no parent to take it along.
    delete m_menu;
}

void CustomMenuButton::addItem(const QString& text)
{
    m_menu->addItem(text);
}

void CustomMenuButton::clear()
{
    m_menu->clear();
}

void CustomMenuButton::setCurrentIndex(int id)
{
    m_menu->setCurrentIndex(id);
}

void CustomMenuButton::onClicked()
{
    const QPoint below = mapToGlobal(QPoint(0, height()));
    // The entries begin 15 pixels inside the menu, so the first one sits 8 right of and 11 below
    // the button's lower left corner.
    m_menu->move(below + QPoint(-7, -4));
    m_menu->show();
}
