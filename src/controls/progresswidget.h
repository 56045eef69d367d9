#pragma once

#include <QWidget>

namespace Ui {
class ProgressWidget;
}
class QFrame;
class QProgressBar;

// A panel with a text line and a percentage bar, laid over the main window
// while stored files are converted.
class ProgressWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressWidget(QWidget* parent = nullptr);
    ~ProgressWidget() override;

    void setText(const QString& text);
    QString text() const;
    int value() const;

    QFrame* frame() const;
    QProgressBar* progressBar() const;

public slots:
    void setValue(int value);

private:
    Ui::ProgressWidget* ui;
};
