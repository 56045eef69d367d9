#pragma once

#include "core/dataframe.h"
#include "core/pabasicitem.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVector>

class AbstractDevice;
class DataProcessor;
class QSettings;

// The program's one picture of the connected instrument: the model and its
// device object, the latest data frame, configuration block and status
// record, and the mirror of the instrument's settings with typed accessors.
// The stream engine fills it; workers, views and setup pages read it. Its
// signals also carry requests and states between workers.
//
// GUI thread only.
class PowerAnalyzer : public QObject
{
    Q_OBJECT

public:
    // PLL source index: 0 to 5 name U1, I1, U2, I2, U3, I3.
    enum PaSourceIn
    {
        SourceU1 = 0,
        SourceI1,
        SourceU2,
        SourceI2,
        SourceU3,
        SourceI3
    };
    Q_ENUM(PaSourceIn)

    static PowerAnalyzer* instance();

    explicit PowerAnalyzer(QObject* parent = nullptr);
    ~PowerAnalyzer() override;

    // --- Model -------------------------------------------------------------------
    void setModel(const QString& text);
    QString model() const { return m_model; }
    QString rawModel() const { return m_rawModel; }
    QSharedPointer<AbstractDevice> device() const;
    bool isSingleCardDevice() const;
    bool isThreeCardDevice() const;
    // Models that mirror the instrument's display and keep per-element keys.
    bool isDisplayMirroring() const;
    // The single-element model.
    bool isSingleElement() const;
    int maxVoltage() const;

    // --- Elements ------------------------------------------------------------------
    const QVector<PABasicItem::Elements>& elements() const { return m_elements; }
    int elementCount() const { return m_elements.size(); }
    int elementMask() const { return m_elementMask; }
    void updateElements();

    // --- Structures ------------------------------------------------------------------
    // Each copy takes exactly one structure from the payload. A payload
    // shorter than the structure is refused (the previous copy stays and
    // false is returned); bytes beyond the structure are ignored.
    bool setData(const QByteArray& frame, uint count = 0);
    bool setConfig(const QByteArray& block);
    bool setStatus(const QByteArray& record);
    // A raw pointer would become a byte array cut at its first zero byte,
    // too short to be taken: such a call does not compile. Wrap the bytes
    // (QByteArray::fromRawData) with their size instead.
    bool setData(const char* frame, uint count = 0) = delete;
    bool setConfig(const char* block) = delete;
    bool setStatus(const char* record) = delete;

    const DataFrame& frame() const { return *m_data; }
    const ConfigBlock& config() const { return *m_config; }
    const StatusRecord& status() const { return m_status; }
    // The measurement record of element 0 to 2, or the sigma record for 3;
    // null for any other index.
    const MeasurementRecord* record(int element) const;
    // The element block of element 0 to 2 (waveforms); null otherwise.
    const ElementBlock* elementBlock(int element) const;
    // Copies the phasor area of element 0 to 2, or of the sum for 3; false
    // (and nothing copied) for any other index.
    bool vectorArea(int element, VectorArea* area) const;
    // The configuration of element 0 to 2; null otherwise.
    const ElementConfig* elementConfig(int element) const;

    int storeConversionProgress() const { return m_storeConversionProgress; }
    void setStoreConversionProgress(int percent) { m_storeConversionProgress = percent; }

    // --- Value lookup --------------------------------------------------------------
    bool getFrameValue(int element, int item, int order, bool flag, float* value, qint64* time) const;
    bool getPowerBoardDelta(int element, int item, int order, bool flag, float* value, qint64* time) const;
    bool getDeltaValue(const PABasicItem::BasicItemInfo& item, float* value, bool flag = false) const;
    bool getValue(const PABasicItem::BasicItemInfo& item, float* value, qint64* time) const;
    QString getValueText(const PABasicItem::BasicItemInfo& item, bool isAdjustByPrecision) const;
    QString transNumberFormat(const PABasicItem::BasicItemInfo& item, float value,
                              bool isAdjustByPrecision) const;
    static bool isInvalidText(const QString& text);

