#pragma once

#include "shell/application.h"
#include "support/childprocess.h"
#include "support/testenv.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QRegion>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// How the program's windows look, against reference pictures kept in the
// repository (tests/look/<dpi>/<name>.png).
//
// What a picture depends on is pinned by the test process itself: the fonts
// (tests/support/fonts.conf: only the font files scripts/install-deps.sh
// installs, one way of drawing them), the screen (a virtual X server of its
// own, 1280 x 800, so a pop-up scrolls where it would on such a screen) and
// the text scale (QT_FONT_DPI of the test's CTest entry, 96 by default).
// What changes on its own is set to a fixed state by each test before its
// picture is taken (the clock shows a fixed time, the instrument's stream
// stops once the settings are in), or, for a field that shows a value
// measured from that stream, covered (see picture()).
//
// A picture matches its reference when no more than kMaxDiffering pixels
// differ in any colour channel by more than kChannelTolerance. Both numbers
// are small: a wrongly drawn control (a missing radio circle, a field
// without its box, a black button) differs in hundreds of pixels, while the
// same program on the same fonts draws the same pixels.
//
// A picture that differs fails the test; its actual picture and a diff (the
// reference dimmed, differing pixels red) are written to
// <build>/look/<dpi>/ and named in the failure. To accept new pictures, look
// at them first, then run the test with TESMOND_LOOK_ACCEPT=1: it writes
// every picture it takes over its reference in the source tree.
namespace LookCheck {

constexpr int kChannelTolerance = 16;
constexpr int kMaxDiffering = 8;

inline QString dpiName()
{
    return QString::number(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
}

// The fonts a test entry draws with: the pinned ones (the default), or, with
// TESMOND_LOOK_FONTS=desktop, those a desktop adds that change the program's
// look: URW base35 (fonts-urw-base35), where "Arial" is Nimbus Sans.
inline bool desktopFonts()
{
    return qEnvironmentVariable("TESMOND_LOOK_FONTS") == QLatin1String("desktop");
}

// The folder of a picture's reference: by text scale, and by font set.
inline QString folderName()
{
    return desktopFonts() ? dpiName() + QStringLiteral("-desktop") : dpiName();
}

inline QString referencePath(const QString& name)
{
    return QStringLiteral("%1/tests/look/%2/%3.png").arg(TestEnv::sourceDir(), folderName(), name);
}

inline QString failurePath(const QString& name, const char* kind)
{
    return QStringLiteral("%1/look/%2/%3-%4.png").arg(TestEnv::binaryDir(), folderName(), name, QLatin1String(kind));
}

// The colour that covers a live value.
inline QColor maskColour()
{
    return QColor(128, 128, 128);
}

// The window as a screen without a compositor shows it: what the window
// leaves transparent is black. The inside of each of the `live` widgets (3
// pixels in from its edges, where it is seen) is covered by a flat grey
// box: it shows a value measured from the instrument's stream, which
// changes from run to run; its frame is still compared.
inline QImage picture(QWidget* window, const QList<QWidget*>& live = {})
{
    const QImage drawn = window->grab().toImage();
    QImage flat(drawn.size(), QImage::Format_RGB32);
    flat.fill(Qt::black);
    QPainter painter(&flat);
    painter.drawImage(0, 0, drawn);
    for (QWidget* w : live) {
        const QRect seen = w->rect().adjusted(3, 3, -3, -3) & w->visibleRegion().boundingRect();
        if (!seen.isEmpty())
            painter.fillRect(QRect(w->mapTo(window, seen.topLeft()), seen.size()), maskColour());
    }
    return flat;
}

inline bool saveImage(const QImage& image, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Quality 0: the smallest PNG (the pixels are the same at any level).
    return image.save(path, "PNG", 0);
}

// How many pixels of `a` and `b` differ by more than the tolerance; -1 when
// their sizes differ. With `diff`, draws the diff picture there.
inline int differing(const QImage& a, const QImage& b, QImage* diff = nullptr)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (diff)
        *diff = QImage(x.size(), QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        QRgb* d = diff ? reinterpret_cast<QRgb*>(diff->scanLine(row)) : nullptr;
        for (int col = 0; col < x.width(); ++col) {
            const int most = qMax(qMax(qAbs(qRed(p[col]) - qRed(q[col])), qAbs(qGreen(p[col]) - qGreen(q[col]))),
                                  qAbs(qBlue(p[col]) - qBlue(q[col])));
            const bool off = most > kChannelTolerance;
            count += off;
            if (d) {
                const int grey = qGray(q[col]) / 4;
                d[col] = off ? qRgb(255, 0, 0) : qRgb(grey, grey, grey);
            }
        }
    }
    return count;
}

// The names compared so far in this process.
inline QStringList& compared()
{
    static QStringList names;
    return names;
}

// The references in tests/look/<dpi>/ whose names begin with one of
// `prefixes` (the pictures one test takes) and that no comparison of this
// process asked for: pictures of pages that are gone. With
// TESMOND_LOOK_ACCEPT=1 they are removed and none is returned.
inline QStringList staleReferences(const QStringList& prefixes)
{
    QStringList stale;
    const QDir dir(QFileInfo(referencePath(QStringLiteral("x"))).absolutePath());
    for (const QString& file : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        const QString name = QFileInfo(file).completeBaseName();
        bool ours = false;
        for (const QString& prefix : prefixes)
            ours = ours || name.startsWith(prefix);
        if (!ours || compared().contains(name))
            continue;
        if (qEnvironmentVariableIntValue("TESMOND_LOOK_ACCEPT") == 1 && QFile::remove(dir.filePath(file)))
            qInfo("removed %s", qPrintable(dir.filePath(file)));
        else
            stale << dir.filePath(file);
    }
    return stale;
}

// Compares the picture with its reference `name`; empty when they match
// (or when TESMOND_LOOK_ACCEPT made the picture the reference), else what
// differs and where the pictures to look at are.
inline QString compare(const QImage& actual, const QString& name)
{
    const QString reference = referencePath(name);
    compared() << name;
    if (qEnvironmentVariableIntValue("TESMOND_LOOK_ACCEPT") == 1) {
        const QImage old(reference);
        if (old.isNull() || differing(old, actual) != 0) {
            if (!saveImage(actual, reference))
                return QStringLiteral("%1: cannot write %2").arg(name, reference);
            qInfo("accepted %s", qPrintable(reference));
        }
        return QString();
    }
    const QImage expected(reference);
    QImage diff;
    const int count = expected.isNull() ? -1 : differing(actual, expected, &diff);
    if (count >= 0 && count <= kMaxDiffering) {
        QFile::remove(failurePath(name, "actual"));
        QFile::remove(failurePath(name, "diff"));
        return QString();
    }
    saveImage(actual, failurePath(name, "actual"));
    if (expected.isNull())
        return QStringLiteral("%1: no reference %2; actual %3").arg(name, reference, failurePath(name, "actual"));
    if (count < 0)
        return QStringLiteral("%1: %2x%3, reference %4x%5; actual %6")
            .arg(name)
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height())
            .arg(failurePath(name, "actual"));
    saveImage(diff, failurePath(name, "diff"));
    return QStringLiteral("%1: %2 pixels differ (%3 %); actual %4, diff %5")
        .arg(name)
        .arg(count)
        .arg(100.0 * count / (actual.width() * actual.height()), 0, 'f', 2)
        .arg(failurePath(name, "actual"), failurePath(name, "diff"));
}

