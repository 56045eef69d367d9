#pragma once

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>

class PowerAnalyzer;

// Texts of the all-items page: 8 rows a page, column 0 the item's label,
// then one column per installed element and one for Σ when the wiring forms
// it. Which items are listed depends on the model (display mirroring) and the
// harmonics option, both read afresh at every query.
class DataNumericAllModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int RowsPerPage = 8;
    static constexpr int TableSize = 52;

    explicit DataNumericAllModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setPowerAnalyzer(PowerAnalyzer* analyzer) { m_analyzer = analyzer; }
    PowerAnalyzer* analyzer() const { return m_analyzer; }
    int itemCount() const;
    int pageCount() const;
    // The item at display position p (0-based over all pages); 0 for none.
    int itemAt(int position) const;
    QString itemLabel(int item) const;
    void refreshHeaders();

    int currentPage() const { return m_currentPage; }
    int harmonicOrder() const { return m_harmonicOrder; }

    // The fixed order of the all-items list (index 0 to 51 to item ID).
    static int tableItem(int index);

public slots:
    void slotSetAllCurrentPage(int page) { m_currentPage = page; }
    void slotSetHarmonicCount(int count) { m_harmonicOrder = count; }
    void onHAAvaliable(bool isHAEnabled) { m_isHAEnabled = isHAEnabled; }

private:
    bool hasHarmonics() const;
    bool mirrors() const;

    int m_currentPage = 1;
    int m_harmonicOrder = 1;
    bool m_isHAEnabled = true;
    PowerAnalyzer* m_analyzer = nullptr;
};

// Paints each all-items cell as a text on a stretched picture.
class GdelegateDataNumericAll : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    explicit GdelegateDataNumericAll(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
