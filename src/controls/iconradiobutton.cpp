/*
 * Builds a radio button of fixed width from two DPI-scaled sizes, the indicator's and the
 * picture's, with the picture set as a style sheet on a child label.
 */
#include "controls/iconradiobutton.h"

#include "controls/dpiscale.h"

#include <QHBoxLayout>
#include <QLabel>

IconRadioButton::IconRadioButton(QWidget* parent)
    : QRadioButton(parent), m_layout(new QHBoxLayout(this)), m_iconLabel(new QLabel(this))
{
    const QSize indicator = scaleSize(QSize(24, 24), ScaleBoth);
    setStyleSheet(QStringLiteral("QRadioButton::indicator {width: %1; height: %2;}")
                      .arg(indicator.width())
                      .arg(indicator.height()));
    const QSize icon = scaleSize(QSize(18, 9), ScaleBoth);
    m_iconLabel->setFixedSize(icon);
    m_layout->addWidget(m_iconLabel);
    // The left margin keeps the picture off the indicator: before scaling it spans x 24 to 42, and
    // 42 is the button's whole width.
    m_layout->setContentsMargins(indicator.width(), 0, 0, 0);
    // Just wide enough for the indicator and the picture: no text shows.
    setFixedWidth(indicator.width() + icon.width());
}

QString IconRadioButton::iconPathRadio() const
{
    return m_iconLabel->styleSheet();
}

void IconRadioButton::setIconPathRadio(const QString& path)
{
    m_iconLabel->setStyleSheet(QStringLiteral("border-image:url(%1);").arg(path));
}
