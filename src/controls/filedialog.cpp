/*
 * Runs Qt's directory chooser modally and passes its choice on only after a probe file could be
 * created there; an empty string stands for every other outcome. A responder kept in a file-wide
 * variable can take the user's place, and the close relay ends the dialog from outside.
 */
#include "controls/filedialog.h"

#include "controls/custominformationbox.h"
#include "controls/dialogcloser.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>

namespace {
FileDialog::Responder g_responder = nullptr;
} // namespace

FileDialog::FileDialog(QWidget* parent) : QFileDialog(parent, QString(), QString(), QString()) {}

void FileDialog::setResponder(Responder responder)
{
    g_responder = responder;
}

QString FileDialog::getWritableDirectory(const QString& startDir)
{
    FileDialog dialog;
    dialog.setWindowTitle(tr("Select Path"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (QFileInfo(startDir).isDir())
        dialog.setDirectory(startDir);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setFilter(QDir::AllDirs);
    // close() makes exec() return Rejected, so a forced close takes the same path as Cancel.
    connect(DialogCloser::instance(), &DialogCloser::closeDialog, &dialog, &QWidget::close);

    if (g_responder) {
        const Responder responder = g_responder;
        QPointer<FileDialog> guard(&dialog);
        // Queued before exec(), which blocks; the timer fires inside its event loop, when the
        // dialog is already up.
        QTimer::singleShot(0, &dialog, [guard, responder] {
            if (guard)
                responder(guard.data());
        });
    }
    if (dialog.exec() != QDialog::Accepted)
        return QString();

    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return QString();
    const QString dir = chosen.first();
    if (isWritable(dir))
        return dir;
    CustomInformationBox::information(tr("Prompt"), tr("Directory has no permissions to write!"));
    return QString();
}

bool FileDialog::isWritable(const QString& dir)
{
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    // A temporary file of our own, under a name nobody else uses, removed
    // again at once: a file the user keeps there is never opened or deleted.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral("access_test_XXXXXX")));
    // Qt replaces the XXXXXX with characters that make the name unique; the destructor deletes the
    // file after the result is taken.
    return probe.open();
}
