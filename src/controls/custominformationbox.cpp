/*
 * Builds a message box whose only visible button accepts it, and shows it at once or from the
 * event queue.
 */
#include "controls/custominformationbox.h"

#include <QCoreApplication>
#include <QPushButton>

CustomInformationBox::CustomInformationBox(const QString& title, const QString& text, QWidget* parent)
    : AbstractMessageBox(title, text, parent)
{
    cancelButton()->hide();
    connect(confirmButton(), &QPushButton::clicked, this, &QDialog::accept);
}

int CustomInformationBox::information(const QString& title, const QString& text)
{
    return run(new CustomInformationBox(title, text), false);
}

void CustomInformationBox::informationLater(const QString& title, const QString& text)
{
    // The lambda keeps its own copies of both strings, since the caller's may be gone by the time
    // it runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [title, text] { information(title, text); }, Qt::QueuedConnection);
}
