/*
 * Lays out an icon label and a text label at fixed pixel positions and paints a picture stretched
 * over the dialog behind them.
 */
#include "controls/iconloaddialog.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

IconLoadDialog::IconLoadDialog(QWidget* parent)
    : QDialog(parent), m_iconLabel(new QLabel(this)), m_textLabel(new QLabel(tr("Connecting"), this))
{
    setFixedSize(390, 188);
    // Centred by hand in the width of 390: 152 + 87/2 and 141 + 110/2 both come to about 195.
    m_iconLabel->setGeometry(152, 30, 87, 87);
    m_textLabel->setGeometry(141, 137, 110, 30);
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setStyleSheet(QStringLiteral("color:white;"));
    // Frameless only: drawn inside the overlay, not a window of its own.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

void IconLoadDialog::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.drawPixmap(rect(), QPixmap(QStringLiteral(":/connectPopup/BG.png")));
    }
    QDialog::paintEvent(event);
}