// A program started for the test's whole run, its output in `log`; it dies
// with the test process. Only `keepFd` of the test's descriptors is passed
// on.
inline pid_t startHelper(std::vector<std::string> args, const std::string& log, int keepFd = -1)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        ChildProcess::endWithParent(parent);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd)
                close(fd);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// An X server of the test's own (Xvfb, Xvnc), stopped with this object. It
// picks a free display number itself and writes it to a pipe once it takes
// connections (-displayfd); DISPLAY names it from then on, for Qt's xcb
// platform and for every X client the test starts.
class DisplayServer
{
public:
    // `args`: the server and its options, without -displayfd.
    DisplayServer(std::vector<std::string> args, const std::string& package)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            m_error = std::string("pipe: ") + std::strerror(errno);
            return;
        }
        const std::string log = (TestEnv::root() + QStringLiteral("/") + QString::fromStdString(args.front()) +
                                 QStringLiteral(".log"))
                                    .toStdString();
        args.insert(args.begin() + 1, {"-displayfd", std::to_string(fds[1])});
        m_pid = startHelper(args, log, fds[1]);
        close(fds[1]);
        std::string number;
        char c = 0;
        ssize_t n = 0;
        while ((n = read(fds[0], &c, 1)) == 1 || (n < 0 && errno == EINTR))
            if (n == 1) {
                if (c == '\n')
                    break;
                number += c;
            }
        close(fds[0]);
        if (m_pid < 0 || number.empty()) {
            m_error = args.front() + " did not start (is the package " + package + " installed? see " + log + ")";
            stop();
            return;
        }
        m_display = ":" + number;
        qputenv("DISPLAY", QByteArray::fromStdString(m_display));
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

    ~DisplayServer() { stop(); }

    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    // Empty when the server is there, else why not.
    const std::string& error() const { return m_error; }
    const std::string& display() const { return m_display; }

