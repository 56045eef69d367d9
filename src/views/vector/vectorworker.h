#pragma once

#include "core/dataframe.h"
#include "core/pabasicitem.h"
#include "core/worker.h"
#include "views/vector/vectorsetting.h"

#include <QStringList>
#include <QVector>

class PowerAnalyzer;

// The logic of the vector view: how many phasor panes show, which one the
// settings page edits, what each pane shows at what scale and whether the
// value labels show. It prepares the fundamental-value labels of every frame
// and, on the models that mirror the instrument's display, sends the first
// pane's choices to the instrument and reads them back from its settings.
class Vector : public Worker
{
    Q_OBJECT
    Q_PROPERTY(int splitCount READ splitCount WRITE writeSplitCount NOTIFY splitCountChanged)
    Q_PROPERTY(int currentView READ currentView WRITE writeCurrentView NOTIFY viewChanged)
    Q_PROPERTY(VectorSettings vectorSettings READ vectorSettings WRITE setVectorSettings NOTIFY
                   vectorSettingsChanged)
    Q_PROPERTY(bool isLabelOn READ isLabelOn WRITE writeLabelOn NOTIFY labelChanged)

public:
    static constexpr int ItemCount = 21; // seven fundamental items of each of three elements

    explicit Vector(QObject* parent = nullptr);

    int splitCount() const { return m_splitCount; }
    int currentView() const { return m_currentView; }
    VectorSettings vectorSettings() const { return m_vectorSettings; }
    bool isLabelOn() const { return m_isLabelOn; }
    // The setting of pane 0 to 3 (a default one for any other index).
    VectorSetting setting(int pane) const;

    // Copies the phasor area of element 0 to 2, or of the sum for 3, out of
    // the current frame; false without an analyzer or for another index.
    bool area(int element, VectorArea* out) const;

    // The 21 label texts of the current frame, element by element: U, I, P,
    // S, Q, λ, Φ of the fundamental. Worked out once per frame.
    QStringList labelTexts();
    const QVector<PABasicItem::BasicItemInfo>& items() const { return m_items; }

    // Display commands of the first pane; sent only to the display-mirroring
    // models and only while pane 0 is the one edited.
    void sendItem(int element);
    void sendUScale(float scale);
    void sendIScale(float scale);
    void sendLinked(bool linked);

signals:
    void dataUpdated();
    void splitCountChanged(int count);
    void viewChanged(int currentView);
    void vectorSettingsChanged(VectorSettings vectorSettings);
    void labelChanged(bool isLabelOn);
    void setPA(PowerAnalyzer* analyzer);
    void factoryResetting();
    void firstDataArrived(int elementCount);
    void wiringTypeChanged(int wiringType);

public slots:
    void setSplitCount(int count);
    void setCurrentView(int currentView);
    void setVectorSettings(VectorSettings vectorSettings);
    void setLabelOn(bool isLabelOn);
    void onPASet() override;
    void onDataUpdated(uint count) override;
    void adjustElement(int elementCount);
    void onSettingsUpdated() override;
    void resetSettings() override;

private:
    // Writes through the meta-object (the settings file): stored and
    // announced only when changed, no command.
    void writeSplitCount(int count);
    void writeCurrentView(int view);
    void writeLabelOn(bool on);
    bool mirrors() const;
    void sendPlotterCommand(const char* head, const QString& argument);
    // Puts back what the program's file holds in place of what a
    // display-mirroring model's settings wrote into the members.
    void restoreOwnSettings();

    int m_splitCount = 1;
    int m_currentView = 0;
    VectorSettings m_vectorSettings;
    bool m_isLabelOn = true;
    QVector<PABasicItem::BasicItemInfo> m_items;
    QStringList m_labelFormats;
    QStringList m_labelTexts;
    bool m_labelsStale = true;
    // The members hold a display-mirroring model's values, not ours.
    bool m_mirrorTaken = false;
    PowerAnalyzer* m_connectedAnalyzer = nullptr;
};
