/*
 * Runs the exchange with the instrument over one link: commands go out as text, one at a time, and
 * replies come back as binary packets or, for two commands, as a text line. Requests and poll
 * ticks only fill the queue or the pending mode and ask for a scheduler run. runScheduler() sends
 * the next command and sets the reader that readData() then steps through; packet contents go to
 * the PowerAnalyzer and are announced by signals, and the end of a reply runs the scheduler again.
 * m_current, m_reader and m_gathered tell whether the link is free.
 */
#include "link/dataupdater.h"

#include "core/dataframe.h"
#include "core/poweranalyzer.h"
#include "core/settingstext.h"
#include "link/padevice.h"

#include <QDateTime>
#include <QDebug>
#include <QIODevice>
#include <QSettings>
#include <QTemporaryFile>
#include <QTimerEvent>
#include <QtEndian>

DataUpdater::DataUpdater(QObject* parent)
    : QObject(parent),
      // Left unfilled: only what a packet writes into them is ever read, and
      // the pages of the largest payload allowed that a packet never reaches
      // cost no memory.
      m_receive(PacketFormat::kMaxPayload, Qt::Uninitialized),
      m_inflated(PacketFormat::kMaxPayload, Qt::Uninitialized)
{
    m_queue.reserve(32);
    // Raises timeout() 20 s after its last start. A valid packet header or a finished text line
    // starts it anew, and the two commands answered by text also start it as they go out.
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(20000);
    connect(&m_watchdog, &QTimer::timeout, this, &DataUpdater::timeout);
    // Every scheduler run starts from the event loop, never inside a reader.
    connect(this, &DataUpdater::processNextTask, this, &DataUpdater::runScheduler, Qt::QueuedConnection);
}

DataUpdater::~DataUpdater() = default;

QByteArray DataUpdater::commandText(Command command)
{
    switch (command) {
    case StartSync:
        return QByteArrayLiteral("START:SYNC:DATA\n");
    case SyncSettings:
        return QByteArrayLiteral("SYNC:SETTINGS?\n");
    case SyncAll:
        return QByteArrayLiteral("SYNC:ALL?\n");
    case ConvProgress:
        return QByteArrayLiteral("STOR:CONV:PROG?\n");
    case SyncConf:
        return QByteArrayLiteral("SYNC:CONF?\n");
    case ZeroCalibration:
        return QByteArrayLiteral("*CAL?\n");
    case None:
        break;
    }
    return QByteArray();
}

// The connections are kept so that a second call can cut exactly these; otherwise a request could
// arrive twice or from an earlier analyzer. Null is allowed and leaves the engine without an
// analyzer, hence the checks of m_analyzer elsewhere.
void DataUpdater::setPowerAnalyzer(PowerAnalyzer* analyzer)
{
    for (const QMetaObject::Connection& c : qAsConst(m_analyzerConnections))
        disconnect(c);
    m_analyzerConnections.clear();
    m_analyzer = analyzer;
    if (!analyzer)
        return;
    m_analyzerConnections << connect(analyzer, &PowerAnalyzer::modeChangeRequested, this,
                                     &DataUpdater::requestModeChange);
    m_analyzerConnections << connect(analyzer, &PowerAnalyzer::modeChangeCancelled, this,
                                     &DataUpdater::cancelModeChange);
    m_analyzerConnections << connect(analyzer, &PowerAnalyzer::configRequested, this,
                                     &DataUpdater::requestConfig);
    m_analyzerConnections << connect(analyzer, &PowerAnalyzer::zeroCalibrationRequested, this,
                                     &DataUpdater::requestZeroCalibration);
}

// QIODevice::write() also returns -1 on error, so callers treat a missing device and a failed
// write alike.
qint64 DataUpdater::writeScpi(const QByteArray& command)
{
    if (!m_device || !m_device->scpiDevice()) {
        qWarning("DataUpdater::writeScpi(%s), invalid PADevice", command.constData());
        return -1;
    }
    return m_device->scpiDevice()->write(command);
}

