#pragma once

#include <QDialog>

class FrameTitleBar;
class QFrame;
class QHBoxLayout;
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

    // Places the page in the dialog; its window title becomes the dialog's
    // title, now and whenever it changes. A null page is ignored.
    void setWidget(QWidget* widget);
    void setTitleText(const QString& text);
    void removeWidget(QWidget* widget);

    FrameTitleBar* titleBar() const { return m_titleBar; }
    QFrame* contentFrame() const { return m_contentFrame; }
    QHBoxLayout* contentLayout() const { return m_contentLayout; }
    QHBoxLayout* outerLayout() const { return m_outerLayout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::CommonMenuWidget* ui;
    FrameTitleBar* m_titleBar;
    QHBoxLayout* m_contentLayout;
    QHBoxLayout* m_outerLayout;
    QFrame* m_contentFrame;
};