    // While one lives, value lookups and texts read what they need of the
    // settings mirror once for all of them instead of once per value: for
    // code that works out many values in one go, with no event processing in
    // between. A write through setValue, a reload or a new model within its
    // life is seen at once; a write straight into settingsMirror() only after
    // it ends.
    class ValueBatch
    {
    public:
        explicit ValueBatch(const PowerAnalyzer* analyzer);
        ~ValueBatch();
        ValueBatch(const ValueBatch&) = delete;
        ValueBatch& operator=(const ValueBatch&) = delete;

    private:
        DataProcessor* m_processor;
    };

    float modeValue(float rms, float ac) const;
    bool isUOverPeak(int element) const;
    bool isIOverPeak(int element) const;
    uint cardTime(int element) const;
    uint currentInputType(int element) const;
    uint extSensorOption(int element) const;
    DataProcessor* dataProcessor() const { return m_dataProcessor; }

    // --- Ranges --------------------------------------------------------------------
    void getRange(int element, double* voltageRange, double* currentRange) const;
    void getSigmaRange(double* voltageRange, double* currentRange) const;
    QString voltageRangeText(int element) const;
    QString currentRangeText(int element) const;

    // --- Wiring --------------------------------------------------------------------
    QString wiringName() const;
    void wiringGroup(int element, QList<int>& group) const;
    int sigmaElementCount() const;
    bool isSigmaMember(int element) const;

    // --- Other ---------------------------------------------------------------------
    QPair<QString, QString> pllSourceInfo() const;
    static QString fixedDigitsText(double value, int digits);

    // --- Settings mirror -------------------------------------------------------------
    // The mirror file ("PA/PowerAnalyzer.ini" in the user's settings folder).
    static QString mirrorFilePath();
    // Writes the instrument's settings text over the mirror: owner-only, in
    // an owner-only folder, with every value that QSettings would decode as
    // a serialized type kept as the plain text it is. False when the file
    // cannot be written.
    static bool writeSettingsMirror(const QByteArray& text);
    void reloadSettings();
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void setValue(const QString& key, const QVariant& value);
    // The settings object on the mirror; null until the first settings packet.
    QSettings* settingsMirror() const { return m_settings; }

    // Update rate, averaging, resolution, options, identity.
    uint updateRate() const;
    void setUpdateRate(uint ms);
    bool isAutoUpdate() const;
    uint updateTimeout() const;
    void setUpdateTimeout(uint ms);
    void setAutoUpdateTimeout(uint ms);
    uint resolution() const;
    void setResolution(uint digits);
    bool avgStatus() const;
    void setAvgStatus(bool on);
    uint avgType() const;
    void setAvgType(uint type);
    double avgDepth(uint type) const;
    void setAvgDepth(uint type, double depth);
    bool hasDa4() const;
    bool hasEx() const;
    bool hasGpib() const;
    bool hasHa() const;
    bool hasRs232() const;
    QString serialNumber() const;
    QString macAddress() const;
    QString appVersion() const;
    bool isZero() const;
    void setZero(bool on);
    double crestFactor() const;
    void setCrestFactor(double crest);

    // Element ranges, external sensor, scaling, wiring, sync source.
    int voltageRangeIndex(int element) const;
    void setVoltageRangeIndex(int element, uint index);
    double voltageRangeValue(int element) const;
    void setVoltageRangeValue(int element, float value);
    bool isVoltageAutoRange(int element) const;
    void setVoltageAutoRange(int element, bool on);
    int currentRangeIndex(int element) const;
    void setCurrentRangeIndex(int element, uint index);
    int currentRangeIndexExt(int element) const;
    void setCurrentRangeIndexExt(int element, uint index);
    double currentRangeValue(int element) const;
    void setCurrentRangeValue(int element, float value);
    double currentRangeValueExt(int element) const;
    void setCurrentRangeValueExt(int element, double value);
    bool isCurrentAutoRange(int element) const;
    void setCurrentAutoRange(int element, bool on);
    bool isExtSensorOn(int element) const;
    void setExtSensorOn(int element, bool on);
    double extSensorRatio(int element) const;
    void setExtSensorRatio(int element, double ratio);
    double vt(int element) const;
    void setVt(int element, double vt);
    double ct(int element) const;
    void setCt(int element, double ct);
    double sf(int element) const;
    void setSf(int element, double sf);
    bool scalingStatus(int element) const;
    void setScalingStatus(int element, bool on);
    int wiringType() const;
    void setWiringType(int wiring);
    uint syncSource(int element) const;
    void setSyncSource(int element, int source);
    uint voltageRangeIndexReported() const;
    uint currentRangeIndexReported() const;
    uint currentRangeIndexReportedAt(int element) const;
    void setRange(int element, double voltageRange, double currentRange);
    void setRangeTexts(int element, const QString& voltageText, const QString& currentText);
    void rangeTexts(QString& voltageText, QString& currentText) const;
    static QString voltageRangeValueText(double value);
    QString currentRangeValueText(double value, int element) const;
    static QString rangeText(bool voltage, double value);