void DataUpdater::startPollTimer()
{
    // Never a second timer: an earlier one is ended first.
    stopPollTimer();
    m_pollTimer = startTimer(m_pollInterval, Qt::CoarseTimer);
}

void DataUpdater::stopPollTimer()
{
    if (m_pollTimer)
        killTimer(m_pollTimer);
    m_pollTimer = 0;
}

void DataUpdater::start(PADevice* paDevice)
{
    if (!paDevice)
        return;
    // Ends an earlier link and clears every exchange state; on an idle
    // engine it only does the clearing.
    stop();
    // stop() does not touch these members. Without the reset a new link could begin paused,
    // stalled or with an old frame count.
    m_count = 0;
    m_paused = false;
    m_stalled = false;
    m_header = PacketHeader();

    m_device = paDevice;
    m_io = paDevice->ioDevice();
    paDevice->setRetryCount(5);
    m_linkConnections << connect(paDevice, &PADevice::tryAgain, this, &DataUpdater::recover);
    if (m_io)
        m_linkConnections << connect(m_io, &QIODevice::readyRead, this, &DataUpdater::readData);

    // Written directly and not queued, as no reply is awaited for it: m_current stays None and the
    // settings query can go out with the next scheduler run.
    writeScpi(commandText(StartSync));
    m_queue.append(SyncSettings);
    startPollTimer();
    requestTask();
}

// Works without a link too, which start() relies on. m_taskQueued and m_dispatching are left
// alone: a scheduler run already posted still arrives and clears the first, and a dispatch under
// way clears the second when it returns.
void DataUpdater::stop()
{
    if (m_analyzer)
        m_analyzer->setStoreConversionProgress(-1);
    m_converting = false;
    m_progressLine.clear();
    m_textLineLength = 0;
    m_queue.clear();
    m_pendingMode.clear();
    m_pendingId = 0;
    m_modeInFlight = false;
    m_inFlightId = 0;
    m_current = None;
    for (const QMetaObject::Connection& c : qAsConst(m_linkConnections))
        disconnect(c);
    m_linkConnections.clear();
    m_device = nullptr;
    m_io = nullptr;
    m_reader = Reader::Header;
    m_gathered = 0;
    stopPollTimer();
    m_watchdog.stop();
}

// Holds back new commands, not a packet already on its way, which is still read and handed on. A
// progress line is left unread in the device.
void DataUpdater::pause()
{
    stopPollTimer();
    m_paused = true;
    qDebug("DataUpdater will paused later!");
}

// Bytes left unread during the pause need not bring another readyRead, hence the direct call of
// readData() at the end.
void DataUpdater::resume()
{
    m_paused = false;
    // A resume that comes after the link has closed (the busy pause outlived
    // it) starts nothing.
    if (!m_device)
        return;
    // Set when a command could not be written; until it is cleared here or in start() the
    // scheduler sends nothing.
    m_stalled = false;
    startPollTimer();
    requestTask();
    qDebug("DataUpdater resumed!");
    // A progress line that arrived during the pause is read now.
    if (m_reader == Reader::Progress && m_io && m_io->bytesAvailable() > 0)
        readData();
}

void DataUpdater::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_pollTimer || m_pollTimer == 0)
        return;
    // Ticks do not wait for replies, so entries can pile up: three ticks during one slow reply
    // queue SyncAll three times, and the scheduler sends it once and removes the other two.
    m_queue.append(SyncAll);
    if (m_converting)
        m_queue.append(ConvProgress);
    requestTask();
}

// However many requests come in before the event loop reaches the posted run, there is only that
// one run.
void DataUpdater::requestTask()
{
    if (m_taskQueued)
        return;
    m_taskQueued = true;
    emit processNextTask();
}

