/*
 * Declares the harmonics page widget, which joins three tables, their models and two page bars.
 * Page numbers and list items come in through the public slots, and the signals carry page changes
 * out to whoever talks to the instrument, as the widget sends no commands itself.
 */
#pragma once

#include "core/pabasicitem.h"

#include <QModelIndex>
#include <QVector>
#include <QWidget>

class AdaptiveTableView;
class Com_TabBar;
class GdelegateDataNumericHarm_Double;
class GdelegateDataNumericHarm_Std;
class GmodelDataNumericHarm_Double;
class GmodelDataNumericHarm_StdPage;
class PowerAnalyzer;

namespace Ui {
class NumericDoubleWidget;
}

// Page 2 of the numeric view: the standard table of one element (or Σ) at the
// left and the two harmonic lists at the right, paged together.
class WinNumeric_itemHarmonicDouble : public QWidget
{
    Q_OBJECT
public:
    explicit WinNumeric_itemHarmonicDouble(QWidget* parent = nullptr);
    ~WinNumeric_itemHarmonicDouble() override;

    void setPowerAnalyzer(PowerAnalyzer* analyzer);
    void setCurrentPage(int page);
    void refreshHeaders();
    void refreshValues();

    Com_TabBar* stdBar() const { return m_stdBar; }
    Com_TabBar* doubleBar() const { return m_doubleBar; }
    GmodelDataNumericHarm_StdPage* stdModel() const { return m_stdModel; }
    GdelegateDataNumericHarm_Std* stdDelegate() const { return m_stdDelegate; }
    // As in doubleView, 0 is the first list and any other number the second.
    GmodelDataNumericHarm_Double* doubleModel(int list) const
    {
        return list == 0 ? m_doubleModel1 : m_doubleModel2;
    }
    AdaptiveTableView* stdView() const;
    AdaptiveTableView* doubleView(int list) const;

signals:
    // This signal and the next are emitted only for a mirroring model and while the page is
    // visible.
    void setHarmStdPageChanged(int page);
    void setHarmDoublePageChanged(int page);
    // Emitted at the first data of a mirroring model, before the page bars are resized.
    void syncHamonicsPage();

public slots:
    void onHarmStdPageChanged(int page);
    void onHarmDoublePageChanged(int page);
    void onDoubleFuncChanged(QVector<PABasicItem::BasicItemInfo> doubleFuncInfo);
    void onTableViewClicked(const QModelIndex& index);
    void onFirstDataArrived(int elementCount);
    void onWiringChanged(int wiringType);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::NumericDoubleWidget* ui;
    Com_TabBar* m_stdBar;
    Com_TabBar* m_doubleBar;
    GmodelDataNumericHarm_StdPage* m_stdModel;
    GdelegateDataNumericHarm_Std* m_stdDelegate;
    GmodelDataNumericHarm_Double* m_doubleModel1;
    GmodelDataNumericHarm_Double* m_doubleModel2;
    GdelegateDataNumericHarm_Double* m_doubleDelegate;
    // Pages of the standard bar without Σ; 0 until onFirstDataArrived has run.
    int m_elementCount = 0;
    // Not owned, and null until setPowerAnalyzer is called.
    PowerAnalyzer* m_analyzer = nullptr;
};
