#include "controls/loaddialog.h"

#include "controls/iconloaddialog.h"

#include <QBoxLayout>
#include <QDebug>
#include <QLabel>
#include <QPixmap>

LoadDialog::LoadDialog(int width, int height, QWidget* parent, int timeoutMs)
    : QDialog(parent), m_iconDialog(new IconLoadDialog(this)), m_frame(1)
{
    setGeometry(0, 0, width, height);

    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    column->addStretch();
    row->addStretch();
    row->addWidget(m_iconDialog);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();

    // Queued, so every picture change (the first one too) is made from the
    // event loop.
    connect(this, &LoadDialog::angle, this, &LoadDialog::on_angle, Qt::QueuedConnection);

    // Frameless only: the overlay is drawn inside its parent window.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    connect(&m_timer, &QTimer::timeout, this, &LoadDialog::loadImage);
    m_timer.start(100);
    m_frame = 1;
    emit angle(1);

    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &LoadDialog::closeDialog);
    m_timeout.start(timeoutMs);
}

LoadDialog::~LoadDialog() = default;

void LoadDialog::finish()
{
    // Finished means over: the time-out has nothing left to end.
    m_timeout.stop();
    m_timer.stop();
    m_frame = 0;
    hide();
    deleteLater();
}

void LoadDialog::loadImage()
{
    m_frame = m_frame >= 9 ? 1 : m_frame + 1;
    emit angle(m_frame);
}

void LoadDialog::closeDialog()
{
    m_timeout.stop();
    m_timer.stop();
    m_frame = 0;
    hide();
    qDebug() << "Warnning, dialog timeout!";
}

void LoadDialog::on_angle(int ang)
{
    m_iconDialog->iconLabel()->setPixmap(QPixmap(QStringLiteral(":/connectPopup/icon %1.png").arg(ang)));
}
