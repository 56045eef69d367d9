#pragma once

#include "core/pabasicitem.h"
#include "core/worker.h"

#include <QDataStream>
#include <QMetaType>
#include <QVector>

#include <array>

class PowerAnalyzer;

// The logic of the bar view: up to six harmonic bar graphs over one window
// of harmonic orders with two order cursors. It keeps the graphs' settings
// in the program's settings file, takes them from the instrument's own bar
// display on the display-mirroring models and sends that display the
// changes made here, fits the graphs to the installed elements and the
// wiring, and looks up the values the graphs draw.
class Bar : public Worker
{
    Q_OBJECT

public:
    static constexpr int GraphCount = 6;
    static constexpr int FunctionCount = 9; // U, I, P, S, Q, λ, φ, φU, φI
    static constexpr int FirstItem = 36;    // item ID of function 0
    static constexpr int MinWindow = 10;    // orders a window spans at least
    static constexpr int MaxOrder = 100;    // single-card family
    static constexpr int ThreeCardMaxOrder = 50;

    struct BarItem
    {
        qint32 function = 0;
        qint32 element = 0;
        bool sort = false;
        qint32 scaleMode = 0; // 0 automatic, 1 manual
        qint32 vertical = 1;  // 0 linear, 1 logarithmic
        qint32 xPosition = 0; // 0 bottom, 1 centre
        std::array<double, FunctionCount> upperScale{{10, 10, 10, 10, 10, 1, 180, 180, 180}};

        // The default item of graph k: function k, element 1.
        static BarItem defaultFor(int k);
        // Brings every field into its range (function, element and the
        // switches; manual scales at their floors), keeping what is valid.
        void repair(int k);
        bool operator==(const BarItem& other) const;
        bool operator!=(const BarItem& other) const { return !(*this == other); }
    };

private:
    Q_PROPERTY(int barScreenSplit READ barScreenSplit WRITE setBarScreenSplit NOTIFY barScreenSplitChanged)
    Q_PROPERTY(int barStartOrder READ barStartOrder WRITE setBarStartOrder NOTIFY barStartOrderChanged)
    Q_PROPERTY(int barEndOrder READ barEndOrder WRITE setBarEndOrder NOTIFY barEndOrderChanged)
    Q_PROPERTY(int barViewIndex READ barViewIndex WRITE setBarViewIndex NOTIFY barViewIndexChanged)
    Q_PROPERTY(Bar::BarItem barView1 READ barView1 WRITE setBarView1 NOTIFY barView1Changed)
    Q_PROPERTY(Bar::BarItem barView2 READ barView2 WRITE setBarView2 NOTIFY barView2Changed)
    Q_PROPERTY(Bar::BarItem barView3 READ barView3 WRITE setBarView3 NOTIFY barView3Changed)
    Q_PROPERTY(Bar::BarItem barView4 READ barView4 WRITE setBarView4 NOTIFY barView4Changed)
    Q_PROPERTY(Bar::BarItem barView5 READ barView5 WRITE setBarView5 NOTIFY barView5Changed)
    Q_PROPERTY(Bar::BarItem barView6 READ barView6 WRITE setBarView6 NOTIFY barView6Changed)
    Q_PROPERTY(bool barCursorSwitch READ barCursorSwitch WRITE setBarCursorSwitch NOTIFY barCursorSwitchChanged)
    Q_PROPERTY(int barC1Order READ barC1Order WRITE setBarC1Order NOTIFY barC1OrderChanged)
    Q_PROPERTY(int barC2Order READ barC2Order WRITE setBarC2Order NOTIFY barC2OrderChanged)
    Q_PROPERTY(bool barCursorLinkageSwitch READ barCursorLinkageSwitch WRITE setBarCursorLinkageSwitch NOTIFY
                   barCursorLinkageSwitchChanged)

public:
    explicit Bar(QObject* parent = nullptr);

    int barScreenSplit() const { return m_screenSplit; }
    int barStartOrder() const { return m_startOrder; }
    int barEndOrder() const { return m_endOrder; }
    int barViewIndex() const { return m_viewIndex; }
    bool barCursorSwitch() const { return m_cursorSwitch; }
    int barC1Order() const { return m_c1Order; }
    int barC2Order() const { return m_c2Order; }
    bool barCursorLinkageSwitch() const { return m_cursorLinkage; }
    BarItem barView1() const { return m_items.at(0); }
    BarItem barView2() const { return m_items.at(1); }
    BarItem barView3() const { return m_items.at(2); }
    BarItem barView4() const { return m_items.at(3); }
    BarItem barView5() const { return m_items.at(4); }
    BarItem barView6() const { return m_items.at(5); }

