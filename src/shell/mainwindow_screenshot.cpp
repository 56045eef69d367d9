// Screenshots of the main window, saved as PNG files in the folder and under
// the name chosen in the system settings.

#include "core/privatefiles.h"
#include "core/settings.h"
#include "shell/mainwindow.h"
#include "shell/winscreenshot.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QAbstractItemView>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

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

// Lets what lies in the resized `widget` follow its size before it is
// drawn: the layout requests pending for it and what it holds are
// delivered, and those they post in turn, until none is left (a view's
// labels take a font for its new size and ask their box for room, the box
// its pane, a level a turn). Only there: the scroll area around the body,
// asked too, would give the body its own size back. Bounded for a layout
// that would keep asking.
void settleLayouts(QWidget* widget)
{
    struct Counter : QObject
    {
        int delivered = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            delivered += event->type() == QEvent::LayoutRequest;
            return false;
        }
    } counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    for (int turn = 0; turn < 64; ++turn) {
        counter.delivered = 0;
        QCoreApplication::sendPostedEvents(widget, QEvent::LayoutRequest);
        for (QWidget* inside : widget->findChildren<QWidget*>())
            QCoreApplication::sendPostedEvents(inside, QEvent::LayoutRequest);
        if (counter.delivered == 0)
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
}

// Where the lists and panes in a widget are scrolled to. Drawn at another
// size, a list shows more rows, and its scroll position is clamped to what
// it can scroll; given back its size, it is scrolled as the user left it.
class ScrollPlaces
{
public:
    explicit ScrollPlaces(QWidget* widget)
    {
        for (QAbstractScrollArea* area : widget->findChildren<QAbstractScrollArea*>())
            for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
                m_places.append({area, bar, bar->value()});
    }

    void restore() const
    {
        for (const Place& place : m_places) {
            if (!place.area || !place.bar || place.bar->value() == place.value)
                continue;
            // A list lays out its rows for its size later on: now, so that
            // it can be scrolled as far as before.
            if (auto* view = qobject_cast<QAbstractItemView*>(place.area.data()))
                view->doItemsLayout();
            place.bar->setValue(place.value);
        }
    }

private:
    struct Place
    {
        QPointer<QAbstractScrollArea> area;
        QPointer<QScrollBar> bar;
        int value;
    };
    QList<Place> m_places;
};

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

QPixmap MainWindow::wholePicture()
{
    // The window as it looks on a screen that holds it at this scale: the
    // same picture whatever the screen. There the body has at least the
    // room the window's own size leaves it, and all of it is seen,
    // unscrolled, under the title bar stretched over its width (no scroll
    // bar: in the scroll area, the scroll bar across takes its height from
    // the body). A window that has that size already is drawn as it is.
    QWidget* body = bodyArea ? bodyArea->widget() : nullptr;
    if (!body)
        return grab();
    const QRect area = bodyArea->geometry();
    const QRect title = ui->titleFrame->geometry();
    const QSize around = size() - area.size();
    const QSize shown = body->size();
    const QSize full = shown.expandedTo((m_scaledSize.isValid() ? m_scaledSize : size()) - around);
    if (full == shown && full == bodyArea->viewport()->size())
        return grab();
    const QSize whole = around + full;
    QPixmap picture(whole * devicePixelRatioF());
    picture.setDevicePixelRatio(devicePixelRatioF());
    // The window's background (its style sheet's black) shows along its
    // edges and between the bars: the body fills nothing of its own.
    picture.fill(Qt::black);
    QPainter painter(&picture);
    // The title bar drawn at the picture's width, then given back its own.
    ui->titleFrame->setGeometry(title.adjusted(0, 0, whole.width() - width(), 0));
    ui->titleFrame->render(&painter, title.topLeft());
    ui->titleFrame->setGeometry(title);
    // The body drawn at that size once what it holds has followed, then
    // given back the size the scroll area gave it (which, watching the
    // body, would put its own back at once).
    const ScrollPlaces scrolled(body);
    body->removeEventFilter(bodyArea);
    body->resize(full);
    settleLayouts(body);
    body->render(&painter, area.topLeft(), QRegion(), QWidget::DrawChildren);
    body->resize(shown);
    settleLayouts(body);
    scrolled.restore();
    body->installEventFilter(bodyArea);
    return picture;
}

void MainWindow::printScreen()
{
    const QString path = imageFilePath(QStringLiteral(".png"));
    const QPixmap picture = wholePicture();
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
