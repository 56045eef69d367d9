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
    // Shows the message once the event being handled now has returned. A box
    // that answers a signal of the instrument link must never run its modal
    // loop inside the link's handling of a packet: no poll would go out
    // while it is open, and the link's watchdog would end a healthy link.
    static void informationLater(const QString& title, const QString& text);
};
