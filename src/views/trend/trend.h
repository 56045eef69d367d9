#pragma once

#include "core/pabasicitem.h"
#include "core/worker.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>

// The logic of the trend view: up to eight channels (T1 to T8), each
// following one measured item (function, element, harmonic order) over a
// sliding window of ten divisions. Every data update takes one sample per
// enabled channel, refuses samples that carry no valid value, averages them
// in groups when the window holds more samples than a screen can show, and
// keeps each channel's extremes for its automatic vertical range. It also
// holds the state of the two cursors that the screens draw and read out,
// keeps its settings (the program's file, or the instrument's own on the
// display-mirroring models) and sends the instrument's trend display
// commands.
class Trend : public Worker
{
    Q_OBJECT
    Q_PROPERTY(uchar trendScreens READ trendScreens WRITE setTrendScreens NOTIFY trendScreensChanged)
    Q_PROPERTY(uint timeDiv READ timeDiv WRITE setTimeDiv NOTIFY timeDivChanged)
    Q_PROPERTY(bool scaleValueSwitch READ scaleValueSwitch WRITE setScaleValueSwitch NOTIFY
                   scaleValueSwitchChanged)
    Q_PROPERTY(bool trendLabelSwitch READ trendLabelSwitch WRITE setTrendLabelSwitch NOTIFY
                   trendLabelSwitchChanged)
    Q_PROPERTY(int trendStyle READ trendStyle WRITE setTrendStyle NOTIFY trendStyleChanged)
    Q_PROPERTY(int graticule READ graticule WRITE setGraticule NOTIFY graticuleChanged)
    Q_PROPERTY(bool cursorState READ cursorState WRITE setCursorState NOTIFY cursorStateChanged)
    Q_PROPERTY(int measureItemC1 READ measureItemC1 WRITE setMeasureItemC1 NOTIFY measureItemC1Changed)
    Q_PROPERTY(int measureItemC2 READ measureItemC2 WRITE setMeasureItemC2 NOTIFY measureItemC2Changed)
    Q_PROPERTY(int positionC1 READ positionC1 WRITE setPositionC1 NOTIFY positionC1Changed)
    Q_PROPERTY(int positionC2 READ positionC2 WRITE setPositionC2 NOTIFY positionC2Changed)
    Q_PROPERTY(bool linkage READ linkage WRITE setLinkage NOTIFY linkageChanged)
    Q_PROPERTY(uint trendSource READ trendSource WRITE setTrendSource NOTIFY trendSourceChanged)

public:
    enum ScaleMode
    {
        Auto = 0,
        Manual = 1
    };
    Q_ENUM(ScaleMode)

    // The settings of one channel.
    struct Channel
    {
        ScaleMode scaleMode = Auto;
        double upperScale = 1.0;
        double lowerScale = -1.0;
        PABasicItem::Elements element = PABasicItem::Element1;
        int function = 0;
        uint order = 1;
    };

    static constexpr int ChannelCount = 8;
    // Cursor positions run over the window in this many points.
    static constexpr int CursorPoints = 900;
    // A window never holds more points than this; longer ones are averaged.
    static constexpr int MaxWindowPoints = 900;
    // Seconds per division the program offers, smallest and largest.
    static constexpr uint MinTimeDiv = 1;
    static constexpr uint MaxTimeDiv = 86400;

    explicit Trend(QObject* parent = nullptr);
    ~Trend() override;

    // The default function of each channel, T1 first.
    static int defaultFunction(int channel);
    // The function lists offered with and without the harmonics option.
    static const QStringList& harmonicFunctionNames();
    static const QStringList& basicFunctionNames();
    // A time per division as the program keeps it: within MinTimeDiv to
    // MaxTimeDiv.
    static uint clampTimeDiv(quint64 seconds);

    // --- Properties -------------------------------------------------------
    uchar trendScreens() const { return m_trendScreens; }
    uint timeDiv() const { return m_timeDiv; }
    bool scaleValueSwitch() const { return m_scaleValueSwitch; }
    bool trendLabelSwitch() const { return m_trendLabelSwitch; }
    int trendStyle() const { return m_trendStyle; }
    int graticule() const { return m_graticule; }
    bool cursorState() const { return m_cursorState; }
    int measureItemC1() const { return m_measureItemC1; }
    int measureItemC2() const { return m_measureItemC2; }
    int positionC1() const { return m_positionC1; }
    int positionC2() const { return m_positionC2; }
    bool linkage() const { return m_linkage; }
    uint trendSource() const { return m_trendSource; }

