// tesmond-sim: a simulated power analyzer to connect the program to by hand.

#include "instrumentsimulator.h"
#include "simcorpus.h"
#include "simkvt.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <QTimer>

namespace {

// The stream is built on the first call and then shared, so text from the banner, the signal
// handlers and the summary keeps its order in one buffer. QTextStream holds text back until it is
// flushed, which is why the long-running output is followed by flush().
QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

// Turns raw bytes into one line of plain ASCII for the log. A line feed becomes the two characters
// \n, and a byte outside 0x20 to 0x7E becomes two hex digits, so 0x00 shows as \x00 and 0xFF as
// \xff.
QString printable(const QByteArray& bytes)
{
    QString t;
    for (char c : bytes) {
        // Line feed and carriage return lie below 0x20, so they have to be tested before the range
        // check or they would come out as \x0a and \x0d. The uchar casts matter where char is
        // signed: 0xE9 would otherwise be a negative number.
        if (c == '\n')
            t += QStringLiteral("\\n");
        else if (c == '\r')
            t += QStringLiteral("\\r");
        else if (uchar(c) < 0x20 || uchar(c) > 0x7E)
            t += QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
        else
            t += QLatin1Char(c);
    }
    return t;
}

QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz"));
}

// A type without a case here still gets a readable label: 7 gives "type 7", -1 gives "type -1".
QString typeName(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral("data frame");
    case 1:
        return QStringLiteral("configuration block");
    case 2:
        return QStringLiteral("settings");
    case 3:
        return QStringLiteral("status record");
    case 10:
        return QStringLiteral("bundle");
    default:
        return QStringLiteral("type %1").arg(type);
    }
}

} // namespace

