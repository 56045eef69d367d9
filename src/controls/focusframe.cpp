/*
 * Puts a view widget into the layout of a designer-built frame and keeps the cell's visibility in
 * step: hidden at first, shown by setWidget, hidden again by clear.
 */
#include "controls/focusframe.h"

#include "controls/cachedbackground.h"

#include "ui_focusframe.h"

FocusFrame::FocusFrame(QWidget* parent) : QWidget(parent), ui(new Ui::FocusWidget)
{
    ui->setupUi(this);
    // Its border picture is stretched over the whole view: drawn once per size.
    CachedBackground::install(ui->focusWidgetFrame, CachedBackground::ParentRepaints::Reach);
    hide();
}

FocusFrame::~FocusFrame()
{
    delete ui;
}

void FocusFrame::setWidget(QWidget* widget)
{
    if (!widget)
        return;
    ui->focusLayout->addWidget(widget);
    m_widget = widget;
    widget->show();
    show();
}

void FocusFrame::clear()
{
    if (!m_widget)
        return;
    // Leaving the layout does not change the widget's parent: it stays a child of the frame, so
    // without its own hide it would reappear the next time the cell is shown.
    ui->focusLayout->removeWidget(m_widget);
    m_widget->hide();
    m_widget = nullptr;
    hide();
}

void FocusFrame::removeWidget(QWidget* widget)
{
    if (widget && widget == m_widget)
        clear();
}

void FocusFrame::disableFocusBorder()
{
    ui->focusWidgetFrame->setFocusPolicy(Qt::NoFocus);
    ui->focusWidgetFrame->setStyleSheet(
        QStringLiteral("QFrame#focusWidgetFrame{border:none}QFrame#focusWidgetFrame:focus{border:none}"));
}
