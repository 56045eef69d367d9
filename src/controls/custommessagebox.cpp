/*
 * Ties Ok to accept() and Cancel to reject(), and leaves the modal run and its result to run() of
 * the base class.
 */
#include "controls/custommessagebox.h"

#include <QPushButton>

CustomMessageBox::CustomMessageBox(const QString& title, const QString& text, QWidget* parent)
    : AbstractMessageBox(title, text, parent)
{
    connect(confirmButton(), &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton(), &QPushButton::clicked, this, &QDialog::reject);
}

int CustomMessageBox::question(const QString& title, const QString& text)
{
    return run(new CustomMessageBox(title, text), true);
}
