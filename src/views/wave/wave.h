#pragma once

#include "core/dataframe.h"
#include "core/worker.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>

// Zoom, vertical offset and screen of the two traces of one element.
struct WaveElementView
{
    double voltDiff = 0.0; // offset of the voltage trace, percent
    double voltScale = 1.0;
    double currentDiff = 0.0;
    double currentScale = 1.0;
    quint8 voltScreenNum = 1;
    quint8 curScreenNum = 1;
};

// The logic of the wave view: the whole view state as properties (screens,
// time base, trigger, display options, trace mapping and selection,
// cursors), persisted in the program's settings and, on the models that
// mirror their display, read back from the instrument's settings; the
// commands that set the instrument's time base, trigger and wave display;
// and, on every data frame, the copy of the shown traces out of the frame
// together with each element's full scale.
//
// Traces are numbered k = 2e (voltage) and 2e + 1 (current) of element e,
// named U1, I1, U2, I2, U3, I3; bit k of a trace mask stands for trace k.
class Wave : public Worker
{
    Q_OBJECT
    Q_PROPERTY(uchar waveScreens READ waveScreens WRITE setWaveScreens NOTIFY waveScreensChanged)
    Q_PROPERTY(int waveTimeDiv READ waveTimeDiv WRITE setWaveTimeDiv NOTIFY waveTimeDivChanged)
    Q_PROPERTY(int waveTriggerMode READ waveTriggerMode WRITE setWaveTriggerMode NOTIFY waveTriggerModeChanged)
    Q_PROPERTY(int waveTriggerSlope READ waveTriggerSlope WRITE setWaveTriggerSlope NOTIFY
                   waveTriggerSlopeChanged STORED false)
    Q_PROPERTY(int waveTriggerSource READ waveTriggerSource WRITE setWaveTriggerSource NOTIFY
                   waveTriggerSourceChanged STORED false)
    Q_PROPERTY(float waveTriggerLevel READ waveTriggerLevel WRITE setWaveTriggerLevel NOTIFY
                   waveTriggerLevelChanged STORED false)
    Q_PROPERTY(bool waveShowLabel READ waveShowLabel WRITE setWaveShowLabel NOTIFY waveShowLabelChanged)
    Q_PROPERTY(bool waveShowScale READ waveShowScale WRITE setWaveShowScale NOTIFY waveShowScaleChanged)
    Q_PROPERTY(int waveShowStyle READ waveShowStyle WRITE setWaveShowStyle NOTIFY waveShowStyleChanged)
    Q_PROPERTY(int graticule READ graticule WRITE setGraticule NOTIFY graticuleChanged)
    Q_PROPERTY(int waveMapMode READ waveMapMode WRITE setWaveMapMode NOTIFY waveMapModeChanged)
    Q_PROPERTY(int waveItemDisplay READ waveItemDisplay WRITE setWaveItemDisplay NOTIFY waveItemDisplayChanged)
    Q_PROPERTY(
        bool waveCursorSwitch READ waveCursorSwitch WRITE setWaveCursorSwitch NOTIFY waveCursorSwitchChanged)
    Q_PROPERTY(int c1Wave READ c1Wave WRITE setC1Wave NOTIFY c1WaveChanged)
    Q_PROPERTY(int positionC1 READ positionC1 WRITE setPositionC1 NOTIFY positionC1Changed)
    Q_PROPERTY(int c2Wave READ c2Wave WRITE setC2Wave NOTIFY c2WaveChanged)
    Q_PROPERTY(int positionC2 READ positionC2 WRITE setPositionC2 NOTIFY positionC2Changed)
    Q_PROPERTY(uchar linkageState READ linkageState WRITE setLinkageState NOTIFY linkStateChanged)

public:
    static constexpr int TraceCount = 6;
    static constexpr int BufferPoints = ElementBlock::WavePoints; // 1500
    static constexpr int CopyPoints = 1001;
    static constexpr int CursorScale = 1001; // cursor positions per screen width
    static constexpr int TriggerOff = 2;

    explicit Wave(QObject* parent = nullptr);
    ~Wave() override;

