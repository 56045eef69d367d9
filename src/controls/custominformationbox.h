#pragma once

#include "controls/abstractmessagebox.h"

// A message with an Ok button.
class CustomInformationBox : public AbstractMessageBox
{
    Q_OBJECT
public:
    CustomInformationBox(const QString& title, const QString& text, QWidget* parent = nullptr);

    // Shows the message modally; 1 when Ok was pressed, 0 otherwise
    // (Escape, or a close because the instrument link was lost).
    static int information(const QString& title, const QString& text);
};