    // Line and frequency filters.
    bool lineFilter(int element) const;
    void setLineFilter(bool on, uint element);
    uint lineFilterIndex(int element) const;
    void setLineFilterIndex(uint index, int element);
    double lineFilterValue(int element) const;
    bool freqFilter(int element) const;
    void setFreqFilter(bool on, uint element);
    bool isFreqFilterOn() const;
    bool isLineFilterOn() const;

    // Measuring mode, max hold, math, delta, harmonics, PLL, power.
    static QString normalizeMode(const QString& mode);
    QString mode() const;
    void setMode(const QString& mode);
    bool maxHold() const;
    void setMaxHold(bool on);
    bool setupMaxHold() const;
    bool setupScales() const;
    QString mathItem() const;
    void setMathItem(const QString& item);
    uint deltaMeasureMode() const;
    void setDeltaMeasureMode(uint mode);
    uint maxHarmOrder() const;
    void setMaxHarmOrder(uint order);
    uint harmDenominator() const;
    void setHarmDenominator(int denominator);
    uint pllSource() const;
    void setPllSource(int source);
    uint powerCalcMode() const;
    void setPowerCalcMode(int mode);
    int powerDisplayMode() const;
    void setPowerDisplayMode(uint mode);

    // The instrument's display items, numeric view state, D/A outputs.
    QString ledFunction(int letter, int page) const;
    void setLedFunction(int letter, int page, const QString& function);
    int ledElement(int letter) const;
    void setLedElement(int letter, uint element);
    int ledElementHrm(int letter) const;
    void setLedElementHrm(int letter, uint element);
    uint ledUiElementA() const;
    void setLedUiElementA(uint value);
    uint ledUiElementB() const;
    void setLedUiElementB(uint value);
    uint ledUiElementC() const;
    void setLedUiElementC(uint value);
    uint ledUiElementD() const;
    void setLedUiElementD(uint value);
    uint ledUiFunctionA() const;
    void setLedUiFunctionA(uint value);
    uint ledUiFunctionB() const;
    void setLedUiFunctionB(uint value);
    uint ledUiFunctionC() const;
    void setLedUiFunctionC(uint value);
    uint ledUiFunctionD() const;
    void setLedUiFunctionD(uint value);
    uint doublePageNum() const;
    void setDoublePageNum(uint page);
    uint stdPageNum() const;
    void setStdPageNum(uint page);
    uint singleChannel() const;
    void setSingleChannel(uint channel);
    uint singleFunction() const;
    void setSingleFunction(uint function);
    int allOrderIndex() const;
    void setAllOrderIndex(uint index);
    QString daItem(int channel) const;
    void setDaItem(int channel, const QString& item);
    int daScpiMode(int channel) const;
    void setDaScpiMode(int channel, uint mode);
    double daUpperLimit(int channel, int mode) const;
    void setDaUpperLimit(int channel, int mode, double limit);
    double daLowerLimit(int channel, int mode) const;
    void setDaLowerLimit(int channel, int mode, double limit);
    void setDaLimits(int channel, int mode, double lower, double upper);