// For the progress query, 16 bytes with its newline, a result of 16 passes, 1 passes only on a
// VISA device and -1 does not pass.
bool DataUpdater::isComplete(qint64 written, qint64 size) const
{
    if (written == size)
        return true;
    // The VISA command device reports 1 for a write that went out at once.
    return written == 1 && m_device && m_device->scpiDevice() &&
           m_device->scpiDevice()->inherits("VisaIODevice");
}

void DataUpdater::runScheduler()
{
    // Cleared before the checks, so that a request made from here on can post another run.
    m_taskQueued = false;
    if (!m_device || m_stalled)
        return;
    if (m_reader == Reader::Progress)
        return;
    if (m_paused) {
        qDebug("DataUpdater is pasued!!!");
        return;
    }
    // One command at a time: nothing goes out while a reply is awaited or
    // being read. The reply's end, the next tick or a new request runs the
    // scheduler again; an empty queue waits without spinning.
    if (m_current != None || m_reader != Reader::Header || m_gathered > 0 || m_dispatching)
        return;
    // A waiting mode change goes ahead of the queue, but only one can be in flight, since just one
    // id is held for the answer.
    const bool modeWaiting = !m_pendingMode.isEmpty() && !m_modeInFlight;
    if (m_queue.isEmpty() && !modeWaiting)
        return;

    Command command = None;
    if (modeWaiting) {
        const QByteArray modeCommand = ":INP:MODE " + m_pendingMode.toLatin1() + "\n";
        const qint64 written = writeScpi(modeCommand);
        // Moving the request out of the pending slot makes room for a newer one and puts it beyond
        // cancelModeChange(). This comes before the check of the write, because finishModeChange()
        // acts only on a request in flight.
        m_modeInFlight = true;
        m_inFlightId = m_pendingId;
        m_pendingMode.clear();
        m_pendingId = 0;
        if (!isComplete(written, modeCommand.size())) {
            finishModeChange(QString());
            requestTask();
            return;
        }
        // The settings text serves as the answer: settingsStep() reads the mode out of it and
        // reports that one, not the one asked for.
        command = SyncSettings;
    } else {
        command = m_queue.takeFirst();
        // Later duplicates go too, since one reply serves them all: SyncAll, ConvProgress, SyncAll
        // leaves just ConvProgress waiting.
        m_queue.removeAll(command);
    }

    if (command == ConvProgress) {
        // The conversion may have ended since the tick queued this query. It is dropped, and a new
        // run is requested so that the rest of the queue is not held up.
        if (!m_converting) {
            requestTask();
            return;
        }
        m_progressLine.clear();
        m_current = command;
        // Switched before the text goes out, so that what arrives next is read as a line and not
        // as a packet header.
        m_reader = Reader::Progress;
        m_watchdog.start();
    }
    if (command == ZeroCalibration) {
        m_textLineLength = 0;
        m_reader = Reader::TextLine;
        m_watchdog.start();
    }

    const QByteArray text = commandText(command);
    // Failure depends on the command: the progress query and the settings query behind a mode
    // change must go out whole, while for the others only a negative result counts.
    const qint64 written = writeScpi(text);
    const bool failed =
        written < 0 || ((command == ConvProgress || m_modeInFlight) && !isComplete(written, text.size()));
    if (!failed) {
        m_current = command;
        // The length of a text line is not known beforehand, hence -1; a packet starts with a
        // header of fixed size.
        m_device->readAsync(command == ConvProgress || command == ZeroCalibration ? -1 : PacketHeader::kSize);
        return;
    }
    if (command == ZeroCalibration) {
        // Not sent: nothing to wait for.
        m_reader = Reader::Header;
        m_watchdog.stop();
        m_stalled = true;
        return;
    }
    if (command == ConvProgress) {
        recover();
        return;
    }
    // Ends a mode change whose query failed and does nothing for other commands. The failed
    // command is not queued again.
    finishModeChange(QString());
    m_stalled = true;
}

