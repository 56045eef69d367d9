#pragma once

#include <QObject>

// The one place through which every message box, directory chooser and busy
// dialog learns that it must close (the main window asks for it when the
// instrument link is lost). The controls know no main window: the main
// window relays its own signal here once, when it is built:
//
//     connect(this, &MainWindow::closeDialog,
//             DialogCloser::instance(), &DialogCloser::closeDialog);
//
// and every dialog that must close with it connects
// DialogCloser::instance()'s closeDialog() to its own close().
class DialogCloser : public QObject
{
    Q_OBJECT
public:
    // The process-wide relay, created on first use.
    static DialogCloser* instance();

    // Emits closeDialog(): closes every dialog connected to the relay.
    static void closeAll();

signals:
    void closeDialog();

private:
    explicit DialogCloser(QObject* parent = nullptr);
};
