#pragma once

#include "core/worker.h"

#include <QString>
#include <QStringList>

#include <array>

// One analog output channel: what it puts out (a function by its display
// name and an element, 1 to 3 or 4 for the sum), its range mode (0 fixed,
// 1 manual, 2 comparator) and the limits of the manual and comparator modes.
struct DaChannel
{
    QString func;
    int ele = 0;
    int rangeMode = 0;
    double manualMin = 0;
    double manualMax = 0;
    double comparatorMin = 0;
    double comparatorMax = 0;
};

// The instrument's D/A outputs: 12 channels on three-card models, 4 on
// single-card ones. The five properties carry "channel index:value" texts
// so that one property serves every row of the page; the module binds them
// to the page's properties of the same names. Nothing is kept in the
// program's settings file: the instrument holds the outputs.
class Da : public Worker
{
    Q_OBJECT
    Q_PROPERTY(QString daFunc READ daFunc WRITE setDaFunc NOTIFY daFuncChanged STORED false)
    Q_PROPERTY(QString daEle READ daEle WRITE setDaEle NOTIFY daEleChanged STORED false)
    Q_PROPERTY(QString rangeMode READ rangeMode WRITE setRangeMode NOTIFY rangeModeChanged STORED false)
    Q_PROPERTY(QString daMax READ daMax WRITE setDaMax NOTIFY daMaxChanged STORED false)
    Q_PROPERTY(QString daMin READ daMin WRITE setDaMin NOTIFY daMinChanged STORED false)

public:
    static constexpr int ChannelCount = 12;

    explicit Da(QObject* parent = nullptr);

    QString daFunc() const { return m_daFunc; }
    QString daEle() const { return m_daEle; }
    QString rangeMode() const { return m_rangeMode; }
    QString daMax() const { return m_daMax; }
    QString daMin() const { return m_daMin; }

    void setDaFunc(const QString& value);
    void setDaEle(const QString& value);
    void setRangeMode(const QString& value);
    void setDaMax(const QString& value);
    void setDaMin(const QString& value);

    void setElementList(const QStringList& names) { m_elementList = names; }

    // The 19 function display names, "MATH" and "----" last.
    static QStringList funcList();
    // The element box entries: the installed elements, with "Σ" on
    // three-card models and without it on single-card ones.
    QStringList eleList() const;
    QString channelFunc(int index) const;
    QString channelEleText(int index) const;
    int channelRangeMode(int index) const;
    QString channelMaxText(int index, int mode) const;
    QString channelMinText(int index, int mode) const;
    bool isThreeCard() const { return m_threeCard; }
    // Channels in use on the connected family: 12 or 4.
    int channelCount() const { return m_threeCard ? ChannelCount : 4; }

    // The three vocabularies of an output item.
    static QString commandToken(const QString& func);
    static QString mirrorToken(const QString& func);
    // A token read from the instrument's settings to a display name; a token
    // of no table comes back unchanged.
    static QString fromMirrorToken(const QString& token);
    // The limit text format: "%.3e".
    static QString limitText(double value);

signals:
    void initialized();
    void daFuncChanged();
    void daEleChanged();
    void rangeModeChanged();
    void daMaxChanged();
    void daMinChanged();

public slots:
    void presetedFuncAndElem(bool normalIsClicked);
    void resetSettings() override;
    void onSettingsUpdated() override;

private:
    void initChannels();
    bool sendChannel(const QString& func, int ele, int index);
    void setLimit(const QString& value, bool upper);

    std::array<DaChannel, ChannelCount> m_channels;
    bool m_threeCard = false;
    QStringList m_elementList;
    QString m_daFunc;
    QString m_daEle;
    QString m_rangeMode;
    QString m_daMax;
    QString m_daMin;
};
