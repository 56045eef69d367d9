#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;
class QProgressBar;

// Shown while the instrument converts its own store file: an endless bar
// until the first percentage arrives, then the percentage. The user cannot
// close it; the main window ends it when the conversion ends or the link is
// lost.
class StoreConversionDialog : public QDialog
{
public:
    explicit StoreConversionDialog(QWidget* parent);
    ~StoreConversionDialog() override;

    void setProgress(int progress);
    void allowClose() { closeAllowed = true; }

    QLabel* message() const { return messageLabel; }
    QProgressBar* bar() const { return progressBar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool closeAllowed = false;
    QLabel* messageLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QPixmap background; // scaled once: the dialog's size is fixed
};
