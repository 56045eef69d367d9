#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTabWidget>

class MyCheckBox;
class MyComboBox;
class MyLineEdit;
class QLabel;
class Wave;

namespace Ui {
class WaveSettings;
}

// The wave view's settings page, three tabs: "Form" (screens, time base,
// trigger, display options, trace mapping), "Item" (which traces are shown,
// their zoom and offset) and "Cursor" (the two measurement cursors). It
// holds nothing of its own: each edit goes to the wave worker at once and
// each change of the worker comes back through its signals.
class WaveSettingsWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit WaveSettingsWidget(QWidget* parent = nullptr);
    ~WaveSettingsWidget() override;

    void setWorker(Wave* worker);
    Ui::WaveSettings* form() const { return ui; }
    bool settingsDisabled() const { return m_settingsDisabled; }

    // The time/div table: text to microseconds and back.
    static const QMap<QString, int>& timeDivTable();
    static int timeDivMicroseconds(const QString& text);
    static QString timeDivText(int us);
    // Position of a trace name in "U1" ... "I3"; 0 for any other text.
    static int traceIndexOf(const QString& text);

public slots:
    void onSplitScreenChanged();
    void onTimeDivChanged();
    void onTriggerModeChanged();
    void onSlopeTypeChanged();
    void onTriggerSourceChanged();
    void onTriggerLevelChanged();
    void onWaveLabelStateChanged();
    void onScaleValueStateChanged();
    void onWaveStyleChanged();
    void onGraticuleChanged();
    void onWaveMapModeChanged();
    void onWaveMapChanged();
    void onDisplayItemChanged();
    void onZoomChanged();
    void onPositionChanged();
    void onCursorStateChanged();
    void onC1WaveChanged();
    void onC1PositionChanged();
    void onC2WaveChanged();
    void onC2PositionChanged();
    void onLinkChanged();
    void onTimeDivListChanged();
    void onTriggerEnabledChanged(bool isEnabled);
    void onWaveEnabledChanged(bool isEnabled);
    void onFirstDataFinished(bool state);
    // The worker took the instrument's settings: the controls follow them
    // without sending anything back.
    void onSettingsTaken();

protected:
    void changeEvent(QEvent* event) override;

private:
    void connectUiSignals();
    void adjustChildSizes();
    void initElementControls();
    void refreshFromWorker();
    void updateTriggerControls(bool allowed);
    void updateMapComboEnabled();
    void checkGroupButton(class QButtonGroup* group, int id);

    Ui::WaveSettings* ui;
    QPointer<Wave> m_worker;
    bool m_settingsDisabled = false;
    QList<MyComboBox*> m_mapCombos;
    QList<MyCheckBox*> m_itemBoxes;
    QList<QLabel*> m_xLabels;
    QList<MyLineEdit*> m_zoomEdits;
    QList<MyLineEdit*> m_positionEdits;
    QList<QLabel*> m_percentLabels;
};