// The first pass runs even when no bytes are there, so that gather() can notice it and recover.
// The device pointers are tested on each pass because a receiver of the signals may have called
// stop(). Calls made while a packet is being handed on return at once, as its buffers are still in
// use.
void DataUpdater::readData()
{
    if (!m_device || !m_io || m_dispatching)
        return;
    // Packets may arrive split over many reads or several in one: handle
    // every whole one that is there, in order.
    bool replyDone = false;
    for (bool first = true; m_device && m_io; first = false) {
        // A payload of length 0 is complete without another byte, so it must not wait for more to
        // arrive.
        const bool emptyPayload = m_reader == Reader::Payload && m_header.length == 0;
        if (!first && m_io->bytesAvailable() <= 0 && !emptyPayload)
            break;
        Step step = Step::Incomplete;
        switch (m_reader) {
        case Reader::Header:
            step = readHeader();
            break;
        case Reader::Payload:
            step = readPayload();
            break;
        case Reader::Progress:
            step = readProgress();
            break;
        case Reader::TextLine:
            step = readTextLine();
            break;
        }
        if (step == Step::ReplyDone)
            replyDone = true;
        else if (step != Step::Continue)
            break;
    }
    if (replyDone)
        requestTask();
}

// Collects size bytes at the front of m_receive, over several calls if needed. With 600 of 1000
// bytes there, m_gathered becomes 600, 400 more are asked for and the next call goes on at offset
// 600. On success the count returns to 0, so that the next header or payload starts at the front
// again.
bool DataUpdater::gather(qint64 size)
{
    if (size == 0)
        return true;
    char* buffer = m_receive.data();
    while (m_io->bytesAvailable() > 0) {
        if (m_gathered < size) {
            const qint64 got = m_io->read(buffer + m_gathered, size - m_gathered);
            if (got <= 0)
                break;
            m_gathered += got;
        }
        if (m_gathered == size) {
            m_gathered = 0;
            return true;
        }
    }
    // A part already read is kept and only the rest requested. With nothing gathered there is no
    // part to complete, and the exchange starts over.
    if (m_gathered > 0) {
        m_device->readAsync(size - m_gathered);
        return false;
    }
    qDebug().noquote() << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss zzz"))
                       << "readPacket failed!!! retry send cmd";
    recover();
    return false;
}

DataUpdater::Step DataUpdater::readHeader()
{
    if (!gather(PacketHeader::kSize))
        return Step::Incomplete;
    const PacketHeader header = PacketHeader::fromBytes(m_receive.constData());
    if (!header.isValid()) {
        qDebug("Error: Invalid Packet Header");
        m_device->flush();
        recover();
        return Step::Incomplete;
    }
    m_watchdog.start();
    // These two types end the reply without a payload, which frees the link for the next command.
    if (header.type == PacketFormat::NoPacket || header.type == PacketFormat::Idle) {
        m_device->flush();
        m_current = None;
        return Step::ReplyDone;
    }
    // m_current stays as it is, so after a command no other goes out until a later packet,
    // recover() or stop() clears it.
    if (header.type == PacketFormat::Timeout) {
        emit timeout();
        return Step::Incomplete;
    }
    // A payload the buffers cannot hold is refused before a byte of it is
    // read; the link starts over as after an invalid header.
    if (header.length > quint32(PacketFormat::kMaxPayload)) {
        qWarning("Packet of type %d refused: payload of %u bytes exceeds %d", header.type, header.length,
                 PacketFormat::kMaxPayload);
        m_device->flush();
        recover();
        return Step::Incomplete;
    }
    // Kept in a member because the payload will overwrite the header bytes in m_receive and may
    // take several calls to arrive.
    m_header = header;
    m_reader = Reader::Payload;
    return Step::Continue;
}

