#pragma once

#include "core/pabasicitem.h"
#include "core/worker.h"

#include <QMap>
#include <QString>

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

    // Reads one value. The harmonic validity test turns a value that the
    // record does not carry into NaN; false when there is no value at all.
    bool getValue(const PABasicItem::BasicItemInfo& item, float* value, qint64* time) const;

    // The display text of one item, looked up in the latest frame.
    QString getValueText(const PABasicItem::BasicItemInfo& item, bool isAdjustByPrecision);

    // True for the texts that stand instead of a number.
    static bool isInvalidText(const QString& text);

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
    struct Ranges;

    static constexpr int MapCount = 4; // elements 0 to 2 and the sum element

    bool maxHoldOn() const;
    bool passesHarmonicTest(const PABasicItem::BasicItemInfo& item) const;
    void overRange(int element, Ranges& ranges, bool* uOver, bool* iOver) const;
    bool isSmallSignal(int element, Ranges& ranges) const;
    double itemRange(int element, int item, Ranges& ranges) const;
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
};
