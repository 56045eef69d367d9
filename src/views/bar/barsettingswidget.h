#pragma once

#include "core/pabasicitem.h"
#include "views/bar/barworker.h"

#include <QPointer>
#include <QTabWidget>
#include <QVector>

class QButtonGroup;
class MyLineEdit;

namespace Ui {
class BarSettingsWidget;
}

// The bar view's settings page: screen split and order window, the item of
// the graph being edited (function, element, sort, scale) and the cursors.
// Every change goes into the worker first, then, where the instrument's
// display has the setting, through the worker's display command.
class BarSettingsWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit BarSettingsWidget(QWidget* parent = nullptr);
    ~BarSettingsWidget() override;

    void setWorker(Bar* worker);
    Ui::BarSettingsWidget* form() const { return ui; }
    QButtonGroup* group(const char* name) const;

    // What the worker announces, also handed over by a module that builds
    // the page after the announcement.
    void refresh();
    void onElements(const QVector<PABasicItem::Elements>& elements);
    void onWiring(int wiringType);

protected:
    void changeEvent(QEvent* event) override;

private:
    void showItem(const Bar::BarItem& item);
    void showUpperScale(const Bar::BarItem& item);
    void updateScaleWidgets();
    void changeItem(void (*edit)(Bar::BarItem&, int), int value);
    void onFunction(int index);
    void onUpperScale();
    void onStartOrder();
    void onEndOrder();
    void onCursor(bool first);
    void setCursorRanges();
    static void check(QButtonGroup* group, int id);

    Ui::BarSettingsWidget* ui;
    QPointer<Bar> m_worker;
    QButtonGroup* m_screenSplitGroup;
    QButtonGroup* m_viewGroup;
    QButtonGroup* m_elementGroup;
    QButtonGroup* m_scaleModeGroup;
    QButtonGroup* m_verticalGroup;
    QButtonGroup* m_xPositionGroup;
};
