#pragma once

#include <QWidget>

// The short flash after a screenshot was saved: a plain panel in the window
// colour over the whole parent that closes and deletes itself after 500 ms.
class WinScreenShot : public QWidget
{
    Q_OBJECT

public:
    explicit WinScreenShot(QWidget* parent = nullptr);
};
