#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

class TrendSettingsWidget;

namespace Ui {
class TrendItem;
}

// The editor of one trend channel on the settings page: whether it is drawn,
// its function, element and harmonic order, and its scale (automatic, or
// manual limits). It keeps the dependencies between its own controls and
// reports each change as trendItemChanged with the control's name; the page
// passes it to the worker, whose answer comes back through the setters.
class TrendItem : public QWidget
{
    Q_OBJECT
public:
    explicit TrendItem(QWidget* parent = nullptr);
    ~TrendItem() override;

    // Entry texts of the elements (-1 none, 0 to 2, 3 the sum element).
    static const QMap<int, QString>& elementNames();
    // Whether the element entries may stay when the function changes.
    static bool isSameElementGroup(int newId, int oldId);

    void setLabel(const char* text);
    void setSettingsWidget(TrendSettingsWidget* page);
    bool isChecked() const;
    void setChecked(bool on);
    int function() const;
    void setFunction(int itemId);
    void setFunctionList(const QStringList& names);
    int element() const;
    void setElement(int element);
    int order() const;
    void setOrder(int order);
    void setOrderRange(int min, int max);
    void setOrderVisible(bool visible);
    int scaleMode() const;
    void setScaleMode(int id);
    double upperScale() const;
    double lowerScale() const;
    void setUpperScale(double value);
    void setLowerScale(double value);
    void updateElementList();
    void adjustSizes();

    Ui::TrendItem* form() const { return ui; }

signals:
    void trendItemChanged(QByteArray objName);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateOrderEnabled();
    void updateScaleEnabled();
    // Shows the channel's element; false when the list does not offer it
    // ("-----" alone offers none but the missing element).
    bool showElement();

    Ui::TrendItem* ui;
    int lastFunction = 1;
    // The channel's element: as the worker told it or the user picked it.
    int m_element = 0;
    // Within the report of the user's pick of a function.
    bool m_picking = false;
    TrendSettingsWidget* settingsWidget = nullptr;
};