private:
    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    pid_t m_pid = -1;
    std::string m_display;
    std::string m_error;
};

// The look tests' own screen: a virtual X server (Xvfb) with one screen of
// 1280 x 800. With `screens` above one, that many X screens of that size,
// each a screen of its own to Qt (":n.0" the primary, where windows open).
class VirtualScreen
{
public:
    VirtualScreen(int width, int height, int screens = 1) : m_server(arguments(width, height, screens), "xvfb") {}

    // Empty when the screen is there, else why not.
    const std::string& error() const { return m_server.error(); }

private:
    static std::vector<std::string> arguments(int width, int height, int screens)
    {
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        std::vector<std::string> args{"Xvfb"};
        for (int i = 0; i < screens; ++i)
            args.insert(args.end(), {"-screen", std::to_string(i), screen});
        args.insert(args.end(), {"-nolisten", "tcp", "-noreset"});
        return args;
    }

    DisplayServer m_server;
};

// The fonts of tests/support/fonts.conf; empty when their files are there,
// else the missing ones.
inline QStringList pinFonts()
{
    const QString conf = TestEnv::sourceDir() +
                         (desktopFonts() ? QStringLiteral("/tests/support/fonts-desktop.conf")
                                         : QStringLiteral("/tests/support/fonts.conf"));
    qputenv("FONTCONFIG_FILE", QFile::encodeName(conf));
    QStringList missing;
    QStringList files = {"truetype/dejavu/DejaVuSans.ttf", "truetype/dejavu/DejaVuSans-Bold.ttf",
                         "truetype/dejavu/DejaVuSansMono.ttf", "truetype/dejavu/DejaVuSansMono-Bold.ttf",
                         "truetype/dejavu/DejaVuSerif.ttf", "truetype/dejavu/DejaVuSerif-Bold.ttf",
                         "truetype/wqy/wqy-microhei.ttc"};
    if (desktopFonts())
        files << QStringLiteral("opentype/urw-base35/NimbusSans-Regular.otf")
              << QStringLiteral("opentype/urw-base35/NimbusSans-Bold.otf");
    for (const QString& file : qAsConst(files)) {
        const QString path = QStringLiteral("/usr/share/fonts/") + file;
        if (!QFileInfo::exists(path))
            missing << path;
    }
    if (!QFileInfo::exists(conf))
        missing << conf;
    return missing;
}

// The family a font of the program resolves to: with the pinned fonts,
// "DejaVu Sans" for the program's font and the main window's "Arial" alike
// (a desktop's metric aliases would give Nimbus Sans or Liberation Sans).
inline QString resolvedFamily(const QString& family)
{
    return QFontInfo(QFont(family, 9)).family();
}

// The widget style and platform theme the pictures are drawn with, set
// before the application starts: a desktop's own (a style chosen in qt5ct
// or Breeze, QT_STYLE_OVERRIDE, a GNOME or KDE theme with its palette)
// would draw every control otherwise.
inline void pinStyle()
{
    qputenv("QT_STYLE_OVERRIDE", "Fusion");
    qputenv("QT_QPA_PLATFORMTHEME", "generic");
}

// The style the application started with (before a style sheet wraps it).
inline QString& startStyle()
{
    static QString name;
    return name;
}