// Exit codes: 0 after files were written, 1 when they could not be written or the port could not
// be opened, 2 when a port, address or element count is rejected. Otherwise the event loop's
// result is returned.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tesmond-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated power analyzer: answers the identification and data queries on a TCP port\n"
                       "with live 50 Hz values, so the program can be connected to it by hand."));
    parser.addHelpOption();
    // The default stands in the help text and again as the option's value, so both have to change
    // together. Port 0 is accepted and picks a free port.
    const QCommandLineOption portOpt(QStringLiteral("port"),
                                     QStringLiteral("TCP port to listen on (default 5026)."),
                                     QStringLiteral("port"), QStringLiteral("5026"));
    const QCommandLineOption addressOpt(QStringLiteral("address"),
                                        QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption modelOpt(
        QStringLiteral("model"),
        QStringLiteral("Model field of the identification reply (default \"ZUBForlin\"); one of the models\n"
                       "Arvex, Bristan, Corvane, Dulmeth, Essavar, Forlin, with or without the prefix ZUB."),
        QStringLiteral("model"), QStringLiteral("ZUBForlin"));
    const QCommandLineOption noHarmOpt(QStringLiteral("no-harmonics"),
                                       QStringLiteral("Leave out the harmonics option (HA)."));
    const QCommandLineOption compressOpt(QStringLiteral("compress"),
                                         QStringLiteral("Send zlib-compressed payloads."));
    const QCommandLineOption bundleOpt(
        QStringLiteral("bundle"), QStringLiteral("Answer each poll with one bundle (frame and status)."));
    // The default 0 is not an element count: it is passed on to setElementCount(), where it means
    // the count that belongs to the model.
    const QCommandLineOption elementsOpt(
        QStringLiteral("elements"), QStringLiteral("Installed elements, 1 to 3 (default: as the model has)."),
        QStringLiteral("count"), QStringLiteral("0"));
    const QCommandLineOption verboseOpt(
        QStringLiteral("verbose"),
        QStringLiteral("Print every poll and packet, not only the other commands."));
    const QCommandLineOption corpusOpt(
        QStringLiteral("write-corpus"),
        QStringLiteral("Write seed inputs for the fuzz targets (packet streams into <folder>/packets,\n"
                       "settings texts into <folder>/settings, stored-data files into <folder>/kvt)\n"
                       "and exit."),
        QStringLiteral("folder"));
    const QCommandLineOption refuseModeOpt(
        QStringLiteral("refuse-mode"),
        QStringLiteral("Keep the measurement mode whatever mode command comes (the program then reports\n"
                       "the mode as not confirmed)."));
    const QCommandLineOption silentModeOpt(
        QStringLiteral("silent-mode"),
        QStringLiteral("Leave the settings query after each mode command unanswered (the program's\n"
                       "mode request times out)."));
    parser.addOptions({portOpt, addressOpt, modelOpt, noHarmOpt, compressOpt, bundleOpt, elementsOpt,
                       verboseOpt, corpusOpt});
    const QCommandLineOption kvtOpt(
        QStringLiteral("write-kvt"),
        QStringLiteral("Write sample stored-data files (.kvt) of the instrument into <folder> and exit."),
        QStringLiteral("folder"));
    const QCommandLineOption convertOpt(
        QStringLiteral("convert-store"),
        QStringLiteral("Report a conversion of the store file from the start, moving on by <step>\n"
                       "percent with every progress query."),
        QStringLiteral("step"));
    parser.addOptions({refuseModeOpt, silentModeOpt});
    const QCommandLineOption daOpt(
        QStringLiteral("no-da"),
        QStringLiteral("Leave out the D/A output option (DA4): the program then hides its D/A tab."));
    parser.addOption(daOpt);
    const QCommandLineOption frameFirstOpt(
        QStringLiteral("frame-first"),
        QStringLiteral("Answer each poll with one bundle (as --bundle); the first of each connection\n"
                       "carries the data frame before the configuration block and the status record."));
    parser.addOption(frameFirstOpt);
    const QCommandLineOption configAlwaysOpt(
        QStringLiteral("config-always"),
        QStringLiteral("Answer each poll with one bundle that carries the configuration block, changed\n"
                       "or not, its records in a different order each time."));
    parser.addOption(configAlwaysOpt);
    parser.addOptions({kvtOpt, convertOpt});
    // Ends the program by itself for --help and for an unknown option. Every option therefore has
    // to be added above this call, or it would be refused as unknown.
    parser.process(app);

    // The file-writing modes come before the checks of port, address and element count, so those
    // values are not looked at here. With both --write-corpus and --write-kvt given, this branch
    // returns first and no sample files are written.
    if (parser.isSet(corpusOpt)) {
        const QString dir = parser.value(corpusOpt);
        QStringList files =
            SimCorpus::write(dir + QStringLiteral("/packets"), dir + QStringLiteral("/settings"));
        // An empty list is the sign of failure. Adding the stored-data seeds after a failed first
        // step could fill the list again and hide that failure from the test below.
        if (!files.isEmpty())
            files += SimKvt::writeSeeds(dir + QStringLiteral("/kvt"));
        if (files.isEmpty()) {
            QTextStream(stderr) << "Cannot write the seed inputs into " << dir << '\n';
            return 1;
        }
        for (const QString& f : files)
            out() << "wrote " << f << '\n';
        return 0;
    }

    if (parser.isSet(kvtOpt)) {
        const QStringList files = SimKvt::writeSamples(parser.value(kvtOpt));
        if (files.isEmpty()) {
            QTextStream(stderr) << "Cannot write the sample files into " << parser.value(kvtOpt) << '\n';
            return 1;
        }
        for (const QString& f : files)
            out() << "wrote " << f << '\n';
        return 0;
    }

    bool ok = false;
    // toUInt() clears ok for text that is no number, for a negative one and for one too large. The
    // upper bound protects the later cast to quint16, where 65536 would turn into 0 and silently
    // open a free port.
    const uint port = parser.value(portOpt).toUInt(&ok);
    if (!ok || port > 65535) {
        QTextStream(stderr) << "Invalid port: " << parser.value(portOpt) << '\n';
        return 2;
    }
    // The text has to be a numeric address. Host names are not looked up, so "localhost" gives a
    // null address and is rejected.
    const QHostAddress address(parser.value(addressOpt));
    if (address.isNull()) {
        QTextStream(stderr) << "Invalid address: " << parser.value(addressOpt) << '\n';
        return 2;
    }
    const int elements = parser.value(elementsOpt).toInt(&ok);
    if (!ok || elements < 0 || elements > 3) {
        QTextStream(stderr) << "Invalid element count: " << parser.value(elementsOpt) << '\n';
        return 2;
    }
    // Both spellings lead to the same model field: "Forlin" becomes "ZUBForlin" and "ZUBForlin"
    // stays as it is. The comparison is case-sensitive, so "zubForlin" would get a second prefix.
    QString model = parser.value(modelOpt).trimmed();
    if (!model.startsWith(QStringLiteral("ZUB")))
        model.prepend(QStringLiteral("ZUB"));
    const bool verbose = parser.isSet(verboseOpt);

    // Created in the main thread, so its signals are delivered there too, and the handlers below
    // can share the poll counter without a lock. All settings are made before listen(), so the
    // first client already meets the chosen instrument.
    InstrumentSimulator sim;
    sim.setModel(model);
    sim.setHarmonics(!parser.isSet(noHarmOpt));
    // setOptions() takes the whole list, so the current one is read back and extended: {"HA"}
    // becomes {"HA", "DA4"}. Passing DA4 alone would drop the harmonics option set just above.
    if (!parser.isSet(daOpt))
        sim.setOptions(sim.options() << QStringLiteral("DA4"));
    sim.setCompression(parser.isSet(compressOpt));
    // --frame-first switches bundles on as well, because the frame order has an effect on bundles
    // only.
    sim.setBundleMode(parser.isSet(bundleOpt) || parser.isSet(frameFirstOpt));
    sim.setFrameFirst(parser.isSet(frameFirstOpt));
    sim.setConfigAlways(parser.isSet(configAlwaysOpt));
    sim.setElementCount(elements);
    sim.setModeRefused(parser.isSet(refuseModeOpt));
    sim.setModeSilent(parser.isSet(silentModeOpt));
    if (parser.isSet(convertOpt))
        sim.runStoreConversion(parser.value(convertOpt).toInt());

    if (!sim.listen(address, quint16(port))) {
        QTextStream(stderr) << "Cannot listen on " << address.toString() << ':' << port << '\n';
        return 1;
    }
    // Printed after listen() succeeded and with sim.port() instead of the requested number, so a
    // start with --port 0 shows the port that was really opened.
    out() << "Simulated instrument \"" << model << "\" listening on " << address.toString() << ':'
          << sim.port() << '\n'
          << "  identification: " << printable(sim.identityReply()) << '\n'
          << "  elements: " << sim.elementCount() << ", wiring code " << sim.wiring()
          << ", options: " << (sim.options().isEmpty() ? QStringLiteral("none") : sim.options().join(','))
          << '\n'
          << "  payloads: " << (sim.compression() ? "zlib-compressed" : "plain") << ", polls answered with "
          << (sim.bundleMode() ? "a bundle" : "single packets")
          << (sim.frameFirst() ? ", the first one frame first" : "")
          << (sim.configAlways() ? ", each with the configuration block" : "") << '\n'
          << "Press Ctrl+C to stop.\n";
    // Without this the banner could stay in the buffer while exec() runs, and the user would not
    // learn the port.
    out().flush();

    // Polls since the last summary tick. The handlers hold it by reference, which works because
    // main() does not return before exec() does.
    int polls = 0;
    QObject::connect(&sim, &InstrumentSimulator::clientConnected, [] {
        out() << stamp() << " client connected\n";
        out().flush();
    });
    QObject::connect(&sim, &InstrumentSimulator::clientDisconnected, [] {
        out() << stamp() << " client disconnected\n";
        out().flush();
    });
    QObject::connect(&sim, &InstrumentSimulator::commandReceived, [&](const QByteArray& command) {
        // Commands arrive with their line end, so the comparison is made on a trimmed copy, while
        // the log line below prints the bytes untrimmed. Polls are counted first and then left out
        // of the log unless --verbose is set, since they would bury the other commands.
        if (command.trimmed() == "SYNC:ALL?") {
            ++polls;
            if (!verbose)
                return;
        }
        out() << stamp() << " <- \"" << printable(command) << "\"\n";
        out().flush();
    });
    QObject::connect(&sim, &InstrumentSimulator::packetSent, [&](int type, int bytes) {
        // Settings packets (type 2) are shown even without --verbose. Other types are left out
        // then, such as the frames and bundles that answer the polls.
        if (!verbose && type != 2)
            return;
        out() << stamp() << " -> " << typeName(type) << " packet, " << bytes << " bytes\n";
        out().flush();
    });
    QTimer summary;
    // The interval is in milliseconds and has to agree with the "last 10 s" in the text below.
    summary.setInterval(10000);
    QObject::connect(&summary, &QTimer::timeout, [&] {
        if (!verbose && polls > 0) {
            out() << stamp() << " answered " << polls << " polls in the last 10 s\n";
            out().flush();
        }
        // Cleared on every tick, printed or not, so a count covers one interval. After 25 polls
        // the line says 25 and the next interval starts from 0; an interval without polls prints
        // nothing.
        polls = 0;
    });
    summary.start();

    return app.exec();
}
