/*
 * Forwards text and percentage to the label and bar of a generated form, which hold the only copy
 * of both.
 */
#include "controls/progresswidget.h"

#include "controls/dpiscale.h"
#include "ui_progresswidget.h"

ProgressWidget::ProgressWidget(QWidget* parent) : QWidget(parent), ui(new Ui::ProgressWidget)
{
    ui->setupUi(this);
    // QProgressBar ignores a value outside its range: 120 would leave the bar as it was.
    ui->progressBar->setRange(0, 100);
    adjustWidgetSize(ui->frame, ScaleBoth);
}

ProgressWidget::~ProgressWidget()
{
    // Frees only the form's set of pointers; the widgets are children of this one.
    delete ui;
}

void ProgressWidget::setText(const QString& text)
{
    ui->label->setText(text);
}

QString ProgressWidget::text() const
{
    return ui->label->text();
}

int ProgressWidget::value() const
{
    return ui->progressBar->value();
}

QFrame* ProgressWidget::frame() const
{
    return ui->frame;
}

QProgressBar* ProgressWidget::progressBar() const
{
    return ui->progressBar;
}

void ProgressWidget::setValue(int value)
{
    ui->progressBar->setValue(value);
}
