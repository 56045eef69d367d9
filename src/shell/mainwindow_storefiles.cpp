// The main window's work on stored-data files: converting lists of the
// instrument's KVT files to CSV with a progress overlay, and following the
// instrument while it converts its own store file.

#include "shell/mainwindow.h"
#include "ui_mainwindow.h"

#include "controls/custominformationbox.h"
#include "controls/custommessagebox.h"
#include "controls/progresswidget.h"
#include "core/module.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "core/tesmond.h"
#include "core/threadhandover.h"
#include "files/downloadfolder.h"
#include "files/fileexplorer.h"
#include "shell/storeconversiondialog.h"
#include "store/kvtfile.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const QString kStoreFile = QStringLiteral("/FileSave/storefile.kvt");

} // namespace

void MainWindow::kvtToCsv(QStringList kvtList, QString targetPath, bool removeSourceFile)
{
    if (kvtList.isEmpty() || targetPath.isEmpty())
        return;
    if (progressWidget) {
        // A request that arrives while a batch runs (its conversion lets the
        // event loop run) must not touch the running batch's files.
        qWarning() << "kvtToCsv: a format transfer is running, request refused";
        if (!batchAbandoned.loadRelaxed())
            CustomInformationBox::information(tr("Prompt"), tr("A format transfer is running, please wait."));
        if (removeSourceFile)
            DownloadFolder::removeCopies(kvtList);
        return;
    }
    progressWidget = new ProgressWidget(this);
    connect(kvtConverter, &KvtFile::progressChanged, progressWidget, &ProgressWidget::setValue);
    progressWidget->resize(size());
    progressWidget->setValue(0);
    progressWidget->show();
    batchAbandoned.storeRelaxed(0);
    conversionWarnings.clear();

    bool ok = true;
    const int n = kvtList.size();
    for (int i = 0; i < n && !batchAbandoned.loadRelaxed(); ++i) {
        progressWidget->setText(tr("KVT file format transfer...") +
                                QStringLiteral("(%1/%2)").arg(i + 1).arg(n));
        if (!kvtToCsv(kvtList.at(i), targetPath, removeSourceFile)) {
            ok = false;
            qDebug() << "1:kvtToCsv ok=" << ok;
            break;
        }
    }

    progressWidget->close();
    progressWidget->deleteLater();
    progressWidget = nullptr;
    // Copies of a batch that stopped early go too.
    if (removeSourceFile)
        DownloadFolder::removeCopies(kvtList);
    qDebug() << "2:kvtToCsv ok=" << ok;
    if (batchAbandoned.loadRelaxed()) {
        // The window is gone or the program ends: nobody reads a box.
        qDebug() << "kvtToCsv: batch abandoned";
        return;
    }
    // What did not go as usual with the files put in place is told with
    // the end, however the batch ended.
    QStringList lines;
    if (ok) {
        lines << tr("Format transfer success!");
    } else if (conversionDeclined) {
        lines << tr("Format transfer cancelled.");
    } else {
        lines << tr("Format transfer failed!");
        if (!lastConversionError.isEmpty())
            lines << lastConversionError;
    }
    lines << conversionWarnings;
    CustomInformationBox::information(tr("Prompt"), lines.join(QLatin1Char('\n')));
}

bool MainWindow::kvtToCsv(QString kvtFile, QString targetPath, bool removeSourceFile)
{
    lastConversionError.clear();
    conversionDeclined = false;
    const QString fileName = kvtFile.mid(kvtFile.lastIndexOf(QLatin1Char('/')) + 1);
    const QString csvFile =
        targetPath + QLatin1Char('/') +
        QString(fileName).replace(
            QRegularExpression(QStringLiteral("\\.kvt"), QRegularExpression::CaseInsensitiveOption),
            QStringLiteral(".csv"));
    qDebug() << "kvtToCsv kvtFilePath:" << kvtFile << " ;kvtFileName:" << fileName << " ;csvFile:" << csvFile;
    const bool result = convertKvtFile(kvtFile, csvFile);
    qDebug() << "to csv result:" << result;
    if (removeSourceFile && !conversionDeclined)
        QFile::remove(kvtFile);
    return result;
}

