// The conversion's run: the header text, then the records' text in batches
// of records, each batch formatted into a buffer of its own (on worker
// threads when there are several) and written in record order by the thread
// that called toCsv(). Memory stays bounded whatever the file's size: a few
// batches per worker are in flight at most.

#include "store/kvtfile.h"
#include "store/replacingfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Stored bytes per batch when no batch size is set: a batch's text is about
// half of that, so the batches in flight hold a few tens of MB at most.
constexpr qint64 kBatchStoredBytes = 2 << 20;
constexpr int kMostRecordsPerBatch = 64;
// Batches formatted ahead of the writer, per worker.
constexpr int kSlotsPerWorker = 2;

} // namespace

bool KvtFile::write(ReplacingFile& out, const QByteArray& text)
{
    if (out.write(text.constData(), text.size()))
        return true;
    return fail(QStringLiteral("KvtReader::toCsv(): write error: %1").arg(out.errorString()));
}

bool KvtFile::cancelled()
{
    fail(QStringLiteral("KvtReader::toCsv(): cancelled"));
    m_error = tr("The conversion was cancelled.");
    return false;
}

bool KvtFile::toCsv(const QString& csvPath)
{
    m_askedNs = m_answeredNs = 0;
    m_cancel.storeRelaxed(0);
    return writeCsv(csvPath, FileIdentity::of(csvPath));
}

bool KvtFile::toCsv(const QString& csvPath, const FileIdentity& agreed)
{
    m_askedNs = agreed.askedNs();
    m_answeredNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    // A cancel from here on stops also the reads of the file under the name
    // that tell it from the one asked about (its whole content, where only
    // its change time moved), which take long on a share far away.
    m_cancel.storeRelaxed(0);
    const auto stop = [this] { return m_cancel.loadRelaxed() != 0; };
    // Nothing is converted for a file the user was not asked about.
    if (m_file.isOpen() && agreed.exists && !agreed.stillAt(csvPath, stop)) {
        if (stop()) {
            m_warning.clear();
            return cancelled();
        }
        qDebug() << "KvtReader::toCsv(): Can not write" << csvPath << "error: changed while asked";
        m_error = tr("%1 was changed by another program while the question was open; it was not replaced.")
                      .arg(csvPath);
        m_warning.clear();
        return false;
    }
    return writeCsv(csvPath, agreed);
}

bool KvtFile::changedWhileAsked(qint64 changedNs) const
{
    // The file found tells when it was last changed: by its change time,
    // or where a share keeps none of its own (sshfs shows the modification
    // time, in whole seconds) by when its content was last written. A time
    // from before the question (a file saved earlier and renamed over the
    // name, which keeps its times there) tells nothing of when it came: the
    // look at the answer found the asked file, so it came after.
    const qint64 second = 1000000000;
    return m_answeredNs > 0 && changedNs > 0 && changedNs >= m_askedNs - m_askedNs % second &&
           changedNs < m_answeredNs;
}

