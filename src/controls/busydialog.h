#pragma once

#include <QDialog>

class QTimer;
namespace Ui {
class BusyDialog;
}

// A small modal panel with a turning wait symbol and one line of text, shown
// while an operation keeps the user waiting. The user cannot close it; it
// goes away when its owner hides it or when the instrument link is lost
// (DialogCloser), so the program is never stuck behind it.
class BusyDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BusyDialog(QWidget* parent = nullptr);
    ~BusyDialog() override;

    void setText(const QString& text);
    QString text() const;

    // 0 to 9: the wait symbol shows picture frame() + 1.
    int frame() const { return m_frame; }
    QString framePicture() const;
    QTimer* frameTimer() const { return m_timer; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void step();
    void showFrame();

    Ui::BusyDialog* ui;
    int m_frame = 0;
    QTimer* m_timer;
};