namespace {

// Conversion threads left to end on their own (a "No", a close): the
// program's end waits for them, as for the PC log's writers.
// Each by the CSV it looks at or writes; those left while writing (their
// conversion cancelled, their disk holding them) once more.
std::mutex g_leftMutex;
std::condition_variable g_leftEnded;
QStringList g_left;
QStringList g_leftWriting;

} // namespace

void MainWindow::waitForConversions()
{
    std::unique_lock<std::mutex> lock(g_leftMutex);
    g_leftEnded.wait(lock, [] { return g_left.isEmpty(); });
}

QStringList MainWindow::conversionsLeft(QStringList* writing)
{
    std::lock_guard<std::mutex> lock(g_leftMutex);
    if (writing)
        *writing = g_leftWriting;
    return g_left;
}

bool MainWindow::convertKvtFile(const QString& kvtFile, const QString& csvFile)
{
    // The instrument and the store selection are read here, in the GUI
    // thread; everything on the disk, the look at the CSV's name too, is
    // done on a thread of its own, so the window keeps repainting and the
    // overlay keeps its progress however far away the share is.
    kvtConverter->prepare();
    // What the two threads share. The window's side may leave before the
    // thread ends (a "No", the program's end while the thread still looks at
    // the name): the thread then converts nothing and tells nothing.
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable given;
        int answer = -1;         // to "already exists, replace?": none yet, no, yes
        bool converting = false; // the thread uses the window's converter
        bool left = false;       // the window's side is gone
        bool finished = false;   // the thread is done with the converter
        std::unique_ptr<KvtFile> orphan; // the converter, left to the thread
        QObject* asking = nullptr;
        bool result = false;
        QString error;
        QString warning;
        void give(int v)
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (answer < 0)
                answer = v;
            given.notify_all();
        }
        // Runs `call` on the window's thread, while the window's side waits.
        void post(std::function<void()> call)
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!left)
                ThreadHandOver::post(asking, std::move(call));
        }
    };
    const auto shared = std::make_shared<Shared>();
    QObject asking;
    shared->asking = &asking;
    QEventLoop loop;
    bool ended = false;
    KvtFile* converter = kvtConverter;
    {
        std::lock_guard<std::mutex> lock(g_leftMutex);
        g_left << csvFile;
    }
    std::thread thread([converter, kvtFile, csvFile, shared, &loop, &ended] {
        const auto counted = qScopeGuard([csvFile] {
            std::lock_guard<std::mutex> lock(g_leftMutex);
            g_left.removeOne(csvFile);
            g_leftWriting.removeOne(csvFile);
            g_leftEnded.notify_all();
        });
        // The conversion replaces only the file the user was asked about,
        // and nothing at all when the name was free. The file is held from
        // the look on, so that it is known again where the file system gives
        // it a new inode number after the cache lets go of it. The question
        // comes right after the look; the file's bytes, which tell it from
        // another, are noted meanwhile, until the answer comes: no answer
        // waits for them.
        FileIdentity agreed = FileIdentity::held(csvFile);
        if (agreed.exists) {
            shared->post([shared, csvFile, &loop, &ended] {
                const bool yes = CustomMessageBox::question(
                    tr("Warning"), csvFile + tr(" already exists, do you want to replace it?"));
                shared->give(yes ? 1 : 0);
                if (!yes) {
                    ended = true;
                    loop.quit();
                }
            });
            agreed.takeSample(csvFile, [shared] {
                std::lock_guard<std::mutex> lock(shared->mutex);
                return shared->answer >= 0 || shared->left;
            });
        }
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            if (agreed.exists)
                shared->given.wait(lock, [&] { return shared->answer >= 0; });
            if (shared->answer == 0 || shared->left)
                return;
            shared->converting = true;
        }
        bool result = false;
        QString error;
        QString warning;
        if (converter->open(kvtFile)) {
            result = converter->toCsv(csvFile, agreed);
            if (!result)
                error = converter->errorString();
            else
                warning = converter->warningString();
        } else {
            error = converter->errorString();
        }
        converter->close();
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->result = result;
            shared->error = error;
            shared->warning = warning;
        }
        shared->post([&loop, &ended] {
            ended = true;
            loop.quit();
        });
        std::unique_ptr<KvtFile> orphan;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->finished = true;
            orphan = std::move(shared->orphan);
        }
    });
    loop.exec();
    // The loop ends early only when the program is told to end (which ends
    // every loop): the conversion is cancelled instead of waited for, and a
    // question not yet answered is answered no.
    if (!ended) {
        abandonBatch();
        shared->give(0);
    }
    bool converting;
    bool declined;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->left = true;
        converting = shared->converting;
        declined = shared->answer == 0;
    }
    // A thread still at its look touches nothing of the window's and ends
    // on its own; one that converts uses the window's converter, which its
    // cancel ends. One that has ended is joined at once. One left as the
    // program ends may be held by its disk (a share that stopped answering
    // in the middle of a write or of the look at the yes): the window's
    // thread does not wait for it, so the program's end goes on and says
    // that wait; the thread keeps the converter, cancelled for good, and
    // leaves no part of its CSV.
    bool finished;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        finished = shared->finished;
    }
    if (converting && !ended && !finished) {
        // Each record's progress cancels it again: a cancel given before
        // the conversion starts (while the KVT file opens) is cleared as it
        // starts.
        connect(
            converter, &KvtFile::progressChanged, converter, [converter] { converter->cancel(); },
            Qt::DirectConnection);
        disconnect(converter, nullptr, this, nullptr);
        if (progressWidget)
            disconnect(converter, nullptr, progressWidget, nullptr);
        converter->cancel();
        converter->setParent(nullptr);
        makeConverter();
        std::lock_guard<std::mutex> counting(g_leftMutex);
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->finished) {
            delete converter; // it ended meanwhile
        } else {
            shared->orphan.reset(converter);
            g_leftWriting << csvFile;
        }
        thread.detach();
    } else if (converting) {
        thread.join();
    } else {
        thread.detach();
    }
    conversionDeclined = declined;
    std::lock_guard<std::mutex> lock(shared->mutex);
    const bool told = converting && ended;
    lastConversionError = told ? shared->error : QString();
    if (told && !shared->warning.isEmpty())
        conversionWarnings << shared->warning;
    return told && shared->result;
}

