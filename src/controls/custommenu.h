#pragma once

#include <QFrame>

class QAbstractButton;
class QButtonGroup;
class QVBoxLayout;

// The program's pop-up menu: a frameless, translucent panel of push buttons
// over a nine-patch background. It is a plain widget, not a Qt pop-up, so it
// registers itself as the open pop-up when it shows and the application
// hides it on a click elsewhere. Choosing an entry hides the menu and reports
// the entry by index and by text.
class CustomMenu : public QFrame
{
    Q_OBJECT

public:
    // focusStyle: the entry with the keyboard focus is highlighted (else the
    // one under the mouse, and disabled entries are greyed out).
    explicit CustomMenu(QWidget* parent = nullptr, bool focusStyle = false);

    void addItem(const QString& text);
    // Removes and deletes every entry; the current index stays as it was.
    void clear();
    QAbstractButton* button(int id) const;
    void setItemEnabled(int id, bool enabled);
    // Selects an entry (and reports it) without showing or hiding the menu.
    void setCurrentIndex(int id);
    void setButtonHeight(int height);

    int currentIndex() const { return m_currentIndex; }
    int buttonHeight() const { return m_buttonHeight; }

signals:
    void activated(int index);
    void activated(const QString& text);

public slots:
    void onClicked(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* m_group;
    QVBoxLayout* m_layout;
    int m_currentIndex = -1;
    int m_buttonHeight = 19;
};
