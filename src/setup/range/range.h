#pragma once

#include "core/worker.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>

// The logic of the range page: for each of the three input elements the
// voltage and current range with their auto-range flags, the external
// current sensor and its ratio, scaling (VT, CT, SF), line and frequency
// filter and sync source; for the whole instrument the wiring, the scaling
// state and max hold. Everything is taken again from the instrument's
// settings on every settings packet; nothing is stored in the program's own
// settings file. Element numbers are 0 to 2 here and 1 to 3 in commands.
class Range : public Worker
{
    Q_OBJECT

public:
    static constexpr int ElementCount = 3;
    // Time a change may wait for the instrument's configuration block.
    static constexpr int ConfigTimeoutMs = 10000;

    explicit Range(QObject* parent = nullptr);

    // --- Readers for the page ----------------------------------------------------
    // The range lists as the page shows them: "Auto" in the current
    // language, the ranges as the instrument names them ("15V", "500mA").
    QStringList volRangeList() const;
    QStringList curRangeList(int element) const;
    // A range entry's shown name ("Auto" translated, a range as it is).
    static QString rangeLabel(const QString& name);
    // The sync sources as the page shows them, in the current language; the
    // instrument's own names ("Volt", "Curr", "None", "U1" ...) go out in
    // commands and the settings whatever the language.
    QStringList syncSourceList() const;
    QString syncSourceText(int element) const;
    void rangeTexts(QString& vol, QString& cur, int element) const;
    bool isExtOn(int element) const;
    float extRatio(int element) const;
    float vt(int element) const;
    float ct(int element) const;
    float sf(int element) const;
    bool isScalingOn() const { return m_scalingOn; }
    int wiring() const { return m_wiring; }
    bool hasEx() const;
    bool lineFilter(int element) const;
    uint lineFilterIndex(int element) const;
    bool freqFilter(int element) const;
    bool maxHold() const;
    bool isAutoVol(int element) const;
    bool isAutoCur(int element) const;
    // A change went out and the instrument has not confirmed it yet.
    bool isAwaitingConfig() const { return m_configTimer.isActive(); }

    // --- Setters (each one element; the page fans out over wiring groups) --------
    // A range as the page shows it (or by the instrument's own name).
    void setVolRange(const QString& range, int element);
    void setCurRange(const QString& range, int element);
    void setExtOn(bool on, int element);
    void setExtRatio(int element, float ratio);
    void setVt(int element, float vt);
    void setCt(int element, float ct);
    void setSf(int element, float sf);
    void setScalingOn(int element, bool on);
    void setWiring(int wiring);
    // A sync source as the page shows it (or by the instrument's own name).
    void setSyncSource(const QString& shown, int element);
    void setLineFilter(bool on, int element);
    void setLineFilterIndex(uint index, int element);
    void setFreqFilter(bool on, int element);
    void setMaxHold(bool on);
    void zero();

    // Range text to number: "15V(Auto)" gives 15, "500mA" 0.5, "50mV" 0.05.
    static double parseVolRange(const QString& text);
    static double parseCurRange(const QString& text);

    // The effective range of an element (scaled, and converted for the
    // external sensor) handed to the analyzer.
    void applyRange(int element, float voltageRange, float currentRange);

    // Test seam: the configuration timer (10 s in the program).
    QTimer* configTimer() { return &m_configTimer; }

signals:
    void volRangeUpdated(QString str);
    void curRangeUpdated(QString str);
    void configUpdated();
    void rangWidgetScalState();
    void readyToInit();
    void wiringChanged();
    void volListChanged(int element);
    void curListChanged(int element);
    void syncSourceListChanged(int element);
    void autoVolChanged(int element);
    void autoCurChanged(int element);
    void zeroFinished();
    // The link went down, or the instrument left a change unconfirmed for a
    // whole configuration period: the page must not stay locked.
    void linkLost();
    void configTimedOut();

public slots:
    void onDataUpdated(uint count) override;
    void onSettingsUpdated() override;
    void onConfigUpdated() override;
    void resetSettings() override;
    void onPASet() override;
    void onCrestFactorChanged(int crestFactor);
    void onConfigTimeOutAction();
    void onDisconected() override;

private:
    bool isMirroring() const;
    PowerAnalyzer* mirror() const;
    static bool validElement(int element) { return element >= 0 && element < ElementCount; }
    void refreshVolRange(int element);
    void refreshCurRange(int element);
    void refreshAutoCurRanges();
    void refreshAutoRanges();
    void publishRangeTexts(int element, bool everyElement);
    void startConfigTimer();
    void sendLine(const QString& command);
    // A sync source's shown name and back: the instrument's name for a
    // shown one (or for its own name), empty for anything not listed.
    static QString syncSourceLabel(const QString& name);
    QString syncSourceName(const QString& shown) const;
    // The instrument's name of a shown range entry: "Auto" for the shown
    // "Auto" of the current language, else the text as it is.
    static QString rangeName(const QString& shown);
    static QStringList rangeLabels(const QStringList& names);
    // The instrument's name of the element's sync source.
    QString syncSourceNameOf(int element) const;

    QStringList m_volRangeList;
    std::array<QStringList, ElementCount> m_curRangeLists;
    QStringList m_syncSourceList; // the instrument's names
    std::array<QString, ElementCount> m_volRangeText;
    std::array<QString, ElementCount> m_curRangeText;
    std::array<float, ElementCount> m_volRangeValue;
    std::array<float, ElementCount> m_curRangeValue;
    std::array<bool, ElementCount> m_autoVol;
    std::array<bool, ElementCount> m_autoCur;
    std::array<int, ElementCount> m_volRangeIndex;
    std::array<int, ElementCount> m_curRangeIndex;
    std::array<bool, ElementCount> m_extOn;
    std::array<float, ElementCount> m_extRatio;
    std::array<float, ElementCount> m_vt;
    std::array<float, ElementCount> m_ct;
    std::array<float, ElementCount> m_sf;
    bool m_scalingOn = false;
    int m_wiring = 0;
    QTimer m_configTimer;
};