void MainWindow::abandonBatch()
{
    if (!progressWidget)
        return;
    batchAbandoned.storeRelaxed(1);
    kvtConverter->cancel();
}

bool MainWindow::storesOnInstrument()
{
    return Settings::value(QStringLiteral("system/storeMode"), false).toBool();
}

void MainWindow::setStoreFileBusy(bool busy)
{
    FileExplorer* explorer = fileManager();
    if (busy)
        explorer->busyFiles.append(kStoreFile);
    else
        explorer->busyFiles.removeAll(kStoreFile);
    explorer->refresh();
}

void MainWindow::updateStoreConversion(bool converting, int progress)
{
    Module* store = tesmond->findModule(QStringLiteral("storeModule"));
    QWidget* storeSettings = store ? store->builtSettingsWidget() : nullptr;
    if (converting) {
        if (!conversionRunning) {
            conversionRunning = true;
            // The page stays locked through the conversion, also when it is
            // first opened during it: it is built now to be locked.
            storeSettings = store ? store->settingsWidget() : nullptr;
            tesmond->setSettingsEnabled(false);
            setStoreFileBusy(true);
            if (storeSettings)
                storeSettings->setEnabled(false);
        }
        if (!conversionDialog)
            conversionDialog = new StoreConversionDialog(this);
        conversionDialog->setProgress(progress);
        conversionDialog->show();
        ui->storeStartBtn->setEnabled(false);
        ui->storeResetBtn->setEnabled(false);
        setCaption(ui->storeStatusLbl, "转存中");
        return;
    }
    if (!conversionRunning)
        return;
    conversionRunning = false;
    endConversionDialog();
    tesmond->setSettingsEnabled(true);
    if (storeSettings)
        storeSettings->setEnabled(true);
    ui->storeStartBtn->setEnabled(!PowerAnalyzer::instance()->isAutoUpdate());
    ui->storeResetBtn->setEnabled(false);
    setCaption(ui->storeStatusLbl, QT_TR_NOOP("Ready"));
    setStoreFileBusy(false);
}

void MainWindow::endConversionDialog()
{
    if (!conversionDialog)
        return;
    conversionDialog->allowClose();
    conversionDialog->hide();
    conversionDialog->deleteLater();
    conversionDialog = nullptr;
}
