#pragma once

#include "core/pabasicitem.h"
#include "core/worker.h"

#include <QList>
#include <QMetaType>
#include <QVector>

// The two items of the harmonic lists of the harmonics page, list 1 first.
typedef QVector<PABasicItem::BasicItemInfo> DoubleChannelInfo;
typedef DoubleChannelInfo NumericInfo;

// The logic of the numeric view, one per process: the 48 items of the custom
// page (three pages of 16), the two harmonic lists with their elements, the
// harmonic order of the all-items page and the page choices. It reloads the
// custom items on the first frame of each connection, keeps the harmonic
// choices valid for the connected model and wiring, and carries the display
// commands of the pages and the main window to the instrument.
class NumericWorker : public Worker
{
    Q_OBJECT
    Q_PROPERTY(int allCount READ allHarmonicCount WRITE setAllCount NOTIFY allHarmonicCountChanged)
    Q_PROPERTY(NumericInfo doubleChannel READ doubleChannel WRITE setDoubleChannel NOTIFY doubleFuncChanged)
    Q_PROPERTY(
        int harmonic1Channel READ harmonic1Channel WRITE setHarmonic1Channel NOTIFY harmonic1ChannelChanged)
    Q_PROPERTY(
        int harmonic2Channel READ harmonic2Channel WRITE setHarmonic2Channel NOTIFY harmonic2ChannelChanged)

public:
    enum NumericPage
    {
        CustomPage = 0,
        AllItemPage = 1,
        HarmonicPage = 2
    };
    Q_ENUM(NumericPage)

    static constexpr int ItemCount = 48;
    static constexpr int ItemsPerPage = 16;
    static constexpr int MaxOrder = 100;

    static NumericWorker* instance();

    // Normally reached through instance(); tests make their own.
    explicit NumericWorker(QObject* parent = nullptr);

    void sendScpi(const QString& command);
    int customPage() const { return m_customPage; }
    void setCustomPage(int page);
    NumericPage numericPage() const { return m_numericPage; }
    DoubleChannelInfo doubleChannel() const { return m_doubleChannel; }
    const QList<PABasicItem::BasicItems>& defaultFunctions() const { return m_defaultFunctions; }

    // The custom page's default function of position 0 to 15.
    static int customDefaultFunction(int position);
    // The function used for item k when its stored key is missing.
    static int fallbackFunction(int k);
    // The settings key of field "order", "func" or "channel" of custom item k,
    // the same in the instrument's mirror and in the program's own file.
    static QString itemKey(int k, const char* field);

    // Whether e names something the connected instrument measures: an
    // installed element, or Σ on a three-card model whose wiring forms it.
    bool isElementAvailable(int element) const;
    // e when available, otherwise the first installed element (0 without any).
    int availableElement(int element) const;

signals:
    void setPA(PowerAnalyzer* analyzer);
    void item16Changed(PABasicItem::BasicItemInfo* item16);
    void allHarmonicCountChanged(int count);
    void doubleFuncChanged(DoubleChannelInfo doubleChannel);
    void numericPageChanged(NumericWorker::NumericPage page);
    void harmonic1ChannelChanged(int channel);
    void harmonic2ChannelChanged(int channel);
    void factoryResetting();
    void onIntegRunning();
    void firstDataArrived(int count);
    // Every frame: the shown tables read the new values when repainted.
    void frameArrived();
    void wiringTypeChanged(int wiringType);
    void HAStatusChanged(bool isHAEnabled);
    void setPAModel(QString PAModel);
    void updatecustompage(int count);

public slots:
    void resetSettings() override;
    void onDataUpdated(uint count) override;
    void onSettingsUpdated() override;
    void onPASet() override;

    PABasicItem::BasicItemInfo* item16() { return m_item16; }
    int harmonic1Channel() const { return m_harmonic1Channel; }
    int harmonic2Channel() const { return m_harmonic2Channel; }
    void setHarmonic1Channel(int channel);
    void setHarmonic2Channel(int channel);
    int allHarmonicCount() const { return m_allHarmonicCount; }
    void setAllHarmonicCount(int count);
    void setDoubleChannel(DoubleChannelInfo doubleChannel);
    void onNumericPageChanged(NumericWorker::NumericPage page);

private:
    void setAllCount(int count);
    void onIntegStatusChanged(const QString& status);
    void onWiringTypeChanged(int wiringType);
    void loadCustomItems();
    bool mirrors() const;

    int m_allHarmonicCount = 1;
    DoubleChannelInfo m_doubleChannel;
    QList<PABasicItem::BasicItems> m_defaultFunctions;
    int m_harmonic1Channel = 0;
    int m_harmonic2Channel = 0;
    NumericPage m_numericPage = CustomPage;
    int m_customPage = 1;
    PABasicItem::BasicItemInfo m_item16[ItemCount];
    PowerAnalyzer* m_connectedAnalyzer = nullptr;
};

Q_DECLARE_METATYPE(NumericWorker::NumericPage)
