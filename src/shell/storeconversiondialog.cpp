#include "shell/storeconversiondialog.h"

#include "controls/dpiscale.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

StoreConversionDialog::StoreConversionDialog(QWidget* parent)
    : QDialog(parent)
{
    // The instrument's firmware names this conversion in Chinese only; the
    // texts stay as the instrument's own documentation has them.
    setWindowTitle(QStringLiteral("下位机文件转存"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_TranslucentBackground);
    // Grows with the text scale as the main window and the settings pop-ups
    // do (at 100 % it keeps its size); its background stretches along, so
    // the title stays above the line under its band.
    setFixedSize(scaleSize(QSize(527, 202), ScaleBoth));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 12, 30, 28);
    layout->setSpacing(15);
    auto* title = new QLabel(windowTitle(), this);
    title->setStyleSheet(QStringLiteral("color:white;"));
    layout->addWidget(title);
    layout->addStretch();
    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("conversionLabel"));
    messageLabel->setWordWrap(true);
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setStyleSheet(QStringLiteral("color:white;"));
    layout->addWidget(messageLabel);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("conversionProgress"));
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setStyleSheet(
        QStringLiteral("QProgressBar{border:1px solid grey;border-radius:5px;color:#05253c;}"
                       "QProgressBar::chunk{background-color:#05B8CC;width:20px;}"));
    layout->addWidget(progressBar);
    layout->addStretch();

    const QPixmap picture(QStringLiteral(":/background/MsgBg.png"));
    if (!picture.isNull())
        background = picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

StoreConversionDialog::~StoreConversionDialog() = default;

void StoreConversionDialog::setProgress(int progress)
{
    if (progress < 0) {
        progressBar->setRange(0, 0);
        messageLabel->setText(QStringLiteral("下位机正在转存文件，正在获取进度，请等待…"));
    } else {
        progressBar->setRange(0, 100);
        progressBar->setValue(qMin(progress, 100));
        messageLabel->setText(QStringLiteral("正在将下位机存储数据转存为 CSV，请等待完成…"));
    }
}

void StoreConversionDialog::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (background.isNull())
        painter.fillRect(rect(), QColor(QStringLiteral("#193e54")));
    else
        painter.drawPixmap(0, 0, background);
    painter.end();
    QDialog::paintEvent(event);
}

void StoreConversionDialog::closeEvent(QCloseEvent* event)
{
    if (closeAllowed)
        event->accept();
    else
        event->ignore();
}

void StoreConversionDialog::reject()
{
    // Escape does not end the dialog: only the main window does.
}
