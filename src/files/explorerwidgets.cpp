/*
 * Widgets for browsing files: two item views, a frame with a context menu, a clickable icon and
 * text item, and a line edit. Their common job is to turn Qt's events into plain signals: the
 * views report a changed selection without its details, and the frame turns each menu entry into a
 * signal of its own. The frame decides which entries are enabled each time the menu is shown, from
 * state set outside the methods here. No file is touched in this code; whoever listens to the
 * signals does the work.
 */
#include "files/explorerwidgets.h"

#include "controls/custommenu.h"
#include "controls/dpiscale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QRubberBand>
#include <QScreen>

// ---------------------------------------------------------------- TableView

TableView::TableView(QWidget* parent) : QTableView(parent)
{
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setForegroundRole(QPalette::Text);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
}

void TableView::setModel(QAbstractItemModel* model)
{
    // The view does not delete its old selection model when the model changes, so the old one is
    // disconnected by hand or it could still report here.
    if (QItemSelectionModel* old = selectionModel())
        disconnect(old, &QItemSelectionModel::selectionChanged, this, &TableView::onSelectionChanged);
    QTableView::setModel(nullptr);
    QTableView::setModel(model);
    // Setting a model gives the view a new selection model, so the connection has to be made after
    // it and anew each time.
    if (QItemSelectionModel* now = selectionModel())
        connect(now, &QItemSelectionModel::selectionChanged, this, &TableView::onSelectionChanged,
                Qt::UniqueConnection);
}

void TableView::onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    Q_UNUSED(selected);
    Q_UNUSED(deselected);
    emit selectedChanged();
}

void TableView::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, as it sets the selection for the press; a press on an empty area
    // then clears what is left.
    QTableView::mousePressEvent(event);
    setFocus(Qt::OtherFocusReason);
    if (!indexAt(event->pos()).isValid())
        clearSelection();

    // The event's position counts from the viewport, below the header, while the band is a child
    // of the whole view. With a header 30 high, a press at (10, 5) puts the band's origin at (10,
    // 35). The anchor stays in viewport coordinates, which indexAt and setSelection expect.
    m_bandOrigin = event->pos() + QPoint(0, horizontalHeader()->height());
    m_anchor = event->pos();
    if (!m_band)
        m_band = new QRubberBand(QRubberBand::Rectangle, this);
    m_band->setGeometry(QRect(m_bandOrigin, QSize()));
    m_band->show();
}

void TableView::mouseMoveEvent(QMouseEvent* event)
{
    // The base class is not called for a move, so the selection during a drag comes from here
    // alone. It is worked out again from the anchor at each move, and normalized because a drag up
    // or left gives a negative size.
    const QModelIndex anchorIndex = indexAt(m_anchor);
    if (anchorIndex.isValid()) {
        setSelection(QRect(m_anchor, event->pos()).normalized(), selectionCommand(anchorIndex, event));
    } else if (indexAt(event->pos()).isValid()) {
        // A drag that starts on an empty area starts selecting at the first
        // row it reaches.
        m_anchor = event->pos();
    }
    if (m_band)
        m_band->setGeometry(
            QRect(m_bandOrigin, event->pos() + QPoint(0, horizontalHeader()->height())).normalized());
}

void TableView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_band)
        m_band->hide();
    QTableView::mouseReleaseEvent(event);
}

void TableView::focusOutEvent(QFocusEvent* event)
{
    emit focusOut();
    QTableView::focusOutEvent(event);
}

// ----------------------------------------------------------------- ListView

ListView::ListView(QWidget* parent) : QListView(parent) {}

void ListView::setModel(QAbstractItemModel* model)
{
    // The same steps in the same order as in TableView::setModel, for the same reasons.
    if (QItemSelectionModel* old = selectionModel())
        disconnect(old, &QItemSelectionModel::selectionChanged, this, &ListView::onSelectionChanged);
    QListView::setModel(nullptr);
    QListView::setModel(model);
    if (QItemSelectionModel* now = selectionModel())
        connect(now, &QItemSelectionModel::selectionChanged, this, &ListView::onSelectionChanged,
                Qt::UniqueConnection);
}

void ListView::onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    Q_UNUSED(selected);
    Q_UNUSED(deselected);
    emit selectedChanged();
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    QListView::mousePressEvent(event);
    setFocus(Qt::OtherFocusReason);
    if (!indexAt(event->pos()).isValid())
        clearSelection();
}

// ---------------------------------------------------------------- ViewFrame

ViewFrame::ViewFrame(QWidget* parent) : QFrame(parent), m_menu(new CustomMenu(nullptr, false))
{
    // The entries start without text; setTexts labels them, now and after a language change. An
    // entry's index is also its id in onActivated and its bit in enablingWord.
    for (int i = 0; i < EntryCount; ++i)
        m_menu->addItem(QString());
    setTexts();
    connect(m_menu, qOverload<int>(&CustomMenu::activated), this, &ViewFrame::onActivated);
}

ViewFrame::~ViewFrame()
{
    // The menu was not given this frame as its parent, so the frame has to delete it.
    delete m_menu;
}

