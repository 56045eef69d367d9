#pragma once

#include <QWidget>

// A widget that paints every pixel of itself with every paint (a plot
// screen over its cached background). Opaque to Qt, what lies under it is
// not painted with it. Polishing a widget by a style sheet (a window's or a
// view's reaches the widgets inside) clears its opaque paint; this one is
// made opaque again after every polish.
class OpaqueWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OpaqueWidget(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};
