#pragma once

#include <QPointer>
#include <QWidget>

class Measure;
class QAbstractButton;
class QButtonGroup;

namespace Ui {
class MeasureWidget;
}

// The "Measure" tab of the system settings: four sub-pages chosen by the
// buttons on the left (mode, update rate, max hold, harmonics). Every user
// action calls the worker at once; the worker's signals bring the page back
// in line with the instrument.
class ShownRefresh;
class MeasureWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MeasureWidget(QWidget* parent = nullptr);
    ~MeasureWidget() override;

    void setWorker(Measure* worker);
    Measure* worker() const { return m_worker; }
    // The max-hold switch follows the analyzer's max-hold state from now on.
    void followMaxHold();

public slots:
    // Shows what the worker holds (also for a page built after the worker
    // was filled).
    void initWidgetsFromWorker();
    void setItemEnabled(bool enabled);

private slots:
    void onTHDItemClicked(QAbstractButton* button);
    void changeTab(int tabIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showWorkerMode();
    void onMaxOrderEdited();
    void onUpdateRateChosen(const QString& rate);

    Ui::MeasureWidget* ui;
    uint m_maxOrder = 50;
    QPointer<Measure> m_worker;
    // Refills the page from the worker, while hidden only once it is shown.
    ShownRefresh* m_shownRefresh;
    QButtonGroup* m_tabGroup;
};
