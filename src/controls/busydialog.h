#pragma once

#include <QDialog>

class QPushButton;
class QTimer;
namespace Ui {
class BusyDialog;
}

// A small modal panel with a turning wait symbol and one line of text, shown
// while an operation keeps the user waiting (an owner may show it without
// holding the other windows, setWindowModality() while it is hidden). The user cannot close it; it
// goes away when its owner hides it or when the instrument link is lost
// (DialogCloser), so the program is never stuck behind it. An owner whose
// work can be stopped makes it cancellable: a Cancel button (and the Escape
// key) then asks the owner to stop, and the owner hides the panel once the
// work has stopped.
class BusyDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BusyDialog(QWidget* parent = nullptr);
    ~BusyDialog() override;

    void setText(const QString& text);
    QString text() const;

    // Shows (true) or hides the Cancel button; showing enables it again.
    void setCancellable(bool cancellable);
    // The button's words: `text`, or "Cancel" when empty.
    void setCancelText(const QString& text);
    bool isCancellable() const;
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    // The user asked the work to stop (once per showing of the button).
    void cancelRequested();

public:

    // 0 to 9: the wait symbol shows picture frame() + 1.
    int frame() const { return m_frame; }
    QString framePicture() const;
    QTimer* frameTimer() const { return m_timer; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Escape: a request to cancel where the work can be cancelled; it
    // never hides the panel by itself.
    void reject() override;

private:
    void step();
    void showFrame();

    Ui::BusyDialog* ui;
    int m_frame = 0;
    QTimer* m_timer;
    QPushButton* m_cancel;
};
