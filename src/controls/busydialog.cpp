/*
 * Shows a wait panel whose picture a timer advances only while the panel is visible. Escape and
 * the Cancel button both end in reject(), which emits a request and leaves the panel open. Since
 * closeEvent() refuses as well, the panel goes away by being hidden, as the closeDialog connection
 * does.
 */
#include "controls/busydialog.h"

#include "controls/dialogcloser.h"
#include "controls/popupplacement.h"
#include "ui_busydialog.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

namespace {
const int kFrames = 10;
const int kFrameMs = 100;
} // namespace

BusyDialog::BusyDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::BusyDialog), m_timer(new QTimer(this)), m_cancel(new QPushButton(this))
{
    ui->setupUi(this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setText(tr("Cancel"));
    m_cancel->setGeometry(213, 160, 100, 28);
    // Push buttons in a QDialog are auto-default, so without this Enter could press Cancel.
    m_cancel->setAutoDefault(false);
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, &BusyDialog::reject);
    setWindowIcon(QIcon(QStringLiteral(":/logo/logo_ketrel.ico")));
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    showFrame();

    // Closing is refused to the user, so the lost link must hide it instead.
    connect(DialogCloser::instance(), &DialogCloser::closeDialog, this, &QWidget::hide);
    connect(m_timer, &QTimer::timeout, this, &BusyDialog::step);
}

BusyDialog::~BusyDialog()
{
    delete ui;
}

void BusyDialog::setText(const QString& text)
{
    ui->loadContext->setText(text);
}

QString BusyDialog::text() const
{
    return ui->loadContext->text();
}

QString BusyDialog::framePicture() const
{
    return QStringLiteral(":/connectPopup/icon %1.png").arg(m_frame + 1);
}

void BusyDialog::step()
{
    // Frame 9 is followed by 0, which keeps the picture number within 1 to 10.
    m_frame = m_frame == kFrames - 1 ? 0 : m_frame + 1;
    showFrame();
}

void BusyDialog::showFrame()
{
    ui->progressLabel->setPixmap(QPixmap(framePicture()));
}

void BusyDialog::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.drawPixmap(rect(), QPixmap(QStringLiteral(":/FileManager/explorer_BG.png")));
    }
    QDialog::paintEvent(event);
}

void BusyDialog::setCancellable(bool cancellable)
{
    // Enabled even when hiding, which clears the mark reject() left from an earlier request.
    m_cancel->setEnabled(true);
    m_cancel->setVisible(cancellable);
}

void BusyDialog::setCancelText(const QString& text)
{
    m_cancel->setText(text.isEmpty() ? tr("Cancel") : text);
}

bool BusyDialog::isCancellable() const
{
    // isVisible() would be false whenever the panel itself is hidden; isHidden() tells only what
    // setCancellable() chose for the button.
    return !m_cancel->isHidden();
}

void BusyDialog::reject()
{
    if (!isCancellable() || !m_cancel->isEnabled())
        return;
    // The disabled button marks the request as sent, so a further Escape returns above until
    // setCancellable() is called again.
    m_cancel->setEnabled(false);
    emit cancelRequested();
}

void BusyDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void BusyDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // On the window it belongs to, within the screen.
    PopupPlacement::centreOnOwner(this);
    m_timer->start(kFrameMs);
}

void BusyDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    m_timer->stop();
}
