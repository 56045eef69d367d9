#pragma once

#include <QPushButton>

// The main window's connect button: shows the connected model's picture and,
// while a link is up, a small close icon in its top right quarter that asks
// to disconnect.
class ConnectDeviceButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ConnectDeviceButton(QWidget* parent = nullptr);

    // Shows the close icon while connected.
    void setConnected(bool connected);

    QPushButton* closeButton = nullptr;

signals:
    void disconnectDevice();

protected:
    void resizeEvent(QResizeEvent* event) override;
};