// What differs from what the pictures were taken with: the text scale of
// the test's entry, its own 1280 x 800 screen, the widget style, and the
// program's fonts resolving to the pinned DejaVu Sans (or, with the
// desktop's fonts, "Arial" to Nimbus Sans). Empty when all holds.
inline QString unpinned()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = qRound(screen->logicalDotsPerInch());
    if (dpi != qEnvironmentVariableIntValue("QT_FONT_DPI"))
        return QStringLiteral("logical dpi %1, the test's entry asked for %2")
            .arg(dpi)
            .arg(qEnvironmentVariable("QT_FONT_DPI"));
    if (screen->geometry() != QRect(0, 0, 1280, 800))
        return QStringLiteral("screen %1x%2, not 1280x800").arg(screen->geometry().width()).arg(screen->geometry().height());
    if (startStyle().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("widget style %1, not Fusion (QT_STYLE_OVERRIDE %2)")
            .arg(startStyle(), qEnvironmentVariable("QT_STYLE_OVERRIDE"));
    if (qEnvironmentVariable("QT_QPA_PLATFORMTHEME") != QLatin1String("generic"))
        return QStringLiteral("platform theme %1, not generic").arg(qEnvironmentVariable("QT_QPA_PLATFORMTHEME"));
    const struct {
        const char* family;
        const char* resolved;
    } fonts[] = {{"Microsoft YaHei UI", "DejaVu Sans"}, {"Arial", desktopFonts() ? "Nimbus Sans" : "DejaVu Sans"}};
    for (const auto& font : fonts)
        // Some fonts carry their foundry: "Nimbus Sans [UKWN]".
        if (resolvedFamily(QLatin1String(font.family)).section(QLatin1String(" ["), 0, 0) != QLatin1String(font.resolved))
            return QStringLiteral("\"%1\" resolves to %2, not %3")
                .arg(QLatin1String(font.family), resolvedFamily(QLatin1String(font.family)), QLatin1String(font.resolved));
    return QString();
}

} // namespace LookCheck

// The main of a look test: the sandbox, the pinned fonts and style, its own
// 1280 x 800 screen, then the application as the program starts it.
#define TESMOND_LOOK_TEST_MAIN(TestObject)                                                         \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TestEnv::prepare(argc, argv);                                                              \
        const QStringList missing = LookCheck::pinFonts();                                         \
        if (!missing.isEmpty()) {                                                                  \
            std::fprintf(stderr, "missing (scripts/install-deps.sh installs them): %s\n",          \
                         qPrintable(missing.join(QLatin1Char(' '))));                              \
            return 1;                                                                              \
        }                                                                                          \
        LookCheck::pinStyle();                                                                     \
        LookCheck::VirtualScreen screen(1280, 800);                                                \
        if (!screen.error().empty()) {                                                             \
            std::fprintf(stderr, "%s\n", screen.error().c_str());                                  \
            return 1;                                                                              \
        }                                                                                          \
        Application::skipUnusedOpenGl();                                                           \
        int status = 0;                                                                            \
        {                                                                                          \
            QApplication app(argc, argv);                                                          \
            LookCheck::startStyle() = app.style()->objectName();                                   \
            QCoreApplication::setOrganizationName(QStringLiteral("PA"));                           \
            QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));                       \
            TestObject tc;                                                                         \
            QTEST_SET_MAIN_SOURCE_PATH                                                             \
            status = QTest::qExec(&tc, argc, argv);                                                \
        }                                                                                          \
        return status;                                                                             \
    }

// The main of a test on a display of its own: `Display` (built from the
// arguments after it, before the application object; its error() says why
// it is not there), then the application as the program starts it.
#define TESMOND_OWN_DISPLAY_TEST_MAIN(TestObject, Display, ...)                                    \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TestEnv::prepare(argc, argv);                                                              \
        Display display{__VA_ARGS__};                                                              \
        if (!display.error().empty()) {                                                            \
            std::fprintf(stderr, "%s\n", display.error().c_str());                                 \
            return 1;                                                                              \
        }                                                                                          \
        Application::skipUnusedOpenGl();                                                           \
        int failed = 0;                                                                            \
        {                                                                                          \
            QApplication app(argc, argv);                                                          \
            QCoreApplication::setOrganizationName(QStringLiteral("PA"));                           \
            QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));                       \
            TestObject tc;                                                                         \
            QTEST_SET_MAIN_SOURCE_PATH                                                             \
            failed = QTest::qExec(&tc, argc, argv);                                                \
            TestEnv::finish();                                                                     \
        }                                                                                          \
        return failed;                                                                             \
    }