    // "U1" ... "I3" for trace 0 to 5; empty otherwise.
    static QString traceName(int k);
    // Time in microseconds as the cursor read-out shows it ("1.5000 ms").
    static QString formatTime(double us);
    // The time/div argument of the instrument's time base command ("50ms").
    static QString timeBaseText(int us);

    uchar waveScreens() const { return m_waveScreens; }
    int waveTimeDiv() const { return m_waveTimeDiv; }
    int waveTriggerMode() const { return m_waveTriggerMode; }
    int waveTriggerSlope() const { return m_waveTriggerSlope; }
    int waveTriggerSource() const { return m_waveTriggerSource; }
    float waveTriggerLevel() const { return float(m_waveTriggerLevel); }
    bool waveShowLabel() const { return m_waveShowLabel; }
    bool waveShowScale() const { return m_waveShowScale; }
    int waveShowStyle() const { return m_waveShowStyle; }
    int graticule() const { return m_graticule; }
    int waveMapMode() const { return m_waveMapMode; }
    int waveItemDisplay() const { return m_waveItemDisplay; }
    bool waveCursorSwitch() const { return m_waveCursorSwitch; }
    int c1Wave() const { return m_c1Wave; }
    int positionC1() const { return m_positionC1; }
    int c2Wave() const { return m_c2Wave; }
    int positionC2() const { return m_positionC2; }
    uchar linkageState() const { return m_linkageState; }

    void setWaveScreens(uchar screens);
    void setWaveTimeDiv(int us);
    void setWaveTriggerMode(int mode);
    void setWaveTriggerSlope(int slope);
    void setWaveTriggerSource(int k);
    void setWaveTriggerLevel(float level);
    void setWaveShowLabel(bool on);
    void setWaveShowScale(const QVariant& on);
    void setWaveShowStyle(int style);
    void setGraticule(int graticule);
    void setWaveMapMode(int mode);
    void setWaveItemDisplay(int mask);
    void setWaveCursorSwitch(bool on);
    void setC1Wave(int k);
    void setC2Wave(int k);
    void setPositionC1(int position);
    void setPositionC2(int position);
    void setLinkageState(bool on);

    // Per element e = 0..2; isVoltage picks the element's voltage or current trace.
    void setZoom(int e, float zoom, bool isVoltage);
    float zoom(int e, bool isVoltage) const;
    void setPosition(uchar e, double percent, bool isVoltage);
    // The offset as a fraction (percent / 100).
    double position(uchar e, bool isVoltage) const;
    void setVoltScreenNum(uchar e, uchar screen);
    void setCurScreenNum(uchar e, uchar screen);
    uchar voltScreenNum(uchar e) const;
    uchar curScreenNum(uchar e) const;

    // The instrument's own display of the traces (mirroring models only).
    void sendItemDisplayScpi(int k, bool on);
    void sendAllItemDisplayScpi(bool on);

    QStringList timeDivList() const { return m_timeDivList; }
    QVector<int> elements() const;
    uint resolution() const;
    int isWaveDataValid() const;

    QString c1TimeText() const { return m_c1TimeText; }
    QString c2TimeText() const { return m_c2TimeText; }
    QString deltaTimeText() const { return m_deltaTimeText; }
    double c1Value() const { return m_c1Value; }
    double c2Value() const { return m_c2Value; }
    void setC1Value(double value) { m_c1Value = value; }
    void setC2Value(double value) { m_c2Value = value; }
    QString c1Unit() const { return m_c1Unit; }
    QString c2Unit() const { return m_c2Unit; }
    void setC1Unit(const QString& unit) { m_c1Unit = unit; }
    void setC2Unit(const QString& unit) { m_c2Unit = unit; }

