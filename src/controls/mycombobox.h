#pragma once

#include <QComboBox>
#include <QStringList>
#include <QVariant>

class QListWidget;

// The drop-down list of every settings page: centred text that cannot be
// typed, a styled popup list, and no reaction to the mouse wheel. Lists the
// program fills (setItems) reach the page without a change signal.
// While the user has the list open, what the program shows in the box
// (setItems, setCurrentIndex, setCurrentText, selectItemByText) is held:
// it is shown when the list closes without a choice, and dropped when the
// user chooses, since that choice replaces it. Nothing is held when no list
// opened (a box without items), and the hold ends however the list closes
// (the box disabled, hidden or emptied, the popup closed directly). A click
// in a list the program replaced while it was open is no choice, nor is the
// item the box showed: what the program set is shown instead.
class MyComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit MyComboBox(QWidget* parent = nullptr);
    ~MyComboBox() override;

    // Replaces the items with signals blocked and makes index 0 current; an
    // empty list leaves the box untouched. The same list again keeps its
    // current item (pages refill their boxes with every configuration
    // block) and shows that item's text.
    void setItems(const QStringList& items);
    // setItems(items) followed by setCurrentText(text), as a page refills a
    // box from its settings; a box that already shows exactly that list and
    // text is left alone, so refilling unchanged settings costs next to
    // nothing.
    void setItems(const QStringList& items, const QString& text);
    // Replaces the items at `index` (signals not blocked); returns the new
    // item count.
    int replaceItems(int index, const QStringList& items);
    // Removes (hidden) or appends (not hidden) the item with exactly this
    // text; nothing when it is already so.
    void setItemHidden(bool hidden, const QString& text);
    // Makes the item with exactly this text current; an unknown text
    // changes nothing.
    void selectItemByText(const QString& text);
    // Hide QComboBox's for callers holding this class, so that they wait
    // while the list is open.
    void setCurrentIndex(int index);
    void setCurrentText(const QString& text);

    // True while the list is open, on its way (an animated drop-down), or
    // its closing is being handled; never when the box opened no list (it
    // has no items).
    bool isChoosing() const { return m_choosing; }

    void showPopup() override;
    void hidePopup() override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    // Watches the popup: its hide, whatever the cause, ends the hold.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // After the closing list's choice (if any) has been announced: drops
    // what was held when the user chose, else shows it.
    void endChoosingLater();
    // The list was asked for and is on its way, not shown yet (the desktop
    // animates drop-downs).
    bool isRolling() const;
    // Shows what was held while the list was open.
    void showHeld();
    void selectText(const QString& text);

    void centreItems();
    // True when the list holds exactly these texts, in this order.
    bool hasItems(const QStringList& items) const;

    QListWidget* m_listWidget;
    bool m_choosing = false;
    bool m_chosen = false;
    // The popup has shown since the list was last asked for; it is to close
    // as soon as it shows (closed while still rolling out).
    bool m_popupShown = false;
    bool m_closeWhenShown = false;
    QMetaObject::Connection m_modelConnections[2];
    // Held while the list is open: the latest list (empty: none), and the
    // latest item asked for, by index (int) or text (QString).
    QStringList m_heldItems;
    QVariant m_heldSelection;
};
