#pragma once

#include "core/pabasicitem.h"
#include "views/trend/trend.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTabWidget>

class TrendItem;

namespace Ui {
class TrendSettingsWidget;
}

// The trend view's settings page, three tabs: "Form" (screens, time per
// division, display switches, style, graticule, clearing), "Item" (the eight
// channel rows with all-on and all-off) and "Cursor" (the two cursors and
// their linkage). Its 13 properties are bound both ways to the worker's; the
// user's changes also send the instrument's display command through the
// worker, and the rows' reports go to the worker's channel setters.
class TrendSettingsWidget : public QTabWidget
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
    explicit TrendSettingsWidget(QWidget* parent = nullptr);
    ~TrendSettingsWidget() override;

    void setWorker(Trend* worker);
    Trend* worker() const { return trend; }

    // The time/div table: text of a number of seconds and back. Values not
    // in the table give "1s" and 1.
    static QString timeDivText(uint seconds);
    static uint timeDivSeconds(const QByteArray& text);

    // The elements the rows offer (empty until the worker reports a model
    // or a wiring change).
    const QList<int>& elements() const { return m_elements; }
    const QList<TrendItem*>& items() const { return trendItems; }
    Ui::TrendSettingsWidget* form() const { return ui; }

    void updateElementLists();
    void updateItemSwitches();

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

signals:
    void trendScreensChanged();
    void timeDivChanged();
    void scaleValueSwitchChanged();
    void trendLabelSwitchChanged();
    void trendStyleChanged();
    void graticuleChanged();
    void cursorStateChanged();
    void measureItemC1Changed();
    void measureItemC2Changed();
    void positionC1Changed();
    void positionC2Changed();
    void linkageChanged();
    void trendSourceChanged();

public slots:
    void onTrendFunctionChanged(uchar item, PABasicItem::BasicItems itemFunc);
    void onTrendElementChanged(uchar item, PABasicItem::Elements channel);
    void onTrendOrderChanged(uchar item, uint order);
    void onTrendScaleModeChanged(uchar item, Trend::ScaleMode mode);
    void onTrendUpperScaleChanged(uchar item, double upLimit);
    void onTrendLowerScaleChanged(uchar item, double lowerLimit);
    void onTrendItemChanged(QByteArray objName);
    void onModelChanged(QString& model);
    void onHAOptionStateChanged(bool isAvaliable);
    void onFunctionListChanged(uchar item, QStringList& strList);
    void onWiringTypeChanged();
    // The worker has read the instrument's settings: the page takes them
    // over without sending anything.
    void onSettingUpdate();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Whether the page and the worker both hold value already: the
    // instrument's settings reach the worker without notify signals, so
    // the page's own copy alone may be stale.
    template <typename T, typename R>
    bool holdsAlready(const T& shown, const T& value, R (Trend::*held)() const) const
    {
        return value == shown && (!trend || (trend->*held)() == value);
    }
    TrendItem* row(uchar item) const;
    void showTimeDiv(uint seconds);
    // The lower scale as the row shows it: a time channel starts at zero.
    double shownLowerScale(uchar item, double lowerLimit) const;
    void adjustSizes();

    Ui::TrendSettingsWidget* ui;
    QPointer<Trend> trend;
    QList<TrendItem*> trendItems;
    QList<int> m_elements;

    uchar m_trendScreens = 1;
    uint m_timeDiv = 3;
    bool m_scaleValueSwitch = true;
    bool m_trendLabelSwitch = true;
    int m_trendStyle = 0;
    int m_graticule = 0;
    bool m_cursorState = false;
    int m_measureItemC1 = 0;
    int m_measureItemC2 = 0;
    int m_positionC1 = 0;
    int m_positionC2 = 0;
    bool m_linkage = false;
    uint m_trendSource = 0xFFFFFFFFu;
};
