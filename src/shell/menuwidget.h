#pragma once

#include <QDialog>
#include <QPointer>

class FrameTitleBar;
class QFrame;
class QHBoxLayout;
class QScrollArea;
namespace Ui {
class CommonMenuWidget;
}

// The frameless modal dialog in which the main window shows a settings page
// or the help page: its own border picture, a title bar with the page's
// title and a close button, and the page in a coloured frame.
class MenuWidget : public QDialog
{
    Q_OBJECT

public:
    explicit MenuWidget(QWidget* parent = nullptr);
    ~MenuWidget() override;

    // Places the page in the dialog and shows it there; its window title
    // becomes the dialog's title, now and whenever it changes. A null page
    // is ignored.
    void setWidget(QWidget* widget);
    void setTitleText(const QString& text);
    void removeWidget(QWidget* widget);
    // Lets a closed dialog's window go (its pixels kept for the display
    // server); showing the dialog again makes a new one. Does nothing while
    // the dialog is shown.
    void releaseWindow();

    // The window the dialog is centred on each time it is shown; it is kept
    // within the available area of that window's screen, also when the page
    // grows while shown (a language change).
    void setAnchor(QWidget* anchor);
    // Centres the dialog on the anchor's window (or the screen) within the
    // available area; done on every show.
    void placeOnAnchor();

    FrameTitleBar* titleBar() const { return m_titleBar; }
    QFrame* contentFrame() const { return m_contentFrame; }
    // Holds the page inside the frame; it scrolls when the page is larger
    // than the screen leaves room for.
    QScrollArea* scrollArea() const { return m_scrollArea; }
    QHBoxLayout* contentLayout() const { return m_contentLayout; }
    QHBoxLayout* outerLayout() const { return m_outerLayout; }

protected:
    // A change of its screen's available area (PopupPlacement) fits the
    // page to the new area and moves the dialog only as far as brings it
    // within the area: one the user placed and that still fits stays.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Ui::CommonMenuWidget* ui;
    QPointer<QWidget> m_anchor;
    FrameTitleBar* m_titleBar;
    QHBoxLayout* m_contentLayout;
    QHBoxLayout* m_outerLayout;
    QFrame* m_contentFrame;
    QScrollArea* m_scrollArea;
    // The page's preferred size when the dialog was last fitted to it.
    QSize m_pageSize;

    // Gives the page's scroll area the page's whole size, or what the
    // available area of the screen leaves room for when that is less, and
    // the dialog the size that needs, where it stands as far as the area
    // lets it; where the page scrolls, it keeps its place.
    void fitToScreen();
};
