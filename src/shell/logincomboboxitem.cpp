/*
 * Both signals carry the label's current text; the row removes nothing itself and leaves that to
 * the receiver.
 */
#include "shell/logincomboboxitem.h"

#include "ui_logincomboboxitem.h"

#include <QMouseEvent>

LoginComboBoxItem::LoginComboBoxItem(QWidget* parent) : QWidget(parent), ui(new Ui::LoginComboBoxItem)
{
    ui->setupUi(this);
}

LoginComboBoxItem::~LoginComboBoxItem()
{
    delete ui;
}

void LoginComboBoxItem::setItemContent(QString text)
{
    ui->label->setText(text);
}

QString LoginComboBoxItem::itemContent()
{
    return ui->label->text();
}

void LoginComboBoxItem::mouseReleaseEvent(QMouseEvent* event)
{
    // The close button takes its own mouse events, so deleting does not also pick the row.
    if (event->button() == Qt::LeftButton)
        emit listItemClicked(ui->label->text());
}

void LoginComboBoxItem::on_closeBtn_clicked()
{
    emit removeItemClicked(ui->label->text());
}
