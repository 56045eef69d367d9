/*
 * Keeps a child button over its own top right quarter, shown through setConnected(), whose clicks
 * leave as disconnectDevice() and not as a click on the button beneath.
 */
#include "shell/connectdevicebutton.h"

#include <QResizeEvent>

ConnectDeviceButton::ConnectDeviceButton(QWidget* parent) : QPushButton(parent)
{
    closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("closeIconBtn"));
    closeButton->setStyleSheet(QStringLiteral("QPushButton{border-image: url(:/MainWindow/closeIcon.png);}"));
    closeButton->hide();
    connect(closeButton, &QPushButton::clicked, this, &ConnectDeviceButton::disconnectDevice);
}

void ConnectDeviceButton::setConnected(bool connected)
{
    closeButton->setVisible(connected);
}

void ConnectDeviceButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    // Halves round down: a 101 by 41 button gets a 50 by 20 icon at x 50.
    const int w = width() / 2;
    const int h = height() / 2;
    closeButton->setGeometry(w, 0, w, h);
}
