#include "controls/abstractmessagebox.h"

#include "controls/dialogcloser.h"
#include "controls/dpiscale.h"
#include "controls/popupplacement.h"
#include "controls/wrappedtext.h"
#include "ui_messagebox.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {
AbstractMessageBox::Responder g_responder;
QList<AbstractMessageBox::Shown> g_shown;
} // namespace

AbstractMessageBox::AbstractMessageBox(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent), m_ui(new Ui::MessageBox), m_text(text)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowIcon(QIcon(QStringLiteral(":/logo/logo_ketrel.ico")));
    m_ui->titleLbl->setText(title);
    m_ui->msgLbl->setText(text);
    // Broken for the width the box will have before the box is fixed at
    // what its layout needs, which a word too wide would have widened.
    fitText(scaleSize(size(), ScaleBoth).width(), false);
    adjustWidgetSize(this, ScaleBoth);
    adjustWidgetSize(m_ui->confirmButton, ScaleBoth);
    adjustWidgetSize(m_ui->cancelButton, ScaleBoth);
    // A box, whether run modally or shown directly, goes away when the
    // instrument link is lost; a modal run then answers 0.
    connect(DialogCloser::instance(), &DialogCloser::closeDialog, this, &QWidget::close);
}

AbstractMessageBox::~AbstractMessageBox()
{
    delete m_ui;
}

void AbstractMessageBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // On the window it belongs to, within the screen.
    PopupPlacement::centreOnOwner(this);
}

void AbstractMessageBox::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The layout has placed the label for the new size by now.
    fitText(width(), true);
}

void AbstractMessageBox::fitText(int boxWidth, bool withinHeight)
{
    // The box keeps its size whatever the text: a word wider than the
    // label (a long path) is broken to wrap inside it, and only a text still
    // taller than the label can be made is shortened.
    QLabel* label = m_ui->msgLbl;
    const QMargins margins = layout()->contentsMargins();
    const int frame = label->width() - label->contentsRect().width();
    const int width = boxWidth - margins.left() - margins.right() - frame;
    const QString wrapped =
        fitTextWithin(m_text, label->font(), label->alignment(), QSize(width, QWIDGETSIZE_MAX));
    label->setText(wrapped);
    if (!withinHeight ||
        (wrapped == m_text && label->heightForWidth(width) <= label->contentsRect().height()))
        return;
    // The label's height is what the layout leaves it for that text.
    layout()->activate();
    label->setText(fitTextWithin(m_text, label->font(), label->alignment(),
                                 QSize(width, label->contentsRect().height())));
}

QString AbstractMessageBox::title() const
{
    return m_ui->titleLbl->text();
}

QString AbstractMessageBox::text() const
{
    return m_text;
}

QPushButton* AbstractMessageBox::confirmButton() const
{
    return m_ui->confirmButton;
}

QPushButton* AbstractMessageBox::cancelButton() const
{
    return m_ui->cancelButton;
}

void AbstractMessageBox::setResponder(Responder responder)
{
    g_responder = std::move(responder);
}

void AbstractMessageBox::answerAll(int answer)
{
    setResponder([answer](AbstractMessageBox* box) {
        if (answer == 1)
            box->confirmButton()->click();
        else
            box->reject();
    });
}

void AbstractMessageBox::clearResponder()
{
    g_responder = nullptr;
}

QList<AbstractMessageBox::Shown> AbstractMessageBox::shownBoxes()
{
    return g_shown;
}

void AbstractMessageBox::clearShownBoxes()
{
    g_shown.clear();
}

void AbstractMessageBox::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.drawPixmap(rect(), QPixmap(QStringLiteral(":/background/MsgBg.png")));
    }
    QDialog::paintEvent(event);
}

int AbstractMessageBox::run(AbstractMessageBox* box, bool question)
{
    std::unique_ptr<AbstractMessageBox> owner(box);
    Responder responder = g_responder;
    if (!responder && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // Nobody can ever answer on the offscreen platform: rather than
        // wait for ever, the box is answered as if it were cancelled.
        qWarning("Message box \"%s\" answered 0: no user on this platform", qUtf8Printable(box->text()));
        responder = [](AbstractMessageBox* shown) { shown->reject(); };
    }
    if (responder) {
        g_shown.append(Shown{box->title(), box->text(), question});
        QPointer<AbstractMessageBox> guard(box);
        // Runs inside the modal loop, once the box is on screen.
        QTimer::singleShot(0, box, [guard, responder]() {
            if (guard)
                responder(guard.data());
        });
    }
    return box->exec() == QDialog::Accepted ? 1 : 0;
}
