// Screenshots of the main window, saved as PNG files in the folder and under
// the name chosen in the system settings.

#include "core/privatefiles.h"
#include "core/settings.h"
#include "shell/mainwindow.h"
#include "shell/winscreenshot.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>

namespace {

// The highest counter tried for a fixed base name before a further suffix
// is needed.
constexpr int kLastCounter = 99999;

// The stored base name reduced to a bare file name: it must not lead out of
// the picture folder.
QString safeBaseName(const QString& stored)
{
    QString name =
        QFileInfo(QString(stored).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName().trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Image");
    return name;
}

// `base` + `suffix`, or, when that exists, `base` + "-n" + `suffix` with the
// first n that is free: an existing picture is never replaced.
QString freeName(const QDir& folder, const QString& base, const QString& suffix)
{
    QString candidate = base + suffix;
    for (int n = 1; folder.exists(candidate); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n) + suffix;
    return candidate;
}

} // namespace

QString MainWindow::imageFilePath(const QString& suffix) const
{
    const QString folderPath = Settings::value(QStringLiteral("system/imagePath"),
                                               QDir::homePath() + QStringLiteral("/Documents/PA/ImageSave"))
                                   .toString();
    // Folders made here are owner-only; a folder the user chose is left as it is.
    PrivateFiles::makeFolder(folderPath, false);
    const QDir folder(folderPath);

    QString candidate;
    if (Settings::value(QStringLiteral("system/isImageAutoName"), true).toBool()) {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
        candidate = freeName(folder, stamp, suffix);
    } else {
        const QString name = safeBaseName(
            Settings::value(QStringLiteral("system/imageName"), QStringLiteral("Image")).toString());
        candidate = name + suffix;
        int n = 1;
        while (folder.exists(candidate) && n <= kLastCounter) {
            candidate = name + QString::number(n) + suffix;
            ++n;
        }
        if (folder.exists(candidate))
            candidate = freeName(folder, name + QString::number(kLastCounter), suffix);
    }
    return folderPath + QLatin1Char('/') + candidate;
}

void MainWindow::printScreen()
{
    const QString path = imageFilePath(QStringLiteral(".png"));
    const QPixmap picture = grab();
    if (!picture.save(path, "png")) {
        qWarning() << "Screenshot could not be saved to" << path;
        showInformation(tr("The screenshot could not be saved to %1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    PrivateFiles::restrict(path);
    // The flash covers the window for a moment and then deletes itself.
    auto* flash = new WinScreenShot(this);
    flash->setGeometry(0, 0, width(), height());
    flash->raise();
    flash->show();
}
