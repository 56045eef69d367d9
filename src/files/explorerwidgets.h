#pragma once

#include <QFrame>
#include <QItemSelection>
#include <QLineEdit>
#include <QListView>
#include <QPoint>
#include <QRect>
#include <QTableView>
#include <QWidget>

class CustomMenu;
class QHBoxLayout;
class QLabel;
class QRubberBand;

// The widgets the file explorer is built from. None of them knows about
// files: they show what their models give, report selections, clicks and
// keys, and hold the menu state the explorer writes.

// The detail view: one row per entry. A press on an empty area clears the
// selection; a drag selects the rows it sweeps with a rubber band, starting
// at the first row it reaches.
class TableView : public QTableView
{
    Q_OBJECT

public:
    explicit TableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    // The rubber band (null until the first press).
    QRubberBand* rubberBand() const { return m_band; }

signals:
    void selectedChanged();
    void focusOut();

public slots:
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QRubberBand* m_band = nullptr;
    QPoint m_bandOrigin;
    QPoint m_anchor;
};

// The icon view. A press on an empty area clears the selection.
class ListView : public QListView
{
    Q_OBJECT

public:
    explicit ListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

signals:
    void selectedChanged();

public slots:
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The frame around both views; it carries the context menu. The explorer
// writes the clipboard mark and the enabling word (bit n enables entry n)
// before the menu shows.
class ViewFrame : public QFrame
{
    Q_OBJECT

public:
    enum Entry
    {
        Open,
        Rename,
        Cut,
        Copy,
        Paste,
        Remove,
        Mkdir,
        FormatTransfer,
        EntryCount
    };

    explicit ViewFrame(QWidget* parent = nullptr);
    ~ViewFrame() override;

    CustomMenu* menu() const { return m_menu; }

    // Where the menu opens for a pointer at `cursor`: at the pointer, moved
    // left and above it where it would pass the part of the screen that
    // windows may use (the panels stay clear).
    static QPoint menuPosition(const QPoint& cursor, const QSize& menuSize, const QRect& available);

    // Enables the entries from the word and the clipboard mark, places the
    // menu for the pointer at `cursor` and shows it.
    void showMenu(const QPoint& cursor);

    bool clipboardMark = false;
    int enablingWord = 0;

signals:
    void openTriggered();
    void renameTriggered();
    void cutTriggered();
    void copyTriggered();
    void pasteTriggered();
    void removeTriggered();
    void mkdirTriggered();
    void recoverSaveTriggered();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setTexts();
    void onActivated(int id);

    CustomMenu* m_menu; // a window of its own, so no Qt parent
};

// One entry of the side bar: an icon and a text; a left click reports
// clicked().
class FileTreeItem : public QWidget
{
    Q_OBJECT

public:
    explicit FileTreeItem(QWidget* parent = nullptr);
    FileTreeItem(const QString& text, const QString& iconPath, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setIcon(const QString& path);

    QString text() const;
    QLabel* iconLabel() const { return m_icon; }
    QLabel* textLabel() const { return m_text; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_icon;
    QLabel* m_text;
    QHBoxLayout* m_layout;
};

// The path box. Its own editingFinished() fires on Return and Enter only,
// so leaving the box with the mouse or Tab navigates nowhere.
class LineEditInput : public QLineEdit
{
    Q_OBJECT

public:
    explicit LineEditInput(QWidget* parent = nullptr);

signals:
    void editingFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