    // Storage, integration, wave trigger.
    uint storeInterval() const;
    void setStoreInterval(uint seconds);
    uint storeCount() const;
    void setStoreCount(uint count);
    uint storeMode() const;
    void setStoreMode(uint mode);
    uint stopTime() const;
    void setStopTime(uint time);
    // The instrument's save type: true the numerical list, false the wave list.
    bool saveTypeState() const;
    void setSaveTypeState(bool state);
    quint64 storeBasicMask(int element) const;
    void setStoreBasicMask(int element, quint64 mask);
    quint64 storeWaveMask(int element) const;
    void setStoreWaveMask(int element, quint64 mask);
    QString integMode() const;
    void setIntegMode(const QString& mode);
    int integTimer() const;
    int integDaTime() const;
    double triggerThreshold() const;
    void setTriggerThreshold(double threshold);
    uint triggerType() const;
    void setTriggerType(int type);
    uint periodLength() const;
    void setPeriodLength(int length);
    uint triggerPole() const;
    void setTriggerPole(int pole);
    uint triggerSource() const;
    void setTriggerSource(int source);

signals:
    void integStatusChanged(QString status);
    void storeStatusChanged(QString status);
    void uRangeValueChanged(double uRange);
    void iRangeValueChanged(double iRange);
    void resolutionChanged(int resolution);
    void crestFactorChanged(int crest);
    void modeChanged(QString mode);
    void modeChangeRequested(QString mode, qulonglong requestId);
    void modeChangeCancelled(qulonglong requestId);
    void modeChangeFinished(qulonglong requestId, QString actualMode);
    void updateRateChanged(uint mesc);
    void autoUpdateRateChanged(bool status);
    void timeoutChanged(uint mesc);
    void maxHoldChanged(bool status);
    void pllSourceChanged(PowerAnalyzer::PaSourceIn src);
    void maxHarmOrderChanged(int order);
    void lineFilterChanged(uint status, uint elementId);
    void lineFilterIndexChanged(uint index, uint elementId);
    void freqFilterChanged(bool status, uint elementId);
    void avgStatusChanged(bool status);
    void scalingStatusChanged(bool status);
    void held(bool on);
    void wiringTypeChanged(int wiringType);
    void storeModeChanged();
    void instrucmentStoreStarted();
    void busy(int msec);
    // A worker asks for the instrument's configuration block; the stream
    // engine queues the query behind its own.
    void configRequested();
    // A worker asks for the zero calibration ("*CAL?"); the stream engine
    // sends it in turn and drops the instrument's text answer.
    void zeroCalibrationRequested();

public:
    // Read in place by the views and setup pages: the element blocks of
    // elements 0 to 2 and the sigma record inside the frame buffer, and the
    // element configurations inside the configuration buffer. The buffers
    // live as long as the analyzer, so these never dangle.
    const char* m_elementData[4];
    const ElementConfig* m_elementConfig[3];

private:
    // Keys of the per-element, per-letter and per-channel forms.
    static QString elementKey(const char* pattern, int element);
    static QString letterKey(const char* pattern, int letter);
    static QString channelKey(const char* pattern, int channel);
    QString lineFilterSwitchKey(int element) const;
    static int harmonicRowOffset(int item);
    bool readRecordFloat(const MeasurementRecord* rec, int offset, float* value) const;
    bool readItem(const MeasurementRecord* rec, int item, int order, float* value, qint64* time) const;
    void clearHeldOnConfig(int element);

    // Max-hold bookkeeping of the formatter that settings changes trigger.
    void clearHeldByAverage();
    void enableHeld(bool on);
    void clearHeld(int element, int itemType);
    void clearHeldAll(int itemType);

    DataFrame* m_data = nullptr;
    ConfigBlock* m_config = nullptr;
    QSettings* m_settings = nullptr;
    StatusRecord m_status{};
    int m_storeConversionProgress = -1;
    QVector<PABasicItem::Elements> m_elements;
    int m_elementMask = 0;
    QString m_voltageRangeText;
    QString m_currentRangeText;
    DataProcessor* m_dataProcessor = nullptr;
    QString m_model;
    QString m_rawModel;
    QSharedPointer<AbstractDevice> m_device;
};
