#pragma once

#include <QWidget>

namespace Ui {
class LoginComboBoxItem;
}

// One row of the address history: the address and a delete button.
class LoginComboBoxItem : public QWidget
{
    Q_OBJECT
public:
    explicit LoginComboBoxItem(QWidget* parent = nullptr);
    ~LoginComboBoxItem() override;

signals:
    void listItemClicked(QString text);
    void removeItemClicked(QString text);

public slots:
    void setItemContent(QString text);
    QString itemContent();
    void mouseReleaseEvent(QMouseEvent* event) override;

private slots:
    void on_closeBtn_clicked();

private:
    Ui::LoginComboBoxItem* ui;
};