    void setTrendScreens(uchar screens);
    void setTimeDiv(uint seconds);
    void setScaleValueSwitch(bool on);
    void setTrendLabelSwitch(bool on);
    void setTrendStyle(int style);
    void setGraticule(int graticule);
    void setCursorState(bool on);
    void setMeasureItemC1(int channel);
    void setMeasureItemC2(int channel);
    void setPositionC1(int position);
    void setPositionC2(int position);
    void setLinkage(bool on);
    void setTrendSource(uint mask);

    // --- Channels ----------------------------------------------------------
    const Channel& channel(int k) const { return m_channels[size_t(qBound(0, k, ChannelCount - 1))]; }
    int trendFunction(uchar channel) const;
    int trendElement(uchar channel) const;
    uint trendOrder(uchar channel) const;
    ScaleMode trendScaleMode(uchar channel) const;
    double trendUpperScale(uchar channel) const;
    double trendLowerScale(uchar channel) const;

    void setTrendFunction(uchar channel, PABasicItem::BasicItems function);
    void setTrendElement(uchar channel, PABasicItem::Elements element);
    void setTrendOrder(uchar channel, uint order);
    void setTrendScaleMode(uchar channel, Trend::ScaleMode mode);
    void setTrendUpperScale(uchar channel, double value, bool fromUser);
    void setTrendLowerScale(uchar channel, double value, bool fromUser);
    uint adjustOrder(uchar channel, uint order) const;

    // --- Instrument display commands (display-mirroring models only) ---------
    void sendTimeDiv(const QString& text);
    void sendTrendLabelSwitch(bool on);
    void sendScaleValueSwitch(bool on);
    void sendTrendStyle(int style);
    void sendGraticule(int graticule);
    void sendCursorState(bool on);
    void sendMeasureItemC1(int channel);
    void sendMeasureItemC2(int channel);
    void sendPositionC1(int position);
    void sendPositionC2(int position);
    void sendLinkage(bool on);
    void sendItemSwitch(uint channel, bool on);
    void sendAllItemsSwitch(bool on);

    // --- Sampling ----------------------------------------------------------
    bool appendValue(uchar channel, double value);
    void clearChannel(int channel);
    void clearTrend();
    void updateSampling();
    void autoRange(int channel, double& lower, double& upper) const;
    bool isRescanNeeded(uint channel) const;
    void rescanExtremes(int channel);

    // The window in milliseconds: ten divisions.
    double windowMs() const { return double(m_timeDiv) * 10000.0; }
    // The update rate used for sampling: the instrument's, at least 1 ms.
    uint sampleRate() const;
    bool isAveraging() const { return m_averaging; }
    int groupSize() const { return m_groupSize; }

    // --- Reading for the screens ---------------------------------------------
    const QList<double>& values(int channel) const { return m_values[size_t(index(channel))]; }
    const QList<uint>& intervals(int channel) const { return m_intervals[size_t(index(channel))]; }
    int pendingCount(int channel) const { return m_pendingValues[size_t(index(channel))].size(); }
    double coveredTime(int channel) const { return m_coveredMs[size_t(index(channel))]; }
    QDateTime lastSampleTime(int channel) const { return m_lastSampleTime[size_t(index(channel))]; }
    double maxValue(int channel) const { return m_maxValue[size_t(index(channel))]; }
    double minValue(int channel) const { return m_minValue[size_t(index(channel))]; }
    double intervalFraction(int channel, int index) const;
    double cursorOffsetC1() const;
    double cursorOffsetC2() const;
    void updateC1TimeText(int channel, qint64 offsetMs);
    void updateC2TimeText(int channel, qint64 offsetMs);
    QString c1TimeText() const { return m_c1TimeText; }
    QString c2TimeText() const { return m_c2TimeText; }
    bool isC1Valid();
    bool isC2Valid();
    void setC1Valid(bool valid) { m_c1Valid = valid; }
    void setC2Valid(bool valid) { m_c2Valid = valid; }
    QString c1Unit() const;
    QString c2Unit() const;
    int enabledCount(uint mask) const;
    uint resolution() const;
    bool isHeld() const { return m_held; }
    // The installed elements, then the sum element when the wiring forms one.
    QList<int> elementList() const;
    // Highest harmonic order of the connected family: 50 on the three-card
    // models, 100 otherwise.
    int maxHarmonicOrder() const;

