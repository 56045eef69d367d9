#pragma once

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>

class NumericWorker;
class PowerAnalyzer;

// Texts of the custom 16-item page: 8 rows of two items, each item a name
// cell and a value cell. Position p of page n is the worker's custom item
// (n - 1) * 16 + p; row r shows positions 2r (columns 0, 1) and 2r + 1
// (columns 2, 3). Nothing is copied: every paint reads the worker's items and
// the analyzer's values.
class CustomDataModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit CustomDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;

    void setWorker(NumericWorker* worker) { m_worker = worker; }
    int curPage() const { return m_currentPage; }

    // Position 0 to 15 of the item shown at (row, column).
    static int positionOf(int row, int column) { return 2 * row + (column >= 2 ? 1 : 0); }

public slots:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    PowerAnalyzer* PA() const { return m_analyzer; }
    void setCurPage(int page) { m_currentPage = page; }
    void setPowerAnalyzer(PowerAnalyzer* analyzer) { m_analyzer = analyzer; }

private:
    QString nameText(int function, int element, int order) const;
    QString valueText(int function, int element, int order) const;

    PowerAnalyzer* m_analyzer = nullptr;
    NumericWorker* m_worker = nullptr;
    int m_currentPage = 1;
};

// Paints each custom cell as a framed picture with the text centred on it.
class CustomDataDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    explicit CustomDataDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The inset of the picture in a cell of the given height.
    static int inset(int cellHeight);
};
