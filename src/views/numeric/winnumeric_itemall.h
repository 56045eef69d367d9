#pragma once

#include <QModelIndex>
#include <QWidget>

class AdaptiveTableView;
class Com_TabBar;
class DataNumericAllModel;
class GdelegateDataNumericAll;
class NumericWorker;
class PowerAnalyzer;

namespace Ui {
class NumericAllWidget;
}

// Page 1 of the numeric view: every item the instrument offers, eight a page,
// with its value for each installed element and for Σ. The page bar at the
// right selects the page; on the display-mirroring models each page change
// is sent to the instrument too.
class WinNumeric_itemAll : public QWidget
{
    Q_OBJECT
public:
    explicit WinNumeric_itemAll(QWidget* parent = nullptr);
    ~WinNumeric_itemAll() override;

    void setPowerAnalyzer(PowerAnalyzer* analyzer);
    void setWorker(NumericWorker* worker) { m_worker = worker; }
    void showLastPage();
    void setCurrentPage(int page);
    void refreshPage();
    void refreshValues();
    void refreshHeaders();

    int currentPage() const { return m_currentPage; }
    Com_TabBar* tabBar() const { return m_tabBar; }
    DataNumericAllModel* model() const { return m_model; }
    AdaptiveTableView* tableView() const;

public slots:
    void onAllHarmonicCountChanged(int count);
    void onHAAvaliable(bool isHAEnabled);

private slots:
    void slotPageChanged(int page);
    void slotTableViewClicked(const QModelIndex& index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    NumericWorker* worker() const;

    Ui::NumericAllWidget* ui;
    Com_TabBar* m_tabBar;
    DataNumericAllModel* m_model;
    GdelegateDataNumericAll* m_delegate;
    int m_currentPage = 1;
    NumericWorker* m_worker = nullptr;
};
