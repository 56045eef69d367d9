#pragma once

#include "views/vector/vectorsetting.h"

#include <QPointer>
#include <QTabWidget>

class QButtonGroup;
class Vector;

namespace Ui {
class VectorSettingsWidget;
}

// The vector view's settings page: how many panes show and whether their
// labels do, and for the pane being edited its element or the wiring view,
// the synchronisation of its scales and the two scales. Every change edits a
// local copy of the four pane settings and hands the whole list to the
// worker, then asks the worker to mirror the first pane to the instrument.
class VectorSettingsWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit VectorSettingsWidget(QWidget* parent = nullptr);
    ~VectorSettingsWidget() override;

    void setWorker(Vector* worker);
    Ui::VectorSettingsWidget* form() const { return ui; }
    QButtonGroup* splitGroup() const { return m_splitGroup; }
    QButtonGroup* viewGroup() const { return m_viewGroup; }
    QButtonGroup* channelGroup() const { return m_channelGroup; }

    // What the page corrects in the worker's list whenever it shows it, also
    // done without a page: the shown pane's scales out of range go back to
    // 1, and without a wiring the wiring element goes back to element 1.
    static void repairShownPane(Vector* worker);
    static void dropWiringElement(Vector* worker);

public slots:
    void setSplitCount(int id);
    void setLabelOn(bool isLabelOn);
    void setElement(int element);
    void setSyncMode(bool isSync);
    void setURatio();
    void setIRatio();
    void setCurrentView(int id);
    void setUIDatas();
    void onFirstDataArrived(int elementCount);
    void onWiringTypeChanged(int wiringType);

protected:
    void changeEvent(QEvent* event) override;

private:
    VectorSetting& entry();
    void handOver();
    void checkButton(QButtonGroup* group, int id);

    Ui::VectorSettingsWidget* ui;
    QPointer<Vector> m_worker;
    VectorSettings m_settings;
    QButtonGroup* m_splitGroup;
    QButtonGroup* m_viewGroup;
    QButtonGroup* m_channelGroup;
};