    // Written by the screens while they paint, read by the cursor read-out.
    double c1Value = 0;
    double c2Value = 0;
    double c1Seconds = 0;
    double c2Seconds = 0;
    double deltaSeconds = 0;

    // --- Settings ------------------------------------------------------------
    void loadSettings();
    void updateFunctionLists();
    void checkChannelsForModel();

public slots:
    void onDataUpdated(uint count) override;
    void onConfigUpdated() override;
    void onSettingsUpdated() override;
    void resetSettings() override;
    void onPASet() override;
    void onDisconected() override;
    void onWiringTypeChanged(int wiring);

signals:
    void trendScreensChanged();
    void timeDivChanged();
    void scaleValueSwitchChanged();
    void trendLabelSwitchChanged();
    void trendStyleChanged();
    void graticuleChanged();
    void trendSourceChanged();
    void trendFunctionChanged(uchar item, PABasicItem::BasicItems itemFunc);
    void trendElementChanged(uchar item, PABasicItem::Elements channel);
    void trendOrderChanged(uchar item, uint order);
    void trendScaleModeChanged(uchar item, Trend::ScaleMode mode);
    void trendUpperScaleChanged(uchar item, double upperScale);
    void trendLowerScaleChanged(uchar item, double lowerScale);
    void cursorStateChanged();
    void measureItemC1Changed();
    void measureItemC2Changed();
    void positionC1Changed();
    void positionC2Changed();
    void linkageChanged();
    void updateScreen();
    void modelChanged(QString& model);
    void HAOptionStateChanged(bool isAvaliable);
    void functionListChanged(uchar item, QStringList& strList);
    void wiringChanged();
    void sigSettingUpdate();

private:
    static int index(int channel) { return qBound(0, channel, ChannelCount - 1); }
    bool mirrors() const;
    void send(const QString& command);
    void sendChannelCommand(const char* what, int channel, const QString& argument);
    static QString scaleText(double value);
    void resetScales(int channel);
    // The automatic range moves with the data, often several times a second:
    // its limits are kept here and written with the user's next choice, at a
    // disconnect and at exit, not on every frame (each write rewrites the
    // whole settings file). Returns whether anything was written.
    bool writeUnsavedScales();
    void setHeld(bool on) { m_held = on; }
    uint orderRule(int function, uint requested, uint current) const;
    void readMirror();

    uchar m_trendScreens = 1;
    uint m_timeDiv = 3;
    bool m_scaleValueSwitch = true;
    bool m_trendLabelSwitch = true;
    int m_trendStyle = 0;
    int m_graticule = 0;
    uint m_trendSource = 0xFFFFFFFFu;
    std::array<Channel, ChannelCount> m_channels;
    // Channels whose limits changed since they were last written.
    std::array<bool, ChannelCount> m_scalesUnsaved{};
    bool m_cursorState = false;
    int m_measureItemC1 = 0;
    int m_measureItemC2 = 0;
    int m_positionC1 = 0;
    int m_positionC2 = 0;
    bool m_linkage = false;
    int m_cursorDistance = 0;

    bool m_averaging = false;
    bool m_extremeRemoved = false;
    std::array<double, ChannelCount> m_maxValue{};
    std::array<double, ChannelCount> m_minValue{};
    double m_removedMin = 0;
    double m_removedMax = 0;
    std::array<QList<double>, ChannelCount> m_values;
    std::array<QList<double>, ChannelCount> m_pendingValues;
    std::array<QList<uint>, ChannelCount> m_pendingIntervals;
    std::array<QList<uint>, ChannelCount> m_intervals;
    std::array<double, ChannelCount> m_coveredMs{};
    int m_groupSize = 0;
    bool m_c1Valid = false;
    bool m_c2Valid = false;
    QString m_c1TimeText;
    QString m_c2TimeText;
    bool m_held = false;
    // The members hold a display-mirroring model's values, not ours.
    bool m_mirrorTaken = false;
    uint m_lastFrameCount = 0;
    std::array<QDateTime, ChannelCount> m_lastSampleTime;

    // The analyzer whose signals reach this worker (connected once).
    QPointer<PowerAnalyzer> m_connectedAnalyzer;
};

using TrendChannel = Trend::Channel;

Q_DECLARE_METATYPE(Trend::ScaleMode)
