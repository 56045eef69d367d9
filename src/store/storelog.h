#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The PC log's file from its naming to its close, on a thread of its own:
// it makes the folder, checks the room, names, creates and heads the file,
// then the storage worker hands it the rows, it checks the file and writes
// them, and tells the worker what became of them. The window's thread never
// waits for the log's disk or share.
class LogWriter : public std::enable_shared_from_this<LogWriter>
{
    Q_DECLARE_TR_FUNCTIONS(Store)

public:
    // What the log is to be, all of it read on the owner's thread.
    struct Plan
    {
        QString folder;         // made with its parents
        QString base;           // the name before its counter and ".csv"
        quint64 neededBytes = 0; // the room the planned rows need
        QByteArray head;        // the settings block and the column line
    };
    // What the writer tells its owner, on the owner's thread.
    struct Owner
    {
        std::function<void(const QString& path)> opened; // the file is there with its whole head
        std::function<void(const QString& why)> failed;  // the log cannot begin (the box's text)
        std::function<void(int rows)> written;           // rows more are in the file
        std::function<void()> stopped;                   // the log stopped at a row (its box comes from the writer)
    };

    explicit LogWriter(Plan plan);
    // The first free name in the folder: base.csv, base1.csv, ...; empty when
    // every one is taken.
    static QString freeName(const QString& folder, const QString& base);
    ~LogWriter();

    // The thread starts and begins the log; what it finds goes to `owner`
    // until detach().
    void run(Owner owner);
    // Hands a row over; false when the rows waiting are more than the disk
    // can take in time (nothing is handed over then).
    bool push(const QByteArray& row);
    // No more rows: those handed over are written, the file is checked once
    // more and closed, and the thread ends on its own. Before the file is
    // made none is; one being made gets its whole head and is kept.
    void close();
    // The start is called off before its owner heard of the file: none is
    // made, and one made already, still without a row, is removed (the
    // writer's own only, never a file another program put in its place).
    void callOff();
    // The owner hears nothing more (owner's thread).
    void detach();

    // Writers whose thread has not ended yet; at the program's end, the
    // close of every log still open (the event loop hears nothing more of
    // them), and a wait for them all once the windows and the single-
    // instance lock are gone.
    static int running();
    static void letGoOfAll();
    static void waitForAll();
    // Whether every writer ended within `within`.
    static bool waitForAll(std::chrono::milliseconds within);
    // Rows writers dropped on a failed write or look, in this process.
    static int rowsLost();
    // A writer not ended yet: its file (its folder while it has none) and
    // the rows handed to it that are not in the file yet.
    struct Left
    {
        QString name;
        int rows = 0;
    };
    static std::vector<Left> left();

    // Rows that may wait for the disk, and their bytes at most.
    static constexpr int kMostWaitingRows = 4096;
    static constexpr qint64 kMostWaitingBytes = 64 << 20;

private:
    struct Trouble
    {
        QString text;      // the box's text, or where a copy is to run:
        int keepFrom = -1; // the descriptor it reads the rows from,
        QString keptText;  // the text once they are kept (the log's name, the kept one's),
        QString name;      // the log's name,
        QString lostText;  // and the text should the copy fail
    };
    enum class Content { Ours, OursThenOthers, Others };
    void loop();
    bool begin(QString* why);
    void post(std::function<void(Owner&)> call);
    bool writeChecked(const QByteArray& bytes);
    QString writeFailed();
    Content logContent(int fd, qint64 size, qint64 n);
    QByteArray lastBytes(qint64 n) const;
    Trouble logTrouble(bool atClose);
    QString linkCopy() const;
    bool readsOurEnd(int handle) const;
    void tell(Trouble trouble);
    void closeFiles();
    void removeOwnFile();
    int reader(int fd);

    // The owner's side, touched on the owner's thread only.
    Owner m_owner;
    bool m_attached = false;

    // Between the threads.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_rows;
    qint64 m_waitingBytes = 0;
    bool m_closing = false;
    bool m_calledOff = false;
    int m_writing = 0; // rows taken from m_rows and not yet in the file
    QString m_name;    // the file, once made

    // The writer's thread's own from run() on.
    Plan m_plan;
    QFile m_file;
    qint64 m_whole = 0;  // bytes of the log up to its last whole line (also after its close)
    QByteArray m_fileId; // the log's identity on its file system
    qint64 m_modifiedNs = 0; // the log's modification time after our last write
    qint64 m_changedNs = 0;  // and its change time
    QByteArray m_tail;       // the log's last bytes as written: a ring, byte k of the log at k % its size
    int m_writeError = 0;    // the system's error of the write that failed
    int m_copy = -1;         // an unnamed copy of the log, where the system has them
    int m_lastWrite = 0;     // bytes of the last write (the head, or the rows written at once)
    bool m_rowWritten = false; // a row went to the file after its head
    // How a look opens its handle that reads the log back: not known before
    // the first look, for direct reads (a share, FUSE), or plainly.
    enum class Looks
    {
        Unknown,
        Direct,
        Plain
    };
    Looks m_looks = Looks::Unknown;
    // Whether the log's file system gives its bytes back while the log is
    // open: not known before the first look, or zeros only (so the bytes
    // are compared once the log is closed).
    enum class ReadBack { Unknown, Bytes, Zeros };
    ReadBack m_readBack = ReadBack::Unknown;
    QByteArray m_readBuffer; // the bytes read back, kept from row to row
};
