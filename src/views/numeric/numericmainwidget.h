#pragma once

#include "core/pabasicitem.h"
#include "views/numeric/numericworker.h"

#include <QVector>
#include <QWidget>

class NumericCustomTable;
class PowerAnalyzer;
class QStackedLayout;
class WinNumeric_itemAll;
class WinNumeric_itemHarmonicDouble;

// What the main window shows of the numeric view: the three numeric pages in
// a stack, the one the settings page selects in front. A right click opens
// the settings; a close request is ignored.
class NumericMainWidget : public QWidget
{
    Q_OBJECT
public:
    explicit NumericMainWidget(QWidget* parent = nullptr);

    void setWorker(NumericWorker* worker);

    int currentPage() const;
    NumericCustomTable* customPage() const { return m_customPage; }
    WinNumeric_itemAll* allItemsPage() const { return m_allPage; }
    WinNumeric_itemHarmonicDouble* harmonicPage() const { return m_harmonicPage; }

signals:
    void showSettingsWidget();
    void item16IndexChanged(int index);
    void numericSettingsShow();

public slots:
    void changeToIntegPage();
    void onAllHarmonicCountChanged(int count);
    void onNumericPageChanged(NumericWorker::NumericPage page);
    void onDoubleFuncChanged(QVector<PABasicItem::BasicItemInfo> doubleFuncInfo);
    void onHAStatusChanged(bool isHAEnabled);
    void onFirstDataArrived(int elementCount);
    void onWiringChanged(int wiringType);

private slots:
    void onFactoryResetting();
    void onAnalyzerSet(PowerAnalyzer* analyzer);
    void onFrameArrived();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    NumericCustomTable* m_customPage;
    WinNumeric_itemAll* m_allPage;
    WinNumeric_itemHarmonicDouble* m_harmonicPage;
    QStackedLayout* m_stack;
    NumericWorker* m_worker;
};