DataUpdater::Step DataUpdater::readPayload()
{
    if (!gather(qint64(m_header.length)))
        return Step::Incomplete;
    const PacketHeader header = m_header;
    // Points into m_receive or, after inflating, into m_inflated, without a copy. Both buffers
    // stay untouched during dispatch() because m_dispatching turns readData() away.
    const char* payload = m_receive.constData();
    quint32 length = header.length;
    bool usable = true;
    if (header.isCompressed()) {
        quint32 inflated = 0;
        bool dataError = false;
        if (PacketFormat::inflate(m_receive.constData(), header.length, m_inflated.data(),
                                  quint32(m_inflated.size()), &inflated, &dataError)) {
            payload = m_inflated.constData();
            length = inflated;
        } else {
            // Only a whole, fitting stream is used; anything else drops the packet.
            if (dataError)
                qDebug("uncompress: Z_DATA_ERROR!");
            else
                qWarning("uncompress: packet of type %d dropped (stream incomplete or too large)",
                         header.type);
            usable = false;
        }
    }
    // The reader is ready for the next packet before anything is handed on,
    // so that a nested event loop in a receiver finds a consistent state.
    m_header = PacketHeader();
    m_header.type = PacketFormat::NoPacket;
    m_reader = Reader::Header;
    m_current = None;
    if (usable) {
        // m_current is already None here, so this flag is what keeps the scheduler from sending
        // while receivers run.
        m_dispatching = true;
        dispatch(header.type, payload, length);
        m_dispatching = false;
    }
    if (m_device)
        m_device->flush();
    return Step::ReplyDone;
}

// Single packets and bundle records go through the same step methods, so the same length checks
// cover both. Settings text is copied; the other steps get pointers into the receive buffers,
// which hold only until the next packet is read.
void DataUpdater::dispatch(qint32 type, const char* payload, quint32 length)
{
    switch (type) {
    case PacketFormat::Data:
        dataStep(payload, length);
        break;
    case PacketFormat::Config:
        configStep(payload, length);
        break;
    case PacketFormat::SettingsText:
        settingsStep(QByteArray(payload, int(length)));
        break;
    case PacketFormat::Status:
        statusStep(payload, length);
        break;
    case PacketFormat::Bundle:
        PacketFormat::walkBundle(payload, length, [this](const TlvRecord& record) {
            switch (record.type) {
            case 0:
                dataStep(record.data, record.length);
                break;
            case 1:
                configStep(record.data, record.length);
                break;
            case 3:
                statusStep(record.data, record.length);
                break;
            default:
                qDebug() << "unknow TLV type:" << record.type << "size:" << record.length;
                break;
            }
        });
        break;
    default:
        break;
    }
}

void DataUpdater::dataStep(const char* data, quint32 length)
{
    // A frame shorter than the structure is dropped: never read past what
    // arrived, never count what was not taken.
    if (length < sizeof(DataFrame)) {
        qWarning("Data frame of %u bytes dropped", length);
        return;
    }
    ++m_count;
    // fromRawData() makes no copy, so a receiver that keeps the array beyond this call needs a
    // deep copy of its own. Bytes past the size of DataFrame are left out.
    if (m_analyzer)
        m_analyzer->setData(QByteArray::fromRawData(data, int(sizeof(DataFrame))), m_count);
    emit dataUpdated(m_count);
    if (m_count == 1)
        qDebug() << "Data updated:" << m_count;
}

// Passes on the same kind of uncopied view as dataStep(), with the same limit on its lifetime. The
// signal follows only after the analyzer has been given the block.
void DataUpdater::configStep(const char* data, quint32 length)
{
    if (length < sizeof(ConfigBlock)) {
        qWarning("Configuration block of %u bytes dropped", length);
        return;
    }
    if (m_analyzer)
        m_analyzer->setConfig(QByteArray::fromRawData(data, int(sizeof(ConfigBlock))));
    emit configUpdated();
    qDebug("Config updated");
}

