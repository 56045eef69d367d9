#pragma once

#include "core/pabasicitem.h"
#include "core/worker.h"

#include <QMap>
#include <QString>

#include <memory>

struct MeasurementRecord;

// Turns measured values into the texts the views show: looks a value up by
// item (element, item ID, harmonic order), decides whether it can be shown at
// all (harmonic order limits, over-range, frequencies the update period
// cannot measure, missing sum element) and formats it by the instrument's
// resolution, range and the item's form. It also keeps the program's
// max-hold maps, which the formatting consults while max hold is on and the
// settings setters clear.
//
// Created by PowerAnalyzer as its child and reached through it. Texts carry
// no unit. GUI thread only.
class DataProcessor : public Worker
{
    Q_OBJECT

public:
    // Which held items a clearing operation removes; any other value removes
    // all items.
    enum ItemType
    {
        VoltageItems = 0,
        CurrentItems = 1,
        PowerItems = 2,
        AllItems = 3
    };
    Q_ENUM(ItemType)

    explicit DataProcessor(QObject* parent = nullptr);
    ~DataProcessor() override;

    // Reads one value. The harmonic validity test turns a value that the
    // record does not carry into NaN; false when there is no value at all.
    bool getValue(const PABasicItem::BasicItemInfo& item, float* value, qint64* time) const;

    // The display text of one item, looked up in the latest frame.
    QString getValueText(const PABasicItem::BasicItemInfo& item, bool isAdjustByPrecision);

    // True for the texts that stand instead of a number.
    static bool isInvalidText(const QString& text);

    // Between these, every lookup and text reads what it needs of the settings
    // mirror once for all of them instead of once per value (see
    // PowerAnalyzer::ValueBatch). Pairs nest.
    void beginBatch();
    void endBatch();
    // The mirror changed under a batch: what it read is read again.
    void settingsChanged();

public slots:
    void onMaxHoldEnabled(bool maxhold);
    void clearMaxHold(int element, DataProcessor::ItemType type);
    void clearMaxHoldAll(DataProcessor::ItemType type);
    void clearMaxHoldWiring(DataProcessor::ItemType type);
    void clearMaxHoldByAverage();
    void onVtChanged(int element, double vt);
    void onCtChanged(int element, double ct);
    void onSfChanged(int element, double sf);
    void onExtRatioChanged(int element, double extRatio);
    // Formats a value the caller already has, with max hold and every
    // validity rule of the item.
    QString transNumberFormat(PABasicItem::BasicItemInfo itemInfo, float val, bool isAdjustByPrecision);

private:
    struct Settings;

    static constexpr int MapCount = 4; // elements 0 to 2 and the sum element

    bool maxHoldOn() const;
    bool lookUp(const PABasicItem::BasicItemInfo& item, float* value, qint64* time, Settings& settings) const;
    QString format(const PABasicItem::BasicItemInfo& itemInfo, float val, bool isAdjustByPrecision,
                   Settings& settings);
    bool passesHarmonicTest(const PABasicItem::BasicItemInfo& item, Settings& settings) const;
    void overRange(int element, Settings& settings, bool* uOver, bool* iOver) const;
    bool isSmallSignal(int element, Settings& settings) const;
    double itemRange(int element, int item, Settings& settings) const;
    QString mathText(float value, int r) const;

    // Held values per element index, key an item ID; the signed value of the
    // largest magnitude seen.
    QMap<int, float> m_maxHold[MapCount];
    // Transformer and scaling ratios per element, as the configuration block
    // last reported them.
    double m_vt[3] = {1, 1, 1};
    double m_ct[3] = {1, 1, 1};
    double m_sf[3] = {1, 1, 1};
    double m_extRatio[3] = {1, 1, 1};
    // The batch's reading of the mirror; null outside a batch.
    std::unique_ptr<Settings> m_batch;
    int m_batchDepth = 0;
};
