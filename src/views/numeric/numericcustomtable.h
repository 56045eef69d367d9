#pragma once

#include <QModelIndex>
#include <QWidget>

class AdaptiveTableView;
class Com_TabBar;
class CustomDataDelegate;
class CustomDataModel;
class NumericWorker;
class PowerAnalyzer;

namespace Ui {
class NumericCustomTable;
}

// Page 0 of the numeric view: 16 of the worker's 48 custom items at a time,
// three pages chosen by the page bar at the right. A press on a cell tells
// the settings page which item to edit; on the display-mirroring models every
// page change is also sent to the instrument.
class NumericCustomTable : public QWidget
{
    Q_OBJECT
public:
    explicit NumericCustomTable(QWidget* parent = nullptr);
    ~NumericCustomTable() override;

    void refreshPage();
    void refreshValues();
    void setPowerAnalyzer(PowerAnalyzer* analyzer);
    void setCurrentPage(int page);
    void setWorker(NumericWorker* worker);

    int currentPage() const { return m_currentPage; }
    AdaptiveTableView* tableView() const;
    Com_TabBar* tabBar() const { return m_tabBar; }
    CustomDataModel* model() const { return m_model; }

signals:
    void item16IndexChanged(int index);

public slots:
    void setItem16Index(const QModelIndex& index);
    void slotPageChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NumericWorker* worker() const;

    Ui::NumericCustomTable* ui;
    CustomDataDelegate* m_delegate;
    CustomDataModel* m_model;
    Com_TabBar* m_tabBar;
    int m_currentPage = 1;
    NumericWorker* m_worker = nullptr;
};
