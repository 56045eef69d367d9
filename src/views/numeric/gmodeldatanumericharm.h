#pragma once

#include "core/pabasicitem.h"

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>

class PowerAnalyzer;

// The standard harmonic table: the PLL row, then Urms, Irms, P, S, Q, λ, φ,
// Uthd and Ithd of one element; the page after the last installed element is
// the Σ page.
class GmodelDataNumericHarm_StdPage : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit GmodelDataNumericHarm_StdPage(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setPowerAnalyzer(PowerAnalyzer* analyzer) { m_analyzer = analyzer; }
    int pageIndex() const { return m_pageIndex; }
    // The element the current page shows: an installed element, or 3 on the
    // Σ page.
    int pageElement() const;
    bool isSigmaPage() const;

public slots:
    void setCurrentPage(int page) { m_pageIndex = page - 1; }

private:
    int m_pageIndex = 0;
    PowerAnalyzer* m_analyzer = nullptr;
};

class GdelegateDataNumericHarm_Std : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    explicit GdelegateDataNumericHarm_Std(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setSigmaPage(bool sigma) { m_sigmaPage = sigma; }
    bool sigmaPage() const { return m_sigmaPage; }

private:
    bool m_sigmaPage = false;
};

// One harmonic list: a Total row, then twenty orders a page of one harmonic
// item of one element, with the distortion factor beside U, I and P.
class GmodelDataNumericHarm_Double : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit GmodelDataNumericHarm_Double(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setPowerAnalyzer(PowerAnalyzer* analyzer) { m_analyzer = analyzer; }
    const PABasicItem::BasicItemInfo& itemInfo() const { return m_itemInfo; }
    int currentPage() const { return m_currentPage; }
    void refreshTexts();
    // The order of the Total row taken from the frame; -1 when the frame's
    // row count names no harmonic row.
    int totalOrder() const;

public slots:
    void slotSetDoublePage(int page) { m_currentPage = page; }
    void slotSetDoubleFunc(PABasicItem::BasicItemInfo doubleFuncInfo);

private:
    int m_currentPage = 1;
    PABasicItem::BasicItemInfo m_itemInfo;
    PowerAnalyzer* m_analyzer = nullptr;
};

class GdelegateDataNumericHarm_Double : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    explicit GdelegateDataNumericHarm_Double(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
