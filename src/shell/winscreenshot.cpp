#include "shell/winscreenshot.h"

#include <QTimer>

WinScreenShot::WinScreenShot(QWidget* parent) : QWidget(parent)
{
    // The stay-on-top hint alone: no window type, so it stays a child.
    setWindowFlags(Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QTimer::singleShot(500, this, &QWidget::close);
}
