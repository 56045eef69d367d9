#pragma once

// A power analyzer on the far side of a TCP socket. It answers the
// identification query, the remote-mode and streaming commands and the data
// queries with binary packets built field by field, records every byte it
// receives, and misbehaves on request so the program's recovery paths can
// be driven from tests.
//
// The socket side runs in a thread of its own, so a caller that blocks in
// waitForReadyRead() (as the program's identification does) still gets its
// answer. Signals are delivered in the thread that created the simulator.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QThread>

#include <mutex>

class SimServer;

class InstrumentSimulator : public QObject
{
    Q_OBJECT

public:
    // Misbehaviour applied to the next reply that carries a packet.
    enum class Fault
    {
        BadMagic,          // header magic in the wrong byte order
        OversizedLength,   // header claims more than 512,000 payload bytes (which follow)
        OversizedInflate,  // compressed payload that inflates beyond 512,000 bytes
        TruncatedBundle,   // bundle whose last record claims more bytes than remain
        HeaderOnlyNone,    // a bare header of type -1
        HeaderOnlyIdle,    // a bare header of type 4
        HeaderOnlyTimeout, // a bare header of type 5
        SplitWrites,       // the reply trickles out in many small writes
        TwoPackets,        // the reply and a status packet in one write
        BadZlib,           // compression flag set on bytes that are no zlib stream
        UnknownType,       // a packet of type 7 with a small payload
        ShortFrame,        // a data-frame packet with only part of a frame
        DropReply,         // no answer to this one query
        CloseConnection,   // close the connection instead of answering
    };
    Q_ENUM(Fault)

    explicit InstrumentSimulator(QObject* parent = nullptr);
    ~InstrumentSimulator() override;

    // Listening. Port 0 picks a free port; port() tells which.
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    QHostAddress address() const;
    void close();

    // Identity: the second field of the identification reply, such as
    // "ZUBForlin" (the maker prefix joined to the name, as the program
    // expects it). The family (one or three elements) follows from it.
    void setModel(const QString& modelField);
    QString model() const;
    // Replaces the whole identification reply (line end included); an empty
    // text goes back to the reply built from the model.
    void setIdentityReply(const QByteArray& line);
    QByteArray identityReply() const;

    void setOptions(const QStringList& options); // such as {"HA"}
    QStringList options() const;
    void setHarmonics(bool on);      // adds or removes "HA"
    void setElementCount(int count); // 0: as the model has
    int elementCount() const;
    void setWiring(int code); // 0: as the element count suggests
    int wiring() const;
    void setCompression(bool on);
    bool compression() const;
    void setBundleMode(bool on); // "SYNC:ALL?" answered by a type-10 bundle
    bool bundleMode() const;
    // Record types of each bundle, in order (0 frame, 1 configuration, 3
    // status, anything else a small unknown record); empty: frame and
    // status, with the configuration in front when it changed.
    void setBundleRecords(const QList<int>& types);
    // The first bundle of each stream carries its data frame in front of the
    // configuration block and the status record, as an instrument may send
    // them (the records of a bundle come in any order). Only bundles are
    // affected, and only while no record list is set.
    void setFrameFirst(bool on);
    bool frameFirst() const;
    // Every poll is answered with a bundle that carries the configuration
    // block, changed or not, as some instruments do; the order of its
    // records turns from one poll to the next. Overrides the two above.
    void setConfigAlways(bool on);
    bool configAlways() const;
    void setUpdateRate(unsigned ms); // written into the settings

    // Measurement mode held by the instrument ("RMS", "MEAN", "DC", "AC").
    void setMode(const QString& mode);
    QString mode() const;
    // When set, every mode command leaves the instrument in this mode
    // instead of the one asked for; empty: obey.
    void setForcedMode(const QString& mode);
    // A refusing instrument keeps its mode whatever it is asked; a silent
    // one gives no answer to the settings query that follows a mode command.
    void setModeRefused(bool on);
    void setModeSilent(bool on);

    // Settings text: single keys by path ("SYS/UPDATERATE"); a null value
    // removes the key. setSettingsText replaces the whole text (empty: back
    // to the generated one).
    void setSettingValue(const QString& path, const QString& value);
    void removeSettingKey(const QString& path);
    void setSettingsText(const QByteArray& text);
    QByteArray settingsText() const;

    // Store conversion: the percentage answered to "STOR:CONV:PROG?", or a
    // raw reply line (empty: back to the percentage).
    void setConversionProgress(int percent);
    // Starts a conversion of the store file as the instrument runs one: the
    // status records report it (store exception 2) and every progress query
    // moves it on by `step` percent; past 100 the exception clears.
    void runStoreConversion(int step);
    bool isConvertingStore() const;
    void setProgressReply(const QByteArray& line);

    // Status record fields; a change is sent with the next poll.
    void setHold(bool on);
    void setIntegrationStatus(quint32 code);
    void setStoreStatus(quint32 code);
    void setStoreCount(quint32 count);
    void setStoreException(quint32 code);
    void setOperationFlag(quint32 flag);
    // Frame trailer: status bits (over-peak) and math status.
    void setStatusBits(quint32 bits);
    void setMathStatus(qint32 status);
    // Scales every current (1.0: a few amperes).
    void setCurrentScale(double scale);

    // Misbehaviour.
    void injectFault(Fault fault, int times = 1);
    void injectRawReply(const QByteArray& bytes); // next packet reply is exactly these bytes
    void clearFaults();
    void setSilent(bool on); // record commands but answer nothing
    bool isSilent() const;
    void setSplitChunkSize(int bytes);
    void closeConnection();                // drop the connected client now
    void sendRaw(const QByteArray& bytes); // unsolicited bytes to the client

    // What the instrument received, exactly as received. A command is
    // recorded with its effect on the instrument's state, before the answer
    // goes out: who sees its bytes sees it among the commands, taken over.
    QByteArray receivedBytes() const;
    QList<QByteArray> commands() const;
    int commandCount(const QByteArray& command) const; // compared without surrounding blanks
    void clearRecords();
    bool isClientConnected() const;
    int connectionCount() const; // connections accepted so far
    bool isRemote() const;       // last "COMM:REM" was 1
    bool isStreaming() const;    // "START:SYNC:DATA" received
    int packetsSent() const;

    // Payloads as the instrument would send them now (a fresh frame each
    // call), and the data frame it sent last (empty before the first), so a
    // test can compare what the program shows with what went out.
    QByteArray dataFrame() const;
    QByteArray lastDataFrame() const;
    QByteArray configBlock() const;
    QByteArray statusRecord() const;

    // Wire form of one packet, and of a bundle payload.
    static QByteArray packet(int type, const QByteArray& payload, bool compress = false,
                             quint32 sequence = 0);
    static QByteArray bundle(const QList<QPair<quint32, QByteArray>>& records);

signals:
    void commandReceived(const QByteArray& command);
    void clientConnected();
    void clientDisconnected();
    void packetSent(int type, int bytes);

private:
    friend class SimServer;
    struct State;

    State* m_state;
    // The standard library's, not Qt's: a ThreadSanitizer build sees the
    // order it gives.
    mutable std::mutex m_mutex;
    QThread m_thread;
    SimServer* m_server = nullptr;
    quint16 m_port = 0;
    QHostAddress m_address;
};
