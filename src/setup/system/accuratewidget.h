#pragma once

#include <QPointer>
#include <QWidget>

class Accurate;
class QButtonGroup;
class QPushButton;

namespace Ui {
class AccurateWidget;
}

// The "Accurate" tab of the system settings: the line and frequency filter
// switches per element and averaging (switch, type, count). The menu's zero
// page is hidden. Every user action calls the worker at once; the worker's
// re-read after each settings packet redraws the page.
class ShownRefresh;
class AccurateWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AccurateWidget(QWidget* parent = nullptr);
    ~AccurateWidget() override;

    void setWorker(Accurate* worker);
    Accurate* worker() const { return m_worker; }
    // From now on the filter controls follow the analyzer's filter changes,
    // such as those the range page makes.
    void bindFilterSignals();

public slots:
    // Shows what the worker holds (also for a page built after the worker
    // was filled).
    void initWidgetsFromWorker();
    void setItemEnabled(bool enabled);

private slots:

protected:
    void changeEvent(QEvent* event) override;

private:
    void showCount(uint count);
    void setAveragingControlsEnabled(bool enabled);
    void askZero();

    Ui::AccurateWidget* ui;
    QPointer<Accurate> m_worker;
    // Refills the page from the worker, while hidden only once it is shown.
    ShownRefresh* m_shownRefresh;
    QButtonGroup* m_menuGroup;
    QButtonGroup* m_lineFilterGroups[3];
    QButtonGroup* m_typeGroup;
    QPushButton* m_lineSwitches[3];
    QPushButton* m_freqSwitches[3];
};