    void setBarScreenSplit(int split);
    void setBarStartOrder(int order);
    void setBarEndOrder(int order);
    void setBarViewIndex(int index);
    void setBarCursorSwitch(bool on);
    void setBarC1Order(int order);
    void setBarC2Order(int order);
    void setBarCursorLinkageSwitch(bool on);
    void setBarView1(const BarItem& item) { storeItem(0, item); }
    void setBarView2(const BarItem& item) { storeItem(1, item); }
    void setBarView3(const BarItem& item) { storeItem(2, item); }
    void setBarView4(const BarItem& item) { storeItem(3, item); }
    void setBarView5(const BarItem& item) { storeItem(4, item); }
    void setBarView6(const BarItem& item) { storeItem(5, item); }

    // The item of graph 0 to 5 (graph 1's for any other index).
    BarItem barItem(int index) const;
    BarItem currentBarItem() const { return barItem(m_viewIndex); }
    void setCurrentBarItem(const BarItem& item);
    void setBarItem(int index, const BarItem& item);

    // The highest order of the connected family (100 without a model).
    int familyMaxOrder() const;
    // Counts data frames: the graphs work their values out once per frame.
    quint64 frameCount() const { return m_frames; }

    // Value lookups for the graphs.
    bool itemValue(const PABasicItem::BasicItemInfo& item, float* value) const;
    bool isItemInvalid(const PABasicItem::BasicItemInfo& item) const;
    QString itemValueText(const PABasicItem::BasicItemInfo& item) const;
    QString formatItemValue(const PABasicItem::BasicItemInfo& item, float value) const;

    // Display commands; only the display-mirroring models get them, and the
    // item commands only while graph 1 is the one edited.
    void sendStartOrder(int order);
    void sendEndOrder(int order);
    void sendCursorSwitch(bool on);
    void sendCursorLinkage(bool on);
    void sendC1Order(int order);
    void sendC2Order(int order);
    void sendItemElement(int element);
    void sendItemFunction(int function);
    void sendItemSort(bool on);
    void sendItemScaleMode(int mode);
    void sendItemVertical(int vertical);
    void sendItemXPosition(int position);
    void sendItemUpperScale(double value);

signals:
    // After every data frame, once the worker has taken it in.
    void frameArrived();
    void barScreenSplitChanged();
    void barStartOrderChanged();
    void barEndOrderChanged();
    void barCursorSwitchChanged();
    void barCursorLinkageSwitchChanged();
    void barC1OrderChanged();
    void barC2OrderChanged();
    void barViewIndexChanged();
    void barView1Changed();
    void barView2Changed();
    void barView3Changed();
    void barView4Changed();
    void barView5Changed();
    void barView6Changed();
    void barItemChanged(int index);
    void initialized(QVector<PABasicItem::Elements> availableElement);
    void wiringChanged(int wiringType);
    void reset();

public slots:
    void onDataUpdated(uint count) override;
    void resetSettings() override;
    void onPASet() override;
    void onWiringChange(int wiringType);
    void onSettingsUpdated() override;

private:
    void firstFrame();
    void loadDefaults();
    void storeItem(int index, const BarItem& item);
    void emitItemChanged(int index);
    bool mirrors() const;
    void send(const QString& command);
    void sendItem(const QString& command);
    // Keeps the order window inside 1..maxOrder and at least ten orders wide,
    // and the cursors inside 1..maxOrder; emits for what changed when asked.
    void fitOrders(int maxOrder, bool notify);
    // Puts back what the program's file holds in place of what a
    // display-mirroring model's settings wrote into the members.
    void restoreOwnSettings();

    int m_screenSplit = 0;
    int m_startOrder = 1;
    int m_endOrder = 10;
    int m_viewIndex = 0;
    QVector<BarItem> m_items;
    bool m_cursorSwitch = false;
    int m_c1Order = 1;
    int m_c2Order = 1;
    bool m_cursorLinkage = false;
    quint64 m_frames = 0;
    // The members hold a display-mirroring model's values, not ours.
    bool m_mirrorTaken = false;
    PowerAnalyzer* m_connectedAnalyzer = nullptr;
};

Q_DECLARE_METATYPE(Bar::BarItem)

// Stream form: function, element, sort, scale mode, vertical, X position and
// the nine manual scales; the reader repairs scales below their floors.
QDataStream& operator<<(QDataStream& out, const Bar::BarItem& item);
QDataStream& operator>>(QDataStream& in, Bar::BarItem& item);