void DataUpdater::statusStep(const char* data, quint32 length)
{
    if (length < sizeof(StatusRecord))
        return;
    const QByteArray record(data, int(sizeof(StatusRecord)));
    // Both fields are read at fixed offsets, 16 and 20, as little-endian values whatever the byte
    // order of the host.
    const quint32 storeException = qFromLittleEndian<quint32>(record.constData() + 16);
    const quint32 operation = qFromLittleEndian<quint32>(record.constData() + 20);
    // A percentage survives only while two records in a row report conversion.
    if ((!m_converting || storeException != 2) && m_analyzer)
        m_analyzer->setStoreConversionProgress(-1);
    // With storeException 0, 2, 2, 0 in four records after start(), only the third leaves the
    // percentage alone. The second makes the poll ticks add progress queries, and the fourth ends
    // that.
    m_converting = storeException == 2;
    // Goes out before the analyzer is given the new record, unlike statusUpdated().
    if (operation == 1)
        emit statusOperate();
    if (m_analyzer)
        m_analyzer->setStatus(record);
    emit statusUpdated();
    qDebug() << "Status updated" << operation;
}

void DataUpdater::settingsStep(const QByteArray& text)
{
    if (!m_modeInFlight) {
        PowerAnalyzer::writeSettingsMirror(text);
        if (m_analyzer)
            m_analyzer->reloadSettings();
        emit settingsUpdated();
        qDebug("Settings updated");
        return;
    }
    // Answer to a mode change: read the mode only, keep the mirror as it is.
    QString mode;
    QTemporaryFile temp;
    const QByteArray plain = SettingsText::plainValues(text);
    // QSettings parses INI text from a file only, hence the temporary one, and flush() makes the
    // text visible to the second opening by name. If any of these steps fails, mode stays empty.
    if (temp.open() && temp.write(plain) == plain.size() && temp.flush()) {
        QSettings parsed(temp.fileName(), QSettings::IniFormat);
        mode = PowerAnalyzer::normalizeMode(parsed.value(QStringLiteral("Setup/Mode"), QString()).toString());
        if (mode.isEmpty())
            mode = PowerAnalyzer::normalizeMode(parsed.value(QStringLiteral("LEDKEY/SetupMode")).toString());
        // Text that does not parse without error yields no mode, even if one of the keys was
        // found.
        if (parsed.status() != QSettings::NoError)
            mode.clear();
    }
    finishModeChange(mode);
}

// Reports the end of the request in flight, with an empty mode for failure. The state is cleared
// before the signal, so a receiver can ask for the next change from its slot. With nothing in
// flight it does nothing, which lets runScheduler() call it after a failed write of another
// command.
void DataUpdater::finishModeChange(const QString& mode)
{
    if (!m_modeInFlight)
        return;
    const qulonglong id = m_inFlightId;
    m_modeInFlight = false;
    m_inFlightId = 0;
    if (m_analyzer)
        emit m_analyzer->modeChangeFinished(id, mode);
}

// A request without a link, or with a mode that normalizes to nothing, is answered at once with an
// empty mode. If request 7 is waiting when 8 arrives, 7 ends with an empty mode and 8 takes its
// place; one already in flight goes on.
void DataUpdater::requestModeChange(QString mode, qulonglong requestId)
{
    const QString normalized = PowerAnalyzer::normalizeMode(mode);
    if (m_device && !normalized.isEmpty()) {
        // A newer request ends an older one that has not gone out yet.
        if (!m_pendingMode.isEmpty() && m_analyzer)
            emit m_analyzer->modeChangeFinished(m_pendingId, QString());
        m_pendingMode = normalized;
        m_pendingId = requestId;
        requestTask();
        return;
    }
    if (m_analyzer)
        emit m_analyzer->modeChangeFinished(requestId, QString());
}

// Reaches only the waiting request and only by its own id, so a late cancel of a replaced request
// does not hit its successor. No modeChangeFinished is emitted for it.
void DataUpdater::cancelModeChange(qulonglong requestId)
{
    if (!m_pendingMode.isEmpty() && requestId == m_pendingId) {
        m_pendingMode.clear();
        m_pendingId = 0;
    }
}