    // The points of trace k (BufferPoints of them, the first pointCount
    // filled); null for any other k.
    const WavePoint* traceBuffer(int k) const;
    // The header copy of element 0 to 2; null otherwise.
    const WaveHeader* waveHeader(int e) const;
    double fullScaleU(int e) const { return (e >= 0 && e < 3) ? m_fullScaleU[e] : 0.0; }
    double fullScaleI(int e) const { return (e >= 0 && e < 3) ? m_fullScaleI[e] : 0.0; }
    int pointCount() const { return m_pointCount; }
    // Scratch area of 2 x BufferPoints points for the screens' painting.
    QPointF* drawPoints() { return m_drawPoints; }
    int cursorDistance() const { return m_cursorDistance; }
    // Whether the instrument's automatic update is known to be on, and the
    // trigger mode kept for when it goes off (shared by every wave worker).
    static bool autoUpdateOn();
    static int savedTriggerMode();

    WaveElementView elementViews[8];

signals:
    void waveScreensChanged();
    void waveTimeDivChanged();
    void waveTriggerModeChanged();
    void waveTriggerSlopeChanged();
    void waveTriggerSourceChanged();
    void waveTriggerLevelChanged();
    void waveShowLabelChanged();
    void waveShowScaleChanged();
    void waveShowStyleChanged();
    void graticuleChanged();
    void waveMapModeChanged();
    void waveMapModeDefineChanged();
    void waveItemDisplayChanged();
    void zoomChanged();
    void positionChanged();
    void waveCursorSwitchChanged();
    void c1WaveChanged();
    void positionC1Changed();
    void c2WaveChanged();
    void positionC2Changed();
    void linkStateChanged();
    void timeDivListChanged();
    void waveDataCleared();
    // A frame has been taken in (the traces and their scales).
    void waveDataUpdated();
    void firstDataFinished(bool state);
    void autoUpdateRateChanged(bool state);
    // The instrument's settings were taken over: members read from them may
    // have changed without their own change signals.
    void settingsTaken();

public slots:
    void onUpdateRateChanged(uint updateRate);
    void onOpenedAutoUpdate(bool isOpen);
    void onUpdateTriggerMode(bool isAutoUpdate);
    void onPASet() override;
    // The view was left: the instrument stops triggering.
    void sendTriggerScpi();
    // The view was shown: the instrument triggers again as set.
    void resetTriggerState();

    void onDataUpdated(uint count) override;
    void onSettingsUpdated() override;
    void resetSettings() override;

private:
    bool mirrors() const;
    void sendMirror(const QString& command);
    void clearWaveData();
    void updateCursorTimes();
    void sendCursorPositions();
    // Rebuilds the time/div list for an update interval and returns the
    // time/div clamped into it.
    int rebuildTimeDivList(uint updateRate);
    void autoUpdateSwitched(bool isOpen);
    void copyWave(int e, bool voltage);
    // Puts back what the program's file holds in place of what a
    // display-mirroring model's settings wrote into the members.
    void restoreOwnSettings();

    uchar m_waveScreens = 1;
    int m_waveTimeDiv = 50000;
    int m_waveTriggerMode = TriggerOff;
    int m_waveTriggerSlope = 0;
    int m_waveTriggerSource = 0;
    double m_waveTriggerLevel = 0.0;
    bool m_waveShowLabel = true;
    bool m_waveShowScale = true;
    int m_waveShowStyle = 1;
    int m_graticule = 1;
    int m_waveMapMode = 0;
    int m_waveItemDisplay = 63;
    bool m_waveCursorSwitch = false;
    int m_c1Wave = 0;
    int m_positionC1 = 0;
    int m_c2Wave = 0;
    int m_positionC2 = 0;
    uchar m_linkageState = 0;
    // The members hold a display-mirroring model's values, not ours.
    bool m_mirrorTaken = false;

    QStringList m_timeDivList;
    int m_cursorDistance = 0;
    int m_pointCount = CopyPoints;
    float m_crest = 3.0f;
    double m_fullScaleU[8] = {};
    double m_fullScaleI[8] = {};
    QString m_c1TimeText;
    QString m_c2TimeText;
    QString m_deltaTimeText;
    double m_c1Value = 0.0;
    double m_c2Value = 0.0;
    QString m_c1Unit;
    QString m_c2Unit;

    WavePoint* m_traces;   // TraceCount x BufferPoints, trace k at k x BufferPoints
    WaveHeader* m_headers; // ten 64-byte header slots, element e at e
    QPointF* m_drawPoints; // 2 x BufferPoints
};