bool KvtFile::writeCsv(const QString& csvPath, const FileIdentity& agreed)
{
    if (!m_file.isOpen()) {
        qDebug() << "KvtReader::toCsv(): No kvt file loaded!";
        m_error = tr("No KVT file is loaded.");
        return false;
    }
    m_error.clear();
    m_warning.clear();
    m_eventsTimer.invalidate();
    // The CSV replaces only a regular file, and never the file it is made
    // from (a link to it, or another name of it): the rename at the end
    // would put it in the place of a device or of the input itself.
    struct stat target;
    if (::stat(QFile::encodeName(csvPath).constData(), &target) == 0) {
        struct stat input;
        if (!S_ISREG(target.st_mode)) {
            qDebug() << "KvtReader::toCsv(): Can not open" << csvPath << "file error: not a regular file";
            m_error = tr("%1 is not a regular file.").arg(csvPath);
            return false;
        }
        if (::fstat(m_file.handle(), &input) == 0 && input.st_dev == target.st_dev && input.st_ino == target.st_ino) {
            qDebug() << "KvtReader::toCsv(): Can not open" << csvPath << "file error: it is the KVT file";
            m_error = tr("%1 is the file being converted.").arg(csvPath);
            return false;
        }
    }
    // The whole text goes to a temporary file that takes the CSV's name only
    // once it is complete: a failed conversion leaves no half-written CSV,
    // and an existing CSV stays as it was.
    ReplacingFile out(csvPath, agreed);
    out.setStop([this] { return m_cancel.loadRelaxed() != 0; });
    if (!out.open()) {
        qDebug() << "KvtReader::toCsv(): Can not open" << csvPath << "file error:" << out.errorString();
        m_error = tr("%1 cannot be written: %2").arg(csvPath, out.errorString());
        return false;
    }
    qDebug() << "start to transfer .csv new file";
    emit progressChanged(0);
    QByteArray head;
    writeSettingsHeader(head);
    bool ok = !m_instrument.mirroring || writeColumnNames(head);
    ok = ok && write(out, head) && writeRecords(out);
    if (ok && !out.commit()) {
        ok = fail(QStringLiteral("KvtReader::toCsv(): Can not write %1: %2").arg(csvPath, out.errorString()));
        if (m_cancel.loadRelaxed())
            ok = cancelled(); // the commit's read of the file under the name was called off
        else if (out.refusal() == ReplacingFile::Refusal::Appeared)
            m_error = tr("%1 was created by another program during the conversion; it was not replaced.")
                          .arg(csvPath);
        else if (out.refusal() == ReplacingFile::Refusal::Changed && changedWhileAsked(out.changedNs()))
            // A share may show a change only a while after it was made
            // (sshfs keeps a status of its own): one made between the
            // question and the answer was made while the question was open,
            // whichever look found it.
            m_error = tr("%1 was changed by another program while the question was open; it was not replaced.")
                          .arg(csvPath);
        else if (out.refusal() == ReplacingFile::Refusal::Changed)
            m_error = tr("%1 was changed by another program during the conversion; it was not replaced.")
                          .arg(csvPath);
        else
            m_error = tr("%1 cannot be written: %2").arg(csvPath, out.errorString());
    }
    if (!ok) {
        if (m_error.isEmpty() || m_error.startsWith(QLatin1String("KvtReader::toCsv(): write")))
            m_error = tr("%1 cannot be written: %2").arg(csvPath, out.errorString());
        out.discard();
    } else {
        if (!out.warnings().isEmpty())
            m_warning = tr("%1 was written, but: %2").arg(csvPath, out.warnings().join(QStringLiteral("; ")));
        emit progressChanged(100);
    }
    m_mathStatus = 0;
    return ok;
}

bool KvtFile::writeRecords(ReplacingFile& out)
{
    const int count = m_header.recordCount;
    if (count <= 0)
        return true;
    const int perBatch = m_batchRecords > 0
                             ? m_batchRecords
                             : int(qBound<qint64>(1, kBatchStoredBytes / qMax<qint64>(1, m_recordLayout),
                                                  kMostRecordsPerBatch));
    const int batches = int((qint64(count) + perBatch - 1) / perBatch);
    // The calling thread writes and reports progress; the others format.
    // With one thread it does both, batch after batch.
    const int threads = m_threads > 0 ? m_threads : QThread::idealThreadCount();
    const int workers = qMin(threads - 1, batches);
    const bool ok =
        workers > 0 ? writeRecordsInParallel(out, perBatch, workers) : writeRecordsInOrder(out, perBatch);
    // The scratch record no longer holds what the cache says.
    m_cached = -1;
    return ok;
}

// Progress for records [first, first + count) once their text is written;
// false when the conversion was asked to stop meanwhile.
bool KvtFile::recordsWritten(int first, int count)
{
    for (int n = first; n < first + count; ++n) {
        reportProgress(n);
        if (m_cancel.loadRelaxed())
            return false;
    }
    return true;
}

bool KvtFile::writeRecordsInOrder(ReplacingFile& out, int perBatch)
{
    const QLocale locale = QLocale::system();
    QByteArray text;
    text.reserve(int(qMin<qint64>(kBatchStoredBytes, qint64(perBatch) * m_recordLayout)));
    const int count = m_header.recordCount;
    for (qint64 at = 0; at < count; at += perBatch) {
        if (m_cancel.loadRelaxed())
            return cancelled();
        const int first = int(at);
        const int n = qMin(perBatch, count - first);
        text.resize(0);
        QString why;
        if (!formatRecords(m_file, m_record, first, n, text, locale, &why)) {
            fail(QStringLiteral("KvtReader::toCsv(): %1").arg(why));
            m_error = why;
            return false;
        }
        if (!write(out, text))
            return false;
        if (!recordsWritten(first, n))
            return cancelled();
    }
    return true;
}

