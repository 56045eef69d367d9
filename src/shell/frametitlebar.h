#pragma once

#include <QFrame>
#include <QPoint>
#include <QRect>

class QHBoxLayout;
class QLabel;
class QPushButton;

// Where the desktop's taskbar lies, as far as it keeps windows off.
struct TaskbarPlace
{
    enum Edge
    {
        None = -1,
        Left = 0,
        Top = 1,
        Right = 2,
        Bottom = 3
    };
    Edge edge = None;
    QRect rect;

    // The strip of the screen that its available area leaves out; None when
    // both are equal (no taskbar, or one that hides itself).
    static TaskbarPlace fromScreen(const QRect& full, const QRect& available);
    // The same for the primary screen.
    static TaskbarPlace current();
};

// The title bar of the pop-up frame: the title, a close button, and dragging
// of the dialog it sits on, kept clear of the taskbar.
class FrameTitleBar : public QFrame
{
    Q_OBJECT

public:
    // parent: the dialog that the bar moves and closes.
    explicit FrameTitleBar(QWidget* parent = nullptr);

    // One drag step: where the dragged window goes when the cursor moves to
    // cursor (global), the window is at windowPos and the previous step was
    // at lastPos. The cursor is first held off the taskbar; the clamped
    // cursor is stored in *nextLastPos. desktop: the whole desktop's size;
    // barWidth: this bar's width.
    static QPoint dragStep(QPoint cursor, const QPoint& windowPos, const QPoint& lastPos,
                           const TaskbarPlace& taskbar, const QSize& desktop, int barWidth,
                           QPoint* nextLastPos);

    QLabel* titleLabel;
    QPushButton* closeButton;
    QHBoxLayout* layout;
    bool dragging = false;
    QPoint lastPos;
    // Where the drag has put the window so far (its frame's top-left).
    QPoint dragPos;

public slots:
    void onCloseBtnClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
