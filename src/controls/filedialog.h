#pragma once

#include <QFileDialog>

// The directory chooser: yields a directory only when the program can write
// into it.
class FileDialog : public QFileDialog
{
    Q_OBJECT

public:
    explicit FileDialog(QWidget* parent = nullptr);

    // Lets the user pick a directory, starting at startDir when it exists.
    // Empty when the user cancels, when the instrument link is lost while
    // the dialog is open, or when the directory is not writable (the user is
    // told so).
    static QString getWritableDirectory(const QString& startDir);

    // Whether a file can be created in dir. Nothing that is already there is
    // touched.
    static bool isWritable(const QString& dir);

    // Answering the dialog without a user (tests and other headless runs):
    // while set, the responder gets each dialog right after it is shown and
    // must end it (for example by selecting a directory and accepting it).
    using Responder = void (*)(FileDialog* dialog);
    static void setResponder(Responder responder);
};
