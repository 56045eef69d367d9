#pragma once

#include "controls/abstractmessagebox.h"

// A question with Ok and Cancel.
class CustomMessageBox : public AbstractMessageBox
{
    Q_OBJECT
public:
    CustomMessageBox(const QString& title, const QString& text, QWidget* parent = nullptr);

    // Asks modally; 1 when Ok was pressed, 0 for Cancel, Escape, or a close
    // because the instrument link was lost.
    static int question(const QString& title, const QString& text);
};
