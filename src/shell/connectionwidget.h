#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QListWidget;
class QListWidgetItem;

namespace Ui {
class ConnectionWidget;
}

// The dialog in which the user picks the instrument: a network address with
// its history, or a USB or GPIB instrument found by a VISA resource search.
// It never connects itself; it emits connectTo with the chosen address.
class ConnectionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionWidget(QWidget* parent = nullptr);
    ~ConnectionWidget() override;

    // Puts the newest history address into the IP field, or empties it.
    void restoreLastAddress();
    void setConnectEnabled(bool enabled);
    void refreshUsbResources();
    void refreshGpibResources();

    QStringList historyList() const { return history; }
    QStringList usbResourceList() const { return usbResources; }
    QStringList gpibResourceList() const { return gpibResources; }

    // The VISA resource search (expression -> resource names). Replaceable
    // so that the dialog can be exercised without instruments; an empty
    // function restores the real search.
    using ResourceSearch = std::function<QStringList(const QString& expression)>;
    static void setResourceSearch(ResourceSearch search);

signals:
    void connectTo(QString url);

public slots:
    void onConnectSuceeded(QString ipAddr);
    void slotCloseWindow();
    void addItemWidget(QString text);
    void removeItem(QString ipAddr);

private slots:
    void on_btnNetConnect_clicked();
    void on_btnUsbConnect_clicked();
    void on_btnGpibConnect_clicked();
    void on_usbUpdate_clicked();
    void on_gpibUpdate_clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onRowClicked(const QString& text);
    int rowOf(const QString& text) const;
    // A history row at `row` of the drop-down showing `text`.
    void insertRow(int row, const QString& text);
    // Gives a row its widget (text and delete button) unless it has one.
    void ensureRowWidget(int row);
    void ensureVisibleRowWidgets();
    QStringList search(const QString& expression) const;

    Ui::ConnectionWidget* ui;
    QStringList history;
    QListWidget* historyView;
    QStringList usbResources;
    QStringList gpibResources;
};
