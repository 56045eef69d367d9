#include "controls/dialogcloser.h"

DialogCloser::DialogCloser(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dialogCloser"));
}

DialogCloser* DialogCloser::instance()
{
    // Lives for the whole process, so that no dialog ever holds a connection
    // to a destroyed relay.
    static DialogCloser* relay = new DialogCloser;
    return relay;
}

void DialogCloser::closeAll()
{
    emit instance()->closeDialog();
}