bool KvtFile::writeRecordsInParallel(ReplacingFile& out, int perBatch, int workerCount)
{
    const int count = m_header.recordCount;
    const int batches = int((qint64(count) + perBatch - 1) / perBatch);
    const int slotCount = kSlotsPerWorker * workerCount;
    struct Slot
    {
        QByteArray text;
        QString error;
        bool ready = false;
    };
    std::vector<Slot> ring(static_cast<size_t>(slotCount));
    // Each side wakes the other only when it waits, and then only the one
    // thread that can go on: wake-ups cost more than the bookkeeping.
    std::mutex mutex;
    std::condition_variable slotFree;   // workers wait for a slot to fill
    std::condition_variable batchReady; // the writer waits for its next batch
    int claimed = 0;                    // batches handed to workers
    int written = 0;                    // batches written, in order
    int idleWorkers = 0;
    int awaited = -1; // the batch the writer waits for
    bool stop = false;
    const QString path = m_file.fileName();
    const int reserve = int(qMin<qint64>(2 * kBatchStoredBytes, qint64(perBatch) * m_recordLayout));
    // A worker may run ahead of the writer by as many batches as there are
    // slots: a batch's slot is free again once the batch before it in that
    // slot is written.
    auto work = [&, this](QLocale locale) {
        QFile in(path);
        const bool opened = in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        const std::unique_ptr<KvtRecord> record(new KvtRecord);
        QByteArray text;
        for (;;) {
            int b;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++idleWorkers;
                slotFree.wait(lock,
                              [&] { return stop || claimed >= batches || claimed < written + slotCount; });
                --idleWorkers;
                if (stop || claimed >= batches)
                    return;
                b = claimed++;
            }
            // Buffers circulate between workers and slots; reserving once
            // keeps each one's memory across batches.
            text.reserve(qMax(text.capacity(), reserve));
            text.resize(0);
            QString why;
            const int first = int(qint64(b) * perBatch);
            if (!opened)
                why = tr("%1 cannot be opened: %2").arg(path, in.errorString());
            else
                formatRecords(in, *record, first, qMin(perBatch, count - first), text, locale, &why);
            bool wake;
            {
                std::lock_guard<std::mutex> lock(mutex);
                Slot& slot = ring[size_t(b % slotCount)];
                slot.text.swap(text);
                slot.error = why;
                slot.ready = true;
                wake = awaited == b;
            }
            if (wake)
                batchReady.notify_one();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(size_t(workerCount));
    const QLocale locale = QLocale::system();
    for (int t = 0; t < workerCount; ++t) {
        try {
            workers.emplace_back(work, locale);
        } catch (const std::system_error& e) {
            qWarning() << "KvtReader::toCsv(): no worker thread:" << e.what();
            break;
        }
    }
    if (workers.empty())
        return writeRecordsInOrder(out, perBatch);

    bool ok = true;
    for (int b = 0; b < batches && ok; ++b) {
        Slot& slot = ring[size_t(b % slotCount)];
        {
            std::unique_lock<std::mutex> lock(mutex);
            awaited = b;
            batchReady.wait(lock, [&] { return slot.ready; });
            awaited = -1;
        }
        // No worker touches this slot until it is released below.
        if (!slot.error.isEmpty()) {
            fail(QStringLiteral("KvtReader::toCsv(): %1").arg(slot.error));
            m_error = slot.error;
            ok = false;
        } else if (!write(out, slot.text)) {
            ok = false;
        }
        bool wake;
        {
            std::lock_guard<std::mutex> lock(mutex);
            slot.ready = false;
            ++written;
            stop = !ok;
            wake = idleWorkers > 0;
        }
        if (wake)
            slotFree.notify_one();
        const int first = int(qint64(b) * perBatch);
        if (ok && !recordsWritten(first, qMin(perBatch, count - first)))
            ok = cancelled();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    slotFree.notify_all();
    for (std::thread& worker : workers)
        worker.join();
    return ok;
}