// One waiting query serves all requests made meanwhile. A query already sent is off the queue, so
// a request made then leads to another.
void DataUpdater::requestConfig()
{
    if (!m_device || m_queue.contains(SyncConf))
        return;
    m_queue.append(SyncConf);
    requestTask();
}

// Without a link the request is dropped with no signal.
void DataUpdater::requestZeroCalibration()
{
    if (!m_device || m_queue.contains(ZeroCalibration))
        return;
    m_queue.append(ZeroCalibration);
    requestTask();
}

// Only the newline matters: the bytes are counted, not kept. The count is a member, so a line
// split over several reads is measured as a whole. A line of 256 bytes including its newline
// passes; a 257th byte breaks it off.
DataUpdater::Step DataUpdater::readTextLine()
{
    // The answer is one short line; anything longer is no answer of ours and
    // the link starts over as after a bad header.
    constexpr int kMaxLine = 256;
    while (m_io->bytesAvailable() > 0) {
        char c = 0;
        if (m_io->read(&c, 1) != 1)
            break;
        if (++m_textLineLength > kMaxLine) {
            m_textLineLength = 0;
            m_reader = Reader::Header;
            // Cleared before recover(), which would otherwise put ZeroCalibration back at the head
            // of the queue and run the calibration again.
            m_current = None;
            m_device->flush();
            recover();
            return Step::Incomplete;
        }
        if (c != '\n')
            continue;
        m_textLineLength = 0;
        m_current = None;
        m_reader = Reader::Header;
        m_watchdog.start();
        return Step::ReplyDone;
    }
    m_device->readAsync(-1);
    return Step::Incomplete;
}

DataUpdater::Step DataUpdater::readProgress()
{
    if (m_paused)
        return Step::Incomplete;
    while (m_io->bytesAvailable() > 0) {
        char c = 0;
        if (m_io->read(&c, 1) != 1)
            break;
        m_progressLine.append(c);
        // The newline counts as well: 16 bytes including it pass, and a 17th ends the exchange.
        if (m_progressLine.size() > 16) {
            recover();
            return Step::Incomplete;
        }
        if (c != '\n')
            continue;
        int percent = 0;
        if (!PacketFormat::parseProgressLine(m_progressLine, &percent)) {
            recover();
            return Step::Incomplete;
        }
        m_progressLine.clear();
        // The link is marked free before statusUpdated() goes out, so that its receivers find no
        // exchange under way.
        m_current = None;
        m_reader = Reader::Header;
        m_watchdog.start();
        if (m_converting) {
            if (m_analyzer)
                m_analyzer->setStoreConversionProgress(percent);
            emit statusUpdated();
        }
        // A receiver of statusUpdated() may have called stop(), which sets the pointer to null.
        if (m_device)
            m_device->flush();
        return Step::ReplyDone;
    }
    m_device->readAsync(-1);
    return Step::Incomplete;
}

// Starts the exchange over after bad or missing data, or when the device emits tryAgain. An
// interrupted command returns to the head of the queue: SyncConf with SyncAll waiting gives
// SyncConf, SyncAll. For a mode change in flight only the settings query is repeated, not the mode
// command.
void DataUpdater::recover()
{
    if (m_reader == Reader::Progress) {
        // A failed progress exchange is not repeated: the engine pauses and raises timeout(). The
        // reader stays on Progress, which keeps the scheduler idle; stop() sets it back to Header.
        m_paused = true;
        m_watchdog.stop();
        emit timeout();
        return;
    }
    // The poll query is not repeated: the next tick brings a fresh one.
    if (m_current != None && m_current != SyncAll)
        m_queue.prepend(m_current);
    m_current = None;
    if (m_device)
        m_device->clearReadBuffer();
    m_reader = Reader::Header;
    // Drops a partly read header or payload, so that bytes of the next reply are not appended to
    // it.
    m_gathered = 0;
    requestTask();
}