void ViewFrame::setTexts()
{
    // The order must be that of the entry ids, since the index picks the button. QT_TR_NOOP only
    // marks the texts for translation; tr looks them up below, in the language of the moment.
    const char* const texts[EntryCount] = {QT_TR_NOOP("Open"),  QT_TR_NOOP("Rename"), QT_TR_NOOP("Cut"),
                                           QT_TR_NOOP("Copy"),  QT_TR_NOOP("Paste"),  QT_TR_NOOP("Remove"),
                                           QT_TR_NOOP("Mkdir"), QT_TR_NOOP("Format transfer")};
    for (int i = 0; i < EntryCount; ++i)
        if (QAbstractButton* b = m_menu->button(i))
            b->setText(tr(texts[i]));
    // New texts may need another width, and showMenu places the menu by its size.
    m_menu->adjustSize();
}

void ViewFrame::onActivated(int id)
{
    switch (id) {
    case Open:
        emit openTriggered();
        break;
    case Rename:
        emit renameTriggered();
        break;
    case Cut:
        emit cutTriggered();
        break;
    case Copy:
        emit copyTriggered();
        break;
    case Paste:
        emit pasteTriggered();
        break;
    case Remove:
        emit removeTriggered();
        break;
    case Mkdir:
        emit mkdirTriggered();
        break;
    case FormatTransfer:
        // This entry's signal has a name unlike its id.
        emit recoverSaveTriggered();
        break;
    default:
        break;
    }
}

// Too far right, the menu is pushed back to the edge; too low, it opens above the cursor. In an
// area of 1920 by 1080 from (0, 0), right() is 1919 and bottom() 1079: a menu of 120 by 200 at
// (1900, 1000) goes to (1799, 800).
QPoint ViewFrame::menuPosition(const QPoint& cursor, const QSize& menuSize, const QRect& available)
{
    QPoint at = cursor;
    if (cursor.x() + menuSize.width() > available.right())
        at.setX(available.right() - menuSize.width());
    if (cursor.y() + menuSize.height() > available.bottom())
        at.setY(cursor.y() - menuSize.height());
    return at;
}

void ViewFrame::showMenu(const QPoint& cursor)
{
    // The part of the screen that windows may use: the desktop less its
    // panels (the taskbar) wherever they sit.
    QScreen* screen = QGuiApplication::screenAt(cursor);
    // A point in a gap between screens belongs to none.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const QPoint at = menuPosition(cursor, m_menu->size(), available);
    m_menu->setGeometry(QRect(at, QSize(100, 100)));
    for (int i = 0; i < EntryCount; ++i) {
        // Bit i enables entry i: a word of 5 enables entries 0 and 2. Paste needs clipboardMark as
        // well as its bit.
        bool on = enablingWord & (1 << i);
        if (i == Paste)
            on = on && clipboardMark;
        m_menu->setItemEnabled(i, on);
    }
    m_menu->show();
}

void ViewFrame::contextMenuEvent(QContextMenuEvent* event)
{
    showMenu(event->globalPos());
}

void ViewFrame::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setTexts();
}

// ------------------------------------------------------------- FileTreeItem

namespace {

const char* const kItemStyle = "QLabel{color:white;}";
const char* const kItemPressedStyle =
    "QLabel{border-image: url(:/FileManager/selected.png); border-radius: 4px; color:white;}";
const char* const kItemReleasedStyle = "QLabel{ color:white;}";

} // namespace

FileTreeItem::FileTreeItem(QWidget* parent) : FileTreeItem(QString(), QString(), parent) {}

FileTreeItem::FileTreeItem(const QString& text, const QString& iconPath, QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this)), m_layout(new QHBoxLayout(this))
{
    setText(text);
    setIcon(iconPath);
    const float r = scaleRate();
    m_icon->setFixedSize(int(23 * r), int(23 * r));
    m_text->setFixedSize(int(87 * r), int(23 * r));
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_text->setContentsMargins(int(7 * r), 0, 0, 0);
    m_text->setStyleSheet(QLatin1String(kItemStyle));
    m_layout->addWidget(m_icon);
    m_layout->addWidget(m_text);
    m_layout->setSpacing(10);
    m_layout->setContentsMargins(0, 0, int(19 * r), 0);
    // At a rate of 1 the parts fill the width exactly: 23 for the icon, 10 spacing, 87 for the
    // text and 19 margin make 139. The spacing alone does not scale.
    setFixedSize(int(139 * r), int(30 * r));
}

void FileTreeItem::setText(const QString& text)
{
    m_text->setText(text);
}

QString FileTreeItem::text() const
{
    return m_text->text();
}

void FileTreeItem::setIcon(const QString& path)
{
    const QPixmap picture(path);
    // A picture that cannot be loaded clears the icon, so that an earlier one does not stay.
    if (picture.isNull() || m_icon->size().isEmpty()) {
        m_icon->setPixmap(QPixmap());
        return;
    }
    m_icon->setPixmap(picture.scaled(m_icon->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void FileTreeItem::mousePressEvent(QMouseEvent* event)
{
    // The base class would ignore the event and pass it on to the parent; without that call the
    // press ends here.
    if (event->button() == Qt::LeftButton)
        m_text->setStyleSheet(QLatin1String(kItemPressedStyle));
}

void FileTreeItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_text->setStyleSheet(QLatin1String(kItemReleasedStyle));
    emit clicked();
}

// ------------------------------------------------------------ LineEditInput

LineEditInput::LineEditInput(QWidget* parent) : QLineEdit(parent) {}

void LineEditInput::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter emit the signal even when a validator would refuse the text. The base class
    // then handles the key and may emit it again, so a slot must bear being called twice.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit editingFinished();
    QLineEdit::keyPressEvent(event);
}
