/*
 * Puts a checkable button and a drop-down list in one slot of fixed size and reports a change of
 * either through the two overloads of one signal, bool for the button and int for the list. Both
 * children exist from the start and setComboVisible() only swaps which one is visible, so neither
 * loses its state on a swap.
 */
#include "controls/combinedwidget.h"

#include "controls/mycombobox.h"

#include <QHBoxLayout>
#include <QPushButton>

CombinedWidget::CombinedWidget(QWidget* parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_switch(new QPushButton(this)),
      m_comboBox(new MyComboBox(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_switch->setObjectName(QStringLiteral("combineSwitch"));
    m_switch->setCheckable(true);
    m_switch->setFixedSize(88, 22);
    m_switch->setFocusPolicy(Qt::NoFocus);
    m_switch->setStyleSheet(QStringLiteral(
        "QPushButton#combineSwitch { border-image: url(:/Switch/switch_off.png); }\n"
        "QPushButton#combineSwitch:checked { border-image: url(:/Switch/switch_on.png); }\n"
        "QPushButton#combineSwitch:disabled { border-image: url(:/Switch/switch_off_disabled.png); }\n"
        "QPushButton#combineSwitch:checked:disabled { border-image: url(:/Switch/switch_on_disabled.png); "
        "}"));

    m_comboBox->setItems(
        {QStringLiteral("OFF"), QStringLiteral("100HZ"), QStringLiteral("500HZ"), QStringLiteral("1000HZ")});
    m_comboBox->setFixedSize(113, 19);

    m_layout->addWidget(m_switch);
    m_layout->addWidget(m_comboBox);
    // The slot is wide enough for the larger child (113) but not for both (88 + 113 = 201), so one
    // of them must stay hidden.
    setFixedSize(122, 22);
    m_comboBox->hide();

    connect(m_switch, &QPushButton::toggled, this, QOverload<bool>::of(&CombinedWidget::lineFilterChanged));
    connect(m_comboBox, QOverload<int>::of(&QComboBox::activated), this,
            QOverload<int>::of(&CombinedWidget::lineFilterChanged));
}

void CombinedWidget::setComboVisible(bool on)
{
    m_comboBox->setVisible(on);
    m_switch->setVisible(!on);
}
