/*
 * Builds a small set of sample files from simulated instruments: framed packet streams in one
 * folder and plain settings texts in another. Three simulators supply the bytes: one reduced to a
 * single-element model, one left at its defaults and then switched to report a conversion, and one
 * set up differently for a second settings text. Every file goes through one save helper, which
 * also collects the names. The first failure stops all later saves and empties the result, though
 * files already written stay on disk.
 */
#include "simcorpus.h"

#include "instrumentsimulator.h"
#include "simlayout.h"

#include <QDir>
#include <QFile>

using namespace SimLayout;

namespace {

// The name is appended only once the whole array has been accepted, so a failed open or a short
// write leaves the list unchanged. An existing file is replaced, which lets the corpus be
// regenerated in place.
bool save(const QString& dir, const QString& name, const QByteArray& bytes, QStringList* written)
{
    QFile f(QDir(dir).filePath(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    written->append(f.fileName());
    return true;
}

// A packet stream behind its reading-pattern byte.
QByteArray stream(char pattern, const QByteArray& bytes)
{
    // The first argument is a repeat count, so this prepends exactly one byte. 0x05 gives cut
    // pattern 5 with no mode change waiting; 0x08 gives cut pattern 0 with one waiting.
    return QByteArray(1, pattern) + bytes;
}

} // namespace

QStringList SimCorpus::write(const QString& packetDir, const QString& settingsDir)
{
    QStringList written;
    bool ok = true;

    // A single-element instrument keeps the frames (and the files) small.
    InstrumentSimulator small;
    small.setModel(QStringLiteral("ZUB Arvex"));
    InstrumentSimulator full;

    if (!packetDir.isEmpty()) {
        if (!QDir().mkpath(packetDir))
            return {};
        using P = InstrumentSimulator;
        const QByteArray frame = small.dataFrame();
        const QByteArray config = full.configBlock();
        // Must come before the converting record is taken, because that record is read from this
        // simulator's current state. The ordinary status record comes from the other simulator,
        // which these two calls do not touch.
        full.setStoreException(2);
        full.setOperationFlag(1);
        const QByteArray converting = full.statusRecord();
        const QByteArray status = small.statusRecord();
        const QByteArray settings = full.settingsText();
        // The entry of type 7 sits between known types, so a reader has to step over its 12 bytes
        // to reach the status record behind it.
        const QByteArray bundle = P::bundle({{PacketType::Config, config},
                                             {PacketType::DataFrame, frame},
                                             {7, QByteArray(12, '\x5A')},
                                             {PacketType::Status, status}});

        ok = ok && save(packetDir, "settings.bin", stream(0x00, P::packet(PacketType::Settings, settings)),
                        &written);
        ok = ok && save(packetDir, "settings-zlib.bin",
                        stream(0x01, P::packet(PacketType::Settings, settings, true)), &written);
        ok = ok &&
             save(packetDir, "config.bin", stream(0x05, P::packet(PacketType::Config, config)), &written);
        ok = ok &&
             save(packetDir, "status.bin", stream(0x03, P::packet(PacketType::Status, status)), &written);
        ok = ok && save(packetDir, "frame-zlib.bin",
                        stream(0x06, P::packet(PacketType::DataFrame, frame, true)), &written);
        ok = ok && save(packetDir, "bundle-zlib.bin",
                        stream(0x00, P::packet(PacketType::Bundle, bundle, true)), &written);
        ok = ok && save(packetDir, "header-only.bin",
                        stream(0x04, P::packet(PacketType::None, {}) + P::packet(PacketType::Idle, {}) +
                                         P::packet(PacketType::Timeout, {})),
                        &written);
        ok = ok && save(packetDir, "unknown-type.bin", stream(0x02, P::packet(7, QByteArray(16, '\x33'))),
                        &written);
        // Two status records that report a store conversion, then the
        // answer to the progress query.
        ok = ok && save(packetDir, "converting-progress.bin",
                        stream(0x00, P::packet(PacketType::Status, converting) +
                                         P::packet(PacketType::Status, converting) + QByteArray(" 42\r\n")),
                        &written);
        // A settings packet that answers a waiting mode change.
        ok = ok && save(packetDir, "mode-change.bin", stream(0x08, P::packet(PacketType::Settings, settings)),
                        &written);
    }
    if (ok && !settingsDir.isEmpty()) {
        if (!QDir().mkpath(settingsDir))
            return {};
        ok = ok && save(settingsDir, "forlin.ini", full.settingsText(), &written);
        InstrumentSimulator other;
        other.setModel(QStringLiteral("ZUB Bristan"));
        other.setHarmonics(false);
        other.setMode(QStringLiteral("DC"));
        ok = ok && save(settingsDir, "bristan.ini", other.settingsText(), &written);
    }
    // All or nothing: a caller never receives a partial list.
    return ok ? written : QStringList();
}
