#pragma once

#include <QDialog>
#include <QTimer>

class IconLoadDialog;

// The "Connecting" overlay: covers its parent window with a see-through
// layer and animates an icon in the middle until it is finished, or for at
// most `timeoutMs` (30 s unless its owner says otherwise).
class LoadDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 30000;

    LoadDialog(int width, int height, QWidget* parent = nullptr, int timeoutMs = DefaultTimeoutMs);
    ~LoadDialog() override;

    // Stops the animation and the time-out, hides the overlay and deletes
    // it later.
    void finish();

    IconLoadDialog* iconDialog() const { return m_iconDialog; }
    // The animation frame shown last (1 to 9), 0 when stopped.
    int frame() const { return m_frame; }
    bool isAnimating() const { return m_timer.isActive(); }

signals:
    void angle(int ang);

public slots:
    // Advances the animation by one frame.
    void loadImage();
    // The time-out: stops the animation and hides the overlay, which stays
    // alive until its owner finishes it.
    void closeDialog();
    // Shows the picture of frame `ang`.
    void on_angle(int ang);

private:
    IconLoadDialog* m_iconDialog;
    QTimer m_timer;
    QTimer m_timeout;
    int m_frame;
};
